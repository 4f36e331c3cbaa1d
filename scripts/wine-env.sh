# Sourced by the scripts that run Windows programs. MW4_ARCH picks the build:
#   win64 (default)  build/win64 under Debian 12's wine64;
#   win32            build/win32, the release, as 32-bit WoW64 processes
#                    under Wine 10 (scripts/i686.sh).
# Either way: a 64-bit Wine prefix of its own for this run, booted once, and
# an Xvfb display for the windows (its size MW4_SCREEN, by default
# 1024x768x24). Sets MW4_BUILD (the build folder), WINE
# (the command that runs a Windows program: "${WINE[@]}" PROGRAM ARGS...),
# WINEPREFIX and DISPLAY. wine_cleanup ends every process started since,
# wherever it runs, and removes the run's folder; the sourcing script traps it.
# The run's folder lies under /tmp, which the i686 root sees at the same path.
MW4_ARCH=${MW4_ARCH:-win64}
mw4_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WINE_RUN_DIR=$(mktemp -d /tmp/mw4-wine.XXXXXX)
# Every process started from here on carries this token in its environment,
# so that wine_cleanup finds them all: Xvfb, wineserver, the programs, and
# processes that left their parents behind.
export MW4_RUN_TOKEN="mw4run-$(basename "$WINE_RUN_DIR")"
export WINEPREFIX="$WINE_RUN_DIR/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Command lines (reg add of a folder's name) reach Wine as UTF-8.
export LANG=C.UTF-8
case $MW4_ARCH in
  win64) MW4_BUILD=build/win64; WINE=(wine); WINESERVER=(wineserver); export WINEARCH=win64 ;;
  win32) MW4_BUILD=build/win32; WINE=(bash "$mw4_root/scripts/i686.sh" wine)
         WINESERVER=(bash "$mw4_root/scripts/i686.sh" wineserver); unset WINEARCH ;;
  *) echo "wine-env: MW4_ARCH must be win64 or win32" >&2; return 1 ;;
esac

wine_cleanup() {
  "${WINESERVER[@]}" -k >/dev/null 2>&1 || true
  local pid n
  for n in 1 2 3; do
    local left=()
    for pid in $(grep -lsa "MW4_RUN_TOKEN=$MW4_RUN_TOKEN" /proc/[0-9]*/environ | cut -d/ -f3); do
      [ "$pid" = "$$" ] || [ "$pid" = "$BASHPID" ] || left+=("$pid")
    done
    [ ${#left[@]} = 0 ] && break
    kill -"$([ $n = 3 ] && echo KILL || echo TERM)" "${left[@]}" 2>/dev/null || true
    sleep 0.5
  done
  rm -rf "$WINE_RUN_DIR"
}

if [ -z "${MW4_KEEP_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
  # The first display that starts: one whose files are free may still be
  # taken where the abstract socket is shared (an Xvfb of another root on
  # this machine), and then Xvfb ends at once.
  for n in $(seq 90 140); do
    if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then continue; fi
    Xvfb ":$n" -screen 0 "${MW4_SCREEN:-1024x768x24}" -nolisten tcp >"$WINE_RUN_DIR/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] || ! kill -0 "$xvfb" 2>/dev/null && break
      sleep 0.1
    done
    if kill -0 "$xvfb" 2>/dev/null; then break; fi
  done
  export DISPLAY=":$n"
fi
"${WINE[@]}" wineboot -i >"$WINE_RUN_DIR/wineboot.log" 2>&1 || true
"${WINESERVER[@]}" -w

# wine_path UNIX_PATH: the same file as the Windows programs see it (drive Z:
# is the root of the file system in every prefix).
wine_path() {
  local p=$1
  [ "${p:0:1}" = / ] || p=$PWD/$p
  echo "Z:${p//\//\\}"
}

# wine_game_key FOLDER: the game's key as its 32-bit installer writes it, in
# the registry's 32-bit view; "EXE Path" is FOLDER as Windows sees it.
MW4_GAME_KEY='HKLM\Software\Microsoft\Microsoft Games\Mechwarrior Vengeance'
wine_game_key() {
  "${WINE[@]}" reg add "$MW4_GAME_KEY" /v "EXE Path" /t REG_SZ /d "$(wine_path "$1")" /f /reg:32 >/dev/null
  "${WINE[@]}" reg add "$MW4_GAME_KEY" /v CDPath /t REG_SZ /d 'D:\' /f /reg:32 >/dev/null
}
