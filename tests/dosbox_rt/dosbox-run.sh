#!/bin/bash
# Runs a .COM once in DOSBox without a screen and collects what it left behind.
#   dosbox-run.sh PROGRAM.COM WORKDIR [ARGUMENTS...]
# WORKDIR (created, emptied) becomes drive C:. Afterwards WORKDIR/OUT.TXT holds the program's
# standard output and WORKDIR/EXIT.TXT its exit code (DOSBox itself always exits 0, so the code
# is found with IF ERRORLEVEL). Extra DOSBox settings may be passed in DOSBOX_EXTRA_CONF (lines
# appended to the config). With DOSBOX_RUN_TWICE=1 the program runs a second time in the same
# session, its output in WORKDIR/OUT2.TXT, to show what the first run left behind. The exit status
# is 0 unless DOSBox could not be run.
set -eu
com=$1
work=$2
shift 2
rm -rf "$work"
mkdir -p "$work"
cp "$com" "$work/PROG.COM"
# DOSBOX_EXTRA_FILES: more files for drive C:, blank-separated paths.
for extra in ${DOSBOX_EXTRA_FILES:-}; do cp "$extra" "$work/"; done
{
  printf '@ECHO OFF\r\n'
  printf 'PROG.COM %s > OUT.TXT\r\n' "$*"
  # IF ERRORLEVEL n is true for codes >= n: the last line that fires is the exact code. (DOSBox
  # opens a redirection even when the IF is false, so the code goes through a variable.)
  for n in $(seq 0 255); do printf 'IF ERRORLEVEL %d SET EL=%d\r\n' "$n" "$n"; done
  printf 'ECHO %%EL%%>EXIT.TXT\r\n'
  if [ "${DOSBOX_RUN_TWICE:-0}" = 1 ]; then printf 'PROG.COM %s > OUT2.TXT\r\n' "$*"; fi
} > "$work/RUN.BAT"
conf="$work/dosbox.conf"
sh "$(dirname "$0")/../../scripts/dosbox-conf.sh" "$work" --extra "${DOSBOX_EXTRA_CONF:-}" -- "CALL RUN.BAT" > "$conf"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$work" \
  timeout 120 dosbox -conf "$conf" > "$work/dosbox.log" 2>&1 || {
  echo "dosbox did not run or did not end (see $work/dosbox.log)" >&2
  exit 1
}
