#!/usr/bin/env bash
# The example host, linked against the shared library, prints what
# scanwire-sim sends. Usage: example_host_test.sh SIM HOST
# SCANWIRE_EMULATOR, when set, runs both (Wine for the Windows build).
set -euo pipefail
sim=$1 host=$2
run=()
[[ -n ${SCANWIRE_EMULATOR:-} ]] && run=("$SCANWIRE_EMULATOR")
pid=$(printf '%04X' $(($$ & 0xFFFF)))
work=$(mktemp -d)
trap 'exec {to_sim}>&- {to_host}>&- 2>/dev/null; wait; rm -rf "$work"' EXIT

mkfifo "$work/sim_in" "$work/host_in"
"${run[@]}" "$sim" --vid F5CC --pid "$pid" <"$work/sim_in" >"$work/sim_out" &
exec {to_sim}>"$work/sim_in"

wait_for() {  # FILE TEXT
  for _ in $(seq 200); do grep -qF -- "$2" "$1" && return 0; sleep 0.05; done
  echo "missing in $1: $2"; cat "$1"; return 1
}
wait_for "$work/sim_out" "ready"
"${run[@]}" "$host" F5CC "$pid" <"$work/host_in" >"$work/host_out" &
exec {to_host}>"$work/host_in"
wait_for "$work/host_out" "open"
wait_for "$work/host_out" "serial 53572D53494D2D303030303030303031"  # SW-SIM-000000001
echo "scan hello from the example" >&"$to_sim"
wait_for "$work/host_out" "complete 22 bytes: hello from the example"
echo "hi" >&"$to_host"
wait_for "$work/host_out" "sent 2 bytes"
wait_for "$work/sim_out" "command 6869"
exec {to_host}>&-
wait_for "$work/sim_out" "closed"
echo quit >&"$to_sim"
echo "example host read the serial, printed the scan and sent a command"
