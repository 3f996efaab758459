#!/usr/bin/env bash
# scanwire watch against scanwire-sim where hosts trip it up: scanned data
# that is not UTF-8 or holds controls, an output that fails or stalls, a
# scanner that went before the stop.
#   scanwire_watch_test.sh SIM SCANWIRE
# On Windows (SCANWIRE_EMULATOR set) Wine turns SIGINT into Ctrl-C's console
# event; it has no like of SIGTERM, so only SIGINT stops the watch there.
sim=$1
source "$(dirname "$0")/cli_test_sim.sh"
cli=("${emulator[@]}" "$2")
stops=(INT TERM)
[[ $2 == *.exe ]] && stops=(INT)
start_sim "$sim" F5C8  # a vendor ID of this test's own

start_watch() {  # STDOUT ARGS...
  local to=$1
  shift
  "${cli[@]}" watch "$ids" "$@" >"$to" 2>"$work/watch_err" &
  watcher=$!
  wait_for "$work/watch_err" "watching"  # written once the callback is set
}

# Scanned bytes | as a JSON string | as text. Each ill-formed sequence goes
# as one replacement; control characters, C1 among them, never go raw.
cases=$(cat <<'CASES'
41C3A9|"Aé"|Aé
F09F9880|"😀"|😀
C0AF|"\ufffd\ufffd"|..
E080AF|"\ufffd\ufffd\ufffd"|...
EDA080|"\ufffd\ufffd\ufffd"|...
F4908080|"\ufffd\ufffd\ufffd\ufffd"|....
F541FF|"\ufffdA\ufffd"|.A.
E28241|"\ufffdA"|.A
C29B5B33316D|"\u009b[31m"|.[31m
097F225C|"\u0009\u007f\"\\"|.."\
CASES
)
count=$(wc -l <<<"$cases")
for format in json text; do
  start_watch "$work/watch" --$format --count "$count"
  while IFS='|' read -r hex _; do echo "scanhex $hex" >&"$to_sim"; done <<<"$cases"
  watcher_ends_within 10
  [[ $rc == 0 ]] || fail "watch --$format --count ended with $rc: $(cat "$work/watch_err")"
  if [[ $format == json ]]; then
    shown=$(sed -E 's/.*,"text":(.*)\}$/\1/' "$work/watch")
    column=2
  else
    shown=$(cut -c31- "$work/watch")  # after time, length and status
    column=3
  fi
  [[ $shown == "$(cut -d'|' -f$column <<<"$cases")" ]] ||
    fail "--$format shows"$'\n'"$shown"$'\n'"instead of"$'\n'"$(cut -d'|' -f$column <<<"$cases")"
done

# An output that refuses lines ends the watch with a line saying so.
start_watch /dev/full
echo "scan full" >&"$to_sim"
watcher_ends_within 10
[[ $rc == 1 ]] && grep -q "output could not be written" "$work/watch_err" ||
  fail "writing to /dev/full ended with $rc: $(cat "$work/watch_err")"

# A stalled output (a pipe held open, never read) keeps no signal from
# ending the watch: the callback that wrote its lines could not return, and
# closing waited for it.
mkfifo "$work/stalled"
exec {stalled}<>"$work/stalled"
long=$(printf '%04000d' 0)
for signal in "${stops[@]}"; do
  start_watch "$work/stalled" --hex
  for _ in $(seq 40); do echo "scan $long" >&"$to_sim"; done  # five times what the pipe holds
  sleep 1  # for the lines to reach the pipe and fill it
  kill -$signal "$watcher"
  watcher_ends_within 10
  [[ $rc == 1 ]] || fail "watch on a stalled output ended with $rc after SIG$signal"
done
exec {stalled}>&-

# Unplugged and plugged back: a line for each, in order, and watching goes on.
start_watch "$work/watch" --json
echo unplug >&"$to_sim"
wait_for "$work/watch" '"event":"gone"'
echo plug >&"$to_sim"
wait_for "$work/watch" '"event":"back"'
echo "scan again" >&"$to_sim"
wait_for "$work/watch" '"text":"again"'
kill -"${stops[-1]}" "$watcher"
watcher_ends_within 10
[[ $rc == 0 ]] || fail "watch across an unplug ended with $rc: $(cat "$work/watch_err")"
seen=$(grep -oE '"(event|text)":"[a-z]+"' "$work/watch" | tr '\n' ' ')
[[ $seen == '"event":"gone" "event":"back" "text":"again" ' ]] || fail "watch across an unplug showed $seen"

# With --once the scanner going ends the watch, failing.
start_watch "$work/watch" --once
echo unplug >&"$to_sim"
watcher_ends_within 10
[[ $rc == 1 ]] && grep -q ' scanner gone$' "$work/watch" ||
  fail "watch --once of a scanner that went ended with $rc: $(cat "$work/watch")"
readies=$(grep -c '^ready' "$work/sim_out")
echo plug >&"$to_sim"
for _ in $(seq 200); do (($(grep -c '^ready' "$work/sim_out") > readies)) && break; sleep 0.05; done

# A scanner that went before the stop makes the watch fail.
start_watch "$work/watch"
closed=$(grep -c '^closed' "$work/sim_out" || true)  # grep -c fails on none
echo unplug >&"$to_sim"
for _ in $(seq 200); do (($(grep -c '^closed' "$work/sim_out") > closed)) && break; sleep 0.05; done
kill -"${stops[-1]}" "$watcher"
watcher_ends_within 10
[[ $rc == 1 ]] && grep -q "no longer answers" "$work/watch_err" ||
  fail "watch of a scanner that went ended with $rc: $(cat "$work/watch_err")"
echo plug >&"$to_sim"

all_closed
echo quit >&"$to_sim"
echo "scanwire watch showed what is not UTF-8 and controls safely, a scanner going and coming back, and ended on a failed or stalled output and a gone scanner"
