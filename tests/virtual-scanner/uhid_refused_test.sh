#!/usr/bin/env bash
# scanwire-sim --uhid where /dev/uhid cannot be opened: one line on stderr
# naming the file and the reason, and status 1.
set -uo pipefail
sim=$1
if [[ -w /dev/uhid ]]; then
  echo "/dev/uhid is writable here: the refusal cannot be shown"
  exit 77
fi
errors=$("$sim" --uhid </dev/null 2>&1 >/dev/null)
status=$?
echo "status $status, stderr: $errors"
[[ $status -eq 1 && $errors =~ ^scanwire-sim:\ cannot\ open\ /dev/uhid:\ [^$'\n']+$ ]]
