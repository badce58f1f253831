#!/usr/bin/env bash
# A report that cannot be written (a full device, a closed standard output)
# ends the run with a message and its reason on standard error and status 1.
#
#   report_unwritable.sh ZORVEL_BINARY INPUT_FILE
set -uo pipefail
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$2" "$work/job.inp"
cd "$work"
head="zorvel: cannot write the report to standard output"
fail=0
for how in full closed; do
  status=0
  if [ $how = full ]; then
    want="$head"$'\n'"standard output: No space left on device"
    "$bin" job.inp >/dev/full 2>stderr || status=$?
  else
    want="$head"$'\n'"standard output: Bad file descriptor"
    "$bin" job.inp >&- 2>stderr || status=$?
  fi
  if [ "$status" != 1 ] || [ "$(cat stderr)" != "$want" ]; then
    echo "$how: status $status, stderr: $(cat stderr)" >&2
    fail=1
  fi
done
exit $fail
