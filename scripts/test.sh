#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
#   scripts/test.sh            the Windows suites, then the Linux suite
#   scripts/test.sh PRESET     one preset: default, asan-ubsan, tsan, windows or windows-x86
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

run_preset() {
  local preset="$1"
  echo "=== $preset ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  # The kernel the VM test boots, fetched once into build/vm-kernel.
  [[ $preset == windows* ]] || scripts/fetch-vm-kernel.sh
  ctest --preset "$preset"
}

if (($# == 0)); then
  # Windows first: the NuGet package the Linux suite checks takes its
  # scanwire.dll from that build.
  run_preset windows
  run_preset windows-x86
  run_preset default
else
  run_preset "$1"
fi
