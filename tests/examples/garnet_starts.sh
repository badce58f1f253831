#!/usr/bin/env bash
# The garnet example refined from three starting cells (a = 12.19, 12.153,
# 12.227) and once more from the new INPUT file of the first run: every run
# must land on one fit, Rwp within 0.005 % absolute, every B and the scale
# within 0.5 e.s.d. of the first run.
#
#   garnet_starts.sh ZORVEL_BINARY SOURCE_DIR
set -euo pipefail

bin=$(realpath "$1")
src=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The figures of one report: Rwp, then name value e.s.d. for the scale (the
# last cycle report's line) and the B of every atom (final listing).
figures() {
  awk '
    /^  Rp    = / { rwp = $6 }
    /^  Scale  / { scale = $4; sscale = $6 }
    /^  Atom     B       dB/ { inb = 1; nb = 0; next }
    inb && NF == 5 { b[++nb] = $1 " " $2 " " $3; next }
    inb { inb = 0 }
    END {
      print "Rwp", rwp, 0
      print "Scale", scale, sscale
      for (i = 1; i <= nb; ++i) print b[i]
    }' "$1"
}

run() {  # run NAME A WRTINP
  local d=$work/$1
  mkdir -p "$d"
  cp "$src"/examples/garnet.inp "$src"/examples/garnet.par "$src"/examples/garnet.dat "$d"/
  sed -i -e "s/^MET> 12.19 12.19 12.19 /MET> $2 $2 $2 /" -e "s/^INI> 1 1 0 0 0 0 /INI> 1 1 0 0 0 $3 /" "$d/garnet.inp"
  grep -q "^MET> $2 $2 $2 " "$d/garnet.inp"
  (cd "$d" && "$bin" garnet.inp >report)
  figures "$d/report" >"$d/figures"
}

run shipped 12.19 1
(cd "$work/shipped" && "$bin" garnet.inp >report.restart)
figures "$work/shipped/report.restart" >"$work/restart.figures"
run smaller 12.153 0
run larger 12.227 0

status=0
for other in "$work/smaller/figures" "$work/larger/figures" "$work/restart.figures"; do
  if ! paste -d ' ' "$work/shipped/figures" "$other" | awk -v name="$other" '
    NF != 6 || $1 != $4 { print name ": figures do not pair up: " $0; bad = 1; next }
    $1 == "Rwp" { d = $2 - $5; if (d < 0) d = -d; if (d > 0.005) { print name ": Rwp " $2 " against " $5; bad = 1 }; next }
    { d = $2 - $5; if (d < 0) d = -d; if (!($3 > 0) || d > 0.5 * $3) { print name ": " $1 " " $2 " against " $5 " (e.s.d. " $3 ")"; bad = 1 } }
    END { exit bad }'; then
    status=1
  fi
done
[ "$(wc -l <"$work/shipped/figures")" -ge 8 ] || { echo "garnet starts: figures missing" >&2; exit 1; }
exit $status
