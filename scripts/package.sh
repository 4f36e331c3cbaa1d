#!/usr/bin/env bash
# Builds the release zips (32-bit and 64-bit Windows) from the built win32 and
# win64 presets, and checks each program: it imports only system DLLs, its
# version resource gives the numbers its caption shows and every string a
# file's properties show, its icon holds 16 to 256 px images, and its
# manifest declares what the programs rely on. Each zip holds the programs,
# blob.blb, LICENSE, LICENSE-libjpeg-turbo.txt and a README.txt that names the versions and the commit;
# SHA256SUMS lies beside them. The zips are reproducible: entries in a fixed
# order, with the commit's time, fixed permissions and no extra fields, of
# programs built without time stamps or build folders. To prove it, the
# script then builds the programs again in another folder, under another time
# zone and umask, packs them there and fails unless both zips are the same
# bytes (MW4_NO_TWIN=1 skips that, as the twin itself does).
#   bash scripts/package.sh [OUTPUT_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/packages}
rm -rf "$out" && mkdir -p "$out"
# No oleaut32: pictures are decoded by the programs themselves, never by the system.
system_dlls="kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll comdlg32.dll version.dll msvcrt.dll"
declare -A versions=([Vellix]=1.1.18 [Morrent]=2.0.0)
# The commit and its time, from git, or as the first build handed them on.
if [ -z "${MW4_COMMIT:-}" ]; then
  MW4_COMMIT=$(git rev-parse HEAD)
  [ -z "$(git status --porcelain --untracked-files=no)" ] || MW4_COMMIT="$MW4_COMMIT with changes not committed"
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi
export MW4_COMMIT SOURCE_DATE_EPOCH

version_of() {  # FILEVERSION of a PE file as major.minor.revision
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))
if at < 0:
    sys.exit("no version resource")
ms, ls = struct.unpack_from("<II", data, at + 8)
print("%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls & 0xFFFF))
PY
}

for arch in win32 win64; do
  name="mw4skins-$arch"
  dir="$out/$name"
  mkdir -p "$dir"
  objdump=$([ "$arch" = win32 ] && echo i686-w64-mingw32-objdump || echo x86_64-w64-mingw32-objdump)
  for program in Vellix Morrent; do
    exe="build/$arch/$program.exe"
    for dll in $($objdump -p "$exe" | awk '/DLL Name:/ {print tolower($3)}'); do
      case " $system_dlls " in *" $dll "*) ;; *) echo "package: $exe imports $dll, not a system DLL"; exit 1 ;; esac
    done
    got=$(version_of "$exe")
    [ "$got" = "${versions[$program]}" ] || { echo "package: $exe has version $got"; exit 1; }
    # The file's face: every string of its version resource, its icon's
    # sizes, and what its manifest declares.
    wrestool -x --raw -t 16 "$exe" | python3 -c '
import sys
data = sys.stdin.buffer.read().decode("utf-16-le", "replace")
version = sys.argv[1]
wanted = {"FileDescription": None, "ProductName": None, "CompanyName": None, "LegalCopyright": None,
          "OriginalFilename": sys.argv[2] + ".exe", "FileVersion": version, "ProductVersion": version}
for key, value in wanted.items():
    at = data.find(key + "\0")
    if at < 0:
        sys.exit("no " + key)
    rest = data[at + len(key):].lstrip("\0")
    got = rest[:rest.find("\0")]
    if not got or (value and got != value):
        sys.exit(key + " is " + repr(got))
