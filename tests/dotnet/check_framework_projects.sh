#!/usr/bin/env bash
# The NuGet package as a .NET Framework developer meets it, with Debian's
# NuGet 2 and xbuild:
#   check_framework_projects.sh NUPKG VERSION WORK_DIR SCANWIRE_SIM
# NuGet lists it from a local folder; a packages.config project (installed
# with nuget) and a PackageReference project (laid out as restore leaves it),
# each built x86, x64 and AnyCPU, end with the assembly and the right native
# DLLs in bin/ (x86 builds only x86\scanwire.dll, x64 only x64\, AnyCPU
# both); and the AnyCPU program of the second runs under Mono against a
# virtual scanner, finding libscanwire.so.0 where the targets put it.
set -euo pipefail
nupkg="$1" version="$2" work="$3" sim="$4"
here="$(cd "$(dirname "$0")" && pwd)"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# NuGet 2 on Mono loops for ever wrapping its output when stdout is no
# terminal: give it one, and take its output back without the escapes.
nuget_on_terminal() {
  local command
  printf -v command '%q ' nuget "$@"
  timeout 120 script -qec "stty cols 200; $command" /dev/null | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\x1b[=>]//g; s/\r//g'
}

rm -rf "$work"
mkdir -p "$work/feed"
cp "$nupkg" "$work/feed/"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"  # NuGet's own settings stay in here
mkdir -p "$HOME"

listed="$(nuget_on_terminal list -Source "$work/feed" -NonInteractive)"
grep -qx "Scanwire.Net $version" <<<"$listed" || fail "nuget list shows no Scanwire.Net $version: $listed"

# The machine field of a PE file's COFF header, as hex.
pe_machine() {
  python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(); h=struct.unpack_from("<I",d,0x3C)[0]; print("%x" % struct.unpack_from("<H",d,h+4)[0])' "$1"
}

has_windows=()
for arch in x86 x64; do
  unzip -l "$nupkg" "runtimes/win-$arch/native/scanwire.dll" >/dev/null 2>&1 && has_windows+=("$arch")
done
((${#has_windows[@]} == 2)) ||
  echo "note: the package has Windows DLLs for only [${has_windows[*]}]; build the windows and windows-x86 presets first"

check_bin() {  # STYLE PLATFORM BIN
  local style="$1" platform="$2" bin="$3" arch wanted machine
  [[ -f $bin/App.exe && -f $bin/Scanwire.Net.dll ]] || fail "$style $platform: no App.exe and Scanwire.Net.dll in bin"
  [[ -f $bin/runtimes/linux-x64/native/libscanwire.so.0 && -f $bin/runtimes/linux-x64/native/libscanwire-scanners.so.0 &&
     -f $bin/Scanwire.Net.dll.config ]] ||
    fail "$style $platform: no runtimes/linux-x64/native/libscanwire.so.0, libscanwire-scanners.so.0 and Scanwire.Net.dll.config for Mono"
  [[ ! -e $bin/scanwire.dll ]] || fail "$style $platform: a scanwire.dll beside the program"
  for arch in x86 x64; do
    case "$platform:$arch" in x86:x64 | x64:x86) wanted=no ;; *) wanted=yes ;; esac
    [[ " ${has_windows[*]} " == *" $arch "* ]] || wanted=no
    if [[ $wanted == yes ]]; then
      machine="$( [[ -f $bin/$arch/scanwire.dll ]] && pe_machine "$bin/$arch/scanwire.dll" || echo none)"
      [[ $machine == "$([[ $arch == x86 ]] && echo 14c || echo 8664)" ]] ||
        fail "$style $platform: $arch/scanwire.dll is machine $machine"
      [[ -f $bin/$arch/scanwire-scanners.dll ]] || fail "$style $platform: no $arch/scanwire-scanners.dll"
    elif [[ -e $bin/$arch ]]; then
      fail "$style $platform: has $arch/, which it cannot load"
    fi
  done
  echo "$style $platform: $(cd "$bin" && find . -type f | sort | tr '\n' ' ')"
}

build() {  # STYLE DIR PROJECT
  local style="$1" dir="$2" project="$3" platform
  for platform in x86 x64 AnyCPU; do
    if ! (cd "$dir" && xbuild /nologo /verbosity:quiet /p:Platform="$platform" "$project") >"$dir/build-$platform.log" 2>&1; then
      fail "$style $platform: xbuild failed"; tail -20 "$dir/build-$platform.log"; continue
    fi
    check_bin "$style" "$platform" "$dir/bin/$platform"
  done
}

configure() {  # SOURCE DESTINATION
  sed "s|@VERSION@|$version|g; s|@PACKAGE_ROOT@|$work/global-packages|g" "$1" >"$2"
}

# packages.config: installed by NuGet itself into packages/.
style="$work/packages-config"
mkdir -p "$style"
cp "$here/framework_projects/Program.cs" "$style/"
configure "$here/framework_projects/PackagesConfig.csproj" "$style/App.csproj"
configure "$here/framework_projects/packages.config" "$style/packages.config"
installed="$(nuget_on_terminal install "$style/packages.config" -Source "$work/feed" -OutputDirectory "$style/packages" -NonInteractive)"
[[ -f $style/packages/Scanwire.Net.$version/build/Scanwire.Net.targets ]] || fail "nuget install: $installed"
build packages.config "$style" App.csproj

# PackageReference: the package extracted into the global packages folder
# (lower-case id and version), and restore's targets file in obj/.
style="$work/package-reference"
mkdir -p "$style/obj" "$work/global-packages/scanwire.net/$version"
(cd "$work/global-packages/scanwire.net/$version" && unzip -q "$nupkg" && cp "$nupkg" "scanwire.net.$version.nupkg")
cp "$here/framework_projects/Program.cs" "$style/"
configure "$here/framework_projects/PackageReference.csproj" "$style/App.csproj"
configure "$here/framework_projects/nuget.g.targets" "$style/obj/App.csproj.nuget.g.targets"
build PackageReference "$style" App.csproj

# The AnyCPU program under Mono against a virtual scanner, with nothing in
# LD_LIBRARY_PATH: it loads the library from bin/runtimes/linux-x64/native.
vid=F5C7 pid="$(printf %04X $(($$ & 0xFFFF)))" serial=43532D4652414D45574F524B2D303031
mkfifo "$work/sim.in"
"$sim" --vid $vid --pid "$pid" --serial $serial <"$work/sim.in" >"$work/sim.out" 2>&1 &
sim_pid=$!
exec 3>"$work/sim.in"
trap 'echo quit >&3 2>/dev/null || true; exec 3>&-; wait $sim_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^ready' "$work/sim.out" && break; sleep 0.1; done
env -u LD_LIBRARY_PATH timeout 30 mono "$work/package-reference/bin/AnyCPU/App.exe" $vid "$pid" >"$work/app.out" 2>&1 &
app=$!
for _ in $(seq 100); do grep -q '^waiting' "$work/app.out" && break; sleep 0.1; done
echo "scan from the package" >&3
wait $app || fail "the program under Mono: $(cat "$work/app.out")"
expected="serial $serial
waiting
scan from the package"
[[ "$(cat "$work/app.out")" == "$expected" ]] || fail "the program printed: $(cat "$work/app.out")"
echo "under Mono: $(tr '\n' '|' <"$work/app.out")"

echo "$((failures ? 0 : 1)) passed, $((failures ? 1 : 0)) failed"
exit $((failures ? 1 : 0))
