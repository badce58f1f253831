#!/usr/bin/env bash
# The converter of .xy/.xye files: it converts the tutorial's SiC + Zn
# pattern (when obtained), prints its usage, takes a two-column file with
# sigma = sqrt(intensity), and refuses a file without one constant step.
#
#   xy_to_dat.sh SOURCE_DIR WORK_DIR [SIC_ZN_FILE]
#   (status 77: no python3, or no SiC + Zn pattern and nothing else failed)
set -uo pipefail
src=$(realpath "$1")
work=$2
py=$(command -v python3) || { echo "python3 is not installed: skipped"; exit 77; }
conv="$src/tools/xy_to_dat.py"
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
fail=0
no() { echo "xy_to_dat: $*" >&2; fail=1; }

sic=${3:-}
if [ -n "$sic" ] && [ -f "$sic" ]; then
  # 4001 points of 0.02 degrees from 20 to 100, sigma = sqrt(counts).
  "$py" "$conv" --title "SiC + Zn" "$sic" sic.dat || no "SiC_Zn.dat is not converted"
  [ "$(sed -n 2p sic.dat)" = "DAT 0 20.00000 0.020000 100.00000 295 0 0" ] || no "SiC_Zn.dat header: $(sed -n 2p sic.dat)"
  [ "$(sed -n 3p sic.dat)" = "20.00000 49 7 0" ] || no "SiC_Zn.dat first point: $(sed -n 3p sic.dat)"
  [ "$(wc -l <sic.dat)" = 4003 ] || no "SiC_Zn.dat gives $(wc -l <sic.dat) lines"
else
  missing="the SiC + Zn pattern ${sic:-(not named)} is absent"
fi

"$py" "$conv" --help >help 2>&1 && grep -q "usage: xy_to_dat.py" help || no "--help prints no usage"

printf '# two columns\n10.0 100\n10.5 0\n11.0 400\n' >two.xy
printf 'two.xy\nDAT 0 10.00000 0.500000 11.00000 295 0 0\n10.00000 100 10 0\n10.50000 0 1 0\n11.00000 400 20 0\n' >want
"$py" "$conv" two.xy two.dat && cmp -s two.dat want || no "a two-column file: $(cat two.dat 2>&1)"

printf '10.0 100\n10.5 100\n11.5 100\n' >gap.xy
if "$py" "$conv" gap.xy gap.dat 2>err; then no "a file with a gap was converted"; fi
grep -q "gap.xy:3: step" err || no "the gap is not named: $(cat err)"
if [ $fail = 0 ] && [ -n "${missing:-}" ]; then echo "skipped: $missing"; exit 77; fi
exit $fail
