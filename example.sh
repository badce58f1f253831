#!/usr/bin/env bash
# Builds the program and runs the shipped example job (examples/nacl.inp, a
# pattern calculation) in build/example/, where its output files land.
set -euo pipefail
cd "$(dirname "$0")"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
mkdir -p build/example
cp examples/nacl.inp build/example/
cd build/example
../release/zorvel nacl.inp
echo
echo "example.sh: report above; files written in build/example/: $(ls | grep -v '^nacl.inp$' | tr '\n' ' ')"
