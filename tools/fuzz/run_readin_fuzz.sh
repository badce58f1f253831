#!/usr/bin/env bash
# Builds the INPUT-reader fuzz target with clang (libFuzzer, AddressSanitizer,
# UBSan) and runs it for a bounded time, seeded with the end-to-end INPUT
# files. Any crash, hang or sanitizer report fails the script.
#
#   tools/fuzz/run_readin_fuzz.sh [seconds]      (default 90)
set -euo pipefail
cd "$(dirname "$0")/../.."
secs=${1:-90}
work=build/fuzz
mkdir -p "$work/corpus"
cp tests/cases/input_job*/*.inp "$work/corpus/"
clang++ -std=c++20 -O1 -g -ffp-contract=off -DZORVEL_CHECKED=1 \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Isrc \
  tools/fuzz/readin_fuzz.cpp src/common/*.cpp src/job/readin.cpp src/job/readin_phase.cpp \
  src/job/wrline.cpp src/crystal/reccel.cpp -o "$work/readin_fuzz"
cd "$work"
ASAN_OPTIONS=detect_leaks=0 ./readin_fuzz -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 corpus
