#!/usr/bin/env bash
# Runs every test: the native unit tests (with sanitizers), the pin of
# libjpeg-turbo's source (tests/deps/pin.sh), each fuzz target for about a
# minute (scripts/fuzz.sh), then for each
# Windows build, the 64-bit one under wine64 and the 32-bit release as WoW64
# processes under Wine 10: the core tests on the Win32 platform layer, the
# Win32 layer's own tests against the registry, the shell and the picture
# loader, the end-to-end road through both real programs
# (tests/e2e/road.sh), and both windows on a small and a scaled screen
# (tests/e2e/screens.sh).
# Expects the presets built (scripts/setup.sh or scripts/build.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
passed=0
failed=0
skipped=0  # tests that ran and said why they could not show what they test


echo "== native tests"
log=$(mktemp)
ctest --test-dir build/native --output-on-failure -j2 2>&1 | tee "$log"
native_rc=${PIPESTATUS[0]}
line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$log" | tail -1)
total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
nfail=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
nskip=$(grep -c '(Skipped)' "$log")
grep -E '\(Skipped\)' "$log" | sed 's/^/native: skipped /'
passed=$((passed + ${total:-0} - ${nfail:-0} - nskip))
failed=$((failed + ${nfail:-0}))
skipped=$((skipped + nskip))
[ "$native_rc" = 0 ] || [ "${nfail:-0}" != 0 ] || failed=$((failed + 1))

echo "== libjpeg-turbo's pin: another Debian revision of 2.1.5 taken, a changed upstream tarball refused"
if bash tests/deps/pin.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); fi

echo "== fuzz targets, about a minute each (ASan, UBSan, leaks; the pictures' targets 2 s and 64 MiB an input)"
log=$(mktemp)
bash scripts/fuzz.sh --seconds 60 --jobs 2 --no-build 2>&1 | tee "$log"
fuzz_rc=${PIPESTATUS[0]}
fp=$(grep -cE '^fuzz [a-z]+ +ok ' "$log")
ff=$(grep -cE '^fuzz [a-z]+ +FAILED ' "$log")
passed=$((passed + fp))
failed=$((failed + ff))
[ "$fuzz_rc" = 0 ] || [ "$ff" != 0 ] || failed=$((failed + 1))
rm -f "$log"

