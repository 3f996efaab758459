#!/usr/bin/env bash
# Which file the Windows loader takes for the C# binding's DllImport name,
# "scanwire", laid out as the NuGet package lays it out, under Wine:
#   check_windows_loader.sh NUPKG WORK_DIR LOAD_BY_NAME.c X64_CC [X86_CC] WINE_SH
# For each architecture the package has a DLL for (x86 only where 32-bit
# Windows programs run here), a small native program loads "scanwire"
# from a folder that also holds the managed Scanwire.Net.dll:
#   beside       scanwire.dll beside the program and the assembly;
#   targets      scanwire.dll in x64\ or x86\, loaded by its path first, as
#                the binding's locator does for a .NET Framework program;
#   old-name     the managed assembly under its old name Scanwire.dll beside
#                the program and the native DLL on PATH: the loader takes the
#                managed file, which has no OpenDevice. This must fail.
set -euo pipefail
nupkg="$1" work="$2" source="$3" cc_x64="$4" cc_x86="$5" wine_sh="$6"
failures=0 passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work/package"
(cd "$work/package" && unzip -q "$nupkg")
managed="$work/package/lib/net462/Scanwire.Net.dll"

# One layout: WANT is "ours" (exit 0, the native DLL) or "managed" (exit 1:
# the file it took has no OpenDevice).
run() {  # ARCH LAYOUT WANT [PATH_FOLDER] -- PROGRAM [ARGUMENTS]
  local arch="$1" layout="$2" want="$3" on_path="$4" folder status output
  shift 5
  folder="$work/$arch-$layout"
  set +e
  output="$(cd "$folder" && WINEPATH="$on_path" timeout 120 "$wine_sh" "$@" 2>&1 | tr -d '\r')"
  status=$?
  set -e
  # The managed file, from the program's folder (Wine names it as asked, lower case).
  if [[ $want == ours && $status -eq 0 ]] ||
    [[ $want == managed && $status -eq 1 && ${output,,} == *"\\$arch-$layout\\scanwire.dll, without opendevice" ]]; then
    echo "$arch $layout: $output"
    passes=$((passes + 1))
  else
    fail "$arch $layout (wanted the $want file): status $status, $output"
  fi
}

for arch in x64 x86; do
  native="$work/package/runtimes/win-$arch/native/scanwire.dll"
  cc="$cc_x64"
  [[ $arch == x86 ]] && cc="$cc_x86"
  if [[ ! -f $native ]]; then
    preset=windows
    [[ $arch == x86 ]] && preset=windows-x86
    echo "skip $arch: the package has no runtimes/win-$arch (build the $preset preset's scanwire first)"
    continue
  fi
  if [[ $arch == x86 ]] && [[ -z $cc || ! -x /usr/lib/wine/wine ]]; then
    echo "skip x86: 32-bit Windows programs do not run here (Debian's wine32 and i686-w64-mingw32-gcc)"
    continue
  fi
  "$cc" -O2 -Wall -Wextra -Werror -o "$work/load_by_name-$arch.exe" "$source"
  for layout in beside targets old-name path; do mkdir -p "$work/$arch-$layout"; done
  for layout in beside targets old-name; do
    cp "$work/load_by_name-$arch.exe" "$work/$arch-$layout/load_by_name.exe"
  done
  cp "$managed" "$native" "$work/$arch-beside/"
  cp "$managed" "$work/$arch-targets/"
  mkdir -p "$work/$arch-targets/$arch"
  cp "$native" "$work/$arch-targets/$arch/"
  cp "$managed" "$work/$arch-old-name/Scanwire.dll"
  cp "$native" "$work/$arch-path/"

  run "$arch" beside ours "" -- load_by_name.exe
  run "$arch" targets ours "" -- load_by_name.exe "$arch\\scanwire.dll"
  run "$arch" old-name managed "Z:${work//\//\\}\\$arch-path" -- load_by_name.exe
done

echo "$passes passed, $failures failed"
((failures == 0)) || exit 1
((passes > 0)) || exit 77  # nothing to load: skipped

