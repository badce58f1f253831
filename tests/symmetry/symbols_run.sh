#!/usr/bin/env bash
# Space-group symbols through a whole run of job type 4 (hkl list):
#   symbols_run.sh ZORVEL_BINARY WORK_DIR
# Each row: kind (0 ordinary, 2 magnetic), symbol, status, a text the report
# and a text standard error must hold ("-" for none).
set -uo pipefail
bin=$(realpath "$1")
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

rows=(
  '0|P 21/c|0|Complete space group symbol: P,1,21/C,1|-'
  '0|C 2/c|0|Space group no.  15,   cell choice 1|-'
  '0|P 2/m|0|Complete space group symbol: P,1,2/M,1|-'
  '2|P 2c 21'"'"'/c|0|Wave vector of the magnetic structure:  0.00000 0.00000 0.50000|-'
  '0|70|0|Origin choice 1: the origin is not at an inversion centre|-'
  '0|70|0|(the cards include the inversion centre at  0.1250  0.1250  0.1250|-'
  '0|F d d d|1|-|write "F d d d 1" or "F d d d 2"'
  '0|I 41/a m d|1|-|write "I 41/a m d 1" or "I 41/a m d 2"'
  '0|P63/m|1|Error: bad space group symbol: P63/M|blanks between them: "P 63/m"'
  '0|P31c|1|-|blanks between them: "P 3 1 c"'
  '2|P 4'"'"'/m m'"'"' m|1|-|as in "P 1 4'"'"'/m m'"'"' m"'
)

fail=0
for row in "${rows[@]}"; do
  IFS='|' read -r kind sym status rep err <<<"$row"
  cat > s.inp <<EOI
INI> 4 1 0 0 0 0 0 0 0
TIT> symbol
COD> 3 1 6 0 0 0 0 0 0 0 0
BAC> 0 0 0 0 0 0
WVL> 1.5406 0 0
THE> 20 40 0.02 0 0 0
COR> 0 8 0 0 0 0 0 0
PHS> X $kind 0 0 0 0 0
SPG> $sym
MET> 5 6 7 90 90 90
PRO> 1 0 0.01 0 0.01
EOI
  "$bin" s.inp >s.lst 2>s.err
  got=$?
  ok=1
  [ "$got" = "$status" ] || { echo "$sym: status $got, expected $status" >&2; ok=0; }
  if [ "$rep" != "-" ] && ! grep -q -F -- "$rep" s.lst; then echo "$sym: report lacks \"$rep\"" >&2; ok=0; fi
  if [ "$err" != "-" ]; then
    grep -q -F -- "$err" s.err || { echo "$sym: stderr lacks \"$err\"" >&2; ok=0; }
    grep -q -F -- "$err" s.lst || { echo "$sym: report lacks \"$err\"" >&2; ok=0; }
  fi
  [ $ok = 1 ] || { fail=1; tail -5 s.lst >&2; }
done
exit $fail
