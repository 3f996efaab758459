# Sourced by the demo scripts: starts scanwire-sim as a coprocess.
#   start_virtual_scanner BUILD_DIR [SIM ARGS...]
# sets sim_pid, sim_in (its stdin), sim_out (its events) and sim_path, once
# it has said it is ready.
start_virtual_scanner() {
  local build=$1 event
  shift
  coproc SIM { exec "$build/virtual-scanner/scanwire-sim" "$@"; }
  sim_pid=$SIM_PID
  # Plain copies of the coprocess's pipes: background jobs do not inherit its own.
  exec {sim_in}>&"${SIM[1]}" {sim_out}<&"${SIM[0]}"
  read -r event sim_path <&"$sim_out"
  [[ $event == ready ]] || { echo "the virtual scanner did not start" >&2; return 1; }
}
