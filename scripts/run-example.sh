#!/usr/bin/env bash
# Builds the kit, starts a virtual scanner and the example host beside it,
# and sends a few scans: the host prints the scanner's serial number and each
# message with its status, and sends a command the scanner shows.
# In a terminal, further simulator commands can be typed (scan TEXT, ...);
# Ctrl-D ends the demo.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --bench
[[ -f build/default/build.ninja ]] || cmake --preset default >/dev/null
cmake --build --preset default --target scanwire scanwire-sim print_scans

build=build/default
source scripts/virtual-scanner.sh
start_virtual_scanner "$build"
echo "virtual scanner at $sim_path"
sed -u 's/^/[scanner] /' <&"$sim_out" &

exec {host}> >(exec "$build/examples/print_scans")
sleep 0.5  # the open drains for 100 ms before the host is ready

send() { echo "$*" >&"$sim_in"; }
# One 64-byte scan-data report carrying TEXT, with continuation flag FLAG.
scan_report() {
  local text=$1 flag=$2 hex i
  hex=$(printf '%02X' 2 "${#text}" 0x5D 0x51 0x31)
  for ((i = 0; i < ${#text}; i++)); do hex+=$(printf '%02X' "'${text:i:1}"); done
  for ((i = 5 + ${#text}; i < 61; i++)); do hex+=00; done
  echo "$hex$(printf '%02X' 0x51 0x51 "$flag")"
}
send "scan 4006381333931"
send "scan https://example.com/a-code-long-enough-to-travel-in-three-reports-of-56-bytes-each"
send "scanhex E4 B8 AD E6 96 87"
# A first fragment whose last one never comes: delivered incomplete after the time-out.
send "report $(scan_report part 1)"
send "sleep 300"
echo "a command from the host" >&"$host"
sleep 0.2

if [[ -t 0 ]]; then
  echo "type simulator commands (scan TEXT, scanhex HEX, unplug, plug); Ctrl-D ends"
  while IFS= read -r line; do send "$line"; done
else
  sleep 0.5
fi

exec {host}>&-   # the host closes the scanner when its input ends
sleep 0.3
send quit
wait "$sim_pid" 2>/dev/null || true
sleep 0.2
