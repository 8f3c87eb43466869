#!/bin/bash
# Runs rt_check.com in DOSBox with a command tail and compares its report and exit code with what
# DOSBox's BIOS and DOS answer.   dosbox_rt_test.sh RT_CHECK.COM WORKDIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
com=$1
work=$2
# The second run shows whether the first one put back the vectors it hooked.
DOSBOX_RUN_TWICE=1 "$here/dosbox-run.sh" "$com" "$work" 'one  Two/x=3'
expected=$(printf '%s\r\n' \
  "1B elsewhere" \
  "first delay short" \
  "ctor 1234" \
  "bss zero" \
  "virtual 4" \
  "args 2" \
  "[one]" \
  "[Two/x=3]" \
  "tail < one  Two/x=3>" \
  "video mode 03" \
  "dcc 1A" \
  "com1 03F8 com2 02F8" \
  "multiplex 80" \
  "vector ok" \
  "handler in program segment" \
  "far 5A 1" \
  "no key" \
  "key 3B00 taken" \
  "port 5A" \
  "clobber 111122223333444455556666 1234 df kept esp" \
  "far selected 5152 vectors kept" \
  "break stub 1B restored" \
  "delay ticks 20" \
  "time ok")
status=0
if [ ! -f "$work/OUT.TXT" ] || [ "$(cat "$work/OUT.TXT")" != "$expected" ]; then
  echo "standard output differs from the expected report:" >&2
  diff <(printf '%s' "$expected") "$work/OUT.TXT" >&2 || true
  status=1
fi
if [ ! -f "$work/OUT2.TXT" ] || [ "$(cat "$work/OUT2.TXT")" != "$expected" ]; then
  echo "the second run's output differs from the expected report:" >&2
  diff <(printf '%s' "$expected") "$work/OUT2.TXT" >&2 || true
  status=1
fi
code=$(tr -d ' \r\n' < "$work/EXIT.TXT" 2>/dev/null || echo none)
if [ "$code" != 42 ]; then
  echo "exit code $code, expected 42" >&2
  status=1
fi
exit $status
