#!/bin/sh
# Prints the DOSBox configuration that Glimr's scripts and tests run a program with: drive C: is
# DIR, screenshots go there, fixed cycles, the raw 640 x 480 frame, no sound, MIDI or joystick.
#   dosbox-conf.sh DIR [--cycles N] [--serial1 S] [--serial2 S] [--extra LINES] [--] LINE...
# The autoexec section mounts DIR as C:, changes to it, runs the LINEs, then ends DOSBox. Without
# --serial1/--serial2 DOSBox keeps its own serial defaults. LINES are more settings, put before
# the autoexec section.
set -eu
dir=$1
shift
cycles=20000
serial1=
serial2=
extra=
while [ $# -gt 0 ]; do
  case $1 in
    --cycles) cycles=$2; shift 2 ;;
    --serial1) serial1=$2; shift 2 ;;
    --serial2) serial2=$2; shift 2 ;;
    --extra) extra=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
cat <<CONF
[sdl]
output=surface
windowresolution=original
autolock=false
waitonerror=false
priority=normal,normal
[render]
scaler=none
aspect=false
frameskip=0
[dosbox]
machine=svga_s3
captures=$dir
[cpu]
core=normal
cycles=fixed $cycles
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
CONF
if [ -n "$serial1$serial2" ]; then
  printf '[serial]\n'
  [ -n "$serial1" ] && printf 'serial1=%s\n' "$serial1"
  [ -n "$serial2" ] && printf 'serial2=%s\n' "$serial2"
fi
[ -n "$extra" ] && printf '%s\n' "$extra"
printf '[autoexec]\nmount c "%s"\nc:\n' "$dir"
for line in "$@"; do printf '%s\n' "$line"; done
printf 'exit\n'
