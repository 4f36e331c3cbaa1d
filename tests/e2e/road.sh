#!/usr/bin/env bash
# The whole road under Wine, through the real programs, driven from outside:
# Morrent patches, Vellix inserts a BMP and a JPEG and restores, Morrent
# restores; then the failure cases. After each step the archives are checked
# by check_archives.py, a reader of the format of its own. The game's key is
# written as its 32-bit installer writes it, in the registry's 32-bit view.
#   MW4_ARCH=win32|win64 tests/e2e/road.sh [SCREENSHOT_FOLDER]
# win32 runs the release build as 32-bit WoW64 processes, win64 (the default)
# the 64-bit build. Expects the native preset and that build made; runs in a
# Wine prefix and an Xvfb display of its own (scripts/wine-env.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
shots=${1:-}
source scripts/wine-env.sh
trap wine_cleanup EXIT
"${WINE[@]}" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null  # Wine draws the frames
command -v xsetroot >/dev/null && xsetroot -solid '#3a6ea5' || true

work="$WINE_RUN_DIR/road"
mkdir -p "$work/programs" "$work/pictures"
cp "$MW4_BUILD/Vellix.exe" "$MW4_BUILD/Morrent.exe" data/blob.blb "$work/programs/"
cp data/sample-skin.bmp "$work/pictures/skin.bmp"
cp data/sample-skin.jpg "$work/pictures/skin.jpg"
w() { wine_path "$1"; }
VELLIX=$(w "$work/programs/Vellix.exe")
MORRENT=$(w "$work/programs/Morrent.exe")
check() { python3 tests/e2e/check_archives.py "$@"; }
steps=0
# drive NAME: plays the script on standard input; NAME.bmp screenshots go to $shots.
drive() {
  local name=$1 script="$work/$1.txt"
  cat >"$script"
  steps=$((steps + 1))
  echo "== $name"
  local prefix=()
  [ -n "$shots" ] && prefix=("$(w "$work/$name")")
  if ! timeout 300 "${WINE[@]}" "$MW4_BUILD/tests/drive.exe" "$(w "$script")" "${prefix[@]}" 2>/dev/null | sed 's/^/   /'; then
    echo "road: step $name failed"; return 1
  fi
}
shot() {  # shot NAME: a screenshot step for drive scripts, when screenshots are wanted
  [ -n "$shots" ] && echo "shot $(w "$work/$1.bmp")" || true
}
keep_shots() {
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  for f in "$work"/*.bmp; do [ -e "$f" ] && convert "$f" "$shots/$(basename "${f%.bmp}").png" && rm -f "$f"; done
}

# Drive lines: File > Open of the BMP, slot 20, Edit > Insert Skin.
insert_bmp_into_20() {
  printf '%s\n' "menu 101" "open $(w "$work/pictures/skin.bmp")" "status Texture Loaded ready to insert" \
    "menu 320" "menu 201"
}

QUESTION='This program is going to patch the Mechwarrior4 Vengeance files to allow quick skinning.\nThe program will backup the current files into a *.mw4b file for restoration.  This backup\nwill require 250 Megabytes free on the drive that Mechwarrior4 Vengeance is installed.\nThis is an unauthorized patch and is not supported by Microsoft or the Mech4 team.\nInstall this patch at your own risk.\nDo you wish to continue to patch?'
INDEX='An index of the skins must be created to be patch independent.'

# morrent_patch NAME [STEP]: Morrent, PATCH, Yes, "Done!", QUIT (STEP after the start).
morrent_patch() {
  drive "$1" <<SCRIPT
start $MORRENT
window Morrent [2.0.0]
${2:-}
press 250 100
message Continue to patch? | $QUESTION | YES
message Morrent | Done! | OK
caption Morrent [2.0.0]
press 260 165
exit
SCRIPT
}

# ---- a fresh game folder and the key that points at it ----
build/native/mkgame "$work/game" --seed 7 >/dev/null
cp -r "$work/game" "$work/original"
GAME=$(w "$work/game")
wine_game_key "$work/game"
if "${WINE[@]}" reg query "$MW4_GAME_KEY" /reg:64 >/dev/null 2>&1; then
  echo "road: the game's key is in the 64-bit view too"; exit 1
fi
echo "ok: $MW4_ARCH build; the game's key only in the registry's 32-bit view"

# ---- Vellix before the patch: the first start indexes; Insert is refused ----
drive vellix-before-patch <<SCRIPT
start $VELLIX
message Vellix | $INDEX | OK
window Vellix [1.1.18]
status Ready to load texture.
$(insert_bmp_into_20)
message textures.mw4 not patched! | The Morrent is required to use the Vellix tool! | OK
menu 102
exit
SCRIPT
check same "$work/game" "$work/original"
cmp "$work/game/resource/textures.mw4b" "$work/original/resource/textures.mw4" && echo "ok: textures backup made, archive unchanged"
[ ! -e "$work/game/resource/props.mw4b" ] && echo "ok: props archive not backed up"
sha_index() { sha256sum "$work/game/resource/textures.inx" "$work/game/resource/props.inx" | cut -c1-64 | tr '\n' ' '; }
index_before=$(sha_index)

# ---- Morrent: PATCH, Yes, Done!, QUIT ----
morrent_patch morrent-patch "$(shot morrent)"
check patched "$work/game" "$work/original"
cp -r "$work/game" "$work/patched"

# ---- Vellix after the patch: no index message; a BMP into slot 20 ----
drive vellix-insert-bmp <<SCRIPT
start $VELLIX
window Vellix [1.1.18]
nomessage 1500
menu 101
open $(w "$work/pictures/skin.bmp")
status Texture Loaded ready to insert
menu 320
altkey S
$(shot vellix)
key ESC
key ESC
menu 201
status Done.
nomessage 500
menu 102
exit
SCRIPT
check inserted "$work/game" "$work/patched" 20 "$work/pictures/skin.bmp" 0
rm -rf "$work/inserted20" && cp -r "$work/game" "$work/inserted20"

# ---- backups made hidden (Explorer's attrib +h) are still the backups: the
# JPEG's insert, the restore and the next patch find them and never make
# them again over the originals ----
for b in textures.mw4b props.mw4b; do "${WINE[@]}" attrib +h "$GAME\\resource\\$b" >/dev/null; done
"${WINE[@]}" attrib "$GAME\\resource\\textures.mw4b" | grep -q '^A *H ' || { echo "road: attrib +h did not hide the backup"; exit 1; }

# ---- a JPEG into slot 37, then Edit > Restore to Original ----
drive vellix-insert-jpeg <<SCRIPT
start $VELLIX
window Vellix [1.1.18]
menu 101
open $(w "$work/pictures/skin.jpg")
status Texture Loaded ready to insert
menu 337
menu 201
status Done.
nomessage 500
menu 102
exit
SCRIPT
check inserted "$work/game" "$work/inserted20" 37 "$work/pictures/skin.jpg" 2
cmp "$work/game/resource/textures.mw4b" "$work/original/resource/textures.mw4"
cmp "$work/game/resource/props.mw4b" "$work/original/resource/props.mw4"
echo "ok: hidden backups kept through an insert"
drive vellix-restore <<SCRIPT
start $VELLIX
window Vellix [1.1.18]
menu 202
message Continue? | Restoring may require you to rerun the Morrent!\nDo you wish to continue? | YES
nomessage 1500
status Done.
menu 102
exit
SCRIPT
check same "$work/game" "$work/original"

# ---- Morrent: RESTORE, Yes, QUIT: the game's own archives again ----
morrent_patch morrent-patch-again
check patched "$work/game" "$work/original"

# ---- Morrent from another folder (a shortcut without "Start in"): it finds
# blob.blb beside itself; the keys P, R and Q do what the hot spots do ----
mkdir -p "$work/elsewhere"
drive morrent-keys-from-elsewhere <<SCRIPT
startfrom $(w "$work/elsewhere") | $MORRENT
window Morrent [2.0.0]
key P
message Continue to patch? | $QUESTION | YES
message Morrent | Done! | OK
key R
message Are you sure? | Restore from backup? | NO
key Q
exit
SCRIPT
check patched "$work/game" "$work/original"
echo "ok: Morrent started from another folder patched with the blob.blb beside it; keys P, R and Q"

# ---- pictures from Explorer: Open with (the path on the command line), a
# file dropped on the window, and the Open dialog in a folder whose path
# takes more than 260 bytes in UTF-8 ----
long="$work/Папка с очень длинным именем для проверки длинных путей в кодировке UTF-8"
long="$long/Вторая папка с длинным именем, чтобы путь был длиннее двухсот шестидесяти байт"
mkdir -p "$long" && cp data/sample-skin.bmp "$long/скин.bmp"
# A name and a folder in another script, dropped: read wide, as the command line is.
mkdir -p "$work/пример ü" && cp data/sample-skin.bmp "$work/пример ü/скин ü.bmp"
long_bytes=$(printf %s "$(w "$long/скин.bmp")" | wc -c)
[ "$long_bytes" -gt 260 ] || { echo "road: the long path takes only $long_bytes bytes"; exit 1; }
drive vellix-pictures-from-explorer <<SCRIPT
start $VELLIX | $(w "$work/pictures/skin.jpg")
window Vellix [1.1.18]
status Texture Loaded ready to insert
menu 102
exit
start $VELLIX
window Vellix [1.1.18]
drop $(w "$work/pictures/skin.bmp")
status Texture Loaded ready to insert
$(shot vellix-dropped)
menu 102
exit
start $VELLIX
window Vellix [1.1.18]
drop $(w "$work/пример ü/скин ü.bmp")
status Texture Loaded ready to insert
menu 101
open $(w "$long/скин.bmp")
status Texture Loaded ready to insert
menu 102
exit
SCRIPT
check patched "$work/game" "$work/original"
echo "ok: a picture given on the command line, two dropped on the window (one from a folder named in Cyrillic), one opened from a path of $long_bytes bytes"
drive morrent-restore <<SCRIPT
start $MORRENT
window Morrent [2.0.0]
press 260 130
message Are you sure? | Restore from backup? | YES
nomessage 2000
press 260 165
exit
SCRIPT
check same "$work/game" "$work/original"
[ "$(sha_index)" = "$index_before" ] && echo "ok: index files untouched by patching and restoring"

# ---- a player whose names are not ASCII: the programs declare UTF-8 as their
# code page, so a game folder and a TEMP folder with Cyrillic and accented
# letters work. A TEMP folder that does not exist comes back, letter for
# letter, as the title of Morrent's refusal. ----
uni_game="$work/Игры/MechWarrior Vengeance – édition"
uni_temp="$work/Временные файлы ü"
mkdir -p "$(dirname "$uni_game")" "$uni_temp"
build/native/mkgame "$uni_game" --seed 11 >/dev/null
cp -r "$uni_game" "$work/uni-original"
wine_game_key "$uni_game"
drive unicode-names-patch <<SCRIPT
env TEMP $(w "$work/Нет такой папки")
start $MORRENT
message $(w "$work/Нет такой папки") | Your Temp path is invalid!\nFix it! | OK
exit
env TEMP $(w "$uni_temp")
start $MORRENT
window Morrent [2.0.0]
press 250 100
message Continue to patch? | $QUESTION | YES
message Morrent | Done! | OK
press 260 165
exit
SCRIPT
check patched "$uni_game" "$work/uni-original"
cp -r "$uni_game" "$work/uni-patched"
drive unicode-names-insert <<SCRIPT
start $VELLIX
message Vellix | $INDEX | OK
window Vellix [1.1.18]
$(insert_bmp_into_20)
status Done.
menu 102
exit
SCRIPT
check inserted "$uni_game" "$work/uni-patched" 20 "$work/pictures/skin.bmp" 0
[ -z "$(ls -A "$uni_temp")" ] && echo "ok: game and TEMP folders named in Cyrillic and accented letters; TEMP left empty"
wine_game_key "$work/game"

# ---- Decoys: JPEG frame headers of 8000 or 8192 px square hidden behind
# FF 00, with a 512x512 one shown in an APP1 segment, in every coding (each
# refused by the size the decoder would read, before it is decoded); and
# 512x512 files that one decoder reads on where another stops (scaled-DCT
# frames, a restart interval of one block, unreadable segments followed by
# 1000 scans, the two combined, a BMP whose header size reads 0x7FFFFFF0,
# sequential frames that code a component again, 10 and 100 scans of the
# largest coefficients in every coding, greyscale and YCbCr, a progressive
# frame that codes a band again, a JPEG padded with empty segments and a BMP
# with zeros behind its rows to 64 MiB), refused by the rule, the size a
# picture file may have, or the decoder's bounds. Each is answered in under
# 1 s from the Open dialog's close (polled every 50 ms); over all of them the
# program's peak memory grows by under 32 MiB and it writes under 1 MiB. ----
mkdir -p "$work/decoys" && cp fuzz/regressions/picture/decoy-*.jpg fuzz/regressions/picture/decoy512-* "$work/decoys/"
for coding in baseline extended arithmetic; do
  for colours in grey ycc; do
    for scans in 10 100; do
      build/native/mkpicture repeated "$coding" "$colours" "$scans" \
        "$work/decoys/decoy512-$coding-$colours-component-again-$scans-scans.jpg"
    done
  done
done
build/native/mkpicture padded-jpeg "$work/decoys/decoy512-padded-to-64-mib.jpg"
build/native/mkpicture padded-bmp "$work/decoys/decoy512-padded-to-64-mib.bmp"
# vellix_pid: this run's Vellix.exe, nothing while none runs.
vellix_pid() {
  local pid
  for pid in $(grep -lsa "MW4_RUN_TOKEN=$MW4_RUN_TOKEN" /proc/[0-9]*/environ | cut -d/ -f3); do
    if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q 'Vellix\.exe'; then echo "$pid"; return; fi
  done
}
# vellix_peak_kib FIELD: VmHWM or VmRSS of this run's Vellix.exe, 0 while none runs.
vellix_peak_kib() {
  local pid
  pid=$(vellix_pid)
  [ -n "$pid" ] && awk -v f="$1:" '$1 == f {print $2; exit}' "/proc/$pid/status" 2>/dev/null && return
  echo 0
}
# vellix_written FIELD: write_bytes (what went to storage) or wchar of its /proc/PID/io.
vellix_written() {
  local pid
  pid=$(vellix_pid)
  [ -n "$pid" ] && awk -v f="$1:" '$1 == f {print $2; exit}' "/proc/$pid/io" 2>/dev/null && return
  echo 0
}
{
  echo "start $VELLIX"
  echo "window Vellix [1.1.18]"
  echo "sleep 3000"
  for f in "$work"/decoys/*; do
    case $(basename "$f") in
      decoy512-*) said="This picture file can't be read!" ;;
      *) said="Skin file isn't 512x512!" ;;
    esac
    echo "menu 101"
    echo "open $(w "$f")"
    echo "timer"  # from the Open dialog's close: the load and the answer
    echo "message Vellix | $said | OK"
    echo "elapsed $(basename "$f")"
  done
  echo "sleep 2000"
  echo "menu 102"
  echo "exit"
} >"$work/decoys.txt"
count=$(ls "$work/decoys" | wc -l)
steps=$((steps + 1))  # the step runs in the background, where its count is lost
drive vellix-decoys <"$work/decoys.txt" >"$work/decoys.log" &
decoys_pid=$!
before=0 peak=0
for _ in $(seq 1 600); do  # the start and its pause, then every 0.2 s until it ends
  kib=$(vellix_peak_kib VmHWM)
  [ "${kib:-0}" -gt 0 ] && break
  sleep 0.2
done
sleep 2.5
before=$(vellix_peak_kib VmHWM)
written_before=$(vellix_written write_bytes) chars_before=$(vellix_written wchar)
written=0 chars=0
while kill -0 "$decoys_pid" 2>/dev/null; do
  kib=$(vellix_peak_kib VmHWM)
  [ "${kib:-0}" -gt "$peak" ] && peak=$kib
  w_now=$(vellix_written write_bytes) c_now=$(vellix_written wchar)
  [ "${w_now:-0}" -gt 0 ] && written=$((w_now - written_before))
  [ "${c_now:-0}" -gt 0 ] && chars=$((c_now - chars_before))
  sleep 0.2
done
wait "$decoys_pid" || { cat "$work/decoys.log"; exit 1; }
cat "$work/decoys.log"
grown=$(( (peak - before) / 1024 ))
slowest=$(sed -n 's/.*time \(.*\): \([0-9]*\) ms/\2 ms (\1)/p' "$work/decoys.log" | sort -n | tail -n 1)
echo "ok: $count decoys refused, the slowest answered $slowest after the Open dialog closed; Vellix's peak memory $((before / 1024)) MiB before, $((peak / 1024)) MiB after (grown by $grown MiB); written meanwhile: $written bytes to storage, $chars bytes through write calls"
[ "$(sed -n 's/.*time .*: \([0-9]*\) ms/\1/p' "$work/decoys.log" | wc -l)" = "$count" ] || { echo "road: not every decoy was timed"; exit 1; }
[ "${slowest%% *}" -lt 1000 ] || { echo "road: a decoy took $slowest to answer"; exit 1; }
[ "$before" -gt 0 ] && [ "$grown" -lt 32 ] || { echo "road: Vellix's memory grew by $grown MiB over the decoys"; exit 1; }
[ "$written" -lt 1048576 ] || { echo "road: Vellix wrote $written bytes over the decoys"; exit 1; }

# ---- a placeholder pack whose every piece is a sequential frame coding a
# component again in 100 scans (each a full decode, were it decoded):
# Morrent refuses the first piece it needs at once and leaves the archive. ----
mkdir -p "$work/hostile-blob" && cp "$MW4_BUILD/Morrent.exe" "$work/hostile-blob/"
build/native/mkpicture hostile-blob "$work/hostile-blob/blob.blb"
rm -rf "$work/before-hostile-blob" && cp -r "$work/game" "$work/before-hostile-blob"
drive morrent-hostile-blob <<SCRIPT >"$work/hostile-blob.log"
start $(w "$work/hostile-blob/Morrent.exe")
window Morrent [2.0.0]
press 250 100
message Continue to patch? | $QUESTION | YES
timer
message Morrent | Piece * | OK
elapsed the hostile pack
press 260 165
exit
SCRIPT
cat "$work/hostile-blob.log"
grep -q 'Piece [0-9]* of blob.blb is not a 512x512 picture.' "$work/hostile-blob.log" &&
  grep -q 'resource.textures.mw4 was left as it was.' "$work/hostile-blob.log" || { echo "road: Morrent's words on the hostile pack"; exit 1; }
check same "$work/game" "$work/before-hostile-blob"
answer=$(sed -n 's/.*time the hostile pack: \([0-9]*\) ms.*/\1/p' "$work/hostile-blob.log")
[ "${answer:-99999}" -lt 10000 ] || { echo "road: Morrent took ${answer:-?} ms on the hostile pack"; exit 1; }
echo "ok: a pack of 29 pieces that code a component again, 100 scans each: refused at the first piece needed in $answer ms, the archives left"

# ---- failure cases, each with its exact message and no archive damaged ----
morrent_patch vellix-readonly-archive-setup
cp -r "$work/game" "$work/before-readonly"
if chattr +i "$work/game/resource/props.mw4" 2>/dev/null; then
  drive vellix-readonly-archive <<SCRIPT
start $VELLIX
window Vellix [1.1.18]
menu 101
open $(w "$work/pictures/skin.bmp")
status Texture Loaded ready to insert
menu 201
message Vellix | Error 70\nPermission denied: $GAME\\resource\\props.mw4\nOpen File $GAME\\resource\\props.mw4 | OK
exit
SCRIPT
  chattr -i "$work/game/resource/props.mw4"
  cmp "$work/game/resource/props.mw4" "$work/before-readonly/resource/props.mw4"
  cmp "$work/game/resource/props.mw4b" "$work/original/resource/props.mw4"
  cmp "$work/game/resource/textures.mw4b" "$work/original/resource/textures.mw4"
  echo "ok: read-only props archive: the error, the program ended, archive and backups intact"
else
  echo "note: this file system cannot make a file read-only for root; that case is left out"
fi

mkdir -p "$work/noblob" && cp "$MW4_BUILD/Morrent.exe" "$work/noblob/"
cp -r "$work/game" "$work/before-noblob"
drive morrent-blob-missing <<SCRIPT
start $(w "$work/noblob/Morrent.exe")
window Morrent [2.0.0]
press 250 100
message Continue to patch? | $QUESTION | YES
message Morrent | Blob.blb is missing! | OK
caption Morrent [2.0.0]
press 260 165
exit
SCRIPT
check same "$work/game" "$work/before-noblob"

# ---- damaged archives and backups, as another tool or a failing disk leaves
# them: each command ends with its message, and no byte of any archive or
# backup changes (and no backup of a damaged archive is made). Each case
# starts from a copy of a game folder ($1: patched, with backups and index
# files, or as installed). ----
hostile="$work/hostile"
HOSTILE=$(w "$hostile")
wine_game_key "$hostile"
fresh_copy() { rm -rf "$hostile" "$work/hostile-before"; cp -r "$1" "$hostile"; }
damage() { python3 tests/e2e/check_archives.py damage "$@"; }
keep_before() { cp -r "$hostile" "$work/hostile-before"; }
untouched() { check untouched "$hostile" "$work/hostile-before"; }
cp -r "$work/game" "$work/hostile-patched"  # patched, backups and index files made

for kind in cut-directory name-past-end; do
  fresh_copy "$work/hostile-patched"
  damage $kind "$hostile/resource/textures.mw4"
  keep_before
  drive hostile-vellix-start-$kind <<SCRIPT
start $VELLIX
message Vellix | Run-time error '321':\n\nThe archive $HOSTILE\resource\textures.mw4 is damaged (* | OK
exit
SCRIPT
  untouched
done

# slot 20's mip 0 with its data outside the file, of a negative size, or
# placed over the archive's header: the insert says the archive is damaged
# and writes nothing
for kind in data-outside negative-size into-header; do
  fresh_copy "$work/hostile-patched"
  damage $kind "$hostile/resource/textures.mw4" 'textures\skinj0.tga' >/dev/null
  keep_before
  drive hostile-vellix-insert-$kind <<SCRIPT
start $VELLIX
window Vellix [1.1.18]
$(insert_bmp_into_20)
message Vellix | resource\textures.mw4 is damaged, so it was left as it was.\nRestore the original archives, then patch them again. | OK
menu 102
exit
SCRIPT
  untouched
done

for kind in cut-directory huge-count name-past-end data-outside negative-size; do
  fresh_copy "$work/hostile-patched"
  damage $kind "$hostile/resource/textures.mw4b" >/dev/null
  keep_before
  drive hostile-morrent-backup-$kind <<SCRIPT
start $MORRENT
window Morrent [2.0.0]
press 250 100
message Continue to patch? | $QUESTION | YES
message Morrent | resource\textures.mw4b is damaged or incomplete, so resource\textures.mw4 was left as it was.\nKeep both files; if the game does not start, reinstall it. | OK
press 260 130
message Morrent | resource\textures.mw4b is damaged or incomplete, so resource\textures.mw4 was left as it was.\nKeep both files; if the game does not start, reinstall it. | OK
press 260 165
exit
SCRIPT
  untouched
done

fresh_copy "$work/original"
damage cut-directory "$hostile/resource/props.mw4"
keep_before
drive hostile-morrent-archive-cut-directory <<SCRIPT
start $MORRENT
window Morrent [2.0.0]
press 250 100
message Continue to patch? | $QUESTION | YES
message Morrent | resource\props.mw4 is damaged, so it was left as it was and no backup of it was made.\nIf the game does not start, reinstall it. | OK
press 260 165
exit
SCRIPT
untouched
echo "ok: damaged archives and backups: every command ended with its message, no byte changed"

# ---- true words: the game holding textures.mw4 at an insert (in use,
# nothing written, Vellix goes on and inserts once the game is closed); a
# virus scanner holding textures.mw4 at the patch's rename (that archive
# named, not its new copy); a slot whose lobby picture props.mw4 lacks by
# name (named, no advice to index again); a drive another program fills
# during the insert's backup copy (a full disk, not "cancelled") and during
# the patch's rebuild (the archive named, with the room to make). ----
# held_by PATH game|scanner: hold.exe holds PATH until the file $work/release exists.
held_by() {
  rm -f "$work/release"
  "${WINE[@]}" "$MW4_BUILD/tests/hold.exe" "$(w "$1")" "$2" "$(w "$work/release")" >"$work/hold.out" 2>&1 &
  hold_pid=$!
  for _ in $(seq 1 400); do grep -q held "$work/hold.out" 2>/dev/null && return 0; sleep 0.05; done
  echo "road: hold.exe did not hold $1"; cat "$work/hold.out"; return 1
}
released() { touch "$work/release"; wait "$hold_pid" || true; }
wine_game_key "$work/game"
rm -rf "$work/game" && cp -r "$work/patched" "$work/game"
held_by "$work/game/resource/textures.mw4" game
drive vellix-insert-game-running <<SCRIPT
start $VELLIX
window Vellix [1.1.18]
nomessage 500
$(insert_bmp_into_20)
message Vellix | resource\textures.mw4 is in use by another program, so nothing was written and both archives were left as they were.\nClose the game and insert the skin again. | OK
touch $(w "$work/release")
sleep 500
menu 201
status Done.
menu 102
exit
SCRIPT
released
check inserted "$work/game" "$work/patched" 20 "$work/pictures/skin.bmp" 0
echo "ok: the game holding textures.mw4 at an insert: in use, nothing written, Vellix went on and inserted once it let go"

rm -rf "$work/game" && cp -r "$work/patched" "$work/game"
held_by "$work/game/resource/textures.mw4" scanner
drive morrent-patch-scanner-holds-archive <<SCRIPT
start $MORRENT
window Morrent [2.0.0]
press 250 100
message Continue to patch? | $QUESTION | YES
message Morrent | resource\textures.mw4 is in use by another program, so it was left as it was.\nClose the game and patch again. | OK
press 260 165
exit
SCRIPT
released
check same "$work/game" "$work/patched"
[ ! -e "$work/game/resource/textures.mw4.tmp" ] || { echo "road: textures.mw4.tmp left behind"; exit 1; }
echo "ok: a scanner holding textures.mw4 at the patch's rename: textures.mw4 named as the file in use"

rm -rf "$work/game" && cp -r "$work/patched" "$work/game"
lobby20='shellscripts\graphics\multiplayer\lobbyskins\skinj4.tga'
check damage renamed "$work/game/resource/props.mw4" "$lobby20" >/dev/null
cp -r "$work/game" "$work/before-missing"
drive vellix-lobby-picture-missing <<SCRIPT
start $VELLIX
message Vellix | A change has been detected in your files, the index must be recreated now. | OK
message Vellix | error getting skins | OK
window Vellix [1.1.18]
status Ready to load texture.
$(insert_bmp_into_20)
message Vellix | resource\props.mw4 holds no picture named $lobby20 for slot 20, so nothing was written.\nPick another slot; reinstalling the game restores the archive. | OK
menu 102
exit
SCRIPT
check same "$work/game" "$work/before-missing"
echo "ok: a lobby picture props.mw4 lacks by name: named, nothing written"

# A folder under props.mw4b's name (and a good textures.mw4b): the insert
# stops before either archive changes.
rm -rf "$work/game" && cp -r "$work/patched" "$work/game" && rm -f "$work/game/resource/props.mw4b"
mkdir "$work/game/resource/props.mw4b"
cp -r "$work/game" "$work/before-folder"
drive vellix-props-backup-is-a-folder <<SCRIPT
start $VELLIX
window Vellix [1.1.18]
nomessage 500
$(insert_bmp_into_20)
message Vellix | resource\props.mw4b is a folder, not a backup, so resource\props.mw4 was left as it was.\nMove the folder elsewhere and try again. | OK
menu 102
exit
SCRIPT
check same "$work/game" "$work/before-folder"
[ -d "$work/game/resource/props.mw4b" ] && cmp -s "$work/game/resource/textures.mw4b" "$work/original/resource/textures.mw4"
echo "ok: a folder named props.mw4b stopped the insert before textures.mw4 changed"

# A small drive: a tmpfs only as large as the game folder and the room the
# command asks for, plus 2 MB, so that a filler that starts when the first
# new file appears takes the rest before the command has written much.
small="$work/small"
mkdir -p "$small"
trap 'umount "$small" 2>/dev/null || true; wine_cleanup' EXIT
# small_drive FROM ROOM: a copy of the game folder FROM on a fresh small
# drive with ROOM bytes (and 2 MB) free; the game's key points there.
small_drive() {
  umount "$small" 2>/dev/null || true
  local size=$(( $(du -sB1 "$1" | cut -f1) + $2 + (2 << 20) ))
  mount -t tmpfs -o size=$size tmpfs "$small" || return 1
  # The 32-bit build's root sees a mount made after its /tmp only by name,
  # and only in a Wine server started after the mount: the one the last
  # step left is let go first.
  export MW4_I686_SHARE="$small"
  "${WINESERVER[@]}" -w
  cp -r "$1" "$small/game"
  wine_game_key "$small/game"
}
# fill_when PATH: once PATH appears, fills the small drive to its last byte.
fill_when() {
  python3 - "$1" "$small/fill" <<'PY' &
import os, sys, time
end = time.time() + 120
while not os.path.exists(sys.argv[1]) and time.time() < end:
    pass
try:
    with open(sys.argv[2], "wb") as f:
        while True:
            f.write(b"\0" * (1 << 16))
            f.flush()
except OSError:
    pass
PY
  filler=$!
}
rm -rf "$work/no-backups" && cp -r "$work/patched" "$work/no-backups" && rm -f "$work/no-backups/resource/"*.mw4b
textures_bytes=$(stat -c %s "$work/patched/resource/textures.mw4")
props_bytes=$(stat -c %s "$work/patched/resource/props.mw4")
# The insert asks for both backups and its journal: the seven TGAs
# (1051518 bytes), a checksum for each 512-byte block they replace (at most
# 8268 bytes) and a page.
if small_drive "$work/no-backups" $((textures_bytes + props_bytes + 1051518 + 8268 + 4096)); then
  SGAME=$(w "$small/game")
  fill_when "$small/game/resource/textures.mw4b.tmp"
  drive vellix-backup-disk-filled <<SCRIPT
start $VELLIX
window Vellix [1.1.18]
nomessage 500
$(insert_bmp_into_20)
message Vellix | resource\textures.mw4 could not be backed up: the disk is full.\nIt was left as it was. Make room on the drive and try again. | OK
menu 102
exit
SCRIPT
  wait "$filler" || true
  check same "$small/game" "$work/patched"
  [ ! -e "$small/game/resource/textures.mw4b" ] && [ ! -e "$small/game/resource/textures.mw4b.tmp" ]
  echo "ok: the drive filled during the insert's backup copy: a full disk, not a cancel; nothing changed"

  # The patch, backups in place, asks for its rebuilt textures archive.
  small_drive "$work/patched" "$textures_bytes"
  SGAME=$(w "$small/game")
  fill_when "$small/game/resource/textures.mw4.tmp"
  drive morrent-patch-disk-filled <<SCRIPT
start $MORRENT
window Morrent [2.0.0]
press 250 100
message Continue to patch? | $QUESTION | YES
message Morrent | resource\textures.mw4 was left as it was: the drive of $SGAME filled up while it was patched.\nPatching it needs * | OK
press 260 165
exit
SCRIPT
  wait "$filler" || true
  check same "$small/game" "$work/patched"
  [ ! -e "$small/game/resource/textures.mw4.tmp" ]
  echo "ok: the drive filled during the patch: textures.mw4 named, left as it was, the room to make said"

  # Morrent's restore, the drive filled by another program while the shell
  # copies textures.mw4b: Morrent is held (its thread suspended) once the
  # copy holds 8 MB, the drive filled to its last byte, then let go. The
  # backup is made long enough for that (64 MB of bytes behind its entries,
  # which a whole archive may have).
  rm -rf "$work/long-backup" && cp -r "$work/patched" "$work/long-backup"
  head -c $((64 << 20)) /dev/zero >>"$work/long-backup/resource/textures.mw4b"
  small_drive "$work/long-backup" $((textures_bytes + (64 << 20)))
  SGAME=$(w "$small/game")
  rm -f "$work/suspended" "$work/filled"
  drive morrent-restore-disk-filled <<SCRIPT >"$work/restore-full.out" &
start $MORRENT
window Morrent [2.0.0]
press 260 130
armsuspend size $((8 << 20)) $SGAME\resource\textures.mw4.tmp
message Are you sure? | Restore from backup? | YES
awaitsuspend
touch $(w "$work/suspended")
waitfile $(w "$work/filled")
resume
message Morrent | resource\textures.mw4 could not be restored from its backup: the disk is full.\nIt was left as it was, and the backup is kept. Make room on the drive and try again. | OK
press 260 165
exit
SCRIPT
  restorer=$!
  fill_when "$work/suspended"
  wait "$filler" || true
  touch "$work/filled"
  wait "$restorer" || { cat "$work/restore-full.out"; echo "road: step morrent-restore-disk-filled failed"; exit 1; }
  cat "$work/restore-full.out"
  check same "$small/game" "$work/long-backup"
  [ ! -e "$small/game/resource/textures.mw4.tmp" ]
  echo "ok: the drive filled during Morrent's restore copy: a full disk, not a cancel; textures.mw4 left as it was"

  # TEMP on a drive of its own that is full: the patch names TEMP's drive
  # and its room, not the game's.
  umount "$small"
  mount -t tmpfs -o size=64k tmpfs "$small"
  export MW4_I686_SHARE="$small"
  "${WINESERVER[@]}" -w
  rm -rf "$work/game" && cp -r "$work/patched" "$work/game"
  wine_game_key "$work/game"
  drive morrent-temp-drive-full <<SCRIPT
env TEMP $(w "$small")
start $MORRENT
window Morrent [2.0.0]
press 250 100
message Continue to patch? | $QUESTION | YES
message Morrent | resource\textures.mw4 was left as it was: the drive of the TEMP folder ($(w "$small")) is full, so the placeholder pictures could not be put there.\nPatching needs 1 MB free there, but only 0 MB are free. Make room and patch again. | OK
press 260 165
exit
SCRIPT
  check same "$work/game" "$work/patched"
  echo "ok: TEMP's drive full during the patch: TEMP named with its own room, the game's archives left as they were"
  umount "$small"
  wine_game_key "$work/game"
else
  echo "note: no tmpfs could be mounted here: the drive that fills is shown on the portable layer only"
fi

# ---- kills of the real programs at the file events of their commands, each
# followed by the program's next start: the insert killed when its journal
# holds every byte, when the first byte goes into each archive, and when a
# backup's copy reaches its full length; the patch killed when its rebuilt
# textures archive reaches its full length, and when props.mw4 is replaced.
# After the next start both archives are as they were or both wholly new (the
# insert), each archive its old or its patched self (the patch), and every
# backup the archive it was made of. ----
# The insert's journal for slot 20: its fields, a checksum for each 512-byte
# block of the archives it replaces, and the seven TGAs (786450 + 196626 +
# 49170 + 12306 + 3090 + 786, and 3090).
journal_bytes=$(check journal-size "$work/patched" 20)
kills=0 landed=0 finished=0
# drive_kill NAME: a drive script (on standard input) with a kill in it,
# counted, and whether the kill landed while the command ran.
drive_kill() {
  local log="$work/kill-$1.out"
  if ! drive "kill-$1" >"$log"; then cat "$log"; exit 1; fi
  cat "$log"
  kills=$((kills + 1))
  if grep -q '  killed' "$log"; then landed=$((landed + 1)); fi
  if grep -q 'message \[Vellix\] Vellix was stopped' "$log"; then finished=$((finished + 1)); fi
}
# Drive lines: Vellix started on what a stopped insert into slot 20 left,
# told that the insert was finished when it was, then closed.
vellix_finishes_slot_20() {
  printf '%s\n' "start $VELLIX" \
    "maybemessage 5000 Vellix | Vellix was stopped while it wrote skin 20 into textures.mw4 and props.mw4. That insert has now been finished* | OK" \
    "window Vellix [1.1.18]" "nomessage 500" "menu 102" "exit"
}
# kill_insert NAME FROM KILLWHEN: from a copy of the game folder FROM, the
# BMP into slot 20, killed at the event; then Vellix again.
kill_insert() {
  rm -rf "$work/game" && cp -r "$2" "$work/game"
  drive_kill "$1" <<SCRIPT
start $VELLIX
window Vellix [1.1.18]
nomessage 500
$(insert_bmp_into_20)
killwhen $3
$(vellix_finishes_slot_20)
SCRIPT
  check either "$work/game" "$2" "$work/inserted20"
  [ ! -e "$work/game/resource/vellix.journal" ] || { echo "FAIL: a journal is left"; exit 1; }
}
for round in 1 2; do
  kill_insert "journal-$round" "$work/patched" "size $journal_bytes $GAME\\resource\\vellix.journal"
  kill_insert "textures-$round" "$work/patched" "changed $GAME\\resource\\textures.mw4"
  kill_insert "props-$round" "$work/patched" "changed $GAME\\resource\\props.mw4"
done
check backups "$work/game" "$work/original"
# Archives another tool prepared, no backups yet: the insert's first copy.
rm -rf "$work/prepared" && cp -r "$work/patched" "$work/prepared" && rm -f "$work/prepared/resource/"*.mw4b
kill_insert backup-copy "$work/prepared" \
  "size $(stat -c %s "$work/patched/resource/textures.mw4") $GAME\\resource\\textures.mw4b.tmp"
check backups "$work/game" "$work/patched"
# kill_patch NAME KILLWHEN: the patch from the game as installed, killed at
# the event; then Morrent again, and its patch to the end.
kill_patch() {
  rm -rf "$work/game" && cp -r "$work/original" "$work/game"
  drive_kill "$1" <<SCRIPT
start $MORRENT
window Morrent [2.0.0]
press 250 100
message Continue to patch? | $QUESTION | YES
killwhen $2
start $MORRENT
window Morrent [2.0.0]
nomessage 500
press 260 165
exit
SCRIPT
  check each "$work/game" "$work/original" "$work/patched"
  check backups "$work/game" "$work/original"
  morrent_patch "kill-$1-then-patch"
  check patched "$work/game" "$work/original"
}
kill_patch rebuilt "size $(stat -c %s "$work/patched/resource/textures.mw4") $GAME\\resource\\textures.mw4.tmp"
kill_patch props-replaced "changed $GAME\\resource\\props.mw4"
echo "ok: $kills kills of the real programs at file events ($landed landed while a command ran, $finished inserts finished by the next start): every archive as it was or wholly new after the next start, both alike after an insert; every backup its archive"

# ---- the journal belongs to its own insert: held alone from before its
# first byte to its removal, so that no other program reads, finishes,
# replaces or removes it while the insert runs; one command writes the game
# at a time. ----
JOURNAL="$work/game/resource/vellix.journal"
ANOTHER='Another Vellix or Morrent window is changing the archives now, so nothing was written.\nWait until it has finished, then try again.'
HELD="Vellix's journal (resource\\vellix.journal) is held by another program: another Vellix window may be inserting a skin now, or a virus scanner may be reading the file. So it was left as it is, and nothing was written.\nTry again once that program has let it go."
# pounce PATH: a scanner that opens PATH the moment it appears, sharing all
# but its removal, until $work/release exists.
pounce() {
  rm -f "$work/release"
  "${WINE[@]}" "$MW4_BUILD/tests/hold.exe" "$(w "$1")" pounce "$(w "$work/release")" >"$work/hold.out" 2>&1 &
  hold_pid=$!
  for _ in $(seq 1 400); do grep -q watching "$work/hold.out" 2>/dev/null && return 0; sleep 0.05; done
  echo "road: hold.exe does not watch $1"; cat "$work/hold.out"; return 1
}
rm -rf "$work/game" && cp -r "$work/patched" "$work/game"
rm -f "$work/a-suspended" "$work/b-done"
pounce "$JOURNAL"
# The insert into slot 20 is stopped (its thread suspended) the moment its
# journal is whole on the disk; meanwhile a second Vellix window inserts
# into slot 21 and Morrent patches, and the scanner tries the journal.
drive vellix-insert-held-midway <<SCRIPT >"$work/a.out" &
start $VELLIX
window Vellix [1.1.18]
nomessage 500
$(insert_bmp_into_20)
suspendwhen size $journal_bytes $(w "$JOURNAL")
touch $(w "$work/a-suspended")
waitfile $(w "$work/b-done")
resume
status Done.
menu 102
exit
SCRIPT
writer=$!
drive second-writers-refused <<SCRIPT
waitfile $(w "$work/a-suspended")
start $VELLIX
window Vellix [1.1.18]
nomessage 1500
menu 101
open $(w "$work/pictures/skin.bmp")
status Texture Loaded ready to insert
menu 321
menu 201
message Vellix | $ANOTHER | OK
menu 102
exit
start $MORRENT
window Morrent [2.0.0]
press 250 100
message Continue to patch? | $QUESTION | YES
message Morrent | $ANOTHER | OK
press 260 165
exit
touch $(w "$work/b-done")
SCRIPT
wait "$writer" || { cat "$work/a.out"; echo "road: the first insert failed"; exit 1; }
cat "$work/a.out"
released
cat "$work/hold.out"
grep -q '^got 0 times, refused [1-9]' "$work/hold.out" || { echo "FAIL: the scanner got the running insert's journal"; exit 1; }
[ ! -e "$JOURNAL" ] && [ ! -e "$work/game/resource/mw4skins.lock" ] || { echo "FAIL: a journal or the lock is left"; exit 1; }
check slots "$work/game" "$work/patched" "$work/pictures/skin.bmp" 20 21
echo "ok: a running insert's journal held alone: a scanner refused it $(sed -n 's/.*refused \([0-9]*\).*/\1/p' "$work/hold.out") times; a second Vellix's insert and Morrent's patch during it were refused with true words; \"Done.\" with no journal left"
# A pair of archives put back afterwards is left as it is.
cp "$work/patched/resource/textures.mw4" "$work/patched/resource/props.mw4" "$work/game/resource/"
drive vellix-start-after-put-back <<SCRIPT
start $VELLIX
window Vellix [1.1.18]
nomessage 1500
menu 102
exit
SCRIPT
check same "$work/game" "$work/patched"
echo "ok: archives put back after the insert were left as they are"

# Two Vellix windows insert into slots 20 and 21 at once, a few ms apart:
# each slot whole (written, or refused with true words), nothing torn, no
# journal left.
for delay in 0 15 40; do
  rm -rf "$work/game" && cp -r "$work/patched" "$work/game"
  rm -f "$work/go"
  for slot in 20 21; do
    pause=$([ "$slot" = 21 ] && echo "sleep $delay" || echo "")
    drive "two-windows-$slot-$delay" <<SCRIPT >"$work/two-$slot.out" &
start $VELLIX
window Vellix [1.1.18]
nomessage 500
menu 101
open $(w "$work/pictures/skin.bmp")
status Texture Loaded ready to insert
menu 3$slot
touch $(w "$work/ready-$slot")
waitfile $(w "$work/go")
$pause
menu 201
statusormessage Done. | Vellix | $ANOTHER | OK
menu 102
exit
SCRIPT
    eval "two_$slot=\$!"
  done
  for _ in $(seq 1 1200); do [ -e "$work/ready-20" ] && [ -e "$work/ready-21" ] && break; sleep 0.05; done
  touch "$work/go"; rm -f "$work/ready-20" "$work/ready-21"
  wait "$two_20" && wait "$two_21" || { cat "$work/two-20.out" "$work/two-21.out"; echo "road: two windows failed"; exit 1; }
  grep -h -E '^ +(status Done|message \[)' "$work/two-20.out" "$work/two-21.out" || true
  [ ! -e "$JOURNAL" ] || { echo "FAIL: a journal is left"; exit 1; }
  check slots "$work/game" "$work/patched" "$work/pictures/skin.bmp" 20 21
done
echo "ok: two Vellix windows inserting at once: each slot whole, no journal left"

# A whole journal another program holds (a kill left it; the holder shares
# nothing): no archive changes, the journal is kept, the words are true;
# once it is let go, the next start finishes the insert.
# stopped_insert NAME: from the patched game, the BMP into slot 20, stopped
# dead (suspended, then killed) the moment its journal is whole.
stopped_insert() {
  rm -rf "$work/game" && cp -r "$work/patched" "$work/game"
  drive "$1" <<SCRIPT
start $VELLIX
window Vellix [1.1.18]
nomessage 500
$(insert_bmp_into_20)
suspendwhen size $journal_bytes $(w "$JOURNAL")
kill
SCRIPT
  [ -e "$JOURNAL" ] || { echo "road: the kill left no journal"; exit 1; }
}
stopped_insert kill-for-a-held-journal
rm -rf "$work/held-journal" && cp -r "$work/game" "$work/held-journal"
held_by "$JOURNAL" alone
drive vellix-journal-held <<SCRIPT
start $VELLIX
message Vellix | $HELD | OK
window Vellix [1.1.18]
$(insert_bmp_into_20)
message Vellix | $HELD | OK
menu 102
exit
start $MORRENT
message Morrent | $HELD | OK
window Morrent [2.0.0]
press 260 165
exit
SCRIPT
released
check same "$work/game" "$work/held-journal"
cmp -s "$JOURNAL" "$work/held-journal/resource/vellix.journal" || { echo "FAIL: the held journal changed"; exit 1; }
drive vellix-journal-let-go <<SCRIPT
$(vellix_finishes_slot_20)
SCRIPT
check inserted "$work/game" "$work/patched" 20 "$work/pictures/skin.bmp" 0
[ ! -e "$JOURNAL" ] || { echo "FAIL: a journal is left"; exit 1; }
echo "ok: a whole journal another program held: nothing written, the journal kept, true words; finished once let go"

# A stopped insert whose props.mw4 is missing at the next start: textures.mw4
# is finished, props.mw4 named as missing, the journal set aside.
stopped_insert kill-before-props-missing
mv "$work/game/resource/props.mw4" "$work/props-kept"
drive morrent-props-missing-at-finish <<SCRIPT >"$work/missing.out"
start $MORRENT
message Morrent | Vellix was stopped while it wrote skin 20 into textures.mw4 and props.mw4. textures.mw4 * | OK
window Morrent [2.0.0]
press 260 165
exit
SCRIPT
cat "$work/missing.out"
grep -q 'props.mw4 is missing, so nothing was written into it.' "$work/missing.out" || { echo "FAIL: props.mw4 not named as missing"; exit 1; }
cmp "$work/game/resource/textures.mw4" "$work/inserted20/resource/textures.mw4"
[ ! -e "$JOURNAL" ] && [ -e "$work/game/resource/vellix-set-aside-1.journal" ]
mv "$work/props-kept" "$work/game/resource/props.mw4"
echo "ok: a stopped insert whose props.mw4 went missing: textures.mw4 finished, props.mw4 named as missing, the journal set aside"

rm -rf "$work/game" && cp -r "$work/before-noblob" "$work/game"

mkdir -p "$work/empty-folder"
wine_game_key "$work/empty-folder"
drive invalid-path <<SCRIPT
start $VELLIX
message Vellix | Mechwarrior path is invalid! | OK
exit
start $MORRENT
message Morrent | Mechwarrior path is invalid! | OK
exit
SCRIPT
"${WINE[@]}" reg delete "$MW4_GAME_KEY" /f /reg:32 >/dev/null
drive key-missing <<SCRIPT
start $VELLIX
message Vellix | Problem getting Mechwarrior Path! | OK
exit
start $MORRENT
message Morrent | Problem getting Mechwarrior Path! | OK
exit
SCRIPT
check same "$work/game" "$work/before-noblob"
keep_shots
echo "road: $steps steps passed"
