#!/bin/sh
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs them:
#   sh scripts/fuzz.sh [SECONDS [TARGET]]   TARGET intake, recording, control, panel_win or panel_dos (default all), 60 s each
#   sh scripts/fuzz.sh --ci                 every target for a few seconds on its committed corpus (CI)
#   sh scripts/fuzz.sh --merge TARGET DIR   merges DIR into the committed corpus of TARGET (-merge=1)
# New inputs go to build-fuzz/corpus-TARGET, findings to build-fuzz/TARGET-crash-*.
set -eu
cd "$(dirname "$0")/.."
out=${GLIMR_FUZZ_DIR:-build-fuzz}
clangxx=${CLANGXX:-$(command -v clang++ || command -v clang++-14)}
clangc=${CLANGC:-$(command -v clang || command -v clang-14)}
cmake -S . -B "$out" -DGLIMR_FUZZ=ON -DCMAKE_CXX_COMPILER="$clangxx" -DCMAKE_C_COMPILER="$clangc" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMR_WINDOW=OFF -DGLIMR_DOS=OFF -DBUILD_TESTING=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$out" -j "$(nproc 2>/dev/null || echo 2)" \
  --target glimr_fuzz_intake glimr_fuzz_recording glimr_fuzz_control glimr_fuzz_panel_win glimr_fuzz_panel_dos >/dev/null

corpus_of() {
  case $1 in
    intake) echo tools/fuzz/corpus ;;
    recording) echo tools/fuzz/corpus_recording ;;
    control) echo tools/fuzz/corpus_control ;;
    *) echo tools/fuzz/corpus_panel ;;
  esac
}

# Drawing is slow next to the intake alone: shorter streams reach the same code far more often.
max_len_of() {
  case $1 in
    intake|recording) echo 4096 ;;
    control) echo 8192 ;;  # past its line limit of 5000 bytes
    *) echo 512 ;;
  esac
}

run() {  # target seconds
  mkdir -p "$out/corpus-$1"
  "$out/tools/fuzz/glimr_fuzz_$1" -max_total_time="$2" -max_len="$(max_len_of "$1")" -print_final_stats=1 \
    -artifact_prefix="$out/$1-" ${GLIMR_FUZZ_FLAGS:-} "$out/corpus-$1" "$(corpus_of "$1")"
}

case ${1:-} in
  --ci)
    for t in intake recording control panel_win panel_dos; do
      # Only the committed corpus and what this run finds, so CI does not depend on earlier runs.
      rm -rf "$out/corpus-$t"
      run "$t" 5 >"$out/$t.log" 2>&1 || { tail -40 "$out/$t.log" >&2; echo "fuzz $t: a finding (see $out)" >&2; exit 1; }
      echo "fuzz $t: $(grep -E '^stat::number_of_executed_units' "$out/$t.log" | tr -s ' ' | cut -d' ' -f2) runs, no finding"
    done ;;
  --merge)
    mkdir -p "$(corpus_of "$2").new"
    "$out/tools/fuzz/glimr_fuzz_$2" -merge=1 -max_len="$(max_len_of "$2")" "$(corpus_of "$2").new" "$(corpus_of "$2")" "$3"
    rm -rf "$(corpus_of "$2")" && mv "$(corpus_of "$2").new" "$(corpus_of "$2")" ;;
  *)
    seconds=${1:-60}
    for t in ${2:-intake recording control panel_win panel_dos}; do run "$t" "$seconds"; done ;;
esac
