#!/usr/bin/env bash
# Runs the 32-bit (i686) Windows programs as 32-bit WoW64 processes, as
# 64-bit Windows runs what players download.
#
# This machine's kernel cannot start 32-bit Linux programs, but it runs
# 32-bit code inside a 64-bit process, and that is all Wine's "new WoW64"
# mode needs: Wine's Unix side stays 64-bit and every system call of the
# 32-bit Windows code is thunked to it. Debian 12's Wine 8 does this for
# console programs only, so the programs run under Debian 13's Wine 10, in a
# Debian 13 root of the project's own: the amd64 wine, wine64 and libwine
# installed there, and the i386 PE DLLs unpacked from libwine:i386 (which
# is downloaded, never installed: nothing 32-bit of Linux is needed).
#
#   scripts/i686.sh setup               make the root (once; about 3 minutes)
#   scripts/i686.sh wine ARGS...        the 64-bit loader: wine PROGRAM.exe,
#                                       wine reg ... /reg:32, wine winepath ...
#   scripts/i686.sh wineserver ARGS...  e.g. -k (end every program) or -w
#
# DISPLAY, the WINE* and MW4_* variables and the current folder pass through
# (MW4_WINE_USER=UID:GID runs the command as that user, MW4_WINE_HOME its home); /tmp, /var/tmp and the project's folder appear inside the
# root at the same paths, so Z:\tmp\x is /tmp/x on both sides. Mounts live
# in a private mount namespace per call and vanish with it.
#
# The root is kept in /var/cache/fresh-keep when that folder exists (a clean
# CI root keeps it between runs on one machine), else in /var/cache; a new
# machine builds it from nothing. MW4_I686_ROOT names another place.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
self=$(readlink -f "$0")
if [ -d /var/cache/fresh-keep ]; then default_root=/var/cache/fresh-keep/mw4skins-i686
else default_root=/var/cache/mw4skins-i686; fi
ROOT=${MW4_I686_ROOT:-$default_root}
SUITE=trixie
say() { echo "i686: $*" >&2; }
die() { say "$*"; exit 1; }
[ "$(id -u)" = 0 ] || die "needs root (debootstrap, chroot, mounts)"

# The Debian archive this machine's apt uses (deb822 or one-line sources).
mirror() {
  local m
  m=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | tr ' ' '\n' | grep -v -e security -e '^$' | head -n 1)
  [ -n "$m" ] || m=$(grep -hoE '^deb +(\[[^]]*\] +)?[^ ]+' /etc/apt/sources.list 2>/dev/null | awk '{print $NF}' | grep -v security | head -n 1)
  [ -n "$m" ] || die "no Debian archive in the apt sources"
  echo "$m"
}

# ---- inside the private mount namespace: mount, then chroot --------------
if [ "${1:-}" = __inside ]; then
  shift
  cwd=$1; shift
  mount -t proc proc "$ROOT/proc"
  for d in /sys /dev; do mount --rbind "$d" "$ROOT$d"; mount --make-rslave "$ROOT$d"; done
  for d in /tmp /var/tmp "$here" ${MW4_I686_SHARE:-}; do
    [ -d "$d" ] || continue
    d=$(readlink -f "$d")
    mkdir -p "$ROOT$d"
    mountpoint -q "$ROOT$d" || { mount --rbind "$d" "$ROOT$d"; mount --make-rslave "$ROOT$d"; }
  done
  vars=(HOME=/root PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 "WINEDEBUG=${WINEDEBUG:--all}")
  for v in DISPLAY XAUTHORITY TZ $(compgen -e | grep -E '^(WINE|MW4_)' | grep -vx -e WINEDEBUG -e WINEARCH -e WINELOADER); do
    [ -n "${!v:-}" ] && vars+=("$v=${!v}")
  done
  [ -d "$ROOT$cwd" ] || cwd=/
  # MW4_WINE_USER=UID:GID runs the command as that ordinary user (its home
  # MW4_WINE_HOME): Wine run as root writes read-only files anyway.
  user=()
  if [ -n "${MW4_WINE_USER:-}" ]; then
    user=(--userspec="$MW4_WINE_USER" --groups="${MW4_WINE_USER#*:}")
    vars[0]=HOME=${MW4_WINE_HOME:-/tmp}
  fi
  exec chroot "${user[@]}" "$ROOT" /usr/bin/env -i "${vars[@]}" /bin/sh -c 'cd "$1" && shift && exec "$@"' sh "$cwd" "$@"
fi

inside() {  # inside CMD...: CMD in the root, from the current folder
  ROOT=$ROOT unshare --mount --propagation private -- "$self" __inside "$PWD" "$@"
}

# ---- setup: each stage leaves a mark, so an interrupted one is redone ------
setup() {
  if [ ! -f "$ROOT/.mw4-debootstrap" ]; then
    command -v debootstrap >/dev/null || die "debootstrap is missing (scripts/setup.sh installs it)"
    if [ -e "$ROOT" ]; then
      findmnt -rn -o TARGET | grep -q "^$ROOT/" && die "$ROOT has mounts in it; not removing it"
      rm -rf --one-file-system "$ROOT"
    fi
    mkdir -p "$(dirname "$ROOT")"
    local m; m=$(mirror)
    say "debootstrap $SUITE from $m into $ROOT"
    debootstrap --variant=minbase --arch=amd64 "$SUITE" "$ROOT" "$m" >"$ROOT.log" 2>&1 \
      || { tail -n 20 "$ROOT.log" >&2; die "debootstrap failed"; }
    echo "deb $m $SUITE main" >"$ROOT/etc/apt/sources.list"
    touch "$ROOT/.mw4-debootstrap"
  fi
  cp -f /etc/resolv.conf "$ROOT/etc/resolv.conf" 2>/dev/null || true
  if [ ! -f "$ROOT/.mw4-wine" ]; then
    say "installing Wine 10 (amd64) in the root"
    (cd / && inside /bin/sh -c '
      set -e
      export DEBIAN_FRONTEND=noninteractive
      dpkg --add-architecture i386
      apt-get update -qq
      apt-get install -y -qq --no-install-recommends wine wine64 libwine >/dev/null
      # The 32-bit PE DLLs only, from the i386 package of the very same version.
      ver=$(dpkg-query -W -f="\${Version}" libwine:amd64)
      d=$(mktemp -d) && cd "$d"
      apt-get download -qq "libwine:i386=$ver"
      dpkg-deb -x libwine_*_i386.deb x
      mkdir -p /usr/lib/x86_64-linux-gnu/wine/i386-windows
      cp -a x/usr/lib/i386-linux-gnu/wine/i386-windows/. /usr/lib/x86_64-linux-gnu/wine/i386-windows/
      cd / && rm -rf "$d" && apt-get clean
    ') || die "installing Wine in the root failed"
    touch "$ROOT/.mw4-wine"
  fi
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case "$cmd" in
  setup) setup; say "ready: $ROOT" ;;
  wine) [ -f "$ROOT/.mw4-wine" ] || setup; inside /usr/lib/wine/wine64 "$@" ;;
  wineserver) [ -f "$ROOT/.mw4-wine" ] || setup; inside /usr/lib/wine/wineserver "$@" ;;
  *) sed -n '2,/^set -euo/p' "$self" | sed '$d; s/^# \{0,1\}//'; [ -z "$cmd" ] || exit 2 ;;
esac
