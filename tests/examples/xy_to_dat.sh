#!/usr/bin/env bash
# The converter of .xy/.xye/.csv/.fxye files, on small files made here: its
# usage; two columns with sigma = sqrt(intensity), CSV; a table of files
# refused with their line (a decimal comma, falling 2-theta, a value that is
# no finite number, four columns, mixed columns, degrees given as
# centidegrees, too many points, a rebin of too few); files converted
# exactly, every point keeping its 2-theta (a gap, a varying step, a
# byte-order mark); the program reading a converted file on one step
# without a warning and one of rounded positions with the step's warning
# only; centidegrees; a pattern too long for the program cut by --range or
# averaged by --rebin 3; the manual's example of the layout as the tool
# writes it.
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

# Refused, naming the line: FILE, TEXT, the file's lines, options.
while IFS='|' read -r f want lines opts; do
  printf "$lines" >"$f"
  # shellcheck disable=SC2086
  refused "$f" "$want" $opts
done <<'ROWS'
comma.xy|comma.xy:1: a comma inside blank-separated numbers|15,0000 49 7 0\n15,0100 48 7 0\n|
back.xy|back.xy:3: 2-theta 10.4 does not rise|10.0 100\n10.5 100\n10.4 100\n11.0 100\n|
nan1.xy|nan1.xy:2: the 2-theta 'NaN' is not a finite number|# h\nNaN 100\n10.5 100\n11.0 100\n|
na.xye|na.xye:1: the sigma 'n/a' is not a finite number|10.0 100 n/a\n10.5 100 10\n|
inf.xye|inf.xye:2: the sigma 'Infinity' is not a finite number|10.0 100 10\n10.5 100 Infinity\n|
four.xye|four.xye:1: 4 columns|10.0 100 10 1\n10.5 100 10 1\n|
mixed.xye|mixed.xye:3: 2 columns, where line 1 has 3|10.0 100 10\n10.5 100 10\n11.0 100\n|
big.xye|big.xye:2: sigma must be positive|10.0 100 10\n10.5 100 2e19\n|
huge.xy|huge.xy:1: the intensity 1e39 is beyond single precision|10.0 1e39\n10.5 100\n|
degrees.xye|with --centidegrees the 2-theta values run from 0.1 to 0.11 degrees|10.0 100 10\n10.5 100 10\n11.0 100 10\n|--centidegrees
few.xy|--rebin 5 leaves fewer than two points of the 4|10 1\n11 1\n12 1\n13 1\n|--rebin 5
out.xy|fewer than two points within --range 20 30|10 1\n11 1\n12 1\n13 1\n|--range 20 30
ROWS

# Converted exactly: FILE, the line the step note names ("-": none), the
# 2-theta column written, the file's lines.
while IFS='|' read -r f note want lines; do
  printf "$lines" >"$f"
  "$py" "$conv" "$f" conv.dat 2>err || { no "$f is refused: $(cat err)"; continue; }
  got=$(awk 'NR > 2 { printf "%s ", $1 }' conv.dat)
  [ "$got" = "$want" ] || no "$f: 2-theta written $got, want $want"
  if [ "$note" = - ]; then
    [ ! -s err ] || no "$f: unexpected note: $(cat err)"
  else
    grep -qF "$f:$note: step" err || no "$f: expected a step note on line $note, got: $(cat err)"
  fi
done <<'ROWS'
steps.xy|2|10.000000 11.000000 13.000000 15.000000 17.000000 19.000000 |10 1\n11 1\n13 1\n15 1\n17 1\n19 1\n
bom.xy|-|10.000000 10.500000 11.000000 |\xef\xbb\xbf10.0 100\n10.5 0\n11.0 400\n
fine.xy|-|10.0000005 10.0000105 10.0000205 |10.0000005 1\n10.0000105 1\n10.0000205 1\n
ROWS
# 10.0 to 110.0 by 0.1 without 60.0: 59.7 stays 59.7, the gap is named.
awk 'BEGIN { for (i = 0; i <= 1000; i++) if (i != 500) printf "%.1f %d\n", 10 + i / 10, 100 }' >gap.xy
"$py" "$conv" gap.xy gap.dat 2>err || no "gap.xy is refused: $(cat err)"
grep -qx "59.700000 100 10 0" gap.dat || no "gap.xy: 59.7 moved: $(grep '^59\.7' gap.dat)"
grep -qF "gap.xy:501: step 0.2 differs" err || no "gap.xy: the gap is not named: $(cat err)"

# Synchrotron-like files: a step of 0.001 printed exactly, and a true step
# 0.00099987 printed to 1e-4 (positions rounded, steps of 0.0009 and 0.0010).
awk 'BEGIN { for (i = 0; i < 14752; i++) printf "%.3f %d %.2f\n", 20 + i * 0.001, 1000 + i % 50, 30 }' >grid.xye
awk 'BEGIN { for (i = 0; i < 14752; i++) printf "%.4f %d %.2f\n", 20 + i * 0.00099987, 1000 + i % 50, 30 }' >sync.xye
"$py" "$conv" grid.xye grid.dat 2>err && [ ! -s err ] || no "grid.xye: $(cat err)"
"$py" "$conv" sync.xye sync.dat 2>err || no "positions rounded to 0.0001 are refused: $(cat err)"
grep -qF "sync.xye:" err || no "sync.xye: the varying step is not said"
[ "$(sed -n 3p sync.dat)" = "20.000000 1000 30.00 0" ] || no "sync.xye: first point $(sed -n 3p sync.dat)"
read -r _ _ first step last _ < <(sed -n 2p sync.dat)
awk -v s="$step" 'BEGIN { exit !(s > 0.0009998 && s < 0.0009999) }' || no "header step $step"
cat >s.inp <<'INP'
\ reads a converted pattern
INI> 1 1 0 0 0 0 0 0 0
FIT> 0 0.1 1 1 1 1 1 1 1 1
PAR> s.par
TIT> Si
COD> 3 1 6 0 0 0 0 0 0 0 0
DAT> s.dat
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
for f in grid sync; do
  cp "$f.dat" s.dat
  "$zorvel" s.inp >report 2>stderr || no "the converted $f pattern does not run: $(cat stderr)"
  warnings=$(grep "WARNING" report)
  if [ "$f" = grid ]; then
    [ -z "$warnings" ] || no "the program warns on the converted $f pattern: $warnings"
  else
    [ "$(echo "$warnings" | grep -c .)" = 1 ] && echo "$warnings" | grep -q "differs from the header's step" \
      || no "the program's warnings on the rounded positions: $warnings"
  fi
