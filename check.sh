#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer build, runs
# every test in both, then runs the fuzz targets for a bounded time (clang,
# libFuzzer, AddressSanitizer + UBSan). Any failure, sanitizer report or fuzz
# finding fails the script. FUZZ_SECONDS (default 45) is the time per target.
set -euo pipefail
cd "$(dirname "$0")"

need=()
for pkg in cmake g++ make libgtest-dev libgmock-dev gfortran clang libclang-rt-14-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
for preset in release asan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
FUZZ_SECONDS=${FUZZ_SECONDS:-45} ./fuzz/run.sh
echo "check.sh: all tests passed"
