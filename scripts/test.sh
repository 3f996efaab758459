#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
#   scripts/test.sh            the Windows suites, then the Linux suite
#   scripts/test.sh PRESET     one preset: default, asan-ubsan, tsan, windows or windows-x86
# The x86 suite runs under 32-bit Wine where this machine runs 32-bit
# programs; elsewhere its programs are built and its zip checked.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

run_preset() {
  local preset="$1" tests="$1" why=""
  echo "=== $preset ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  # The kernel the VM test boots, fetched once into build/vm-kernel.
  [[ $preset == windows* ]] || scripts/fetch-vm-kernel.sh
  if [[ $preset == windows-x86 ]] && ! why=$(scripts/probe-32-bit.sh --wine); then
    tests=windows-x86-checks
  fi
  ctest --preset "$tests"
  if [[ $tests == windows-x86-checks ]]; then
    echo "windows-x86: the 32-bit programs were built and the zip checked, but not run: $why"
  fi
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
