#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one,
# starting from its seed corpus in fuzz/NAME/corpus.
#   scripts/fuzz.sh [SECONDS] [NAME...]    SECONDS per fuzzer, 60 by default
# Inputs found on the way collect in build/fuzz/corpus/NAME (the committed
# seeds stay as they are); a crash leaves its input in
# build/fuzz/artifacts/NAME/ and fails the run. Each fuzzer ends with one
# line: its runs, runs a second, coverage (edges and features) and corpus
# entries; libFuzzer's whole final stats are in build/fuzz/NAME.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
names=("$@")
if ((${#names[@]} == 0)); then
  for corpus in fuzz/*/corpus; do names+=("$(basename "$(dirname "$corpus")")"); done
fi

scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

for name in "${names[@]}"; do
  found=build/fuzz/corpus/$name
  artifacts=build/fuzz/artifacts/$name
  log=build/fuzz/$name.log
  mkdir -p "$found" "$artifacts"
  echo "fuzzing $name for ${seconds}s"
  # A fuzzer's own libFuzzer flags, if any, one a line in fuzz/NAME/options.
  options=()
  [[ -f fuzz/$name/options ]] && mapfile -t options <"fuzz/$name/options"
  # Slow inputs get less of the time: a few that fill the reassembly
  # fuzzer's rings would otherwise take most of its minute.
  if ! build/fuzz/fuzz/fuzz_"$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -entropic_scale_per_exec_time=1 "${options[@]}" -artifact_prefix="$artifacts/" \
      "$found" "fuzz/$name/corpus" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fuzz_$name failed: the input is in $artifacts/" >&2
    exit 1
  fi
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -n 1; }
  final=$(grep -E "^#[0-9]+[[:space:]]+DONE" "$log" | tail -n 1)
  edges=$(grep -o "cov: [0-9]*" <<<"$final" | cut -d" " -f2)
  features=$(grep -o "ft: [0-9]*" <<<"$final" | cut -d" " -f2)
  entries=$(grep -o "corp: [0-9]*" <<<"$final" | cut -d" " -f2)
  echo "fuzz_$name: $(stat number_of_executed_units) runs, $(stat average_exec_per_sec)/s," \
    "coverage ${edges:-?} edges ${features:-?} features, corpus ${entries:-?} entries" \
    "($(find "$found" -type f | wc -l) kept in $found)"
done
