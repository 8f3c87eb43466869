#!/bin/sh
# wine-ns.sh refuses a prefix that maps a COM port to a serial device node, and runs the command
# when the prefix maps only links of its own. No Wine is started: the command is `true`.
set -eu
here=$(dirname "$0")
dir=$(mktemp -d "${TMPDIR:-/tmp}/glimr-wine-ns.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/prefix/dosdevices"
ln -s "$dir/com3" "$dir/prefix/dosdevices/com3"
ln -s ../drive_c "$dir/prefix/dosdevices/c:"
WINEPREFIX="$dir/prefix" sh "$here/wine-ns.sh" true || { echo "FAIL: a clean prefix was refused" >&2; exit 1; }
for node in /dev/ttyS0 /dev/ttyUSB3 /dev/ttyACM0 /dev/serial/by-id/x; do
  ln -sfn "$node" "$dir/prefix/dosdevices/com1"
  if WINEPREFIX="$dir/prefix" sh "$here/wine-ns.sh" true 2>"$dir/err"; then
    echo "FAIL: a prefix mapping com1 to $node was not refused" >&2; exit 1
  fi
  grep -q "refusing to run" "$dir/err" || { echo "FAIL: no reason for $node: $(cat "$dir/err")" >&2; exit 1; }
done
# A link that reaches such a node through another link is refused too.
ln -s /dev/ttyS0 "$dir/hop"
ln -sfn "$dir/hop" "$dir/prefix/dosdevices/com1"
if WINEPREFIX="$dir/prefix" sh "$here/wine-ns.sh" true 2>/dev/null; then
  echo "FAIL: a link to a link to /dev/ttyS0 was not refused" >&2; exit 1
fi
echo "wine-ns guard: ok"
