#!/usr/bin/env bash
# Runs one end-to-end case and compares its results with the case's expected/
# folder, or (mode regen) rewrites that folder from the run.
#
#   run_case.sh check|regen ZORVEL_BINARY CASE_DIR WORK_DIR [SHARED_DATA]
#
# A case that needs a measured pattern from outside the project names it in
# a file `data`, one "NAME TOOL SOURCE" a line: TOOL (under tools/) converts
# SHARED_DATA/SOURCE into the work folder as NAME before the run; without it
# the case is skipped (status 77). Such data are never kept in the case, nor
# in expected/: of its plot files only the angle, calculated and background
# columns are compared.
#
# The case folder is copied to WORK_DIR (without expected/ and args) and the
# program runs there with the arguments of the file args (one per line), or
# else with the one *.inp file of the case. Dates and times are masked in the
# report, stderr and every output file. Output files are the files that are
# new or changed after the run; each must match expected/<name> exactly, and
# every file in expected/ must have been produced.
set -euo pipefail

mode=$1
bin=$(realpath "$2")
case_dir=$(realpath "$3")
work=$4
expected=$case_dir/expected
shared=${5:-}
src=$(realpath "$(dirname "$0")/../..")

rm -rf "$work"
mkdir -p "$work/run" "$work/out"
work=$(realpath "$work")
(cd "$case_dir" && find . -path ./expected -prune -o -type f ! -path ./args ! -path ./data -print0 |
  xargs -0 -r cp --parents -t "$work/run")

real=()
if [ -f "$case_dir/data" ]; then
  while read -r name tool source; do
    [ -n "$name" ] || continue
    if [ -z "$shared" ] || [ ! -f "$shared/$source" ]; then
      echo "skipped: the measured pattern ${shared:-<no shared data folder>}/$source is absent"
      exit 77
    fi
    if [ ! -x /usr/bin/python3 ]; then
      echo "skipped: no /usr/bin/python3 to convert $source"
      exit 77
    fi
    /usr/bin/python3 "$src/$tool" "$shared/$source" "$work/run/$name"
    real+=("$name")
  done <"$case_dir/data"
fi

args=()
if [ -f "$case_dir/args" ]; then
  while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done <"$case_dir/args"
else
  shopt -s nullglob
  inp=("$case_dir"/*.inp)
  if [ ${#inp[@]} -ne 1 ]; then
    echo "case $case_dir: needs an args file or exactly one *.inp file" >&2
    exit 2
  fi
  args=("$(basename "${inp[0]}")")
fi

status=0
(cd "$work/run" && "$bin" "${args[@]}" >"$work/out/report" 2>"$work/out/stderr") || status=$?
echo "$status" >"$work/out/status"

# dd-Mon-yy and hh:mm:ss as the date and time stamps write them.
mask() {
  sed -E -i \
    -e 's/[0-9]{2}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-[0-9]{2}/dd-Mon-yy/g' \
    -e 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/hh:mm:ss/g' "$1"
}

# Output files: new or changed compared with the case's own files.
(cd "$work/run" && find . -type f -print0) | while IFS= read -r -d '' f; do
  f=${f#./}
  for r in "${real[@]}"; do [ "$f" = "$r" ] && continue 2; done
  if [ ! -f "$case_dir/$f" ] || ! cmp -s "$case_dir/$f" "$work/run/$f"; then
    mkdir -p "$(dirname "$work/out/$f")"
    cp "$work/run/$f" "$work/out/$f"
  fi
done
(cd "$work/out" && find . -type f -print0) | while IFS= read -r -d '' f; do mask "$work/out/$f"; done

# Observed counts (and the differences made from them) stay out of expected/.
if [ ${#real[@]} -gt 0 ]; then
  for f in "$work"/out/*.plt; do
    [ -f "$f" ] || continue
    awk 'NR <= 2 { print; next } { print substr($0, 1, 12) substr($0, 26, 13) substr($0, 52, 13) }' "$f" >"$f.cut"
    mv "$f.cut" "$f"
  done
fi

if [ "$mode" = regen ]; then
  rm -rf "$expected"
  cp -r "$work/out" "$expected"
  echo "regenerated $expected (status $status)"
  exit 0
fi

fail=0
if [ ! -d "$expected" ]; then
  echo "no expected/ folder: run tests/cases/regen.sh $(basename "$case_dir")" >&2
  exit 1
fi
for f in $(cd "$expected" && find . -type f | sort); do
  f=${f#./}
  if [ ! -f "$work/out/$f" ]; then
    echo "missing output: $f" >&2
    fail=1
  elif ! diff -u "$expected/$f" "$work/out/$f" >&2; then
    echo "differs: $f" >&2
    fail=1
  fi
done
for f in $(cd "$work/out" && find . -type f | sort); do
  f=${f#./}
  if [ ! -f "$expected/$f" ]; then
    echo "unexpected output: $f" >&2
    fail=1
  fi
done
exit $fail
