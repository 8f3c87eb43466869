#!/bin/bash
# The drawing .COM on a DOSBox machine without VGA (CGA): InitPanel must write its message to
# standard output and end with exit code 0 before anything is drawn.
#   no_adapter.sh PROGRAM.COM DOSBOX-RUN-SCRIPT WORKDIR
set -eu
com=$1
run=$2
work=$3
DOSBOX_EXTRA_CONF=$'[dosbox]\nmachine=cga' bash "$run" "$com" "$work"
out=$(tr -d '\r' <"$work/OUT.TXT")
code=$(tr -d '\r\n ' <"$work/EXIT.TXT")
if [ "$out" != "EGA/VGA Video Adapter Not Detected." ] || [ "$code" != 0 ]; then
  echo "expected the message and exit code 0, got [$out] and exit code [$code]" >&2
  exit 1
fi
echo "message and exit code 0 as expected"
