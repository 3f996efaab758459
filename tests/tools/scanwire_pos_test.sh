#!/usr/bin/env bash
# The scanwire command against a standard point-of-sale scanner that
# scanwire-sim plays: list names its protocol, watch shows each code's
# symbology, and the commands of our own protocol are refused.
#   scanwire_pos_test.sh SIM SCANWIRE
# On Windows (SCANWIRE_EMULATOR set) paths are pipe names.
sim=$1
source "$(dirname "$0")/cli_test_sim.sh"
cli=("${emulator[@]}" "$2")
path_start=/
[[ $2 == *.exe ]] && path_start='\\\\'
start_sim "$sim" F5C7 --protocol hid-pos --symbology ']E0'  # a vendor ID of this test's own

list_shows "$ids" "^$ids +virtual +hid-pos +yes +$path_start" "${cli[@]}"
[[ $(status_of "${cli[@]}" status "$ids") == 0 ]] || fail "status of an attached point-of-sale scanner"
[[ $(status_of "${cli[@]}" sn "$ids") == 1 ]] && grep -q "no serial-number exchange" "$work/err" ||
  fail "sn: $(cat "$work/out" "$work/err")"
[[ $(status_of "${cli[@]}" send "$ids" hi) == 1 ]] && grep -q "no command channel" "$work/err" ||
  fail "send: $(cat "$work/out" "$work/err")"

code=$(printf '%0100d' 7)  # two reports
for format in text json; do
  "${cli[@]}" watch "$ids" --$format >"$work/watch" 2>"$work/watch_err" &
  watcher=$!
  wait_for "$work/watch_err" "watching"
  echo "scan $code" >&"$to_sim"
  if [[ $format == json ]]; then
    wait_for "$work/watch" "\"length\":100,\"status\":\"complete\",\"symbology\":\"]E0\",\"hex\":"
  else
    wait_for "$work/watch" "  100 complete   ]E0 $code"
  fi
  kill -INT "$watcher"
  watcher_ends_within 10
  [[ $rc == 0 ]] || fail "watch --$format ended with $rc: $(cat "$work/watch_err")"
done
all_closed
echo quit >&"$to_sim"
echo "scanwire listed a point-of-sale scanner, refused its serial number and commands, and watched a code with its symbology"
