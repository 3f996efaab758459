#!/usr/bin/env bash
# The scanwire command against a scanner in keyboard mode that scanwire-sim
# plays: list names its protocol, watch shows each typed code, GS included,
# and the commands of our own protocol are refused.
#   scanwire_keyboard_test.sh SIM SCANWIRE
# On Windows (SCANWIRE_EMULATOR set) paths are pipe names.
sim=$1
source "$(dirname "$0")/cli_test_sim.sh"
cli=("${emulator[@]}" "$2")
path_start=/
[[ $2 == *.exe ]] && path_start='\\\\'
start_sim "$sim" F5C6 --protocol keyboard  # a vendor ID of this test's own

list_shows "$ids" "^$ids +virtual +keyboard +yes +$path_start" "${cli[@]}"
[[ $(status_of "${cli[@]}" status "$ids") == 0 ]] || fail "status of an attached keyboard-mode scanner"
[[ $(status_of "${cli[@]}" sn "$ids") == 1 ]] && grep -q "no serial-number exchange" "$work/err" ||
  fail "sn: $(cat "$work/out" "$work/err")"
[[ $(status_of "${cli[@]}" send "$ids" hi) == 1 ]] && grep -q "no command channel" "$work/err" ||
  fail "send: $(cat "$work/out" "$work/err")"

"${cli[@]}" watch "$ids" --json >"$work/watch" 2>"$work/watch_err" &
watcher=$!
wait_for "$work/watch_err" "watching"
echo "scanhex 3031 1D 3137 41" >&"$to_sim"  # 01 GS 17 A, the GS as Alt+0029
wait_for "$work/watch" '"length":6,"status":"complete","hex":"30311D313741"'
kill -INT "$watcher"
watcher_ends_within 10
[[ $rc == 0 ]] || fail "watch ended with $rc: $(cat "$work/watch_err")"
all_closed
echo quit >&"$to_sim"
echo "scanwire listed a keyboard-mode scanner, refused its serial number and commands, and watched a typed code with its GS"
