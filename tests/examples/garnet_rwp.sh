#!/usr/bin/env bash
# Runs the shipped garnet refinement from the committed example files and
# checks its weighted profile R against the value the README states
# ("Rwp = x.xx %"), within 0.5 % absolute.
#
#   garnet_rwp.sh ZORVEL_BINARY SOURCE_DIR
set -euo pipefail

bin=$(realpath "$1")
src=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src"/examples/garnet.inp "$src"/examples/garnet.par "$src"/examples/garnet.dat "$work"/
(cd "$work" && "$bin" garnet.inp >report)

stated=$(grep -o -E 'Rwp = [0-9]+\.[0-9]+ %' "$src/README.md" | head -1 | awk '{print $3}' || true)
reached=$(grep -E '^  Rp    = ' "$work/report" | tail -1 | awk '{print $6}' || true)
if [ -z "$stated" ] || [ -z "$reached" ]; then
  echo "garnet example: stated Rwp '${stated}', reached '${reached}'" >&2
  exit 1
fi
echo "garnet example: Rwp reached ${reached} %, README states ${stated} %"
awk -v a="$reached" -v b="$stated" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 0.5) }'
