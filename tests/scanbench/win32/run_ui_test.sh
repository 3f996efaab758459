#!/usr/bin/env bash
# The Win32 bench's UI test: bench_ui_test.exe drives scanbench.exe against
# scanwire-sim.exe under Wine, in Chinese (code page 936, LCID 2052), on a
# virtual display of its own.
#   run_ui_test.sh SOURCE_DIR BUILD_DIR bench_ui_test.exe scanbench.exe scanwire-sim.exe
set -euo pipefail
source=$1 build=$2 driver=$3 bench=$4 sim=$5
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export WINEPREFIX="$build/wine-prefix-desktop"
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# The prefix's Wine, with its desktop, belongs to this display: end it
# before and after, so that a server left from another display is not used.
"$wineserver" -k 2>/dev/null || true
trap '"$wineserver" -k 2>/dev/null || true' EXIT
xvfb-run -a -s "-screen 0 1280x800x24" "$source/scripts/wine-desktop.sh" "$build" "$driver" "$bench" "$sim"
