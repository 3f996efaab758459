#!/usr/bin/env bash
# Runs a Windows GUI program under Wine as a user sees it: in a Wine prefix
# of the build tree's own for dialogs (BUILD/wine-prefix-desktop), whose
# virtual desktop draws title bars where no window manager runs, with
# Marlett and Tahoma in its fonts folder (Wine does not load them from its
# own) and the Chinese font for "MS Shell Dlg" under LANG=zh_CN.UTF-8.
#   scripts/wine-desktop.sh BUILD PROGRAM.exe [ARGUMENTS...]
# Needs a display (xvfb-run), wine, fonts-wine and fonts-wqy-microhei.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=$1
shift
export WINEPREFIX="$build/wine-prefix-desktop"
export WINEDEBUG="${WINEDEBUG:--all}"
fonts="$WINEPREFIX/drive_c/windows/Fonts"
if [[ ! -f $WINEPREFIX/.desktop-ready ]]; then
  "$root/scripts/wine.sh" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  "$root/scripts/wine.sh" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/marlett.ttf /usr/share/wine/fonts/tahoma*.ttf "$fonts/"
  touch "$WINEPREFIX/.desktop-ready"
fi
exec "$root/scripts/wine.sh" "$@"
