#!/usr/bin/env bash
# What SCANWIRE_LOG makes the library say, seen through the example host:
# nothing while unset; the reason in one line when no scanner has the IDs;
# one line about a value it does not know;
# the open, the unplug and the close of a virtual scanner, and every report
# only at debug.
#   log_lines_test.sh SIM HOST
set -euo pipefail
sim=$1 host=$2
work=$(mktemp -d)
sim_pid=
trap 'exec {to_sim}>&- {to_host}>&- 2>/dev/null; [[ -n $sim_pid ]] && wait "$sim_pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# IDs no scanner has: the simulator below uses others.
unset SCANWIRE_LOG
"$host" F5CF 0001 2>"$work/quiet" && fail "opened a scanner that is not there"
! grep -q '^scanwire:' "$work/quiet" || fail "logged with SCANWIRE_LOG unset: $(cat "$work/quiet")"

SCANWIRE_LOG=info "$host" F5CF 0001 2>"$work/none" && fail "opened a scanner that is not there"
grep '^scanwire:' "$work/none" >"$work/none.lines" || true
[[ $(wc -l <"$work/none.lines") -eq 1 ]] || fail "expected one line, got: $(cat "$work/none.lines")"
grep -q ' error: open: no HID interface with vid_f5cf&pid_0001' "$work/none.lines" || fail "no reason: $(cat "$work/none.lines")"
echo "no scanner: $(cat "$work/none.lines")"

# A value the library does not know is said once, escaped so that it stays
# one line of ours, and nothing else is logged; "off" in any case is known.
check_value() {  # VALUE EXPECTED-LINE (empty: no line at all)
  SCANWIRE_LOG=$1 "$host" F5CF 0001 2>"$work/unknown.all" && fail "opened a scanner that is not there"
  grep '^scanwire:' "$work/unknown.all" >"$work/unknown" || true
  if [[ -z $2 ]]; then
    [[ ! -s $work/unknown ]] || fail "SCANWIRE_LOG=$1 wrote: $(cat "$work/unknown")"
    return
  fi
  [[ $(wc -l <"$work/unknown") -eq 1 ]] || fail "expected one line, got: $(cat "$work/unknown")"
  [[ $(cat "$work/unknown") == "$2" ]] || fail "for SCANWIRE_LOG=$1: $(cat "$work/unknown")"
}
check_value verbose 'scanwire: SCANWIRE_LOG=verbose is not error, info, debug or off: logging stays off'
check_value OFF ''
check_value Off ''
check_value $'debug\nscanwire: 0.000 error: forged line' \
  'scanwire: SCANWIRE_LOG=debug\x0ascanwire: 0.000 error: forged line is not error, info, debug or off: logging stays off'

wait_for() {  # FILE TEXT
  for _ in $(seq 100); do grep -qF -- "$2" "$1" && return 0; sleep 0.05; done
  echo "missing in $1: $2"; cat "$1"; return 1
}
# LEVEL: runs the host against a simulator, scans once, unplugs, closes.
session() {
  local level=$1
  mkfifo "$work/sim_in.$level" "$work/host_in.$level"
  "$sim" --vid F5CF --pid 0002 <"$work/sim_in.$level" >"$work/sim_out.$level" &
  sim_pid=$!
  exec {to_sim}>"$work/sim_in.$level"
  wait_for "$work/sim_out.$level" ready
  SCANWIRE_LOG=$level "$host" F5CF 0002 <"$work/host_in.$level" >"$work/host_out.$level" 2>"$work/log.$level" &
  exec {to_host}>"$work/host_in.$level"
  wait_for "$work/host_out.$level" serial
  echo "scan logged" >&"$to_sim"
  wait_for "$work/host_out.$level" "complete 6 bytes: logged"
  echo unplug >&"$to_sim"
  wait_for "$work/log.$level" "is gone (unplugged?)"
  exec {to_host}>&-
  wait_for "$work/log.$level" "close: the device is closed"
  echo quit >&"$to_sim"
  exec {to_sim}>&-
  wait "$sim_pid" || true
  sim_pid=
}

session info
grep -q ' info: open: vid_f5cf&pid_0002 opened: reports of 64 bytes in, 64 out' "$work/log.info" || fail "no open line"
! grep -q ' debug: ' "$work/log.info" || fail "debug lines at info"
[[ $(grep -c "is gone (unplugged?)" "$work/log.info") -eq 1 ]] || fail "the unplug was not one line: $(cat "$work/log.info")"
session debug
grep -q ' debug: read: 64 bytes: 02 06 5d 51 31 6c 6f 67 67 65 64 ' "$work/log.debug" || fail "no report line at debug"
grep -q ' debug: write: 64 bytes: fd ' "$work/log.debug" || fail "no write line at debug"
echo "info and debug lines as expected:"
cat "$work/log.info"