# win_suite ARCH: the Win32 tests of one build under Wine, in a prefix and a
# display of their own, then the road through that build's real programs.
# Prints one "counts P F S" line last.
win_suite() (
  export MW4_ARCH=$1
  p=0 f=0 s=0
  source scripts/wine-env.sh
  trap wine_cleanup EXIT
  work=$(mktemp -d "$WINE_RUN_DIR/work.XXXX")
  # The test programs run as an ordinary user (mw4wine), in a prefix of its
  # own: run as root, Wine writes read-only files anyway, and the file
  # contract's read-only cells could not be shown. Root stays for what needs
  # it (mounting the small drive, the road's chattr).
  uid=$(id -u mw4wine) gid=$(id -g mw4wine)
  uprefix="$WINE_RUN_DIR/user-prefix" uhome="$WINE_RUN_DIR/user-home"
  mkdir -p "$uprefix" "$uhome" && chown "$uid:$gid" "$uprefix" "$uhome"
  chmod 755 "$WINE_RUN_DIR" && chmod 777 "$work"
  case $MW4_ARCH in
    win64) as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups env HOME="$uhome" WINEPREFIX="$uprefix")
           UWINE=("${as_user[@]}" wine) UWINESERVER=("${as_user[@]}" wineserver) ;;
    win32) as_user=(env MW4_WINE_USER="$uid:$gid" MW4_WINE_HOME="$uhome" WINEPREFIX="$uprefix")
           UWINE=("${as_user[@]}" bash scripts/i686.sh wine) UWINESERVER=("${as_user[@]}" bash scripts/i686.sh wineserver) ;;
  esac
  "${UWINE[@]}" wineboot -i >"$work/user-wineboot.log" 2>&1 || true
  "${UWINESERVER[@]}" -w
  echo "$1: the test programs run as $(id -un "$uid") (uid $uid), not root"
  key=$MW4_GAME_KEY
  game_win=$(wine_path "$work/regtest-game")
  # Written as the game's 32-bit installer writes it: the 32-bit view only.
  "${UWINE[@]}" reg add "$key" /v "EXE Path" /t REG_SZ /d "$game_win" /f /reg:32 >/dev/null
  "${UWINE[@]}" reg add "$key" /v CDPath /t REG_SZ /d 'D:\' /f /reg:32 >/dev/null
  "${UWINE[@]}" reg add "$key" /v Number /t REG_DWORD /d 5 /f /reg:32 >/dev/null
  "${UWINE[@]}" reg add "$key" /v Expanded /t REG_EXPAND_SZ /d '%TEMP%' /f /reg:32 >/dev/null
  for kind in blocks blocks-stray blocks-app1; do build/native/mkpicture "$kind" "$work/$kind.jpg"; done
  # JPEGs and djpeg's pixels of them: the programs' decoder must give them.
  sh tests/core/djpeg_pictures.sh build/native/mkpicture "$work/djpeg"
  # A drive of 1 MiB for the file contract's full disk: a tmpfs mapped as T:.
  small="$work/small-drive"
  mkdir -p "$small"
  if mount -t tmpfs -o size=1m,mode=1777 tmpfs "$small" 2>/dev/null; then
    ln -sfn "$small" "$uprefix/dosdevices/t:"
    # The 32-bit build runs in a root of its own: the mount goes in by name.
    export MW4_TEST_SMALL_DRIVE='T:\' MW4_I686_SHARE="$small"
    # A Wine server started before the mount never sees it (in the 32-bit
    # build's root, where each call mounts anew): the last one is let go.
    "${UWINESERVER[@]}" -w
  else
    echo "note: no tmpfs could be mounted here: the full disk is shown on the portable layer only"
  fi
  for exe in core_tests win32_tests; do
    log="$work/$exe.log"
    MW4_TEST_GAME="$game_win" MW4_TEST_JPEG=$(wine_path "$work/blocks.jpg") \
      MW4_TEST_DJPEG=$(wine_path "$work/djpeg") \
      timeout 600 "${UWINE[@]}" "$MW4_BUILD/tests/$exe.exe" >"$log" 2>&1
    rc=$?
    echo "$1 $exe: $(tail -n 1 "$log")"
    # Every test skipped, with its reason.
    awk -v arch="$1" -v exe="$exe" '
      { sub(/\r$/, "") }
      / Skipped$/ { getline reason; sub(/\r$/, "", reason); next }
      /^\[  SKIPPED \] [A-Za-z_]+\.[A-Za-z_]+ \(/ { printf "%s %s: skipped %s: %s\n", arch, exe, $4, reason; n++ }
      END { if (n) printf "%s %s: %d skipped\n", arch, exe, n }' "$log"
    s=$((s + $(grep -cE '^\[  SKIPPED \] [A-Za-z_]+\.[A-Za-z_]+ \(' "$log")))
    gp=$(grep -Eo '^\[  PASSED  \] [0-9]+ test' "$log" | grep -Eo '[0-9]+' | tail -1)
    gf=$(grep -Eo '^\[  FAILED  \] [0-9]+ test' "$log" | grep -Eo '[0-9]+' | tail -1)
    p=$((p + ${gp:-0})); f=$((f + ${gf:-0}))
    if [ "$rc" != 0 ]; then
      cat "$log"
      [ -n "$gf" ] || f=$((f + 1))
    fi
  done
  # e2e NAME SCRIPT: one script through both real programs, its summary lines
  # shown, its whole log when it fails.
  e2e() {
    local log="$work/$1.log"
    bash "$2" >"$log" 2>&1
    local rc=$?
    grep -E '^(ok|note|FAIL|road|==)|window at' "$log"
    if [ "$rc" = 0 ]; then p=$((p + 1)); else cat "$log"; f=$((f + 1)); fi
  }
  mountpoint -q "$small" && umount "$small"
  echo "== the road under Wine ($1): both programs, driven from outside"
  e2e road tests/e2e/road.sh
  echo "== small and scaled screens under Wine ($1)"
  e2e screens tests/e2e/screens.sh
  echo "counts $p $f $s"
)

for arch in win64 win32; do
  echo "== $arch tests under Wine"
  log=$(mktemp)
  win_suite "$arch" 2>&1 | tee "$log"
  read -r p f s < <(sed -n 's/^counts //p' "$log" | tail -n 1)
  passed=$((passed + ${p:-0}))
  failed=$((failed + ${f:-1}))
  skipped=$((skipped + ${s:-0}))
  rm -f "$log"
done

echo
echo "tests: $passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ]
