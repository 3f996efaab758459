# Sourced by the scanwire command's tests: a scanwire-sim of the test's own,
# fed through a FIFO, and the checks they share.
#   start_sim SIM VID [OPTION...]
#                       sets ids (VID:PID, the PID from this shell's) and
#                       to_sim; the sim's events go to $work/sim_out
# SCANWIRE_EMULATOR, when set, runs a Windows build's programs (Wine);
# `emulator` is the words to put before a program.
set -euo pipefail
emulator=()
[[ -n ${SCANWIRE_EMULATOR:-} ]] && emulator=("$SCANWIRE_EMULATOR")
work=$(mktemp -d)
watcher=  # a watch the test runs in the background
trap 'exec {to_sim}>&- 2>/dev/null; [[ -z $watcher ]] || kill "$watcher" 2>/dev/null; wait; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

wait_for() {  # FILE TEXT
  for _ in $(seq 200); do grep -qF -- "$2" "$1" && return 0; sleep 0.05; done
  cat "$1"; fail "missing in $1: $2"
}
status_of() { local rc=0; "$@" >"$work/out" 2>"$work/err" || rc=$?; echo $rc; }
# Sets rc to the exit status of the watcher, which must end within $1 seconds.
watcher_ends_within() {
  for _ in $(seq $(($1 * 20))); do kill -0 "$watcher" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$watcher" 2>/dev/null && fail "watch still runs $1 s on"
  rc=0; wait "$watcher" || rc=$?
  watcher=
}
# The list shows the line (a regex) for IDS. A list opens every virtual
# scanner briefly, so one that another test's list holds at that moment is
# listed as unknown: the list is asked again.
#   list_shows IDS REGEX SCANWIRE...
list_shows() {
  local ids=$1 line=$2 listed
  shift 2
  for _ in $(seq 20); do
    listed=$("$@" list "$ids")
    grep -qE -- "$line" <<<"$listed" && return 0
    sleep 0.1
  done
  echo "$listed"; fail "list shows no line $line"
}
# Every open, watch's too, was closed.
all_closed() {
  for _ in $(seq 200); do
    [[ $(grep -c '^opened' "$work/sim_out") == $(grep -c '^closed' "$work/sim_out") ]] && return 0
    sleep 0.05
  done
  cat "$work/sim_out"; fail "left open"
}

start_sim() {  # SIM VID [OPTION...]
  local pid
  pid=$(printf '%04X' $(($$ & 0xFFFF)))
  ids=$2:$pid
  mkfifo "$work/sim_in"
  "${emulator[@]}" "$1" --vid "$2" --pid "$pid" --serial 434C492D53494D2D3030303030303031 "${@:3}" <"$work/sim_in" >"$work/sim_out" &
  exec {to_sim}>"$work/sim_in"
  wait_for "$work/sim_out" ready
}
