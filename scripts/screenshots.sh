#!/usr/bin/env bash
# Takes the README's screenshots of Scanbench in both languages on a virtual
# display with the real dialog font: the device opened on a virtual scanner,
# a few scans received and the serial number read.
#   xvfb-run -a -s "-screen 0 1280x800x24" scripts/screenshots.sh
# Needs xdotool and imagemagick (apt-get install xdotool imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
source scripts/virtual-scanner.sh

shoot() {
  local locale=$1 out=$2
  start_virtual_scanner "$build" --serial 53572D42454E43482D30303030303432
  LC_ALL=$locale LANG=$locale "$build/scanbench/scanbench" &
  local bench_pid=$!
  local window=
  for _ in $(seq 50); do
    window=$(xdotool search --onlyvisible --name 'Scanbench' 2>/dev/null | head -1) && [[ -n $window ]] && break
    sleep 0.1
  done
  xdotool windowmove "$window" 0 0 windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  # Focus starts on the VID edit; the open button is the third tab stop on.
  xdotool key --window "$window" Tab Tab Tab space
  until read -r line <&"$sim_out" && [[ $line == opened ]]; do :; done
  sleep 0.3
  echo "scan 4006381333931" >&"$sim_in"
  echo "scan https://example.com/a-code-long-enough-to-travel-in-three-reports-of-56-bytes-each" >&"$sim_in"
  echo "scanhex D6 D0 CE C4" >&"$sim_in"
  sleep 0.5
  # Clear, charset and read-SN follow the open button in tab order.
  xdotool key --window "$window" Tab Tab Tab space
  sleep 0.5
  import -window "$window" "$out"
  kill "$bench_pid"
  echo quit >&"$sim_in"
  wait "$sim_pid" 2>/dev/null || true
  exec {sim_in}>&- {sim_out}<&-
}

shoot zh_CN.UTF-8 docs/scanbench-zh.png
shoot en_US.UTF-8 docs/scanbench-en.png
echo "docs/scanbench-zh.png docs/scanbench-en.png"
