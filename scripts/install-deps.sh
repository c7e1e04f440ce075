#!/usr/bin/env bash
# Installs every Debian package that building, testing and running need.
# Idempotent and quiet when everything is already present.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang clang-format libclang-rt-14-dev pkg-config
  libwxgtk3.2-dev
  # tests
  libgtest-dev libgmock-dev xvfb xauth fonts-dejavu-core x11-apps xdotool imagemagick
  ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-good gstreamer1.0-plugins-base
  xdg-utils desktop-file-utils appstream util-linux
  binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix wine64 python3 python3-pefile
  dpkg-dev file
  # benchmarks
  libbenchmark-dev hyperfine mediainfo time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
