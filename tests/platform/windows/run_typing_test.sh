#!/usr/bin/env bash
# Raw Input's keyboard test: raw_keyboard_typing_test.exe reads Wine's own
# keyboard while xdotool types on the virtual display it has to itself.
#   run_typing_test.sh SOURCE_DIR BUILD_DIR raw_keyboard_typing_test.exe
set -euo pipefail
source=$1 build=$2 test=$3
command -v xdotool >/dev/null || { echo "xdotool is missing (scripts/install-deps.sh): skipped"; exit 77; }
export WINEPREFIX="$build/wine-prefix-desktop"
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# The prefix's Wine, with its desktop, belongs to this display.
"$wineserver" -k 2>/dev/null || true
trap '"$wineserver" -k 2>/dev/null || true' EXIT
xvfb-run -a -s "-screen 0 1280x800x24" "$source/tests/platform/windows/type_on_wine.sh" "$source" "$build" "$test"
