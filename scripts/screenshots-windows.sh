#!/usr/bin/env bash
# Takes the README's screenshots of the Win32 Scanbench under Wine in both
# languages, as scripts/screenshots.sh takes the Qt ones: the device opened
# on the simulator, a few scans received and the serial number read, posed
# by the UI test's driver. Needs the windows preset built.
#   xvfb-run -a -s "-screen 0 1280x800x24" scripts/screenshots-windows.sh
# Needs imagemagick (apt-get install imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$PWD/build/windows
bin=$build/bin
export WINEPREFIX=$build/wine-prefix-desktop
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

shoot() {
  local locale=$1 out=$2
  # A server of the prefix from another display would draw elsewhere.
  "$wineserver" -k 2>/dev/null || true
  coproc pose {
    LANG=$locale LC_ALL=$locale scripts/wine-desktop.sh "$build" "$bin/bench_ui_test.exe" "$bin/scanbench.exe" \
      "$bin/scanwire-sim.exe" --pose 2>/dev/null
  }
  local line place=
  while read -r line <&"${pose[0]}"; do
    [[ $line == window* ]] && { read -r _ x y w h <<<"$line"; place="${w}x${h}+${x}+${y}"; break; }
  done
  [[ -n $place ]] || { echo "screenshots-windows.sh: the bench was not posed" >&2; exit 1; }
  sleep 0.5  # the last repaint
  import -window root -crop "$place" +repage "$out"
  echo >&"${pose[1]}"
  wait "$pose_PID" || true
}

shoot zh_CN.UTF-8 docs/scanbench-win32-zh.png
shoot en_US.UTF-8 docs/scanbench-win32-en.png
"$wineserver" -k 2>/dev/null || true
echo "docs/scanbench-win32-zh.png docs/scanbench-win32-en.png"
