#!/usr/bin/env bash
# The libjpeg-turbo pin, shown end to end: scripts/deps.sh takes another
# Debian revision of 2.1.5 (the same upstream tarball, Debian's part under a
# revision of its own) and the project builds from it, the revision
# recorded; it refuses an upstream tarball that is not the pinned one; and
# CMake refuses a source folder without deps.sh's stamp, or one made from
# another upstream tarball. Runs as root (apt-get source), as scripts/test.sh does.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# What the archive serves today, as deps.sh fetches it.
mkdir -p "$work/served"
(cd "$work/served" && apt-get source --download-only libjpeg-turbo) >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get source libjpeg-turbo"; }
served=$(sed -n 's/^Version: *//p' "$work"/served/*.dsc)

# dsc FOLDER VERSION: a .dsc for the tarballs in FOLDER, as an archive serves it.
dsc() {
  local folder=$1 version=$2 f
  {
    printf 'Format: 3.0 (quilt)\nSource: libjpeg-turbo\nVersion: %s\nChecksums-Sha256:\n' "$version"
    for f in "$folder"/*.tar.*; do printf ' %s %s %s\n' "$(sha256sum "$f" | cut -d' ' -f1)" "$(stat -c %s "$f")" "$(basename "$f")"; done
  } >"$folder/libjpeg-turbo_${version#*:}.dsc"
}

# Another revision: upstream's tarball as it is, Debian's part with a
# changelog entry of a revision of our own.
revision="$served+mw4pin1"
mkdir -p "$work/other/unpacked"
cp "$work"/served/libjpeg-turbo_2.1.5.orig.tar.gz "$work/other/"
tar -xf "$work"/served/libjpeg-turbo_*.debian.tar.* -C "$work/other/unpacked"
{
  printf 'libjpeg-turbo (%s) bookworm; urgency=medium\n\n  * A revision of our own, for the pin test.\n\n' "$revision"
  printf ' -- MW4 skins <pin@example.org>  Sun, 13 Dec 2026 00:00:00 +0000\n\n'
  cat "$work/other/unpacked/debian/changelog"
} >"$work/changelog" && mv "$work/changelog" "$work/other/unpacked/debian/changelog"
tar -cJf "$work/other/libjpeg-turbo_${revision#*:}.debian.tar.xz" -C "$work/other/unpacked" debian
rm -rf "$work/other/unpacked"
dsc "$work/other" "$revision"
MW4_JPEG_SOURCES="$work/other" MW4_JPEG_TARGET="$work/source" bash scripts/deps.sh >"$work/deps.log" 2>&1 ||
  { cat "$work/deps.log"; fail "deps.sh refused another Debian revision of 2.1.5"; }
grep -qx "debian $revision" "$work/source/.mw4-source" || fail "the stamp does not name $revision"
cmake -S . -B "$work/build" -G Ninja -DMW4_JPEG_SOURCE_DIR="$work/source" >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; fail "CMake refused deps.sh's folder"; }
grep -q "Debian $revision" "$work/build/libjpeg-turbo-source.txt" || fail "the build does not record $revision"
cmake --build "$work/build" --target jpeg >"$work/build.log" 2>&1 || { tail -20 "$work/build.log"; fail "libjpeg-turbo does not build"; }
echo "ok: deps.sh took Debian's $revision (upstream's tarball as pinned) and libjpeg-turbo built from it, the revision recorded"

# An upstream tarball that is not the pinned one: refused, nothing unpacked.
mkdir -p "$work/changed/unpacked"
tar -xzf "$work"/served/libjpeg-turbo_2.1.5.orig.tar.gz -C "$work/changed/unpacked"
echo "/* changed */" >>"$(ls -d "$work"/changed/unpacked/*/)jdhuff.c"
tar -czf "$work/changed/libjpeg-turbo_2.1.5.orig.tar.gz" -C "$work/changed/unpacked" .
rm -rf "$work/changed/unpacked"
cp "$work"/served/libjpeg-turbo_*.debian.tar.* "$work/changed/"
dsc "$work/changed" "$served"
if MW4_JPEG_SOURCES="$work/changed" MW4_JPEG_TARGET="$work/refused" bash scripts/deps.sh >"$work/refused.log" 2>&1; then
  fail "deps.sh took a changed upstream tarball"
fi
grep -q "is not upstream's libjpeg-turbo 2.1.5 release" "$work/refused.log" || { cat "$work/refused.log"; fail "no clear refusal"; }
[ ! -e "$work/refused" ] || fail "something was unpacked from the changed tarball"
echo "ok: deps.sh refused a changed upstream tarball: $(head -n 1 "$work/refused.log" | cut -c1-120)..."

# CMake refuses a folder without the stamp, and one whose stamp names another tarball.
cp -r "$work/source" "$work/unstamped" && rm "$work/unstamped/.mw4-source"
cp -r "$work/source" "$work/other-upstream" && sed -i 's/^upstream .*/upstream 0000/' "$work/other-upstream/.mw4-source"
for folder in unstamped other-upstream; do
  if cmake -S . -B "$work/build-$folder" -G Ninja -DMW4_JPEG_SOURCE_DIR="$work/$folder" >"$work/$folder.log" 2>&1; then
    fail "CMake took the $folder folder"
  fi
  grep -q "scripts/deps.sh" "$work/$folder.log" || { cat "$work/$folder.log"; fail "CMake's refusal of $folder does not say what to do"; }
done
echo "ok: CMake refused a source folder without the stamp, and one made from another upstream tarball"
