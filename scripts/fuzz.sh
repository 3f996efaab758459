#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one,
# starting from its seed corpus in fuzz/NAME/corpus.
#   scripts/fuzz.sh [SECONDS] [NAME...]    SECONDS per fuzzer, 60 by default
# Inputs found on the way collect in build/fuzz/corpus/NAME (the committed
# seeds stay as they are); a crash leaves its input in
# build/fuzz/artifacts/NAME/ and fails the run.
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
  if ! build/fuzz/fuzz/fuzz_"$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$found" "fuzz/$name/corpus" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fuzz_$name failed: the input is in $artifacts/" >&2
    exit 1
  fi
  grep -E "^stat::number_of_executed_units|^Done" "$log" || true
done
