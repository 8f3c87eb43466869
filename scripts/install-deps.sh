#!/bin/sh
# Installs what Glimr needs on Debian (bookworm or later). By default only what building and running
# the window and the demo host take; --web adds the WebAssembly toolchain of the web page (scripts/run-web.sh
# asks for it); --test adds what every test, the web page, the DOS and Windows programs and the package checks
# take (scripts/test-all.sh asks for it). --list prints the set, one package a line, and installs nothing.
set -eu
usage="usage: sh scripts/install-deps.sh [--web] [--test] [--list]"
with_tests=
with_web=
list=
for arg in "$@"; do
  case $arg in
    --test) with_tests=1; with_web=1 ;;
    --web) with_web=1 ;;
    --list) list=1 ;;
    -h|--help) echo "$usage"; exit 0 ;;
    *) echo "install-deps.sh: unknown option '$arg'; $usage" >&2; exit 2 ;;
  esac
done
if [ "$(id -u)" -eq 0 ]; then SUDO=; else SUDO=sudo; fi
# sudo drops the caller's environment, so the frontend is set on its far side: no debconf dialog stops the install.
APT_INSTALL="$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends"
# The window (Qt 6, its caption font), the demo host and the replay tools (RE2 for the control mode's patterns).
PACKAGES="
  build-essential cmake pkg-config python3 zlib1g-dev libre2-dev file
  qt6-base-dev qt6-serialport-dev fonts-liberation2
"
# The web page: the emulator compiled to WebAssembly.
WEB_PACKAGES="
  emscripten
"
# The tests, the DOS, Windows and 64-bit ARM builds, the sanitizer and fuzz builds, the package checks.
# g++-12-multilib, not g++-multilib: that one's /usr/include/asm link conflicts with every cross compiler, and
# the real-mode build needs only the 32-bit compiler.
TEST_PACKAGES="
  g++-12-multilib groff-base lintian
  python3-pip python3-pytest python3-pytest-xdist python3-serial python3-setuptools python3-venv python3-wheel
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  dosbox xvfb xauth xdotool x11-apps imagemagick socat
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
  chromium nodejs
  g++-aarch64-linux-gnu qemu-user-static zlib1g-dev:arm64 libre2-dev:arm64
"
[ -z "$with_web" ] || PACKAGES="$PACKAGES $WEB_PACKAGES"
[ -z "$with_tests" ] || PACKAGES="$PACKAGES $TEST_PACKAGES"
if [ -n "$list" ]; then
  for p in $PACKAGES; do echo "$p"; done
  exit 0
fi
missing=
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
  # The 64-bit ARM build's libraries are Debian's arm64 packages (multiarch); adding it again changes nothing.
  case $missing in
    *:arm64*) $SUDO dpkg --add-architecture arm64 ;;
  esac
  $SUDO apt-get update
  $APT_INSTALL $missing
fi
# The web page's browser tests drive Debian's chromium with npm's playwright-core (no browser download),
# pinned by tests/web/package-lock.json. npm comes with some builds of nodejs and is a package of its own
# in Debian's.
if [ -n "$with_tests" ]; then
  command -v npm > /dev/null || $APT_INSTALL npm
  (cd "$(dirname "$0")/../tests/web" && npm ci --no-audit --no-fund --loglevel=error)
fi
