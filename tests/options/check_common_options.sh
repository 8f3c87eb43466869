#!/bin/sh
# The options every program shares, as a table: -h and --help give the same usage, which names both
# and -v, --version; -v and --version give one line, the program's name and the version; a bad option
# ends with status 2 and a message that names it.
#   check_common_options.sh VERSION PROGRAM...
set -u
version=$1
shift
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for program in "$@"; do
  name=$(basename "$program")
  # name | arguments | status | where the answer goes | what it must hold
  while IFS='|' read -r args status stream pattern; do
    # shellcheck disable=SC2086
    QT_QPA_PLATFORM=offscreen "$program" $args > "$tmp/out" 2> "$tmp/err" < /dev/null
    rc=$?
    [ "$rc" -eq "$status" ] || fail "$name $args: exit status $rc, expected $status"
    grep -qE -- "$pattern" "$tmp/$stream" || fail "$name $args: '$pattern' not on std$stream: $(head -c 300 "$tmp/$stream")"
    case $args in
      -v|--version) [ "$(wc -l < "$tmp/out")" -eq 1 ] || fail "$name $args: more than one line" ;;
      -h) cp "$tmp/out" "$tmp/short-help" ;;
      --help) cmp -s "$tmp/out" "$tmp/short-help" || fail "$name: -h and --help differ" ;;
    esac
  done <<TABLE
--version|0|out|^$name $version\$
-v|0|out|^$name $version\$
-h|0|out|-h, --help
--help|0|out|-v, --version
--bogus|2|err|^$name: .*'--bogus'
TABLE
done
[ "$failed" -eq 0 ] && echo "common options as expected in $# programs"
exit "$failed"
