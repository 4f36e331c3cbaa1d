#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root), brings
# libjpeg-turbo's source (scripts/deps.sh), then configures and builds the
# native, fuzz, win64 and win32 presets.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ debootstrap libgtest-dev libgmock-dev googletest
  clang libclang-rt-14-dev llvm
  nasm patch xz-utils  # libjpeg-turbo, built from Debian's source (scripts/deps.sh)
  libjpeg-turbo-progs  # djpeg: the pixels the programs' JPEG decoder must give
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
  wine wine64 xvfb xauth x11-utils x11-xserver-utils imagemagick zip unzip python3 icoutils
  git  # the release names its commit, and is built again from the same files
)
if [ "$(id -u)" = 0 ]; then SUDO=; else SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"

# The Windows test programs run as this ordinary user: run as root, Wine
# writes read-only files anyway (scripts/test.sh).
id mw4wine >/dev/null 2>&1 || $SUDO useradd --system --no-create-home --shell /usr/sbin/nologin mw4wine

bash scripts/deps.sh
bash scripts/build.sh
