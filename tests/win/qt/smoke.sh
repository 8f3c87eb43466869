#!/bin/sh
# The real window under a private X server: its place and size, the panel on screen equal to
# glimr-replay's image of the same stream, a clean end on SIGTERM, and "No COM Ports Found."
# answered with Enter ending the program with 0; a lost X server ends it without leaving its link.
# Leaves the screenshots in OUTDIR to be looked at.
# usage: GLIMR_WINDOW_CAPTION=... smoke.sh GLIMRW GLIMR_REPLAY OUTDIR
set -eu
caption=${GLIMR_WINDOW_CAPTION:?the window caption (glimr/version.h)}
glimrw=$1
replay=$2
out=$3
mkdir -p "$out"
dir=$(mktemp -d "${TMPDIR:-/tmp}/glimrw-smoke.XXXXXX")
mkdir -m 700 "$dir/runtime"
export XDG_RUNTIME_DIR="$dir/runtime"
unset QT_QPA_PLATFORM
xvfb_pid=
window_pid=
holder_pid=
cleanup() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null || true
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A display of our own: Xvfb picks a free number and writes it once it is ready (a number chosen here
# could be taken by a concurrent run before the server starts).
Xvfb -displayfd 3 -screen 0 640x480x24 -dpi 96 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 3>"$dir/display" &
xvfb_pid=$!
i=0
until [ -s "$dir/display" ]; do
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
  i=$((i + 1)); [ $i -le 100 ] || fail "Xvfb did not start"; sleep 0.1
done
export DISPLAY=":$(cat "$dir/display")"
i=0
until xdotool getdisplaygeometry >/dev/null 2>&1; do
  i=$((i + 1)); [ $i -le 100 ] || fail "Xvfb did not answer"; sleep 0.1
done

wait_for() {  # command... : retries for 10 s
  i=0
  until "$@" >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -le 100 ] || return 1; sleep 0.1
  done
}

# --- the window on a virtual port, driven by a host ---
"$glimrw" --pty="$dir/lcd" --start >"$dir/glimrw.out" &
window_pid=$!
wait_for test -e "$dir/lcd" || fail "no virtual port link"
grep -q "^virtual port: /dev/pts/" "$dir/glimrw.out" || fail "the slave path was not printed"
wait_for xdotool search --name "^$caption\$" || fail "no window"
id=$(xdotool search --name "^$caption\$" | head -n 1)
geometry=$(xdotool getwindowgeometry "$id" | tr -d ' ' | tr '\n' ' ')
case "$geometry" in
  *Position:43,51*Geometry:504x371*) ;;
  *) fail "window geometry: $geometry" ;;
esac

# The block cursor off first, so that its blink does not matter.
printf '\376THello, window!\376G\001\002\377\001\376Pxscreen\376W' >"$dir/stream.bin"
exec 3<>"$dir/lcd"
cat "$dir/stream.bin" >&3
sleep 1
import -window root "$out/glimrw-smoke.png"
exec 3>&-

"$replay" --png "$dir/replay.png" "$dir/stream.bin" >/dev/null
convert "$out/glimrw-smoke.png" -crop 504x113+43+51 +repage "$dir/screen-panel.png"
convert "$dir/replay.png" -crop 504x113+0+0 +repage "$dir/replay-panel.png"
diff=$(compare -metric AE "$dir/screen-panel.png" "$dir/replay-panel.png" null: 2>&1 || true)
[ "$diff" = "0" ] || { cp "$dir/replay.png" "$out/glimrw-smoke-replay.png"; fail "panel on screen differs from the replay in $diff pixels"; }

kill -TERM "$window_pid"
rc=0; wait "$window_pid" || rc=$?
window_pid=
[ "$rc" -eq 0 ] || fail "exit status $rc after SIGTERM"
[ ! -e "$dir/lcd" ] || fail "the link outlived the window"

# --- no port: the message, and Enter ends the program with 0 ---
# A terminal that exists but does not open: the slave of a pseudo-terminal whose master was never
# unlocked (its open fails with EIO, also as root), so no port is found.
python3 -c '
import ctypes, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
libc.ptsname.restype = ctypes.c_char_p
fd = libc.posix_openpt(os.O_RDWR | os.O_NOCTTY)
if fd < 0: sys.exit("posix_openpt failed")
print(libc.ptsname(fd).decode(), flush=True)
time.sleep(60)
' > "$dir/locked" &
holder_pid=$!
wait_for test -s "$dir/locked" || fail "no locked pseudo-terminal"
"$glimrw" --port "$(cat "$dir/locked")" &
window_pid=$!
wait_for xdotool search --onlyvisible --name '^Glimr$' || fail "no message box"
sleep 0.5
import -window root "$out/glimrw-smoke-noport.png"
xdotool search --name "^$caption\$" >/dev/null 2>&1 && fail "the window was shown"
box=$(xdotool search --onlyvisible --name '^Glimr$' | head -n 1)
# No window manager: the key goes where the pointer and the focus are.
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + 5))
xdotool windowfocus "$box" 2>/dev/null || true
xdotool key Return
i=0
while kill -0 "$window_pid" 2>/dev/null; do
  i=$((i + 1)); [ $i -le 100 ] || fail "the program did not end after the message"; sleep 0.1
done
rc=0; wait "$window_pid" || rc=$?
window_pid=
[ "$rc" -eq 0 ] || fail "exit status $rc after the message"

# --- the X server goes away: the program ends and takes its link with it ---
"$glimrw" --pty="$dir/lost" --start >/dev/null 2>"$dir/lost.err" &
window_pid=$!
wait_for xdotool search --onlyvisible --name "^$caption\$" || fail "no window before the display is lost"
[ -L "$dir/lost" ] || fail "no link"
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
i=0
while kill -0 "$window_pid" 2>/dev/null; do
  i=$((i + 1)); [ $i -le 100 ] || fail "the program did not end when its display went away"; sleep 0.1
done
window_pid=
[ ! -L "$dir/lost" ] && [ ! -e "$dir/lost.lock" ] || fail "the link outlived the lost display"
echo "PASS (screenshots in $out)"
