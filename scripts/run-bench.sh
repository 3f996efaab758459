#!/usr/bin/env bash
# The main job: builds the kit, then starts a virtual scanner with the bench's
# default IDs (F5CA/5C01) and Scanbench beside it. Open the device in the
# bench: the scanner then sends a few scans. Lines typed here go to the
# scanner (scan TEXT, scanhex HEX, unplug, plug, ...); closing the bench
# stops the scanner.
# It installs and builds only what these need (the library, scanwire-sim and
# Scanbench); scripts/test.sh builds the rest in the same build tree.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --bench
# Configured once; the build itself reconfigures when a CMakeLists.txt changes.
[[ -f build/default/build.ninja ]] || cmake --preset default >/dev/null
cmake --build --preset default --target scanwire scanwire-sim scanbench

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display: Scanbench is a desktop program and this session has none (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "Run it from a desktop session, or on a virtual display: xvfb-run -a $0" >&2
  exit 1
fi

build=build/default
source scripts/virtual-scanner.sh
start_virtual_scanner "$build"
echo "virtual scanner at $sim_path; starting Scanbench"

send() { echo "$*" >&"$sim_in"; }

# Show the scanner's events; the first open gets a few demo scans (scans sent
# before an open are discarded by it).
(
  demo_sent=
  while IFS= read -r line; do
    echo "[scanner] $line"
    if [[ $line == opened && -z $demo_sent ]]; then
      demo_sent=1
      send "sleep 300"
      send "scan 4006381333931"
      send "scan https://example.com/a-code-long-enough-to-travel-in-three-reports-of-56-bytes-each"
      send "scanhex D6 D0 CE C4"
    fi
  done <&"$sim_out"
) &
events_pid=$!

"$build/scanbench/scanbench" &
bench_pid=$!

typist_pid=
if [[ -t 0 ]]; then
  echo "type scanner commands here (scan TEXT, scanhex HEX, unplug, plug); close the bench to end"
  exec {terminal}<&0
  ( while IFS= read -r line <&"$terminal"; do send "$line"; done ) &
  typist_pid=$!
fi

status=0
wait "$bench_pid" || status=$?
[[ -n $typist_pid ]] && kill "$typist_pid" 2>/dev/null
send quit
wait "$sim_pid" 2>/dev/null || true
kill "$events_pid" 2>/dev/null || true
exit "$status"
