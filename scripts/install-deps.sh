#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if missing.
#   scripts/install-deps.sh [--bench] [PACKAGE...]
# --bench: only what building and running the library, the simulator and
# Scanbench needs (the main command's first run); PACKAGEs: what a caller
# needs besides, e.g. the benchmark script.
set -euo pipefail

# Configuring the default preset needs GoogleTest and Qt even when only the
# bench is built; the bench shows Chinese with the WenQuanYi font. The
# scanner API's library builds a keyboard-mode scanner's layout with
# libxkbcommon (found by pkg-config) from xkeyboard-config's layouts.
packages=(cmake ninja-build g++ libgtest-dev qt6-base-dev fonts-wqy-microhei pkg-config libxkbcommon-dev xkb-data)
bench_only=false
if [[ ${1:-} == --bench ]]; then
  bench_only=true
  shift
else
  # The VM test (qemu, cpio), the fuzzers (clang), the export check (binutils)
  # the packaging tests (dpkg-dev, file, pkg-config, lintian) and the Python
  # module's tests (python3-pytest).
  packages+=(binutils qemu-system-x86 cpio clang libclang-rt-14-dev dpkg-dev file pkg-config lintian python3-pytest)
  # The Windows build's VM test starts udevd from the udev package, unpacked
  # and not installed: the one library of its own that a minimal system lacks.
  packages+=(libkmod2)
  # The C# binding: Mono's compiler, runtime and reference assemblies, NUnit
  # and its console runner; xbuild, NuGet 2 and unzip for its package's tests.
  packages+=(mono-mcs mono-runtime mono-devel libnunit-cil-dev nunit-console mono-xbuild nuget unzip)
  # The Windows builds, 64- and 32-bit: clang (above) compiles and lld links
  # against mingw-w64's runtime and C++ library (its posix-threads
  # compilers' packages), with windres for the version resources; GoogleTest's
  # sources to cross-build; Wine to run the 64-bit tests; LLVM's dlltool and
  # lld-link for MSVC's import library and the host linked against it, and
  # llvm-pdbutil (in llvm) to check the PDBs.
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 g++-mingw-w64-i686-posix binutils-mingw-w64-i686
    googletest wine64 llvm lld)
  # The Win32 bench's UI test and screenshots: a virtual display, and the
  # fonts Wine draws its captions and dialogs with (Marlett, Tahoma);
  # xdotool types on that display for the Raw Input keyboard test.
  packages+=(xvfb xauth fonts-wine imagemagick xdotool)
fi
packages+=("$@")

sudo_cmd=()
((EUID == 0)) || sudo_cmd=(sudo)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# 32-bit Windows programs run only through Wine's 32-bit loader, a 32-bit
# Linux program: where this machine runs one, the i386 architecture and
# wine32 come too, and the x86 suite runs under it.
if ! $bench_only && ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed" &&
  "$(dirname "$0")/probe-32-bit.sh" >/dev/null; then
  echo "installing: wine32:i386 (this machine runs 32-bit programs)"
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends wine32:i386
fi
