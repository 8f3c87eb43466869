#!/bin/sh
# The unit tests' names must say what they test and stay the same from build to build, or -R,
# --rerun-failed and CI's history of a test stop working. A parameterised case without a name
# generator is listed by its index or by a print of its parameter's bytes (which moves with every
# build): both are refused here. Given two build folders, their lists must also be equal.
#   check_names.sh BUILD [OTHER_BUILD]      (CTEST=path/to/ctest to choose the ctest)
set -eu
ctest=${CTEST:-ctest}
names() { "$ctest" --test-dir "$1" -N -L unit | sed -n 's/^ *Test *#[0-9]*: //p'; }

list=$(names "$1")
[ -n "$list" ] || { echo "no unit tests listed in $1" >&2; exit 1; }
bad=$(printf '%s\n' "$list" | grep -E 'GetParam|-byte object|/[0-9]+$' || true)
if [ -n "$bad" ]; then
  echo "unreadable test names: give the suite a name generator (tests/support/case_name.h):" >&2
  printf '%s\n' "$bad" >&2
  exit 1
fi
if [ $# -ge 2 ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  printf '%s\n' "$list" > "$tmp/first"
  names "$2" > "$tmp/second"
  if ! cmp -s "$tmp/first" "$tmp/second"; then
    echo "the unit tests of $1 and $2 have different names:" >&2
    diff "$tmp/first" "$tmp/second" >&2 || true
    exit 1
  fi
fi
echo "$(printf '%s\n' "$list" | wc -l) unit test names, all readable$( [ $# -ge 2 ] && echo ", the same in both builds")"
