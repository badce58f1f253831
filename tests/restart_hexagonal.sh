#!/usr/bin/env bash
# A hexagonal refinement (quartz, the cell's a and c refined) writes its new
# INPUT file and is run again from it: gamma stays exactly 120, and so do the
# SHELX CELL line and the restart's cell check.
#
#   restart_hexagonal.sh ZORVEL_BINARY CASE_DIR
set -euo pipefail
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$2"/quartz.inp "$2"/quartz.par "$2"/quartz.dat "$work"/
cd "$work"
sed -i 's/^INI> 1 1 0 0 0 0 /INI> 1 1 0 0 0 1 /' quartz.inp
grep -q '^INI> 1 1 0 0 0 1 ' quartz.inp
"$bin" quartz.inp >report.1
grep -E '^MET> .* 90 +90 +120$' quartz.inp  # as the user wrote them: never moved
grep -E '^CELL .* 90\.00000  90\.00000 120\.00000$' quartz.res
status=0
"$bin" quartz.inp >report.2 || status=$?
if [ $status -ne 0 ] || grep -q 'ERROR' report.2 || ! grep -q 'Forced termination' report.2; then
  echo "restart from the new INPUT file failed (status $status):" >&2
  grep 'ERROR' report.2 >&2 || true
  exit 1
fi
