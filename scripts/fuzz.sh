#!/usr/bin/env bash
# Runs the fuzz targets (fuzz/*_fuzz.cpp, built by the fuzz preset) for a
# bounded time each, on the seed corpus, the kept regression inputs and what
# earlier runs on this machine found (build/fuzz/work/<target>).
#
#   bash scripts/fuzz.sh [--seconds N] [--jobs J] [--no-build] [TARGET...]
#
# --seconds N  how long each target runs (default 60: what CI gives each)
# --jobs J     how many targets run at once (default 2)
# Fails on a crash, a sanitizer report, a leak, an input that takes more
# than 10 s or more than 1 GB, and for the picture, tga and blob targets an
# input that takes more than 2 s or allocates more than 64 MiB at once (the
# budget of a hostile picture, 100 ms and 64 MiB in an optimised build, with
# the sanitizers' slowdown). Each such input is copied into
# fuzz/regressions/<target>/ to be kept (commit it once the fault is
# mended): ctest replays every kept input, and this script checks that each
# is refused quickly (under 100 ms) with little memory (under 64 MiB).
# Every run appends its figures to build/fuzz/campaign.tsv.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=60
jobs=2
build=1
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(archive tga picture index blob header journal)

if [ "$build" = 1 ]; then
  cmake --preset fuzz >/dev/null && cmake --build --preset fuzz >/dev/null || exit 1
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# run_target NAME: one bounded run; prints one summary line, status as its result.
run_target() {
  local name=$1
  # Absolute paths: a target may change its current folder (the placeholder
  # pack is read from there).
  local root=$PWD
  local work=$root/build/fuzz/work/$name artifacts=$root/build/fuzz/findings/$name/
  # One log per run: the same target may run in two campaigns at once.
  local log=build/fuzz/logs/$name.$BASHPID.log
  mkdir -p "$work" "$artifacts" build/fuzz/logs fuzz/regressions/"$name"
  local dict=()
  [ -f fuzz/dict/$name.dict ] && dict=(-dict="$root/fuzz/dict/$name.dict")
  # libFuzzer ends a timed run without running destructors, so the target's
  # scratch folder (under TMPDIR) is one per run, removed here afterwards.
  local scratch
  scratch=$(mktemp -d "$scratch_root/mw4fuzz-run.XXXXXX")
  # The pictures' targets are held to the promise: no allocation over 64 MiB,
  # and no input over 2 s under the sanitizers (about 100 ms in an optimised
  # build); the archives' targets read whole game folders and get 10 s.
  local limits=(-timeout=10)
  case $name in picture|tga|blob|header) limits=(-timeout=2 -malloc_limit_mb=64) ;; esac
  # New inputs go to the first folder (the machine's own); the others are read.
  TMPDIR=$scratch build/fuzz/fuzz/${name}_fuzz -max_total_time="$seconds" "${limits[@]}" -rss_limit_mb=1024 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "${dict[@]}" \
    "$work" "$root/fuzz/corpus/$name" "$root/fuzz/regressions/$name" >"$log" 2>&1
  local rc=$?
  rm -rf "$scratch"
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  local result=ok
  if [ "$rc" != 0 ]; then
    result=FAILED
    echo "fuzz $name: the whole log is $log"
    grep -E 'ERROR|SUMMARY|broken promise|Test unit written' "$log" | head -8
    for f in "$artifacts"*; do
      [ -f "$f" ] && cp "$f" fuzz/regressions/"$name"/ && echo "kept $f in fuzz/regressions/$name/"
    done
  fi
  printf '%s\t%s\t%s\t%s\t%s\n' "$(date -u +%FT%TZ)" "$name" "$seconds" "${runs:-0}" "$result" >>build/fuzz/campaign.tsv
  printf 'fuzz %-8s %-6s %12s executions in %s s\n' "$name" "$result" "${runs:-0}" "$seconds"
  [ "$rc" != 0 ] || rm -f "$log"
  [ "$rc" = 0 ]
}
# Where the scratch folders go: TMPDIR when set, else memory (/dev/shm).
scratch_root=${TMPDIR:-}
[ -n "$scratch_root" ] || { [ -d /dev/shm ] && scratch_root=/dev/shm || scratch_root=/tmp; }
export -f run_target
export seconds scratch_root

echo "== fuzz targets: ${targets[*]}, ${seconds} s each, ${jobs} at a time"
failed=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target {}' || failed=1

# The kept inputs must stay cheap to refuse (replayed by the native build).
for name in "${targets[@]}"; do
  dir=fuzz/regressions/$name
  replay=build/native/fuzz/${name}_replay
  [ -n "$(ls -A "$dir" 2>/dev/null)" ] && [ -x "$replay" ] || continue
  echo "== regression inputs of $name: time and memory"
  "$replay" --max-ms 100 --max-mib 64 "$dir" || failed=1
done
exit $failed
