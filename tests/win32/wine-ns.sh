#!/bin/sh
# Runs a command (wine, wineserver, wineboot, ...) in a private mount namespace whose /dev holds
# no serial device node (ttyS*, ttyUSB*, ttyACM*, serial/): Wine maps every such node to a COM
# port at the start of a session, and a program that probes COM1..COM16 would then open the
# machine's console. Everything else of /dev is bound back unchanged.
# usage: wine-ns.sh COMMAND [ARGS...]
set -eu
if [ "${GLIMR_WINE_NS:-}" != inner ]; then
  [ $# -gt 0 ] || { echo "usage: wine-ns.sh COMMAND [ARGS...]" >&2; exit 2; }
  if [ "$(id -u)" -eq 0 ]; then
    exec env GLIMR_WINE_NS=inner unshare --mount --propagation private sh "$0" "$@"
  fi
  exec env GLIMR_WINE_NS=inner unshare --map-root-user --mount --propagation private sh "$0" "$@"
fi
unset GLIMR_WINE_NS
real=$(mktemp -d "${TMPDIR:-/tmp}/glimr-dev.XXXXXX")
mount --rbind /dev "$real"
mount -t tmpfs -o mode=755,nosuid glimr-dev /dev
for path in "$real"/* "$real"/.[!.]*; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  name=${path##*/}
  case "$name" in
    ttyS*|ttyUSB*|ttyACM*|serial) continue ;;
  esac
  if [ -L "$path" ]; then
    ln -s "$(readlink "$path")" "/dev/$name"
  elif [ -d "$path" ]; then
    mkdir "/dev/$name" && mount --rbind "$path" "/dev/$name"
  else
    : >"/dev/$name" && mount --bind "$path" "/dev/$name"
  fi
done
umount -l "$real"
rmdir "$real"
for node in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
  if [ -e "$node" ] || [ -L "$node" ]; then echo "wine-ns: $node is still there" >&2; exit 1; fi
done
# Second guard: the prefix must not map a COM port to such a device (a prefix once made outside
# this namespace would).
prefix=${WINEPREFIX:-${HOME:-/nonexistent}/.wine}
if [ -d "$prefix/dosdevices" ]; then
  for entry in "$prefix"/dosdevices/*; do
    [ -L "$entry" ] || continue
    target=$(readlink "$entry")
    resolved=$(readlink -f "$entry" || true)
    case "$target|$resolved" in
      */dev/ttyS*|*/dev/ttyUSB*|*/dev/ttyACM*|*/dev/serial/*)
        echo "wine-ns: $entry maps to $target: refusing to run" >&2
        exit 1 ;;
    esac
  done
fi
exec "$@"
