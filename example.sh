#!/usr/bin/env bash
# Builds the program (only the program: no tests, no benchmarks, so cmake,
# g++ and make are all it needs; they are installed with apt-get when
# missing) and runs a shipped example in build/example/<name>/, where its
# output files land:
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

if ! command -v cmake >/dev/null || ! command -v g++ >/dev/null || ! command -v make >/dev/null; then
  . tools/install_missing.sh
  install_missing cmake g++ make
fi

# A few jobs at most: the machine may be small or shared.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
mkdir -p build
log=build/program-build.log
echo "building zorvel (about a minute)..."
if ! { cmake --preset program && cmake --build --preset program --target zorvel -j "$jobs"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "example.sh: the build failed (its output above is also in $log)" >&2
  exit 1
fi

work=build/example/$name
rm -rf "$work"
mkdir -p "$work"
for f in "${files[@]}"; do cp "examples/$f" "$work/"; done
cd "$work"
../../program/zorvel "${files[0]}"
echo
echo "example.sh: report above; files written in $work/: $(ls | grep -v -x -F "$(printf '%s\n' "${files[@]}")" | tr '\n' ' ')"
