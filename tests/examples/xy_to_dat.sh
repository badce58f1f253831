#!/usr/bin/env bash
# The converter of .xy/.xye/.csv/.fxye files, on small files made here: its
# usage, two columns with sigma = sqrt(intensity), CSV, a decimal comma and a
# gap refused with their line, positions printed to 0.0001 on a finer true
# step (the program reads the result without a warning), centidegrees, and a
# pattern too long for the program rebinned by 3.
#
#   xy_to_dat.sh ZORVEL SOURCE_DIR WORK_DIR      (status 77: no python3, skipped)
set -uo pipefail
zorvel=$(realpath "$1")
src=$(realpath "$2")
work=$3
py=$(command -v python3) || { echo "python3 is not installed: skipped"; exit 77; }
conv="$src/tools/xy_to_dat.py"
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
fail=0
no() { echo "xy_to_dat: $*" >&2; fail=1; }
refused() {  # refused FILE TEXT [OPTION...]: the conversion fails naming TEXT
  local f=$1 want=$2; shift 2
  if "$py" "$conv" "$@" "$f" out.dat 2>err; then no "$f was converted: $(head -3 out.dat)"; fi
  grep -qF -- "$want" err || no "$f: expected '$want', got: $(cat err)"
}

"$py" "$conv" --help >help 2>&1 && grep -q "usage: xy_to_dat.py" help || no "--help prints no usage"
[ -x "$conv" ] || no "tools/xy_to_dat.py has no run bit"

printf '# two columns\n10.0 100\n10.5 0\n11.0 400\n' >two.xy
printf 'two.xy\nDAT 0 10.000000 0.500000000 11.000000 295 0 0\n10.000000 100 10 0\n10.500000 0 1 0\n11.000000 400 20 0\n' >want
"$py" "$conv" two.xy two.dat && cmp -s two.dat want || no "a two-column file: $(cat two.dat 2>&1)"

printf '2theta,counts,sigma\n10.0,100,10\n10.5;"0";1\n11.0,400,20\n' >two.csv
"$py" "$conv" --title two.xy two.csv csv.dat && cmp -s csv.dat want || no "a CSV file: $(cat csv.dat 2>&1)"

printf '15,0000 49 7 0\n15,0100 48 7 0\n' >comma.xy
refused comma.xy "comma.xy:1: a comma inside blank-separated numbers"
printf '10.0 100\n10.5 100\n11.5 100\n12.0 100\n' >gap.xy
refused gap.xy "gap.xy:3: step 1.000000 differs"
printf '10.0 100\n10.5 100\n10.4 100\n11.0 100\n' >back.xy
refused back.xy "back.xy:3: 2-theta 10.4 does not rise"

# A synchrotron-like file: true step 0.00099987, positions printed to 1e-4.
awk 'BEGIN { for (i = 0; i < 14752; i++) printf "%.4f %d %.2f\n", 20 + i * 0.00099987, 1000 + i % 50, 30 }' >sync.xye
"$py" "$conv" sync.xye sync.dat || no "positions rounded to 0.0001 are refused"
read -r _ _ first step last _ < <(sed -n 2p sync.dat)
awk -v s="$step" 'BEGIN { exit !(s > 0.0009998 && s < 0.0009999) }' || no "header step $step"
cat >s.inp <<'INP'
\ reads a converted pattern
INI> 1 1 0 0 0 0 0 0 0
FIT> 0 0.1 1 1 1 1 1 1 1 1
PAR> s.par
TIT> Si
COD> 3 1 6 0 0 0 0 0 0 0 0
DAT> sync.dat
BAC> 1000 0 0 0 0 0
WVL> 1.540560 0 0
THE> 0 0 0 0 0 0
COR> 0 12 0 0 0 0 0 0
PHS> Si 0 0 0 0 0 0
SPG> F d 3b m 2
MET> 5.4309 5.4309 5.4309 90 90 90
PRO> 0.002 0.3 0.01 -0.005 0.003
ETA> 0.6 0 0
ASY> 0 0 0 0
PRE> 0 0 0 0 1
ATO> Si   SI 8 0.125 0.125 0.125 0.4 1 0 0 0 0 0 0
INP
printf 'TIT> Si\nPAR> 14\nGLB> 0 0 0 0 0 0 0 0 0 0\nPRO> 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0\nMET> 0 0 0 0 0 0 0 0 0\nATO> 0 0 0 0 0 0 0 0 0 0 0\n' >s.par
"$zorvel" s.inp >report 2>stderr || no "the converted pattern does not run: $(cat stderr)"
if grep -q "WARNING" report; then no "the program warns on the converted pattern: $(grep WARNING report)"; fi

# GSAS FXYE: centidegrees, a BANK line before the points.
printf 'title\nBANK 1 3 3 CONS 1000.0 5.0 0 0 FXYE\n1000.0 10 1\n1005.0 20 2\n1010.0 30 3\n' >c.fxye
refused c.fxye "use --centidegrees"
"$py" "$conv" --centidegrees c.fxye c.dat && [ "$(sed -n 2p c.dat)" = "DAT 0 10.000000 0.050000000 10.100000 295 0 0" ] \
  || no "centidegrees: $(sed -n 2p c.dat 2>&1)"

# 59498 points: too many; by 3, 19832 points and two dropped, sigmas combined.
awk 'BEGIN { for (i = 0; i < 59498; i++) printf "%.3f %d %d\n", 5 + i * 0.002, 100 + i % 3, 2 + i % 3 }' >long.xye
refused long.xye "use --rebin 3"
"$py" "$conv" --rebin 3 long.xye long.dat 2>err || no "rebinning by 3 fails: $(cat err)"
grep -q "the last 2 point(s)" err || no "the dropped points are not said: $(cat err)"
[ "$(($(wc -l <long.dat) - 2))" -eq 19832 ] || no "rebinned by 3: $(($(wc -l <long.dat) - 2)) points"
# First bin: 2-theta 5, 5.002, 5.004, counts 100 101 102, sigmas 2 3 4.
[ "$(sed -n 2p long.dat)" = "DAT 0 5.002000 0.006000000 123.988000 295 0 0" ] || no "rebinned header: $(sed -n 2p long.dat)"
[ "$(sed -n 3p long.dat)" = "5.002000 101 1.79505 0" ] || no "rebinned point: $(sed -n 3p long.dat)"
exit $fail
