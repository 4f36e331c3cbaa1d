#!/usr/bin/env bash
# The windows on screens as players have them, through the real programs
# under Wine, each on a display of its own:
#  - a small screen, 1024x576 (a 1280x720 laptop at 125%): each window opens
#    centred on the work area with its top-left corner, and so its caption,
#    on the screen;
#  - a scaled screen, 144 DPI (150%): both windows keep the layout of their
#    pixels.
#   MW4_ARCH=win32|win64 tests/e2e/screens.sh [SCREENSHOT_FOLDER]
set -Eeuo pipefail
# A step that fails says which, even before the first line of output.
trap 'echo "screens: line $LINENO failed (exit $?): $BASH_COMMAND"' ERR
cd "$(dirname "$0")/../.."
shots=${1:-}

# on_screen NAME SIZE DPI: starts both programs on a game patched by Morrent,
# checks where each window lies, and takes a screenshot of each.
on_screen() (
  name=$1
  export MW4_SCREEN=$2
  source scripts/wine-env.sh
  trap wine_cleanup EXIT
  "${WINE[@]}" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
  "${WINE[@]}" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$3" /f >/dev/null
  command -v xsetroot >/dev/null && xsetroot -solid '#3a6ea5' || true
  work="$WINE_RUN_DIR/screens"
  mkdir -p "$work/programs"
  cp "$MW4_BUILD/Vellix.exe" "$MW4_BUILD/Morrent.exe" data/blob.blb "$work/programs/"
  cp data/sample-skin.bmp "$work/skin.bmp"
  build/native/mkgame "$work/game" --seed 5 --prepared >/dev/null
  wine_game_key "$work/game"
  w() { wine_path "$1"; }
  shot() { [ -n "$shots" ] && echo "shot $(w "$work/$name-$1.bmp")" || true; }
  cat >"$work/script.txt" <<SCRIPT
start $(w "$work/programs/Vellix.exe") | $(w "$work/skin.bmp")
message Vellix | An index of the skins must be created to be patch independent. | OK
window Vellix [1.1.18]
status Texture Loaded ready to insert
onscreen
$(shot vellix)
menu 102
exit
start $(w "$work/programs/Morrent.exe")
window Morrent [2.0.0]
onscreen
$(shot morrent)
key Q
exit
SCRIPT
  echo "== $name: a ${2%x*} screen at $3 DPI"
  timeout 300 "${WINE[@]}" "$MW4_BUILD/tests/drive.exe" "$(w "$work/script.txt")" 2>/dev/null | sed 's/^/   /'
  if [ -n "$shots" ]; then
    mkdir -p "$shots"
    for f in "$work/$name"-*.bmp; do convert "$f" "$shots/$(basename "${f%.bmp}").png"; done
  fi
  echo "ok: $name"
)

on_screen small-screen 1024x576x24 96
on_screen scaled-screen 1536x1152x24 144
