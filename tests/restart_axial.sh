#!/usr/bin/env bash
# A synchrotron refinement with the axial-divergence profile (FWHM about
# 0.005 degree) writes its new INPUT file; a run of that file without cycles
# calculates what the refinement reported as refined: the same R-factors,
# sums, residual and Bragg R-factors, the same plot file, and the last
# cycle's Rwp and Nsig to the digits the final listing prints. The data are
# the pattern the program calculates for truth.in2, with counting noise.
#
#   restart_axial.sh ZORVEL_BINARY FIXTURE_DIR TOOLS_DIR
set -euo pipefail
bin=$(realpath "$1")
tools=$(realpath "$3")
command -v python3 >/dev/null || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$2"/truth.in2 "$2"/sync.inp "$2"/sync.par "$work"/
cd "$work"
"$bin" truth.in2 >truth.rep
python3 "$tools"/pattern_to_dat.py pattern.dat "LaB6 synchrotron" 7 >sync.dat
"$bin" sync.inp >refined.rep
mkdir again
cp sync.inp sync.par sync.dat again/
cd again
sed -i 's/^INI> 1 1 0 0 0 1 /INI> 1 1 0 0 0 0 /; s/^FIT> [0-9]* /FIT> 0 /' sync.inp
grep -q '^FIT> 0 ' sync.inp
"$bin" sync.inp >again.rep
cd ..
# The final listing from its R-factors to the Bragg R-factors' table.
final() { sed -n '/^  R-Factors:/,/^  Derived BRAGG R-Factors:/p' "$1"; sed -n '/^  Data set     phase/,/^$/p' "$1"; }
grep -q 'Residual =' refined.rep
if ! diff <(final refined.rep) <(final again/again.rep); then
  echo "the refined state's figures are not those its new INPUT file gives" >&2
  exit 1
fi
cmp sync.plt again/sync.plt
# The last cycle's total Rwp and Nsig, rounded as the final listing prints them.
last=$(grep -E '^  (Rp    =|Gof   =)' refined.rep | tail -2 | awk '/Rwp/ {printf "%.2f ", $6} /Nsig/ {printf "%.2f", $9}')
again=$(awk '/^  Rp  =/ {printf "%s ", $6} /^  N-P =/ {printf "%s", $9}' again/again.rep)
if [ "$last" != "$again" ]; then
  echo "last cycle: Rwp, Nsig $last; a run of the new INPUT file: $again" >&2
  exit 1
fi
