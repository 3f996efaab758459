#!/usr/bin/env bash
# The scanwire command against scanwire-sim: list, sn, status, send, watch
# (ended by Ctrl-C's signal), --help and exit codes.
#   scanwire_cli_test.sh SIM SCANWIRE
set -euo pipefail
sim=$1 cli=$2
pid=$(printf '%04X' $(($$ & 0xFFFF)))
ids=F5C9:$pid  # a vendor ID of this test's own
absent=F5C9:$(printf '%04X' $(((0x$pid + 1) & 0xFFFF)))
work=$(mktemp -d)
watcher=
trap 'exec {to_sim}>&- 2>/dev/null; [[ -z $watcher ]] || kill "$watcher" 2>/dev/null; wait; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkfifo "$work/sim_in"
"$sim" --vid F5C9 --pid "$pid" --serial 434C492D53494D2D3030303030303031 <"$work/sim_in" >"$work/sim_out" &
exec {to_sim}>"$work/sim_in"
wait_for() {  # FILE TEXT
  for _ in $(seq 200); do grep -qF -- "$2" "$1" && return 0; sleep 0.05; done
  cat "$1"; fail "missing in $1: $2"
}
status_of() { local rc=0; "$@" >"$work/out" 2>"$work/err" || rc=$?; echo $rc; }
wait_for "$work/sim_out" ready

# Only this test's scanner: a bare list would open other tests' scanners too.
grep -qE "^$ids +virtual +64/64 +yes +/" <<<"$("$cli" list "$ids")" || { "$cli" list "$ids"; fail "list"; }
[[ $("$cli" sn "$ids") == $'hex  434C492D53494D2D3030303030303031\ntext CLI-SIM-00000001' ]] || fail "sn"
[[ $(status_of "$cli" status "$ids") == 0 ]] || fail "status of a scanner that answers"
[[ $(status_of "$cli" status "$absent") == 1 ]] || fail "status of an absent scanner"
grep -q "could be opened" "$work/err" || fail "no reason given: $(cat "$work/err")"

"$cli" send "$ids" hi >/dev/null
wait_for "$work/sim_out" "command 6869"
"$cli" send "$ids" --hex "0a 0B" >/dev/null
wait_for "$work/sim_out" "command 0A0B"
printf 'file\0' >"$work/command"
"$cli" send "$ids" --file "$work/command" >/dev/null
wait_for "$work/sim_out" "command 66696C6500"

"$cli" watch "$ids" --json >"$work/watch" 2>"$work/watch_err" &
watcher=$!
wait_for "$work/watch_err" "watching"  # written once the callback is set
echo 'scan say "hi"' >&"$to_sim"
echo "scanhex 41 FF" >&"$to_sim"
wait_for "$work/watch" '"length":8,"status":"complete","hex":"7361792022686922","text":"say \"hi\""}'
wait_for "$work/watch" '"length":2,"status":"complete","hex":"41FF"}'
kill -INT "$watcher"
rc=0; wait "$watcher" || rc=$?
watcher=
[[ $rc == 0 ]] || fail "watch ended with $rc after SIGINT"
for _ in $(seq 200); do  # every open, watch's too, was closed
  [[ $(grep -c '^opened' "$work/sim_out") == $(grep -c '^closed' "$work/sim_out") ]] && break
  sleep 0.05
done
[[ $(grep -c '^opened' "$work/sim_out") == $(grep -c '^closed' "$work/sim_out") ]] || { cat "$work/sim_out"; fail "left open"; }

for command in list watch sn status send; do
  grep -q "^usage: scanwire $command" <<<"$("$cli" "$command" --help)" || fail "$command --help"
done
[[ $(status_of "$cli" sn F5C9) == 2 && $(status_of "$cli" send "$ids") == 2 &&
   $(status_of "$cli" watch "$ids" --timeout 10) == 2 && $(status_of "$cli" nosuch) == 2 ]] || fail "bad usage is not 2"
echo quit >&"$to_sim"
echo "scanwire listed, read the serial, sent three commands and watched two scans"
