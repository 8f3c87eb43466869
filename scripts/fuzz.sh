#!/bin/sh
# Builds the libFuzzer target on the byte intake with clang and runs it for SECONDS (default 60) over the
# seed corpus in tools/fuzz/corpus. New inputs go to build-fuzz/corpus, findings to build-fuzz/.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=${GLIMR_FUZZ_DIR:-build-fuzz}
clangxx=${CLANGXX:-$(command -v clang++ || command -v clang++-14)}
mkdir -p "$out/corpus"
"$clangxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Wall -Wextra -I. \
  core/lcd_state.cpp core/intake.cpp core/bars.cpp \
  glyphs/chargen.cpp glyphs/presets.cpp glyphs/text_font.cpp \
  tools/fuzz/fuzz_intake.cpp tools/fuzz/intake_check.cpp tools/fuzz/noop_panel.cpp \
  -o "$out/fuzz_intake"
exec "$out/fuzz_intake" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus" tools/fuzz/corpus
