#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds the consumer once
# with find_package(Scanwire) and once with pkg-config, and runs each
# against the installed scanwire-sim.
#   check_install.sh BUILD_DIR LIBDIR CONSUMER_DIR    LIBDIR relative to the prefix
set -euo pipefail
build=$1 libdir_name=$2 consumer=$3
work=$(mktemp -d)
sim_pid=
cleanup() {
  [[ -n $sim_pid ]] && { exec {to_sim}>&- 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

fail() { echo "FAIL: $*"; exit 1; }
lib=$libdir_name
for file in $lib/libscanwire.so $lib/libscanwire.so.0 include/scanwire/scanwire.h \
    $lib/cmake/Scanwire/ScanwireConfig.cmake $lib/cmake/Scanwire/ScanwireConfigVersion.cmake \
    $lib/cmake/Scanwire/ScanwireTargets.cmake $lib/pkgconfig/scanwire.pc \
    lib/udev/rules.d/70-scanwire.rules bin/scanwire bin/scanwire-sim bin/scanwire-print-scans \
    share/man/man1/scanwire.1.gz share/man/man1/scanwire-sim.1.gz share/man/man1/scanwire-print-scans.1.gz \
    lib/python3/dist-packages/scanwire/__init__.py; do
  [[ -e $prefix/$file ]] || fail "$file not installed"
done
# (Outputs are taken whole before grep -q looks at them: a writer cut off
# by grep's early exit would fail the pipeline.)
grep -q 'SONAME.*\[libscanwire\.so\.0\]' <<<"$(readelf -d "$prefix/$lib/libscanwire.so.0")" || fail "no soname libscanwire.so.0"
# The udev rule's uaccess tag is applied by 73-seat-late.rules: it must sort first.
[[ $(printf '%s\n' 73-seat-late.rules 70-scanwire.rules | LC_ALL=C sort | head -n1) == 70-scanwire.rules ]] ||
  fail "the udev rule sorts after 73-seat-late.rules"

# Installed programs find the installed library by themselves.
grep -q '^usage: scanwire-print-scans' <<<"$("$prefix/bin/scanwire-print-scans" --help)" || fail "print-scans --help"
grep -q '^usage: scanwire COMMAND' <<<"$("$prefix/bin/scanwire" --help)" || fail "scanwire --help"
# The installed module loads the installed library.
[[ $(PYTHONPATH=$prefix/lib/python3/dist-packages SCANWIRE_LIBRARY=$prefix/$lib/libscanwire.so.0 \
     python3 -c 'import scanwire, scanwire.scanner as s; s._lib(); print(scanwire.__version__)') == 0.1.0 ]] ||
  fail "the installed Python module does not load the installed library"
if [[ -e $prefix/bin/scanbench ]]; then
  grep -q "libscanwire.so.0 => $prefix/bin/../$lib/libscanwire.so.0" <<<"$(ldd "$prefix/bin/scanbench")" ||
    fail "scanbench does not find the installed library"
  [[ -e $prefix/share/applications/scanbench.desktop && -e $prefix/share/icons/hicolor/scalable/apps/scanbench.svg ]] ||
    fail "no desktop entry or icon for scanbench"
fi

# Consumer 1: CMake's find_package.
cmake -S "$consumer" -B "$work/cmake-consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" ||
  { cat "$work/configure.log"; fail "find_package(Scanwire) consumer did not configure"; }
cmake --build "$work/cmake-consumer" >"$work/build.log" || { cat "$work/build.log"; fail "find_package consumer did not build"; }

# Consumer 2: pkg-config.
export PKG_CONFIG_PATH=$prefix/$lib/pkgconfig
[[ $(pkg-config --modversion scanwire) == "$(sed -n 's/^#define SCANWIRE_VERSION_STRING "\(.*\)"/\1/p' "$prefix/include/scanwire/scanwire.h")" ]] ||
  fail "pkg-config's version is not the header's"
libdir=$(pkg-config --variable=libdir scanwire)
# shellcheck disable=SC2046  # the flags are separate words
cc -o "$work/pc-consumer" "$consumer/main.c" $(pkg-config --cflags --libs scanwire) -Wl,-rpath,"$libdir" ||
  fail "pkg-config consumer did not build"

# Both against the installed simulator, on IDs of this test's own.
pid_hex=$(printf '%04X' $(($$ & 0xFFFF)))
mkfifo "$work/sim_in"
"$prefix/bin/scanwire-sim" --vid F5CD --pid "$pid_hex" --serial 494E5354414C4C45442D53494D2D3031 \
  <"$work/sim_in" >"$work/sim_out" 2>&1 &
sim_pid=$!
exec {to_sim}>"$work/sim_in"
for _ in $(seq 100); do grep -q '^ready' "$work/sim_out" && break; sleep 0.05; done
grep -q '^ready' "$work/sim_out" || { cat "$work/sim_out"; fail "the simulator did not start"; }

expected="scanwire $(pkg-config --modversion scanwire) serial 494E5354414C4C45442D53494D2D3031"
for program in "$work/cmake-consumer/consumer" "$work/pc-consumer"; do
  output=$("$program" F5CD "$pid_hex") || fail "$program failed: $output"
  [[ $output == "$expected" ]] || fail "$program printed '$output', expected '$expected'"
  echo "${program##*/}: $output"
done
echo quit >&"$to_sim"
echo "installed to a temporary prefix; find_package and pkg-config consumers ran against scanwire-sim"