done

# GSAS FXYE: centidegrees, a BANK line before the points.
printf 'title\nBANK 1 3 3 CONS 1000.0 5.0 0 0 FXYE\n1000.0 10 1\n1005.0 20 2\n1010.0 30 3\n' >c.fxye
refused c.fxye "use --centidegrees"
"$py" "$conv" --centidegrees c.fxye c.dat && [ "$(sed -n 2p c.dat)" = "DAT 0 10.000000 0.050000000 10.100000 295 0 0" ] \
  || no "centidegrees: $(sed -n 2p c.dat 2>&1)"

# 59498 points: too many; cut to 19999 by --range; by 3, 19832 points and
# two dropped, sigmas combined.
awk 'BEGIN { for (i = 0; i < 59498; i++) printf "%.3f %d %d\n", 5 + i * 0.002, 100 + i % 3, 2 + i % 3 }' >long.xye
refused long.xye "keep a part with --range LO HI (degrees) or average neighbours with --rebin 3"
"$py" "$conv" --range 5 44.996 long.xye cut.dat 2>err || no "--range fails: $(cat err)"
[ "$(sed -n 2p cut.dat)" = "DAT 0 5.000000 0.002000000 44.996000 295 0 0" ] || no "cut header: $(sed -n 2p cut.dat)"
[ "$(($(wc -l <cut.dat) - 2))" -eq 19999 ] || no "cut by --range: $(($(wc -l <cut.dat) - 2)) points"
"$py" "$conv" --rebin 3 long.xye long.dat 2>err || no "rebinning by 3 fails: $(cat err)"
grep -q "the last 2 point(s)" err || no "the dropped points are not said: $(cat err)"
[ "$(($(wc -l <long.dat) - 2))" -eq 19832 ] || no "rebinned by 3: $(($(wc -l <long.dat) - 2)) points"
# First bin: 2-theta 5, 5.002, 5.004, counts 100 101 102, sigmas 2 3 4.
[ "$(sed -n 2p long.dat)" = "DAT 0 5.002000 0.006000000 123.988000 295 0 0" ] || no "rebinned header: $(sed -n 2p long.dat)"
[ "$(sed -n 3p long.dat)" = "5.002000 101 1.79505 0" ] || no "rebinned point: $(sed -n 3p long.dat)"
# Damaged files and odd options: a file or the tool's own refusal, never a
# traceback; what is written reads back as finite points rising in single
# precision, within the program's bound.
"$py" - "$src/tools" "$src/tests/corpus" 2>damaged.err <<'PY' || no "damaged files: $(grep -v '^f' damaged.err | tail -5)"
import math, random, struct, sys
sys.path[:0] = sys.argv[1:3]
import xy_to_dat as x
from damage import damaged
base = b"# h\n10.0 100 10\n10.5 0 1\n11.0 400 20\n11.5 9 3\n12.0 16 4\n"
rng = random.Random(7)
single = lambda v: struct.unpack("f", struct.pack("f", v))[0]
for k in range(3000):
    data = damaged(base, rng, b"0123456789 .-+eE,;\t\n#naifNAIF/\"\xef\xbb\xbf", b"0123456789 .e-\n", 5, 8)
    opts = dict(centidegrees=rng.random() < 0.1, nbin=rng.choice([1, 1, 2, 3, 9]),
                window=rng.choice([None, None, (10.2, 11.7), (0.0, 1e30)]))
    try:
        out = x.convert(data.decode("utf-8", "replace"), "f", "t", 295.0, **opts)
    except x.Fault:
        continue
    rows = [[float(v) for v in ln.split()] for ln in out.splitlines()[2:]]
    assert 2 <= len(rows) <= x.MAXPTS and all(len(r) == 4 for r in rows), out
    assert all(math.isfinite(v) and abs(v) <= x.FLOAT_MAX for r in rows for v in r), out
    assert all(single(b[0]) > single(a[0]) for a, b in zip(rows, rows[1:])), out
    assert all(r[2] > 0 and math.isfinite(single(r[2]) ** 2) for r in rows), out
PY
# The manual's example of the layout is what the tool writes for its points.
awk '/as written by `tools\/xy_to_dat.py`:/ { on = 1; next } on && /^```/ { if (in_) exit; in_ = 1; next } in_' \
  "$src/docs/data-files.md" >manual.dat
awk 'NR > 2 { print $1, $2 }' manual.dat >manual.xy
if [ ! -s manual.xy ]; then no "docs/data-files.md shows no layout written by the tool"
else
  "$py" "$conv" --title "$(head -1 manual.dat)" manual.xy tool.dat &&
    cmp -s tool.dat manual.dat || no "docs/data-files.md shows another layout than the tool writes: $(diff manual.dat tool.dat)"
fi

exit $fail
