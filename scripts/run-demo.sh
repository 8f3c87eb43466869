#!/bin/sh
# Installs and builds Glimr, then shows the emulator window on a virtual serial port with the demo
# host feeding it, until the window is closed.
set -eu
cd "$(dirname "$0")/.."
# The window needs a display: said before anything is installed or built.
if [ -z "${DISPLAY:-}" ]; then
  echo "run-demo.sh: no display (DISPLAY is not set): run it in a desktop session (or ssh -X)" >&2
  exit 1
fi
jobs=$(nproc 2>/dev/null || echo 2)
sh scripts/install-deps.sh
build=${GLIMR_BUILD_DIR:-build}
cmake -S . -B "$build"
cmake --build "$build" -j "$jobs" --target glimrw glimr-demo

glimrw=$build/win/glimrw
demo=$build/tools/demo/glimr-demo
dir=$(mktemp -d "${TMPDIR:-/tmp}/glimr-demo.XXXXXX")
link="$dir/lcd"
demo_pid=
window_pid=
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$glimrw" --pty="$link" --start &
window_pid=$!
# The link appears once the window has made its virtual port.
tries=0
while [ ! -e "$link" ]; do
  kill -0 "$window_pid" 2>/dev/null || { echo "glimrw ended before its virtual port was up" >&2; exit 1; }
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || { echo "glimrw's virtual port did not appear" >&2; exit 1; }
  sleep 0.1
done
echo "The demo plays on $link; close the window to end."
"$demo" --loop "$link" &
demo_pid=$!
wait "$window_pid" || true
window_pid=
