#!/bin/sh
# glimrd-dosbox as the package installs it (bin/glimrd-dosbox, share/glimr, lib/glimr under one prefix):
# its help, and a run without DOSBox on the PATH, which gets past finding glimrd.com and the relay and
# stops only at DOSBox itself.
set -eu
build=$1
prefix=$2
[ "${3:-yes}" = yes ] || { echo "glimrd.com or glimr-relay is not built here: skipped"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" > /dev/null
launcher=$prefix/bin/glimrd-dosbox
[ -x "$launcher" ] || fail "no executable $launcher"
for file in share/glimr/glimrd.com share/glimr/dosbox-conf.sh lib/glimr/glimr-relay share/man/man1/glimrd-dosbox.1.gz; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
"$launcher" --help | grep -q -- '--pty LINK' || fail "--help does not tell the options"
# Without dosbox: the only thing missing must be DOSBox (a PATH of the one tool the launcher needs
# before it looks for DOSBox).
mkdir -p "$prefix/no-dosbox"
ln -s "$(command -v dirname)" "$prefix/no-dosbox/dirname"
out=$(PATH=$prefix/no-dosbox /bin/sh "$launcher" 2>&1) && fail "ran without dosbox"
case $out in
  *"dosbox is not installed"*) ;;
  *) fail "the installed launcher did not find its files: $out" ;;
esac
rm -rf "$prefix"
echo "the installed launcher finds glimrd.com and its relay"
