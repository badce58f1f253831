#!/usr/bin/env bash
# Builds the program (only the program, not the tests) and runs a shipped
# example in build/example/<name>/, where its output files land:
#   ./example.sh          the Rietveld refinement of garnet (examples/garnet.inp)
#   ./example.sh nacl     the pattern calculation of rock salt (examples/nacl.inp)
set -euo pipefail
cd "$(dirname "$0")"
name=${1:-garnet}
case "$name" in
  garnet) files=(garnet.inp garnet.par garnet.dat) ;;
  nacl) files=(nacl.inp) ;;
  *) echo "usage: ./example.sh [garnet|nacl]" >&2; exit 1 ;;
esac
cmake --preset release >/dev/null
cmake --build --preset release --target zorvel -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
work=build/example/$name
rm -rf "$work"
mkdir -p "$work"
for f in "${files[@]}"; do cp "examples/$f" "$work/"; done
cd "$work"
../../release/zorvel "${files[0]}"
echo
echo "example.sh: report above; files written in $work/: $(ls | grep -v -x -F "$(printf '%s\n' "${files[@]}")" | tr '\n' ' ')"
