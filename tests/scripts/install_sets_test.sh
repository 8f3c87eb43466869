#!/bin/sh
# The install sets of scripts/install-deps.sh: the default one holds what building and running the window
# and the demo take and none of the test toolchain or the web page's; --web adds emscripten; --test holds
# all of it. run-demo.sh says that a display is missing in one line, before anything is installed or built.
set -eu
root=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
run=$(sh "$root/scripts/install-deps.sh" --list)
web=$(sh "$root/scripts/install-deps.sh" --web --list)
full=$(sh "$root/scripts/install-deps.sh" --test --list)
has() { printf '%s\n' "$1" | grep -qx "$2"; }
for p in build-essential cmake python3 zlib1g-dev qt6-base-dev qt6-serialport-dev fonts-liberation2; do
  has "$run" "$p" || fail "the window set lacks $p"
done
has "$run" emscripten && fail "the window set holds the web page's emscripten"
has "$web" emscripten || fail "the web set lacks emscripten"
has "$full" emscripten || fail "the test set lacks emscripten"
for p in $run; do has "$web" "$p" || fail "the web set lacks the window's $p"; done
grep -q 'install-deps.sh --web' "$root/scripts/run-web.sh" || fail "run-web.sh does not ask for the web set"
for p in wine wine64 g++-mingw-w64-x86-64-posix dosbox clang libgtest-dev libbenchmark-dev lintian xvfb g++-12-multilib \
    g++-aarch64-linux-gnu qemu-user-static zlib1g-dev:arm64; do
  has "$run" "$p" && fail "the window set holds the test package $p"
  has "$full" "$p" || fail "the test set lacks $p"
done
for p in $run; do
  has "$full" "$p" || fail "the test set lacks the window's $p"
  has "$web" "$p" || fail "the web set lacks the window's $p"
done
# The web page's compiler: with --web (run-web.sh asks for it) and in the test set, not for the window.
has "$run" emscripten && fail "the window set holds emscripten"
has "$web" emscripten || fail "the web set lacks emscripten"
has "$full" emscripten || fail "the test set lacks emscripten"
grep -q 'install-deps.sh --web' "$root/scripts/run-web.sh" || fail "run-web.sh does not ask for the web set"
[ "$(printf '%s\n' "$full" | sort | uniq -d)" = "" ] || fail "a package is listed twice"
grep -q 'install-deps.sh --test' "$root/scripts/test-all.sh" || fail "test-all.sh does not ask for the test set"
sh "$root/scripts/install-deps.sh" --bogus 2>"${TMPDIR:-/tmp}/install-sets.$$" && fail "--bogus accepted"
grep -q "'--bogus'" "${TMPDIR:-/tmp}/install-sets.$$" || fail "--bogus not named"
rm -f "${TMPDIR:-/tmp}/install-sets.$$"

# No display: one line on standard error, status 1, nothing installed or built (it ends at once).
out=$(env -u DISPLAY GLIMR_BUILD_DIR=/nonexistent sh "$root/scripts/run-demo.sh" 2>&1) && fail "run-demo.sh ran without a display"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "run-demo.sh said more than one line: $out"
printf '%s\n' "$out" | grep -q 'no display' || fail "run-demo.sh did not say the display is missing: $out"
echo "install sets and run-demo.sh as expected"
