#!/usr/bin/env bash
# Builds the program and runs the shipped example job.
set -euo pipefail
cd "$(dirname "$0")"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
./build/release/zorvel || true
