#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
#   scripts/test.sh [PRESET]    default, asan-ubsan or tsan
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
scripts/fetch-vm-kernel.sh  # the kernel the VM test boots, fetched once into build/vm-kernel
ctest --preset "$preset"
