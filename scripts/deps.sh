#!/usr/bin/env bash
# Brings the JPEG library that both programs compile in: libjpeg-turbo 2.1.5,
# the source of Debian 12's package (1:2.1.5-2), fetched with apt-get source
# (a deb-src line for the archive this machine's apt already uses is added
# when none is there), checked against the checksums pinned below, unpacked
# into deps/libjpeg-turbo-2.1.5 with Debian's patches applied. The project's
# CMake (cmake/libjpeg-turbo.cmake) builds it for every preset. Nothing is
# done when the folder is already there and whole. Run as root (or with sudo).
set -euo pipefail
cd "$(dirname "$0")/.."

version=2.1.5
debian_version=1:2.1.5-2
orig_sha256=254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c
debian_sha256=cdb2433c2f7101345c1ffa14efb943787c675b86354691a32490845fe4bc9237
target=deps/libjpeg-turbo-$version
stamp="$target/.mw4-source-$orig_sha256-$debian_sha256"
[ -f "$stamp" ] && exit 0

if [ "$(id -u)" = 0 ]; then SUDO=; else SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
chmod 755 "$download"
fetch() { (cd "$download" && apt-get source --download-only "libjpeg-turbo=$debian_version") >"$download/log" 2>&1; }
if ! fetch; then
  # No deb-src line yet: one for the same archive, with the same key, as the
  # first deb line or stanza of this machine's sources.
  list=/etc/apt/sources.list.d/mw4-deb-src
  if grep -qsE '^deb ' /etc/apt/sources.list; then
    grep -hE '^deb ' /etc/apt/sources.list | head -n 1 | sed 's/^deb /deb-src /' | $SUDO tee "$list.list" >/dev/null
  else
    first=$(ls /etc/apt/sources.list.d/*.sources | grep -v mw4-deb-src | head -n 1)
    awk 'BEGIN { RS = ""; ORS = "\n\n" } NR == 1 { sub(/Types: *deb/, "Types: deb-src"); print }' "$first" |
      $SUDO tee "$list.sources" >/dev/null
  fi
  $SUDO apt-get update -qq
  fetch || { cat "$download/log"; echo "deps: apt-get source libjpeg-turbo=$debian_version failed"; exit 1; }
fi
orig="$download/libjpeg-turbo_$version.orig.tar.gz"
deb="$download/libjpeg-turbo_2.1.5-2.debian.tar.xz"
echo "$orig_sha256  $orig" | sha256sum -c --quiet - || { echo "deps: $orig is not the pinned source"; exit 1; }
echo "$debian_sha256  $deb" | sha256sum -c --quiet - || { echo "deps: $deb is not the pinned source"; exit 1; }

rm -rf "$target" "$target.tmp"
mkdir -p "$target.tmp"
tar -xzf "$orig" -C "$target.tmp" --strip-components=1
tar -xJf "$deb" -C "$target.tmp"
while read -r p; do
  case "$p" in ''|'#'*) continue ;; esac
  patch -s -p1 -d "$target.tmp" <"$target.tmp/debian/patches/$p"
done <"$target.tmp/debian/patches/series"
touch "$target.tmp/$(basename "$stamp")"
mv "$target.tmp" "$target"
echo "deps: libjpeg-turbo $debian_version unpacked in $target (Debian's patches applied)"
