#!/bin/sh
# Installs everything Glimr needs to build, test and run on Debian (bookworm or later).
set -eu
if [ "$(id -u)" -eq 0 ]; then SUDO=; else SUDO=sudo; fi
PACKAGES="
  build-essential cmake g++ g++-multilib pkg-config python3 zlib1g-dev file groff-base lintian
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  qt6-base-dev qt6-serialport-dev fonts-liberation2
  dosbox xvfb xauth xdotool x11-apps imagemagick socat
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
"
missing=
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
