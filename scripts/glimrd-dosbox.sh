#!/bin/sh
# Runs glimrd.com in DOSBox with its COM1 bridged to this machine, so real host software can drive
# the emulated display.
#
#   sh scripts/glimrd-dosbox.sh [options] [-- glimrd switches]     (installed: glimrd-dosbox)
#     --listen PORT     COM1 waits for TCP connections on 127.0.0.1:PORT, one host at a time (the
#                       host software connects there); the default, with port 5555
#     --connect H:P     DOSBox connects to a TCP server at H:P that is already listening
#     --pty LINK        a pseudo-terminal for serial host software, with LINK a symbolic link to
#                       its device (e.g. /tmp/glimr-lcd), made and removed as glimrw --pty=LINK does
#     --com FILE        the program (default: build/glimrd.com; installed: share/glimr/glimrd.com)
#     --relay FILE      the host side of --listen and --pty (default: build/tools/relay/glimr-relay;
#                       installed: lib/glimr/glimr-relay)
#     --cycles N        DOSBox CPU speed, fixed cycles (default 20000; 3000 is a slow 386)
#     --irq N           the IRQ line of DOSBox's COM1 (then pass /COM1IRQ=N to glimrd as well)
#   Each option takes its value as --name VALUE or --name=VALUE.
#
# With --listen and --pty a host that hangs up (closes the pseudo-terminal or its connection) drops
# COM1's DSR and CTS until the next host comes, as a null-modem cable shows it, so glimrd drops the
# command the old host left half-sent. Hosts may come and go for as long as DOSBox runs.
#
# In glimrd press S to start (19200 baud, 8N1 by default; choose another speed with B first);
# S again stops, Ctrl+Q quits when stopped and DOSBox ends with it. Closing the DOSBox window ends
# everything at once, and so does Ctrl+C here.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -f "$here/scripts/dosbox-conf.sh" ]; then
  # Run from the source tree: the programs of its build.
  com="$here/build/glimrd.com"
  relay_tool="$here/build/tools/relay/glimr-relay"
  dosbox_conf="$here/scripts/dosbox-conf.sh"
  build_hint="build it first (cmake -S . -B build && cmake --build build)"
else
  # Installed as PREFIX/bin/glimrd-dosbox: the package's own files beside it.
  com="$here/share/glimr/glimrd.com"
  relay_tool="$here/lib/glimr/glimr-relay"
  dosbox_conf="$here/share/glimr/dosbox-conf.sh"
  build_hint="the installation is incomplete"
fi
mode=listen
port=5555
target=
link=
cycles=20000
irq=
while [ $# -gt 0 ]; do
  # Every option with a value takes it as --name=VALUE or as the next argument.
  case $1 in
    --listen=*|--connect=*|--pty=*|--com=*|--relay=*|--cycles=*|--irq=*) name=${1%%=*}; value=${1#*=}; shift ;;
    --listen|--connect|--pty|--com|--relay|--cycles|--irq)
      name=$1; value=${2-}; [ $# -ge 2 ] && shift 2 || shift ;;
    --) shift; break ;;
    -h|--help) sed -n '2,/^set -eu/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "glimrd-dosbox: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
  [ -n "$value" ] || { echo "glimrd-dosbox: $name needs a value (see --help)" >&2; exit 2; }
  case $name in
    --listen) mode=listen; port=$value ;;
    --connect) mode=connect; target=$value ;;
    --pty) mode=pty; link=$value ;;
    --com) com=$value ;;
    --relay) relay_tool=$value ;;
    --cycles) cycles=$value ;;
    --irq) irq=$value ;;
  esac
done
number() {
  case $2 in
    ''|*[!0-9]*) echo "glimrd-dosbox: $1 needs a whole number, not '$2' (see --help)" >&2; exit 2 ;;
  esac
}
[ "$mode" = listen ] && number --listen "$port"
number --cycles "$cycles"
[ -n "$irq" ] && number --irq "$irq"
[ -f "$com" ] || { echo "glimrd-dosbox: no $com: $build_hint" >&2; exit 1; }
[ "$mode" = connect ] || [ -x "$relay_tool" ] || { echo "glimrd-dosbox: no $relay_tool: $build_hint" >&2; exit 1; }
command -v dosbox > /dev/null || { echo "glimrd-dosbox: dosbox is not installed (sudo apt-get install dosbox)" >&2; exit 1; }
# Without a display DOSBox falls back to drawing into its log: nothing to see and no key to press S with.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${SDL_VIDEODRIVER:-}" ]; then
  echo "glimrd-dosbox: no display (DISPLAY is not set): DOSBox needs a desktop session (or ssh -X)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/glimrd-dosbox.XXXXXX")
bridge=
box=
# Each step runs even when its process has ended already (the relay ends when DOSBox does). The
# relay is waited for, so that its link is gone when this script ends.
cleanup() {
  for pid in $box $bridge; do kill "$pid" 2>/dev/null || true; done
  for pid in $box $bridge; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
cp "$com" "$work/GLIMRD.COM"

# DOSBox's own nullmodem server listens on every interface; so that nothing beyond this machine
# can reach the emulated line, DOSBox always connects as a client. With --listen and --pty it
# connects to glimr-relay on 127.0.0.1, which offers the host side (a loopback TCP port or a
# pseudo-terminal) and tells DOSBox of each host that comes and goes through the nullmodem's
# modem-line bytes (FF 03, FF 00; a data byte FF is sent as FF FF), so the nullmodem runs without
# transparent:1 there. DOSBox itself only drops DSR and CTS when its connection closes, and never
# connects again. txdelay:1 sends replies at once.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# Waits until a loopback port listens, without connecting to it (the relay takes DOSBox only).
wait_listening() {
  hex=$(printf '%04X' "$1")
  tries=0
  until grep -q ":$hex 00000000:0000 0A" /proc/net/tcp 2>/dev/null; do
    kill -0 "$bridge" 2>/dev/null || { bridge=; exit 1; }  # it said why on standard error
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || { echo "glimrd-dosbox: the relay did not start" >&2; exit 1; }
    sleep 0.05
  done
}
relay() {
  inner=$(free_port)
  "$relay_tool" --dosbox "$inner" "$@" > "$work/relay.txt" &
  bridge=$!
  wait_listening "$inner"
  serial="nullmodem server:127.0.0.1 port:$inner txdelay:1"
}
case $mode in
  listen)
    relay --listen "127.0.0.1:$port"
    echo "glimrd: COM1 waits for connections on 127.0.0.1:$port" ;;
  connect)
    serial="nullmodem server:${target%:*} port:${target##*:} transparent:1 txdelay:1"
    echo "glimrd: COM1 connects to $target" ;;
  pty)
    relay --pty "$link"
    echo "glimrd: COM1 is the pseudo-terminal $link" ;;
esac
[ -n "$irq" ] && serial="$serial irq:$irq"

sh "$dosbox_conf" "$work" --cycles "$cycles" --serial1 "$serial" --serial2 disabled -- \
  "GLIMRD.COM $*" > "$work/dosbox.conf"
# In the background, so that Ctrl+C or SIGTERM here also ends DOSBox (it ignores SIGINT itself).
HOME="$work" SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" > "$work/dosbox.log" 2>&1 &
box=$!
wait "$box" || true
box=
# DOSBox ends with status 0 also when it could not start (no X display it can open): say its reason.
if reason=$(grep -m1 '^Exit to error' "$work/dosbox.log"); then
  echo "glimrd-dosbox: DOSBox ended: ${reason#Exit to error: }" >&2
  exit 1
fi