' "${versions[$program]}" "$program" || { echo "package: $exe: version strings"; exit 1; }
    wrestool -x -t 14 "$exe" > "$out/icon.ico"
    sizes=$(icotool -l "$out/icon.ico" | sed -E 's/.*--width=([0-9]+).*/\1/' | sort -n | tr '\n' ' ')
    [ "$sizes" = "16 24 32 48 256 " ] || { echo "package: $exe has icons of $sizes px"; exit 1; }
    icotool -l "$out/icon.ico" | grep -q -- '--width=256 .*--bit-depth=32' || { echo "package: $exe: no 256 px icon"; exit 1; }
    rm -f "$out/icon.ico"
    manifest=$(wrestool -x --raw -t 24 "$exe")
    for setting in '<gdiScaling[^>]*>true<' '<longPathAware[^>]*>true<' '<activeCodePage[^>]*>UTF-8<' 'requireAdministrator'; do
      grep -q "$setting" <<<"$manifest" || { echo "package: $exe: its manifest lacks $setting"; exit 1; }
    done
    echo "ok: $arch $program.exe imports only system DLLs, version $got, full version strings, icons of $sizes px, manifest with gdiScaling and longPathAware"
    cp "$exe" "$dir/"
  done
  cp data/blob.blb "$dir/blob.blb"
  {
    cat data/README-player.txt
    printf '\nThis release\n------------\n'
    printf 'Vellix %s and Morrent %s, built from commit %s.\n' "${versions[Vellix]}" "${versions[Morrent]}" "$MW4_COMMIT"
    printf 'Shared under the MIT licence: see LICENSE. The JPEG decoder compiled in is\n'
    printf 'libjpeg-turbo %s (the IJG licence, BSD-3-Clause, zlib): see LICENSE-libjpeg-turbo.txt;\n' 2.1.5
    printf "upstream's release with the patches of Debian's %s.\n" "$(sed -n 's/^debian //p' deps/libjpeg-turbo-2.1.5/.mw4-source)"
  } | sed 's/$/\r/' >"$dir/README.txt"
  sed 's/$/\r/' LICENSE >"$dir/LICENSE"
  # The JPEG decoder compiled into both programs comes under its own terms
  # (the IJG licence, BSD-3-Clause and zlib), said whole beside ours.
  jpeg_src=deps/libjpeg-turbo-2.1.5
  { cat "$jpeg_src/LICENSE.md"; printf '\n\nREADME.ijg\n==========\n\n'; cat "$jpeg_src/README.ijg"; } |
    sed 's/$/\r/' >"$dir/LICENSE-libjpeg-turbo.txt"
  # Entries sorted, each with the commit's time, mode 644 and no extra field.
  python3 - "$out/$name.zip" "$dir" "$name" <<'ZIP'
import os, sys, time, zipfile
target, folder, prefix = sys.argv[1:4]
stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]  # zip starts in 1980
with zipfile.ZipFile(target, "w") as z:
    for name in sorted(os.listdir(folder)):
        info = zipfile.ZipInfo(prefix + "/" + name, date_time=stamp)
        info.create_system = 3
        info.external_attr = 0o100644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(folder, name), "rb") as f:
            z.writestr(info, f.read(), compresslevel=9)
ZIP
  echo "ok: $out/$name.zip holds:"
  unzip -Z1 "$out/$name.zip" | sed 's/^/    /'
done
(cd "$out" && sha256sum ./*.zip | sed 's| \./| |' >SHA256SUMS)
cat "$out/SHA256SUMS"

# The twin: the same sources in another folder, another time zone and umask.
if [ -z "${MW4_NO_TWIN:-}" ]; then
  twin=$(mktemp -d /tmp/mw4-twin.XXXXXX)
  trap 'rm -rf "$twin"' EXIT
  mkdir -p "$twin/source tree"
  git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
    [ -e "$f" ] && cp --parents -- "$f" "$twin/source tree/"
  done
  # libjpeg-turbo's source, as scripts/deps.sh brought it (not in git).
  cp -r --parents deps/libjpeg-turbo-2.1.5 "$twin/source tree/"
  (
    cd "$twin/source tree"
    umask 077
    export TZ=Pacific/Kiritimati MW4_NO_TWIN=1
    for preset in win32 win64; do
      cmake --preset "$preset" >/dev/null
      cmake --build --preset "$preset" --target Vellix Morrent >/dev/null
    done
    bash scripts/package.sh "$twin/packages" >/dev/null
  )
  if ! cmp -s "$out/SHA256SUMS" "$twin/packages/SHA256SUMS"; then
    echo "package: a second build in another folder gave other bytes:"
    diff "$out/SHA256SUMS" "$twin/packages/SHA256SUMS" || true
    exit 1
  fi
  echo "ok: built again in $twin/source tree (time zone $(TZ=Pacific/Kiritimati date +%Z), umask 077): the same zips, byte for byte:"
  cat "$twin/packages/SHA256SUMS"
fi
