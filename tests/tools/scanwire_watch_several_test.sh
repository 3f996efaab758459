#!/usr/bin/env bash
# scanwire watch with several scanners at once: this kit's and a
# point-of-sale one, each line tagged with its scanner, each scanner's lines
# in order, and one scanner's going tagged while the other streams on.
#   scanwire_watch_several_test.sh SIM CLI
sim=$1
source "$(dirname "$0")/cli_test_sim.sh"
cli=("${emulator[@]}" "$2")
wait_for_line() {  # FILE REGEX
  for _ in $(seq 200); do grep -qE -- "$2" "$1" && return 0; sleep 0.05; done
  cat "$1"; fail "no line in $1 like: $2"
}

start_sim "$sim" F5C6  # a vendor ID of this test's own
kit=$ids kit_in=$to_sim
pos_pid=$(printf '%04X' $(( ($$ & 0xFFFF) ^ 0x8000 )))
pos=F5C6:$pos_pid
mkfifo "$work/pos_in"
"${emulator[@]}" "$sim" --vid F5C6 --pid "$pos_pid" --protocol hid-pos --symbology ']E0' <"$work/pos_in" >"$work/pos_out" &
exec {pos_in}>"$work/pos_in"
wait_for "$work/pos_out" ready

"${cli[@]}" watch "$kit" "$pos" >"$work/watch" 2>"$work/watch_err" &
watcher=$!
wait_for "$work/watch_err" "watching $kit, $pos"
for i in 1 2 3; do
  echo "scan kit$i" >&"$kit_in"
  echo "scan pos$i" >&"$pos_in"
done
wait_for_line "$work/watch" "\\[$kit\\] .* kit3$"
wait_for_line "$work/watch" "\\[$pos\\] .*]E0 pos3$"
echo "unplug" >&"$kit_in"
wait_for_line "$work/watch" "\\[$kit\\] scanner gone$"
echo "scan pos4" >&"$pos_in"
wait_for_line "$work/watch" "\\[$pos\\] .*]E0 pos4$"
kill -INT "$watcher"
watcher_ends_within 10
# The kit scanner had gone: the stop says so.
[[ $rc == 1 ]] && grep -q "$kit no longer answers" "$work/watch_err" || fail "watch ended with $rc: $(cat "$work/watch_err")"

kit_lines=$(grep -o "\\[$kit\\] .*" "$work/watch" | sed -E 's/.* //')
pos_lines=$(grep -o "\\[$pos\\] .*" "$work/watch" | sed -E 's/.* //')
[[ $(echo $kit_lines) == "kit1 kit2 kit3 gone" ]] || fail "the kit scanner's lines: $kit_lines"
[[ $(echo $pos_lines) == "pos1 pos2 pos3 pos4" ]] || fail "the point-of-sale scanner's lines: $pos_lines"
# With --json the scanner is a field of its own.
echo "plug" >&"$kit_in"
for _ in $(seq 200); do (($(grep -c '^ready' "$work/sim_out") >= 2)) && break; sleep 0.05; done
(($(grep -c '^ready' "$work/sim_out") >= 2)) || fail "the kit scanner was not plugged back: $(cat "$work/sim_out")"
"${cli[@]}" watch "$pos" "$kit" --json --count 1 >"$work/watch" 2>"$work/watch_err" &
watcher=$!
wait_for "$work/watch_err" "watching $pos, $kit"
echo "scan json" >&"$pos_in"
watcher_ends_within 10
[[ $rc == 0 ]] || fail "watch --json --count 1 ended with $rc: $(cat "$work/watch_err")"
grep -qF "\"scanner\":\"$pos\",\"length\":4,\"status\":\"complete\",\"symbology\":\"]E0\"" "$work/watch" ||
  fail "watch --json shows: $(cat "$work/watch")"
echo "quit" >&"$pos_in"
echo "watched two scanners at once, each line tagged with its own"
