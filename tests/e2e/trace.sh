#!/usr/bin/env bash
# Traces the real win64 programs under wine64 with strace: the patch (backups
# to make), Morrent's restore and Vellix's restore; prints, in order, how the
# archives' new files are created, put on the disk (fsync, which Wine makes
# of FlushFileBuffers) and renamed into place (wineserver's rename, which
# Wine makes of MoveFileExA). Needs strace (apt-get install strace) and the
# native and win64 builds.
#   tests/e2e/trace.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
export MW4_ARCH=win64
source scripts/wine-env.sh
trap wine_cleanup EXIT
work="$WINE_RUN_DIR/trace"
mkdir -p "$work/programs"
cp build/win64/Vellix.exe build/win64/Morrent.exe data/blob.blb "$work/programs/"
build/native/mkgame "$work/game" --seed 3 >/dev/null
wine_game_key "$work/game"
q=$(sed -n 's/^QUESTION=.\(.*\).$/\1/p' tests/e2e/road.sh)
p=$(wine_path "$work/programs")
# wineserver does the renames, removals and most opens: it runs traced too.
wineserver -k || true; sleep 1
calls=openat,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,link,linkat
strace -f -qq -ttt -e trace=$calls -y -o "$work/server.strace" wineserver -f -p30 &
sleep 1
run() {  # run NAME: the drive script on stdin under strace
  cat > "$work/$1.txt"
  local from=$(wc -l < "$work/server.strace")
  strace -f -qq -ttt -e trace=$calls -y -o "$work/$1.strace" wine build/win64/tests/drive.exe "$(wine_path "$work/$1.txt")" >/dev/null 2>&1
  echo "== $1"
  { tail -n +$((from + 1)) "$work/server.strace"; cat "$work/$1.strace"; } | grep -E 'resource/(textures|props)' \
    | grep -vE 'O_RDONLY|ENOENT|\.inx' | sed -E 's/^[0-9]+ +//' | sort -n \
    | sed -E "s#$work/game/##g; s#$WINEPREFIX/dosdevices/z:##g; s/^[0-9.]+ //; s/AT_FDCWD<[^>]*>, //; s/, O_CLOEXEC//; s/ = [0-9]+(<[^>]*>)?$//; s/O_RDWR\|//" \
    | grep -vE '^openat.*, O_RDWR\)$|^openat\(.*\.mw4b?>?", O_RDWR' || true
}
run patch <<S
start $p\\Morrent.exe
window Morrent [2.0.0]
press 250 100
message Continue to patch? | $q | YES
message Morrent | Done! | OK
press 260 165
exit
S
run morrent-restore <<S
start $p\\Morrent.exe
window Morrent [2.0.0]
press 260 130
message Are you sure? | Restore from backup? | YES
nomessage 2000
press 260 165
exit
S
run vellix-restore <<S
start $p\\Vellix.exe
message Vellix | An index of the skins must be created to be patch independent. | OK
window Vellix [1.1.18]
menu 202
message Continue? | Restoring may require you to rerun the Morrent!\nDo you wish to continue? | YES
status Done.
menu 102
exit
S
