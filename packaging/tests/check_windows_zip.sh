#!/usr/bin/env bash
# Unzips the Windows zip and checks it as a Windows developer would use it:
# its files and licence; that every program and the DLL need only Windows's
# own DLLs, carry a version resource of this version and name a PDB that is
# beside them and theirs, and carry no DWARF;
# the DLL's seven exports and scanwire.lib's, a find_package consumer built
# with mingw-w64 against the unzipped folder, and a host compiled by clang in
# MSVC mode and linked by lld-link against scanwire.lib. With --run, both
# hosts then read the serial number of the zip's scanwire-sim.exe under Wine
# (x86 ones where this machine runs 32-bit programs).
#   check_windows_zip.sh ZIP x64|x86 SOURCE_DIR OBJDUMP [--run]
set -euo pipefail
zip=$1 arch=$2 source=$3 objdump=$4 run=${5:-}
work=$(mktemp -d)
sim_pid=
cleanup() {
  [[ -n $sim_pid ]] && { exec {to_sim}>&- 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The stack probe a function with more than a page of locals calls
# (__chkstk) is MSVC's runtime's; libgcc has one that does the same under
# another name: ___chkstk_ms on x64 (probes), ___chkstk on x86 (probes and
# moves the stack pointer, as MSVC's x86 one does).
if [[ $arch == x86 ]]; then
  triplet=i686-w64-mingw32 msvc_target=i686-pc-windows-msvc import_prefix=__imp__
  # mingw-w64's msvcrt import library carries no SafeSEH table.
  msvc_flags=(-D_X86_) link_flags=(/safeseh:no /alternatename:__chkstk=___chkstk)
else
  triplet=x86_64-w64-mingw32 msvc_target=x86_64-pc-windows-msvc import_prefix=__imp_
  msvc_flags=() link_flags=(/alternatename:__chkstk=___chkstk_ms)
fi

(cd "$work" && cmake -E tar xf "$zip")
top=$work/$(basename "$zip" .zip)
[[ -d $top ]] || fail "the zip has no top folder $(basename "$zip" .zip)"

expected="LICENSE
README.txt
bin/scanbench.exe
bin/scanbench.pdb
bin/scanwire-cli.pdb
bin/scanwire-print-scans.exe
bin/scanwire-print-scans.pdb
bin/scanwire-scanners.dll
bin/scanwire-sim.exe
bin/scanwire-sim.pdb
bin/scanwire.dll
bin/scanwire.exe
bin/scanwire.pdb
bin/scanwire_scanners.pdb
examples/print_scans.c
include/scanwire/scanwire.h
include/scanwire/scanwire_scanners.h
lib/cmake/Scanwire/ScanwireConfig.cmake
lib/cmake/Scanwire/ScanwireConfigVersion.cmake
lib/cmake/Scanwire/ScanwireTargets-release.cmake
lib/cmake/Scanwire/ScanwireTargets.cmake
lib/libscanwire-scanners.dll.a
lib/libscanwire.dll.a
lib/scanwire-scanners.lib
lib/scanwire.lib"
actual=$(cd "$top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[[ $actual == "$expected" ]] || fail "the zip holds:
$actual
expected:
$expected"

cmp -s "$top/LICENSE" "$source/LICENSE" || fail "the zip's LICENSE is not the repository's"
grep -q '^MIT License$' "$top/LICENSE" || fail "LICENSE is not the MIT licence"

# The 16 GUID bytes of a CodeView entry as llvm-readobj prints them, in the
# form llvm-pdbutil gives a PDB's: the first three fields little-endian.
guid_text() {
  local b=($1)
  printf '{%s%s%s%s-%s%s-%s%s-%s%s-%s%s%s%s%s%s}' "${b[3]}" "${b[2]}" "${b[1]}" "${b[0]}" "${b[5]}" "${b[4]}" \
    "${b[7]}" "${b[6]}" "${b[@]:8}"
}
version=$(sed -n 's/^#define SCANWIRE_VERSION_STRING "\(.*\)"/\1/p' "$top/include/scanwire/scanwire.h")
# Each binary, whatever its name: its version resource, its PDB, no DWARF left.
for binary in "$top"/bin/*.exe "$top"/bin/*.dll; do
  name=${binary##*/}
  info=$(python3 "$source/packaging/tests/pe_version_info.py" "$binary") || fail "$name has no version resource"
  kind=app
  [[ $name == *.dll ]] && kind=dll
  # The bench's record has a version and names of its own; every other
  # binary has the kit's version and a description that says it is the kit's.
  fixed=$version.0 text=$version description='^FileDescription=Scanwire.'
  if [[ $name == scanbench.exe ]]; then
    fixed=1.1.0.1 text=1.1.0.1 description='^FileDescription=Scanbench$'
    grep -qxF "InternalName=Scanbench" <<<"$info" || fail "$name's version resource lacks InternalName=Scanbench"
  fi
  for line in "FIXED FileVersion=$fixed" "FIXED ProductVersion=$fixed" "FIXED FileType=$kind" \
              "FileVersion=$text" "ProductVersion=$text" "ProductName=Scanwire" "OriginalFilename=$name" \
              "LegalCopyright=Copyright (c) 2026-2027 the Scanwire authors. MIT licence."; do
    grep -qxF "$line" <<<"$info" || fail "$name's version resource lacks $line:
$info"
  done
  grep -q "$description" <<<"$info" || fail "$name's version resource has no description"

  debug=$(llvm-readobj --coff-debug-directory "$binary")
  pdb=$(sed -n 's/^ *PDBFileName: //p' <<<"$debug")
  [[ -n $pdb ]] || fail "$name has no CodeView entry naming a PDB"
  [[ $pdb != */* && $pdb != *\\* ]] || fail "$name names its PDB by a path, $pdb: found only on this machine"
  [[ -f $top/bin/$pdb ]] || fail "$name names $pdb, which is not beside it"
  summary=$(llvm-pdbutil dump --summary "$top/bin/$pdb")
  binary_guid=$(guid_text "$(sed -n 's/^ *PDBGUID: (\(.*\))$/\1/p' <<<"$debug")")
  grep -qxF "  GUID: $binary_guid" <<<"$summary" || fail "$pdb is not $name's: its GUID is not $binary_guid"
  grep -qx "  Age: $(sed -n 's/^ *PDBAge: //p' <<<"$debug")" <<<"$summary" || fail "$pdb is not $name's: another age"
  # Its functions are in it (the DLL's exports among them).
  if [[ $name == scanwire.dll ]]; then
    grep -q 'OpenDevice' <<<"$(llvm-pdbutil dump --publics "$top/bin/$pdb")" || fail "$pdb has no OpenDevice"
  fi
  ! "$objdump" -h "$binary" | grep -q '\.debug_' || fail "$name still carries DWARF: the zip's binaries are stripped"
done
echo "every binary has its version resource and its PDB beside it"

# Windows's own DLLs (and scanwire.dll, scanwire-scanners.dll), nothing of
# the compiler's runtime.
system_dll='^(scanwire|scanwire-scanners|kernel32|advapi32|user32|gdi32|comctl32|shell32|ole32|setupapi|hid|cfgmgr32|msvcrt|ws2_32|ntdll|bcrypt)\.dll$'
for binary in "$top"/bin/*.exe "$top"/bin/*.dll; do
  table=$("$objdump" -p "$binary")
  format=$(sed -n 's/.*file format //p' <<<"$(head -3 <<<"$table")")
  [[ $arch:$format == x64:pei-x86-64 || $arch:$format == x86:pei-i386 ]] ||
    fail "${binary##*/} is $format, not $arch"
  while read -r dll; do
    [[ ${dll,,} =~ $system_dll ]] || fail "${binary##*/} imports $dll"
  done < <(sed -n 's/^\tDLL Name: //p' <<<"$table")
done
cmake -DLIBRARY="$top/bin/scanwire.dll" -DOBJDUMP="$objdump" -P "$source/tests/exports/check_exports.cmake" >/dev/null ||
  fail "scanwire.dll does not export exactly the seven functions"
imports=$(llvm-nm "$top/lib/scanwire.lib" | sed -n "s/^.* T ${import_prefix}//p" | LC_ALL=C sort | tr '\n' ' ')
[[ $imports == "CloseDevice ConnectStaus GetDeviceSn OpenDevice SetCallback SetReceiveTimeOut WriteUsb " ]] ||
  fail "scanwire.lib imports: $imports"
# The scanner API's: every function of its header, in the DLL and its .lib alike.
header_functions=$(grep -o '^SWS_API .* SWS_CALL sws_[a-z_]*(' "$top/include/scanwire/scanwire_scanners.h" | sed 's/.* SWS_CALL //; s/($//' |
  LC_ALL=C sort | tr '\n' ' ')
dll_exports=$("$objdump" -p "$top/bin/scanwire-scanners.dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *[0-9]*\] //p' |
  LC_ALL=C sort | tr '\n' ' ')
imports=$(llvm-nm "$top/lib/scanwire-scanners.lib" | sed -n "s/^.* T ${import_prefix}//p" | LC_ALL=C sort | tr '\n' ' ')
[[ $(wc -w <<<"$header_functions") == 15 && $dll_exports == "$header_functions" && $imports == "$header_functions" ]] ||
  fail "scanwire_scanners.h declares $header_functions; scanwire-scanners.dll exports $dll_exports; scanwire-scanners.lib imports $imports"

# Host 1: CMake's find_package with mingw-w64, from the unzipped folder
# (named by Scanwire_DIR: the cross toolchain looks for packages only under
# mingw-w64's own root).
consumer=$source/packaging/tests/consumer
cmake -S "$consumer" -B "$work/cmake-consumer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  --toolchain "$source/cmake/toolchains/$triplet.cmake" -DScanwire_DIR="$top/lib/cmake/Scanwire" >"$work/configure.log" ||
  { cat "$work/configure.log"; fail "find_package(Scanwire) consumer did not configure"; }
cmake --build "$work/cmake-consumer" >"$work/build.log" || { cat "$work/build.log"; fail "find_package consumer did not build"; }

# Host 2: MSVC mode. mingw-w64 gives the C headers, msvcrt's and kernel32's
# import libraries and libgcc's stack probe; msvc_entry.c stands in for
# MSVC's start-up code. Host 3: the zip's example, compiled as an old 32-bit
# code base would be, with stdcall as the default convention (/Gz, which is
# clang's -mrtd): its callback must still be the library's cdecl, or the
# first scan crashes it. It has a 4 KiB line buffer, so it calls __chkstk.
mingw_lib=/usr/$triplet/lib
libgcc=$(ls -d /usr/lib/gcc/$triplet/*-posix | tail -1)/libgcc.a
msvc_compile() {  # SOURCE OBJECT [FLAGS...]
  local file=$1 object=$2
  shift 2
  clang --target=$msvc_target -fgnuc-version=4.2.1 -D__USE_MINGW_ANSI_STDIO=0 "${msvc_flags[@]}" "$@" \
    -isystem /usr/share/mingw-w64/include -I"$top/include" -c "$file" -o "$object" ||
    fail "clang could not compile $(basename "$file") in MSVC mode $*"
}
msvc_link() {  # EXE OBJECT... (LIBRARY, scanwire by default, in $library)
  local exe=$1 lib=${library:-scanwire}
  shift
  mkdir -p "$(dirname "$exe")"
  lld-link /nologo "${link_flags[@]}" /subsystem:console /out:"$exe" "$@" "$work/msvc_entry.obj" \
    "$top/lib/$lib.lib" "$mingw_lib/libmsvcrt.a" "$mingw_lib/libkernel32.a" "$libgcc" ||
    fail "lld-link could not link ${exe##*/} against $lib.lib"
  grep -q "Name: $lib.dll" <<<"$(llvm-readobj --coff-imports "$exe")" || fail "${exe##*/} does not import $lib.dll"
}
msvc_compile "$source/packaging/tests/msvc_host/msvc_entry.c" "$work/msvc_entry.obj"
msvc_compile "$consumer/main.c" "$work/main.obj"
msvc_link "$work/msvc-consumer/consumer.exe" "$work/main.obj"
gz_flags=()
[[ $arch == x86 ]] && gz_flags=(-mrtd)
# -Werror: a callback of another convention is only a warning in C.
msvc_compile "$top/examples/print_scans.c" "$work/print_scans.obj" "${gz_flags[@]}" -Wall -Werror
msvc_link "$work/gz-example/print_scans.exe" "$work/print_scans.obj"
# Host 4: the scanner API's, against scanwire-scanners.lib.
msvc_compile "$source/packaging/tests/msvc_host/scanners_host.c" "$work/scanners_host.obj" -Wall -Werror
library=scanwire-scanners msvc_link "$work/scanners-host/scanners_host.exe" "$work/scanners_host.obj"
echo "the $arch zip holds its files; its binaries need only Windows's DLLs; mingw and MSVC-mode hosts linked," \
  "the example${gz_flags:+ with stdcall as its default (/Gz)}"

[[ $run == --run ]] || exit 0
if [[ $arch == x86 ]] && ! why=$("$source/scripts/probe-32-bit.sh" --wine); then
  echo "the x86 hosts were linked, not run: $why"
  exit 0
fi
# Both hosts against the zip's simulator, on IDs of this test's own, with
# scanwire.dll beside each as a developer would copy it.
cp "$top/bin/scanwire.dll" "$work/cmake-consumer/"
cp "$top/bin/scanwire.dll" "$work/msvc-consumer/"
cp "$top/bin/scanwire.dll" "$work/gz-example/"
cp "$top/bin/scanwire-scanners.dll" "$work/scanners-host/"
wine=$source/scripts/wine.sh
pid_hex=$(printf '%04X' $(($$ & 0xFFFF)))
mkfifo "$work/sim_in"
"$wine" "$top/bin/scanwire-sim.exe" --vid F5CE --pid "$pid_hex" --serial 5A49502D53494D2D3030303030303031 \
  <"$work/sim_in" >"$work/sim_out" 2>&1 &
sim_pid=$!
exec {to_sim}>"$work/sim_in"
# The first Wine program of a fresh build makes the Wine prefix: minutes on a busy machine.
for _ in $(seq 1800); do grep -q '^ready' "$work/sim_out" && break; sleep 0.1; done
grep -q '^ready' "$work/sim_out" || { cat "$work/sim_out"; fail "the simulator did not start"; }
expected="scanwire $(sed -n 's/^#define SCANWIRE_VERSION_STRING "\(.*\)"/\1/p' "$top/include/scanwire/scanwire.h") serial 5A49502D53494D2D3030303030303031"
for program in "$work/cmake-consumer/consumer.exe" "$work/msvc-consumer/consumer.exe"; do
  output=$("$wine" "$program" F5CE "$pid_hex" | tr -d '\r') || fail "$program failed: $output"
  [[ $output == "$expected" ]] || fail "$program printed '$output', expected '$expected'"
  echo "${program#"$work"/}: $output"
done

output=$("$wine" "$work/scanners-host/scanners_host.exe" F5CE "$pid_hex" | tr -d '\r') ||
  fail "scanners_host.exe failed: $output"
[[ $output == "scanner API serial 5A49502D53494D2D3030303030303031" ]] || fail "scanners_host.exe printed '$output'"
echo "scanners-host/scanners_host.exe: $output"

# The example takes a scan on the library's thread through its callback:
# where the conventions differed, that call is the crash.
mkfifo "$work/example_in"
"$wine" "$work/gz-example/print_scans.exe" F5CE "$pid_hex" <"$work/example_in" >"$work/example_out" 2>&1 &
example_pid=$!
exec {to_example}>"$work/example_in"
for _ in $(seq 300); do grep -q '^serial ' "$work/example_out" && break; sleep 0.1; done
grep -q '^serial 5A49502D53494D2D3030303030303031' "$work/example_out" ||
  { cat "$work/example_out"; fail "the example did not read the serial number"; }
echo "scan through the callback" >&"$to_sim"
for _ in $(seq 100); do grep -q 'bytes: through the callback' "$work/example_out" && break; sleep 0.1; done
exec {to_example}>&-
example_status=0
wait "$example_pid" || example_status=$?
tr -d '\r' <"$work/example_out" | grep -qx 'complete 20 bytes: through the callback' && ((example_status == 0)) ||
  { cat "$work/example_out"; fail "the example (status $example_status) did not print the scan"; }
echo "gz-example/print_scans.exe: $(tr -d '\r' <"$work/example_out" | grep -m1 '^complete')"
echo quit >&"$to_sim"
