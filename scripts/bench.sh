#!/usr/bin/env bash
# Builds the benchmark program in release mode, runs it, and prints one
# table: every figure beside the floor measured in the same run.
#   scripts/bench.sh [scanwire-bench flags]   e.g. --micro-only, --benchmark_filter=Crc
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh libbenchmark-dev
cmake --preset benchmarks >/dev/null
cmake --build --preset benchmarks

echo "machine: $(lscpu | sed -n 's/^Model name:[[:space:]]*//p'), $(nproc) cores, kernel $(uname -r)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# Scanbench's figures come from a program of their own, which the table takes in.
build/benchmarks/benchmarks/scanwire-bench --scanbench build/benchmarks/benchmarks/scanbench-stream "$@"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
