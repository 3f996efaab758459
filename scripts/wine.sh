#!/usr/bin/env bash
# Runs a Windows program under Wine, in the build tree's own Wine prefix:
#   scripts/wine.sh PROGRAM.exe [ARGUMENTS...]
# Each program starts with the Wine loader of its own bitness: wine64 for a
# 64-bit program, wine32's loader for a 32-bit one (PE machine 0x014c).
# wine64 would hand a 32-bit program to another process through start.exe,
# so that its PID would not be the program's, and stopping it by PID would
# stop only start.exe.
# The prefix (build/windows/wine-prefix for 64-bit programs,
# build/windows-x86/wine-prefix, a 32-bit one, for 32-bit programs, unless
# WINEPREFIX is set) is made on first use; Wine's chatter on stderr is off
# unless WINEDEBUG says otherwise.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program=${1:-}

# The machine field of the program's PE header: 014c for x86, 8664 for x64.
pe_machine() {
  local offset
  offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || return 0
  [[ -n $offset && $(od -An -c -j"$offset" -N2 "$1" 2>/dev/null | tr -d ' ') == PE ]] || return 0
  od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' '
}

# Debian's wine64 and wine32 packages keep their loaders in Wine's library folder.
if [[ -f $program && $(pe_machine "$program") == 014c ]]; then
  wine=/usr/lib/wine/wine
  [[ -x $wine ]] || { echo "wine.sh: ${program##*/} is a 32-bit program, and 32-bit Wine is not installed (apt-get install wine32:i386)" >&2; exit 127; }
  # A prefix given is taken as it is (a 64-bit one runs 32-bit programs too).
  [[ -n ${WINEPREFIX:-} ]] || export WINEPREFIX=$root/build/windows-x86/wine-prefix WINEARCH=win32
else
  wine="$(command -v wine64 || true)"
  [[ -n $wine ]] || wine=/usr/lib/wine/wine64
  [[ -x $wine ]] || { echo "wine.sh: Wine is not installed (apt-get install wine64)" >&2; exit 127; }
  export WINEPREFIX="${WINEPREFIX:-$root/build/windows/wine-prefix}"
fi
export WINEDEBUG="${WINEDEBUG:--all}"
wineserver="$(dirname "$wine")/wineserver"

mkdir -p "$WINEPREFIX"
# Programs started side by side take turns at setting Wine up.
exec 9>"$WINEPREFIX.lock"
flock 9
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  # No .NET or HTML engine: nothing here needs them, and asking for them would hang.
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init >/dev/null 2>&1
  "$wineserver" -w 2>/dev/null || true
fi
# The prefix's server and Wine's own services, started here with their
# output away from ours: started by a test, they would hold its output open
# for as long as they live. The server stays 30 s after its last client;
# when it runs already, neither is started again.
if "$wineserver" -p30 </dev/null >/dev/null 2>&1; then
  "$wine" wineboot </dev/null >/dev/null 2>&1 || true
fi
flock -u 9
exec 9>&-
exec "$wine" "$@"
