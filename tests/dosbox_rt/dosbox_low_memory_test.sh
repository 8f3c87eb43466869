#!/bin/bash
# Runs PROGRAM.COM (e.g. glimrd.com, as GLIMRD.COM) under low_memory.com with 32, 48 and 80 KB
# free: with 32 KB its stack would lie in its own data, so it must refuse with exit code 8; with
# 48 KB (SP below FFFEh, clear of the data) and 80 KB it runs and shows its help.
#   dosbox_low_memory_test.sh LOW_MEMORY.COM PROGRAM.COM WORKDIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$2" "$tmp/GLIMRD.COM"
DOSBOX_EXTRA_FILES="$tmp/GLIMRD.COM" "$here/dosbox-run.sh" "$1" "$3" GLIMRD.COM
help=$(printf '%s\r\n' "" "$GLIMR_DOS_TITLE" "" \
  "Use these command switches to override the default IRQ settings:" \
  "  /COM1IRQ=n" "  /COM2IRQ=n" "" "IRQs 3,4,5, and 7 are supported." \
  " By default COM1 uses IRQ4; COM2 uses IRQ3.")
expected="$(printf 'Not enough memory.\r\nfree 0800 exit 0008\r\n')"$'\n'"$help"$'\n'"$(printf 'free 0C00 exit 0000\r\n')"$'\n'"$help"$'\n'"$(printf 'free 1400 exit 0000\r\n')"
status=0
if [ "$(cat "$3/OUT.TXT")" != "$expected" ]; then
  echo "output differs from the expected report:" >&2
  diff <(printf '%s' "$expected") "$3/OUT.TXT" >&2 || true
  status=1
fi
code=$(tr -d ' \r\n' < "$3/EXIT.TXT" 2>/dev/null || echo none)
if [ "$code" != 0 ]; then
  echo "low_memory.com ended with $code (1-3: it could not set the memory up)" >&2
  status=1
fi
exit $status
