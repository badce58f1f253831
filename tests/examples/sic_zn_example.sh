#!/usr/bin/env bash
# Runs the shipped example as ./example.sh does (examples/sic_zn/ on the
# SiC + Zn pattern, converted here) and checks that README.md quotes the
# figures of that run as the report prints them: the cells with their
# e.s.d.s, the weight fractions, Rwp and Rexp, the number of cycles and of
# variables.
# On a mismatch it prints the phrases the README must hold.
#
#   sic_zn_example.sh ZORVEL_BINARY SOURCE_DIR WORK_DIR SIC_ZN_FILE
#   (status 77: the pattern or python3 is missing, skipped)
set -uo pipefail
bin=$(realpath "$1")
src=$(realpath "$2")
work=$3
pattern=$4
[ -f "$pattern" ] || { echo "skipped: $pattern is absent (tools/obtain_sic_zn.sh $(dirname "$pattern") obtains it)"; exit 77; }
[ -x /usr/bin/python3 ] || { echo "skipped: no /usr/bin/python3 to convert the pattern"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
cp "$src"/examples/sic_zn/sic.inp "$src"/examples/sic_zn/sic.par "$work"/
/usr/bin/python3 "$src/tools/xy_to_dat.py" --title "SiC + Zn, Cu K-alpha (fityk sample SiC_Zn.dat)" \
  "$pattern" "$work/sic.dat" || exit 1
(cd "$work" && "$bin" sic.inp >report 2>stderr)
status=$?
if [ $status != 0 ]; then
  echo "the example ended with status $status" >&2
  tail -20 "$work/report" "$work/stderr" >&2
  exit 1
fi

# The phrases, from the report's final listing.
r=$work/report
val() { awk '{ printf "%s +- %s", $3, $5 }'; }
cells=$(grep -E '^  [AC]     = ' "$r" | tail -4)
phrases=(
  "SiC: a = $(sed -n 1p <<<"$cells" | val) A"
  "Zn: a = $(sed -n 3p <<<"$cells" | val) A, c = $(sed -n 4p <<<"$cells" | val) A"
  "SiC $(grep -E '^  Phase SiC :' "$r" | tail -1 | awk '{ printf "%s +- %s", $4, $6 }')"
  "Zn $(grep -E '^  Phase Zn  :' "$r" | tail -1 | awk '{ printf "%s +- %s", $4, $6 }')"
  "$(grep -E '^  Rp  +=' "$r" | tail -1 | awk '{ printf "Rwp = %s %%, Rexp = %s %%", $6, $9 }')"
  "$(grep -E '^  Cycle number = ' "$r" | tail -1 | awk '{ printf "%s cycles", $4 }')"
  "$(grep -E ' parameters are adjusted' "$r" | head -1 | awk '{ printf "refines %s variables", $1 }')"
)
grep -q "Forced termination" "$r" || phrases+=("the example did not converge: no \"Forced termination\"")
fail=0
for p in "${phrases[@]}"; do
  if grep -q -F -- "$p" "$src/README.md"; then
    echo "README: \"$p\""
  else
    echo "README.md does not hold \"$p\" (the run's figure)" >&2
    fail=1
  fi
done
exit $fail
