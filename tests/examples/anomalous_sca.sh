#!/usr/bin/env bash
# The f', f'' tool: its SCA> lines agree with the International Tables at
# two K-alpha1 lines, an INPUT file at Co K-alpha takes them without the
# warning that the tables' Cu values would give, a missing library is named
# with its install line, and an unknown element is refused.
#
#   anomalous_sca.sh ZORVEL SOURCE_DIR WORK_DIR   (status 77: no python3-xraylib, skipped)
set -uo pipefail
zorvel=$(realpath "$1")
src=$(realpath "$2")
work=$3
py=/usr/bin/python3; [ -x "$py" ] || py=$(command -v python3)
tool="$src/tools/anomalous_sca.py"
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
fail=0
no() { echo "anomalous_sca: $*" >&2; fail=1; }

# Without site packages the library cannot be imported.
if "$py" -S "$tool" 1.54 FE >out 2>err; then no "ran without xraylib"; fi
grep -q "apt-get install python3-xraylib" err || no "no install line without xraylib: $(cat err)"

"$py" -c "import xraylib" 2>/dev/null || { echo "python3-xraylib is not installed: skipped"; exit 77; }

# name lambda f' f'' (International Tables) and the tolerances of f' and f''.
while read -r name lam fp fpp; do
  line=$("$py" "$tool" "$lam" "$name" | grep "^SCA> $name ") || { no "no SCA> line for $name at $lam"; continue; }
  awk -v l="$line" -v fp="$fp" -v fpp="$fpp" 'BEGIN { split(l, f, " ");
      exit !(f[3] - fp < 0.1 && fp - f[3] < 0.1 && f[4] - fpp < 0.05 && fpp - f[4] < 0.05) }' \
    || no "$name at $lam: $line, tables $fp $fpp"
done <<'TAB'
FE 1.54051 -1.179 3.204
MO 0.70926 -1.6832 0.6857
Fe+3 1.54051 -1.179 3.204
TAB

# Iron at Co K-alpha1: the tables' column is Cu K-alpha1, the tool's lines
# replace it.
inp() {
  cat <<INP
INI> 3 1 0 0 0 0 0 0 0
TIT> iron, Co K-alpha1
COD> 3 1 1 0 0 0 0 0 0 0 0
BAC> 0 0 0 0 0 0
WVL> 1.78897 0 0
THE> 20 120 0.02 0 0 0
$1
COR> 0 10 0 0 0 0 0 0
PHS> Fe 0 0 0 0 0 0
SPG> I m 3b m
MET> 2.8665 2.8665 2.8665 90 90 90
PRO> 1.0 0 0.01 -0.005 0.003
ATO> Fe FE 2 0 0 0 0.35 1 0 0 0 0 0 0
INP
}
inp "" >plain.inp
"$zorvel" plain.inp >plain.lst 2>&1 || no "plain.inp ended with $?"
grep -q "WARNING: f' and f'' of the types from the tables are those of Cu K-alpha1" plain.lst \
  || no "no warning at Co K-alpha1 with the tables' values"
inp "$("$py" "$tool" 1.78897 FE 2>/dev/null)" >sca.inp
"$zorvel" sca.inp >sca.lst 2>&1 || no "sca.inp ended with $?"
grep -q "WARNING" sca.lst && no "a warning with the tool's SCA> line: $(grep WARNING sca.lst)"
grep -q "Formfactors for FE  :   df' =  -3\.[0-9]*  df'' =   0\.[0-9]*" sca.lst \
  || no "the SCA> line's f' and f'' are not those of iron just below its K edge: $(grep Formfactors sca.lst)"

if "$py" "$tool" 1.5 XX >out 2>err; then no "an unknown element passed"; fi
grep -q "XX: no element Xx" err || no "the unknown element is not named: $(cat err)"
exit $fail
