#!/usr/bin/env bash
# The example host takes two hex IDs or none, prints its usage line on
# anything else, and answers --help.
#   example_arguments_test.sh HOST
set -euo pipefail
host=$1
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failures=0

# EXPECTED_STATUS STREAM_WITH_USAGE ARGS...: runs the host with ARGS.
check() {
  local expected=$1 stream=$2 status=0
  shift 2
  "$host" "$@" >"$out" 2>"$err" </dev/null || status=$?
  local verdict=ok
  if ((status != expected)); then
    verdict="status $status, expected $expected"
  elif [[ $stream != none ]] && ! grep -q '^usage: print_scans \[VID PID\]' "${!stream}"; then
    verdict="no usage line on $stream"
  fi
  printf '%-28s %s\n' "[$*]" "$verdict"
  [[ $verdict == ok ]] || failures=$((failures + 1))
}

check 0 out --help
check 0 out -h
check 2 err zz 5C01
check 2 err F5CA 12345
check 2 err F5CA
check 2 err F5CA 5C01 extra
check 2 err 0x 5C01
check 2 err -1 5C01
check 2 err " F5C" 5C01
# Well-formed IDs no scanner has: the open fails, and says so.
check 1 none 0xF5C0 1
grep -q '^no scanner F5C0:0001' "$err" || { echo "no failure line: $(cat "$err")"; failures=$((failures + 1)); }

((failures == 0)) || { echo "$failures failed"; exit 1; }
echo "the example host checks its arguments"
