#!/bin/sh
# One number grammar in every program: each numeric option (and port) refuses a leading zero, a sign, an
# exponent and an empty value with exit status 2 and a message naming what it refused, before any window,
# port or file is opened; the control mode answers ERR to the same in its commands.
#   check_numbers.sh NAME=PROGRAM...   (NAME: glimrw, glimr-replay, glimr-replay-vga, glimr-play, glimr-demo)
set -u
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
checked=0
for pair in "$@"; do
  name=${pair%%=*}
  program=${pair#*=}
  # program | arguments (a value's blank as '~', so that an empty value can be one argument) | on stderr
  grep "^$name|" <<'TABLE' > "$tmp/rows"
glimrw|--outputs~02~--extended|'02'
glimrw|--outputs=~--extended|--outputs
glimrw|--type-code~007|'007'
glimrw|--type-code~+1|'\+1'
glimrw|--type-code~1e3|'1e3'
glimrw|--type-code=|--type-code
glimrw|--idle-drop~02|'02'
glimrw|--idle-drop~1e3|'1e3'
glimrw|--baud~09600|'09600'
glimrw|--baud~+9600|'\+9600'
glimrw|--zoom~02|'02'
glimrw|--listen~05000|05000
glimrw|--listen~127.0.0.1:+1|\+1
glimrw|--listen~1e3|1e3
glimr-replay|--outputs~02~--extended|'02'
glimr-replay|--outputs~+2~--extended|'\+2'
glimr-replay|--outputs=~--extended|--outputs
glimr-replay|--type-code~007|'007'
glimr-replay|--type-code~+1|'\+1'
glimr-replay|--type-code~1e3|'1e3'
glimr-replay|--type-code=|--type-code
glimr-replay|--ticks~02|'02'
glimr-replay|--ticks~1e3|'1e3'
glimr-replay|--ticks~+1|'\+1'
glimr-replay|--idle-drop~02~--listen~0|'02'
glimr-replay|--until-hangup=02~--listen~0|'02'
glimr-replay|--until-hangup=+1~--listen~0|'\+1'
glimr-replay|--for~02~--listen~0|'02'
glimr-replay|--for~1e3~--listen~0|'1e3'
glimr-replay|--for~+1~--listen~0|'\+1'
glimr-replay|--for=~--listen~0|--for
glimr-replay|--listen~05000~--for~1|05000
glimr-replay|--listen~+1~--for~1|\+1
glimr-replay-vga|--outputs~02~--extended|'02'
glimr-replay-vga|--type-code~007|'007'
glimr-replay-vga|--ticks~1e3|'1e3'
glimr-replay-vga|--ticks=|--ticks
glimr-play|--wait~02~-~/dev/null|'02'
glimr-play|--wait~+1~-~/dev/null|'\+1'
glimr-play|--wait~1e3~-~/dev/null|'1e3'
glimr-play|--wait=~-~/dev/null|--wait
glimr-play|--speed~02~-~/dev/null|'02'
glimr-play|--speed~1e1~-~/dev/null|'1e1'
glimr-play|--speed~+1~-~/dev/null|'\+1'
glimr-play|--speed=~-~/dev/null|--speed
glimr-play|-~127.0.0.1:05000|05000
glimr-play|-~127.0.0.1:+1|\+1
glimr-demo|127.0.0.1:05000|05000
glimr-demo|127.0.0.1:+1|\+1
glimr-demo|127.0.0.1:1e3|1e3
glimr-demo|127.0.0.1:|127.0.0.1:
TABLE
  [ -s "$tmp/rows" ] || { fail "$name: no rows in the table"; continue; }
  while IFS='|' read -r _ args pattern; do
    # The arguments split at '~' only, so that "--outputs=" stays one (empty-valued) argument.
    old_ifs=$IFS
    IFS='~'
    # shellcheck disable=SC2086
    set -- $args
    IFS=$old_ifs
    QT_QPA_PLATFORM=offscreen timeout 20 "$program" "$@" > "$tmp/out" 2> "$tmp/err" < /dev/null
    rc=$?
    shown=$(echo "$args" | tr '~' ' ')
    [ "$rc" -eq 2 ] || fail "$name $shown: exit status $rc, expected 2"
    grep -qE -- "$pattern" "$tmp/err" || fail "$name $shown: '$pattern' not on stderr: $(head -c 300 "$tmp/err")"
    checked=$((checked + 1))
  done < "$tmp/rows"
  # The control mode's commands read their numbers the same way: one ERR line each, the session goes on.
  case $name in
    glimr-replay|glimr-replay-vga)
      printf 'tick 02\ntick +1\ntick 1e3\nwait-idle 007\nwait-idle 10 0100\nwait-bytes 01 100\nwait-bytes 1 1e3\nwait-text x 0100\nquit\n' |
        timeout 20 "$program" --control --size 16x2 > "$tmp/out" 2> "$tmp/err"
      rc=$?
      [ "$rc" -eq 0 ] || fail "$name --control: exit status $rc, expected 0"
      errs=$(grep -c '^ERR usage' "$tmp/out")
      [ "$errs" -eq 8 ] || fail "$name --control: $errs ERR usage answers to 8 malformed numbers: $(head -c 600 "$tmp/out")"
      checked=$((checked + 1))
      ;;
  esac
done
[ "$failed" -eq 0 ] && echo "malformed numbers refused in $checked cases"
exit "$failed"
