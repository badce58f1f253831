#!/usr/bin/env bash
# Rewrites the expected/ folder of end-to-end cases from a run of the built
# program. Review the diff before committing.
#
#   tests/cases/regen.sh [--bin PATH] CASE...|--all
#
# PATH defaults to build/debug/zorvel.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$root/build/debug/zorvel
if [ "${1:-}" = --bin ]; then
  bin=$2
  shift 2
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [--bin PATH] CASE...|--all" >&2
  exit 2
fi
cases=("$@")
if [ "$1" = --all ]; then
  cases=()
  for d in "$here"/*/; do
    d=${d%/}
    if [ -f "$d/args" ] || compgen -G "$d/*.inp" >/dev/null; then cases+=("$(basename "$d")"); fi
  done
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for c in "${cases[@]}"; do
  c=$(basename "$c")
  "$here/run_case.sh" regen "$bin" "$here/$c" "$tmp/$c" "${ZORVEL_SHARED_DATA:-$here/../../../shared/data}"
done
