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

if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  # One first run makes the prefix; tests started side by side wait for it.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  # No .NET or HTML engine: nothing here needs them, and asking for them would hang.
  [[ -f $WINEPREFIX/system.reg ]] || WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init >/dev/null 2>&1
  "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
  flock -u 9
fi
exec "$wine" "$@"
