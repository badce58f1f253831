#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer build, runs
# every test in both, then runs the fuzz targets for a bounded time (clang,
# libFuzzer, AddressSanitizer + UBSan). Any failure, sanitizer report or fuzz
# finding fails the script. FUZZ_SECONDS (default 45) is the time per target.
set -euo pipefail
cd "$(dirname "$0")"

. tools/install_missing.sh
install_missing cmake g++ make libgtest-dev libgmock-dev gfortran clang libclang-rt-14-dev python3-xraylib python3-matplotlib

# The SiC + Zn pattern (a sample of a Debian package) for the example and the
# tests that need a real pattern; outside data are never committed.
tools/obtain_sic_zn.sh build/data/sic_zn

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
for preset in release asan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
FUZZ_SECONDS=${FUZZ_SECONDS:-45} ./fuzz/run.sh
echo "check.sh: all tests passed"
