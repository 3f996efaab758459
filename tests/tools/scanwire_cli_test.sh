#!/usr/bin/env bash
# The scanwire command against scanwire-sim: list, sn, status, send, watch
# (ended by Ctrl-C's signal), --help and exit codes.
#   scanwire_cli_test.sh SIM SCANWIRE
# On Windows (SCANWIRE_EMULATOR set) Wine turns the SIGINT into Ctrl-C's
# console event, and paths are pipe names.
sim=$1
source "$(dirname "$0")/cli_test_sim.sh"
cli=("${emulator[@]}" "$2")
path_start=/
[[ $2 == *.exe ]] && path_start='\\\\'

start_sim "$sim" F5C9  # a vendor ID of this test's own
absent=F5C9:$(printf '%04X' $(((0x${ids#*:} + 1) & 0xFFFF)))

# Only this test's scanner: a bare list would open other tests' scanners too.
list_shows "$ids" "^$ids +virtual +scanwire +yes +$path_start" "${cli[@]}"
# Wine's own mouse is no scanner: the list leaves it out.
if [[ $2 == *.exe ]]; then
  mouse=$("${cli[@]}" list 845E:0001 | tr -d '\r')
  [[ $mouse == $'VID:PID    KIND     PROTOCOL  OPEN  PATH\nno scanner with these IDs is attached' ]] ||
    { echo "$mouse"; fail "list names Wine's mouse a scanner"; }
fi
[[ $("${cli[@]}" sn "$ids") == $'hex  434C492D53494D2D3030303030303031\ntext CLI-SIM-00000001' ]] || fail "sn"
[[ $(status_of "${cli[@]}" status "$ids") == 0 ]] || fail "status of a scanner that answers"
[[ $(status_of "${cli[@]}" status "$absent") == 1 ]] || fail "status of an absent scanner"
grep -q "could be opened" "$work/err" || fail "no reason given: $(cat "$work/err")"

# Words and file names beyond ASCII arrive as UTF-8 (Windows hands a
# program's narrow argv over in its ANSI code page).
"${cli[@]}" send "$ids" hé >/dev/null
wait_for "$work/sim_out" "command 68C3A9"
"${cli[@]}" send "$ids" --hex "0a 0B" >/dev/null
wait_for "$work/sim_out" "command 0A0B"
printf 'file\0' >"$work/cömmand"
"${cli[@]}" send "$ids" --file "$work/cömmand" >/dev/null
wait_for "$work/sim_out" "command 66696C6500"
# Nothing to send, as TEXT, HEX or a file, is sent.
for source in "" --hex= --file=/dev/null; do
  [[ $(status_of "${cli[@]}" send "$ids" "$source") == 0 && $(cat "$work/out") == "sent 0 bytes" ]] ||
    fail "sending nothing ($source): $(cat "$work/out" "$work/err")"
done
# A file that cannot be read, a directory too, is one line and status 1.
for path in "$work" "$work/missing"; do
  [[ $(status_of "${cli[@]}" send "$ids" --file "$path") == 1 && $(wc -l <"$work/err") == 1 ]] &&
    grep -qF "scanwire: $path: " "$work/err" || fail "reading $path: $(cat "$work/err")"
done

"${cli[@]}" watch "$ids" --json >"$work/watch" 2>"$work/watch_err" &
watcher=$!
wait_for "$work/watch_err" "watching"  # written once the callback is set
echo 'scan say "hi"' >&"$to_sim"
echo "scanhex 41 FF C3 A9" >&"$to_sim"  # UTF-8 goes to a pipe as its bytes
wait_for "$work/watch" '"length":8,"status":"complete","hex":"7361792022686922","text":"say \"hi\""}'
wait_for "$work/watch" '"length":4,"status":"complete","hex":"41FFC3A9","text":"A\ufffdé"}'
kill -INT "$watcher"
watcher_ends_within 10
[[ $rc == 0 ]] || fail "watch ended with $rc after SIGINT"
all_closed

if [[ $2 == *.exe ]] && script -qec true /dev/null >/dev/null 2>&1; then
  # On a terminal Wine gives the program a console: the lines show as UTF-8
  # there whatever the console's code page. (`script` makes the terminal;
  # without one, as in a container with no ptys, this part is left out.)
  script -qefc "$(printf '%q ' "${cli[@]}" watch "$ids" --count 1)" "$work/console" >/dev/null 2>&1 &
  watcher=$!
  wait_for "$work/console" "watching"
  echo "scanhex 41 C3 A9 E2 82 AC" >&"$to_sim"
  wait_for "$work/console" "Aé€"
  watcher_ends_within 10
  [[ $rc == 0 ]] || fail "watch on a console ended with $rc"
fi

for command in list watch sn status send; do
  grep -q "^usage: scanwire $command" <<<"$("${cli[@]}" "$command" --help)" || fail "$command --help"
done
[[ $(status_of "${cli[@]}" sn F5C9) == 2 && $(status_of "${cli[@]}" send "$ids") == 2 &&
   $(status_of "${cli[@]}" watch "$ids" --timeout 10) == 2 && $(status_of "${cli[@]}" nosuch) == 2 ]] || fail "bad usage is not 2"
# A bad option is named, wherever it stands (getopt_long reorders the words).
while IFS='|' read -r line expected; do
  read -ra words <<<"${line//IDS/$ids}"
  [[ $(status_of "${cli[@]}" "${words[@]}") == 2 && $(head -1 "$work/err") == "scanwire: $expected" ]] ||
    fail "$line: $(cat "$work/err")"
done <<'EOF'
watch IDS --bogus|unknown option: --bogus
watch IDS --bogus=1|unknown option: --bogus
watch IDS --timeout|missing value for --timeout
watch IDS --json=yes|--json takes no value
watch IDS --timeout 10|bad value for --timeout: 10
watch IDS --t 100|ambiguous option: --t
send IDS -z hi|unknown option: -z
sn IDS --bogus|unknown option: --bogus
EOF
echo quit >&"$to_sim"
echo "scanwire listed, read the serial, sent three commands and watched two scans"
