#!/bin/sh
# Runs glimrd.com in DOSBox with its COM1 bridged to this machine, so real host software can drive
# the emulated display.
#
#   sh scripts/glimrd-dosbox.sh [options] [-- glimrd switches]
#     --listen PORT     DOSBox waits for one TCP connection on PORT (the host software connects to
#                       127.0.0.1:PORT); the default, with port 5555
#     --connect H:P     DOSBox connects to a TCP server at H:P that is already listening
#     --pty LINK        a pseudo-terminal for serial host software: socat creates it, with LINK a
#                       symbolic link to its device (e.g. /tmp/glimr-lcd), and bridges it to DOSBox
#     --com FILE        the program (default: build/glimrd.com)
#     --cycles N        DOSBox CPU speed, fixed cycles (default 20000; 3000 is a slow 386)
#     --irq N           the IRQ line of DOSBox's COM1 (then pass /COM1IRQ=N to glimrd as well)
#
# In glimrd press S to start (19200 baud, 8N1 by default; choose another speed with B first);
# S again stops, Ctrl+Q quits when stopped and DOSBox ends with it. Closing the DOSBox window ends
# everything at once.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
com="$here/build/glimrd.com"
mode=listen
port=5555
target=
link=
cycles=20000
irq=
while [ $# -gt 0 ]; do
  case $1 in
    --listen) mode=listen; port=$2; shift 2 ;;
    --connect) mode=connect; target=$2; shift 2 ;;
    --pty) mode=pty; link=$2; shift 2 ;;
    --com) com=$2; shift 2 ;;
    --cycles) cycles=$2; shift 2 ;;
    --irq) irq=$2; shift 2 ;;
    --) shift; break ;;
    -h|--help) sed -n '2,19s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
[ -f "$com" ] || { echo "no $com: build it first (cmake -S . -B build && cmake --build build)" >&2; exit 1; }
command -v dosbox > /dev/null || { echo "dosbox is not installed (sh scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/glimrd-dosbox.XXXXXX")
bridge=
cleanup() {
  [ -n "$bridge" ] && kill "$bridge" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
cp "$com" "$work/GLIMRD.COM"

# transparent:1 passes every byte as it is (no modem-line messages); txdelay:1 sends replies at once.
case $mode in
  listen)
    serial="nullmodem port:$port transparent:1 txdelay:1"
    echo "glimrd: COM1 waits for a connection on TCP port $port" ;;
  connect)
    serial="nullmodem server:${target%:*} port:${target##*:} transparent:1 txdelay:1"
    echo "glimrd: COM1 connects to $target" ;;
  pty)
    command -v socat > /dev/null || { echo "socat is not installed (sh scripts/install-deps.sh)" >&2; exit 1; }
    # DOSBox listens on a free loopback port; socat creates the pseudo-terminal at once and
    # connects to DOSBox as soon as it listens.
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    socat "pty,link=$link,raw,echo=0" "tcp:127.0.0.1:$port,retry=100,interval=0.2" &
    bridge=$!
    serial="nullmodem port:$port transparent:1 txdelay:1"
    echo "glimrd: COM1 is the pseudo-terminal $link" ;;
esac
[ -n "$irq" ] && serial="$serial irq:$irq"

cat > "$work/dosbox.conf" <<CONF
[sdl]
output=surface
autolock=false
waitonerror=false
[render]
aspect=false
[dosbox]
machine=svga_s3
captures=$work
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
[serial]
serial1=$serial
serial2=disabled
[autoexec]
mount c "$work"
c:
GLIMRD.COM $*
exit
CONF
HOME="$work" SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" > "$work/dosbox.log" 2>&1 || true
