#!/bin/sh
# Installs the dependencies, builds everything (warnings are errors) and runs every test; then the
# unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
sh scripts/install-deps.sh --test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"
# The Debian package of that build (dependencies from the programs themselves), checked by lintian.
(cd build && cpack -G DEB > /dev/null)
deb=$(ls -t build/glimr_*.deb | head -n 1)
dpkg-deb --info "$deb" | grep -E "^ (Package|Version|Depends):"
lintian --fail-on error,warning "$deb"
# Its Python module as the system Python sees it once installed: the example suite, the fixture found through
# the package's own entry point.
pkgroot=$(mktemp -d)
dpkg-deb -x "$deb" "$pkgroot"
PYTHONPATH="$pkgroot/usr/lib/python3/dist-packages" GLIMR_REPLAY="$pkgroot/usr/bin/glimr-replay" PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider --basetemp "$pkgroot/tmp" python/examples
rm -rf "$pkgroot"
cmake -S . -B build-asan -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_BUILD_TYPE=Debug -DGLIMR_SANITIZE=ON -DGLIMR_DOS=OFF -DGLIMR_DOSBOX_TESTS=OFF
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit
# glimr-replay and its picture and stream tests in a build without any toolkit.
cmake -S . -B build-notoolkit -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DGLIMR_WINDOW=OFF -DGLIMR_DOS=OFF -DGLIMR_WIN32=OFF -DGLIMR_DOSBOX_TESTS=OFF > /dev/null
cmake --build build-notoolkit -j "$jobs" --target glimr-replay golden_panel_test
ctest --test-dir build-notoolkit --output-on-failure -j "$jobs" -R '^(ReplayTool|Streams/GoldenPanel|replay_stream_)'
# The same readable test names in both builds.
sh tests/names/check_names.sh build build-asan
# The fuzz targets built with clang and run for a few seconds each on their committed corpora.
sh scripts/fuzz.sh --ci
