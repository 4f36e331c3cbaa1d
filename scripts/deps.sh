#!/usr/bin/env bash
# Brings the JPEG library that both programs compile in: libjpeg-turbo 2.1.5.
# The upstream release tarball (libjpeg-turbo_2.1.5.orig.tar.gz, the same
# bytes in every Debian revision of 2.1.5) is pinned by its SHA-256 in
# cmake/libjpeg-turbo.sha256; Debian's patches come from whichever revision
# of 2.1.5 the archive serves today (a point release's security fix
# included), fetched with apt-get source (a deb-src line for the archive this
# machine's apt already uses is added when none is there) and checked
# against their .dsc, which apt checked against the archive's signed index.
# Unpacked into deps/libjpeg-turbo-2.1.5 with those patches applied; the
# stamp .mw4-source there names the upstream checksum and the Debian
# revision, and the project's CMake (cmake/libjpeg-turbo.cmake) builds only
# a folder that bears it. Nothing is done when the folder is there and
# whole. Run as root (or with sudo).
#
# MW4_JPEG_SOURCES=FOLDER takes the source package from FOLDER instead (a
# .dsc of libjpeg-turbo 2.1.5 and its files, as an archive serves them);
# MW4_JPEG_TARGET=FOLDER unpacks elsewhere than deps/.
set -euo pipefail
cd "$(dirname "$0")/.."

version=2.1.5
read -r orig_sha256 orig_name <cmake/libjpeg-turbo.sha256
target=${MW4_JPEG_TARGET:-deps/libjpeg-turbo-$version}
stamp="$target/.mw4-source"
die() { echo "deps: $*" >&2; exit 1; }
if [ -f "$stamp" ] && grep -qx "upstream $orig_sha256" "$stamp"; then exit 0; fi

if [ "$(id -u)" = 0 ]; then SUDO=; else SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
chmod 755 "$download"
fetch() { (cd "$download" && apt-get source --download-only libjpeg-turbo) >"$download/log" 2>&1; }
if [ -n "${MW4_JPEG_SOURCES:-}" ]; then
  cp "$MW4_JPEG_SOURCES"/libjpeg-turbo_* "$download/" || die "no libjpeg-turbo source package in $MW4_JPEG_SOURCES"
elif ! fetch; then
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
  fetch || { cat "$download/log"; die "apt-get source libjpeg-turbo failed"; }
fi

# The revision: any of 2.1.5, never another upstream version.
dsc=$(ls "$download"/libjpeg-turbo_*.dsc 2>/dev/null | head -n 1)
[ -n "$dsc" ] || die "no .dsc of libjpeg-turbo came"
revision=$(sed -n 's/^Version: *//p' "$dsc")
case "$revision" in
  "$version"-*|[0-9]:"$version"-*) ;;
  *) die "the archive serves libjpeg-turbo $revision, not $version: the programs are built from $version only" ;;
esac
orig="$download/$orig_name"
[ -f "$orig" ] || die "$orig_name did not come with $revision"
got=$(sha256sum "$orig" | cut -d' ' -f1)
[ "$got" = "$orig_sha256" ] ||
  die "$orig_name is not upstream's libjpeg-turbo $version release: its SHA-256 is $got, the pinned one (cmake/libjpeg-turbo.sha256) is $orig_sha256. Refusing to build from it."
# Debian's part, checked against the .dsc.
debian=$(ls "$download"/libjpeg-turbo_"$version"-*.debian.tar.* 2>/dev/null | head -n 1)
[ -n "$debian" ] || die "no Debian tarball came with $revision"
want=$(awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $1, $3 }' "$dsc" |
  awk -v f="$(basename "$debian")" '$2 == f { print $1 }')
[ -n "$want" ] && [ "$(sha256sum "$debian" | cut -d' ' -f1)" = "$want" ] ||
  die "$(basename "$debian") does not match $(basename "$dsc")"

rm -rf "$target" "$target.tmp"
mkdir -p "$target.tmp"
tar -xzf "$orig" -C "$target.tmp" --strip-components=1
tar -xf "$debian" -C "$target.tmp"
while read -r p; do
  case "$p" in ''|'#'*) continue ;; esac
  patch -s -p1 -d "$target.tmp" <"$target.tmp/debian/patches/$p"
done <"$target.tmp/debian/patches/series"
printf 'upstream %s\ndebian %s\n' "$orig_sha256" "$revision" >"$target.tmp/.mw4-source"
mv "$target.tmp" "$target"
echo "deps: libjpeg-turbo $revision unpacked in $target (upstream $version as pinned, Debian's patches applied)"
