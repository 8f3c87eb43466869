#!/bin/bash
# Runs a drawing .COM in DOSBox on a private X server and waits until its 640 x 480 screen equals
# the PC model's image of the same drawing, pixel for pixel.
#   crosscheck.sh PROGRAM.COM MODEL-RENDERER WORKDIR
# MODEL-RENDERER FILE writes the model's image of the drawing as PNG. WORKDIR (created, emptied) is
# drive C: and keeps model.png, dosbox.png (the last screen seen) and, on a mismatch, diff.png.
# Exit status 0 when the screens agree, 1 otherwise.
set -eu
com=$1
renderer=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cp "$com" "$work/VGA.COM"
model="$work/model.png"
"$renderer" "$model" || { echo "the model renderer failed" >&2; exit 1; }

conf="$work/dosbox.conf"
sh "$(dirname "$0")/../../scripts/dosbox-conf.sh" "$work" -- VGA.COM > "$conf"

xvfb_pid=
dosbox_pid=
cleanup() {
  if [ -n "$dosbox_pid" ] && kill -0 "$dosbox_pid" 2>/dev/null; then kill "$dosbox_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
}
trap cleanup EXIT

# -displayfd lets the server pick a free display number, so parallel runs never collide.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
display=":$(tr -d '\n' <"$work/display")"
[ "$display" != ":" ] || { echo "Xvfb did not start (see $work/xvfb.log)" >&2; exit 1; }

DISPLAY=$display SDL_AUDIODRIVER=dummy HOME="$work" dosbox -conf "$conf" >"$work/dosbox.log" 2>&1 &
dosbox_pid=$!
window=
for _ in $(seq 100); do
  window=$(DISPLAY=$display xdotool search --pid "$dosbox_pid" 2>/dev/null | tail -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no DOSBox window (see $work/dosbox.log)" >&2; exit 1; }

# The screen is compared until it matches: the program draws once and then waits for a key, so a
# match cannot come and go; before the drawing is complete the screen simply differs.
same=no
for _ in $(seq 60); do
  sleep 0.25
  if DISPLAY=$display /usr/bin/import -window "$window" "$work/dosbox.png" 2>/dev/null &&
     /usr/bin/compare -metric AE "$work/dosbox.png" "$model" null: 2>/dev/null; then
    same=yes
    break
  fi
done
DISPLAY=$display xdotool key --window "$window" space 2>/dev/null || true
for _ in $(seq 30); do
  kill -0 "$dosbox_pid" 2>/dev/null || break
  sleep 0.1
done

if [ "$same" = yes ]; then
  echo "DOSBox screen equals the PC model's image"
  exit 0
fi
differing=$(/usr/bin/compare -metric AE "$work/dosbox.png" "$model" "$work/diff.png" 2>&1 || true)
echo "DOSBox screen differs from the PC model's image: $differing pixels (see $work)" >&2
exit 1
