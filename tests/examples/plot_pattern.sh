#!/usr/bin/env bash
# The plot script draws a plot file with reflection ticks from an hkl file
# into a PNG, scales y to the 2-theta range drawn, and names a file that is
# not a plot file.
#
#   plot_pattern.sh SOURCE_DIR WORK_DIR     (status 77: no matplotlib, skipped)
set -uo pipefail
src=$(realpath "$1")
work=$2
py=/usr/bin/python3; [ -x "$py" ] || py=$(command -v python3)
[ -n "$py" ] && "$py" -c "import matplotlib" 2>/dev/null \
  || { echo "python3 with matplotlib is not installed: skipped"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
fail=0
cat >p.plt <<'PLT'
Two peaks
ZOR        20.0000      0.5000        22.0000         295.00         5
     20.0000          10.          11.          -1.          10.
     20.5000         100.          90.          10.          10.
     21.0000          10.          12.          -2.          10.
     21.5000          80.          85.          -5.          10.
     22.0000          10.          10.           0.          10.
PLT
cat >p.hkl <<'HKL'
Two peaks
   No. Ph. Co.     2-Theta       Lopo        Fwhm        h   k   l    Mult
     1   1   1     20.5000      2.0000      0.1000       1   1   1       8
     2   2   1     21.5000      1.9000      0.1000       1   0   0       6
HKL
"$py" "$src/tools/plot_pattern.py" p.plt p.hkl -o p.png >out 2>&1 || { cat out >&2; fail=1; }
[ "$(head -c 4 p.png 2>/dev/null | od -An -c | tr -d ' ')" = "211PNG" ] || { echo "no PNG written" >&2; fail=1; }
if "$py" "$src/tools/plot_pattern.py" p.hkl -o bad.png >err 2>&1; then echo "an hkl file was drawn as a plot file" >&2; fail=1; fi
grep -q "not a plot file" err || { echo "the fault is not named: $(cat err)" >&2; fail=1; }
"$py" "$src/tools/plot_pattern.py" p.plt p.hkl --range 21.2 22.5 -o r.png >out 2>&1 || { cat out >&2; fail=1; }
# Over 21.5 to 22 the counts run from 10 to 85, not to the 100 of 20.5.
"$py" - "$src/tools" <<'PY' || fail=1
import sys
sys.path.insert(0, sys.argv[1])
import plot_pattern as pp
_, (x, yobs, ycalc, diff, _) = pp.read_plot("p.plt")
shown = pp.shown_points(x, (21.2, 22.5))
got = pp.y_extent(shown, yobs, ycalc, diff)
if shown != [3, 4] or got != (10.0, 75.0, -5.0, 0.0):
    sys.exit("range 21.2-22.5: points %s, extent %s" % (shown, got))
PY
for t in plot_pattern xy_to_dat pattern_to_dat; do
  [ -x "$src/tools/$t.py" ] || { echo "tools/$t.py has no run bit" >&2; fail=1; }
done
exit $fail
