#!/usr/bin/env bash
# Runs a Windows program under Wine, in the build tree's own Wine prefix:
#   scripts/wine.sh PROGRAM.exe [ARGUMENTS...]
# The prefix (build/windows/wine-prefix unless WINEPREFIX is set) is made on
# first use; Wine's chatter on stderr is off unless WINEDEBUG says otherwise.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$root/build/windows/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# Debian's wine64 package keeps its program in Wine's library folder.
wine="$(command -v wine64 || true)"
[[ -n $wine ]] || wine=/usr/lib/wine/wine64
[[ -x $wine ]] || { echo "wine.sh: Wine is not installed (apt-get install wine64)" >&2; exit 127; }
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
