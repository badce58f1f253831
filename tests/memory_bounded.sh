#!/usr/bin/env bash
# Memory under a limit: an INPUT file of millions of lines is read as a
# stream, and running out of memory ends the run with a message, status 1
# and the report so far. Sanitizer builds reserve more address space than any
# such limit allows: there the test is skipped (status 77, which CTest
# reports as skipped).
#
#   memory_bounded.sh ZORVEL_BINARY INPUT_FILE
set -uo pipefail
bin=$(realpath "$1")
if grep -q __asan_init "$bin"; then
  echo "sanitizer build: skipped"
  exit 77
fi
inp=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail=0

# Three million comment lines inside a continued atom line (54 MB); read
# whole, the file and its line index alone would pass the limit.
{
  grep -v '^ATO> Cl' "$inp" | sed 's/^\(ATO> Na.*\)/\1 \\/'
  yes '\ a comment line in a continued line' | head -n 3000000
  echo ' '
  grep '^ATO> Cl' "$inp"
} >big.inp
status=0
(ulimit -v 60000 && "$bin" big.inp >report 2>stderr) || status=$?
if [ "$status" != 0 ] || ! grep -q 'Writing on file pattern.dat' report; then
  echo "long file: status $status, $(tail -c 300 stderr)" >&2
  fail=1
fi
rm -f big.inp

# Too little memory for the records of the run.
cp "$inp" small.inp
status=0
(ulimit -v 15000 && "$bin" small.inp >report 2>stderr) || status=$?
if [ "$status" != 1 ] || [ "$(cat stderr)" != "zorvel: out of memory" ] || ! grep -q '^ zorvel ' report; then
  echo "no memory: status $status, stderr: $(cat stderr), report: $(head -c 200 report)" >&2
  fail=1
fi
exit $fail
