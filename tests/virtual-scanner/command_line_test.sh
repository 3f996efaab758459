#!/usr/bin/env bash
# scanwire-sim's command line as a script meets it: --help and --version
# print to stdout and exit 0, a bad command line is one line on stderr and
# status 2, and a good one presents the scanner (status 0 at end of stdin).
# SCANWIRE_EMULATOR, when set, runs a Windows build's simulator (Wine).
set -uo pipefail
sim=$1
failed=0
run=()
[[ -n ${SCANWIRE_EMULATOR:-} ]] && run=("$SCANWIRE_EMULATOR")
# arguments | status | stdout matches | stderr matches
cases=(
  "--help|0|^Usage: scanwire-sim |^$"
  "--version|0|^scanwire-sim [0-9]+\.[0-9]+\.[0-9]+$|^$"
  "--vid=zz|2|^$|^scanwire-sim: --vid: 'zz' is not a hex ID 0\.\.FFFF"
  "--pid|2|^$|^scanwire-sim: --pid needs a value"
  "--uhid=1|2|^$|^scanwire-sim: --uhid takes no value"
  "--bogus|2|^$|^scanwire-sim: unknown option '--bogus'"
  "stray|2|^$|^scanwire-sim: unexpected argument 'stray'"
  "--no-report-ids|2|^$|^scanwire-sim: --no-report-ids needs --uhid"
)
if [[ $sim == *.exe ]]; then
  # Named pipes under the user's SID; no uhid.
  cases+=(
    '--pid=fffe --input-length=32|0|^ready \\\\\.\\pipe\\scanwire-S-1-[0-9-]+-vid_f5ca&pid_fffe\.[0-9]+$|^$'
    "--uhid|1|^$|^scanwire-sim: --uhid is not available on Windows"
  )
else
  cases+=("--pid=fffe --input-length=32|0|^ready /tmp/scanwire-[0-9]+/vid_f5ca&pid_fffe\.[0-9]+$|^$")
fi
# Runs the simulator with the case's arguments: sets got, stdout and stderr.
run_case() {
  local errfile
  errfile=$(mktemp)
  # shellcheck disable=SC2086 # the arguments are words
  stdout=$("${run[@]}" "$sim" $1 </dev/null 2>"$errfile")
  got=$?
  stderr=$(<"$errfile")
  rm -f "$errfile"
}
for case in "${cases[@]}"; do
  IFS='|' read -r args status out err <<<"$case"
  run_case "$args"
  # Under Wine a program has, rarely, ended with status 1 and said nothing
  # at all, in a prefix made minutes before: such a run is tried once more,
  # and said so, so that only a program that fails twice fails the case.
  if [[ ${#run[@]} -gt 0 && $got -ne $status && -z $stdout && -z $stderr ]]; then
    echo "again $args: status $got and no output under the emulator"
    run_case "$args"
  fi
  if [[ $got -ne $status || ! $stdout =~ $out || ! $stderr =~ $err || $stderr == *$'\n'* ]]; then
    echo "FAIL $args: status $got, stdout '$stdout', stderr '$stderr'"
    failed=1
  else
    echo "ok   $args"
  fi
done
exit $failed
