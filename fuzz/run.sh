#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time on a corpus seeded
# from the test inputs. A crash, hang, leak-free sanitizer report or timeout
# of a single input fails the script. FUZZ_SECONDS sets the time per target.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
seconds=${FUZZ_SECONDS:-45}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)"

work=$top/build/fuzz/run
rm -rf "$work"
mkdir -p "$work"/corpus/{fuzz_job,fuzz_readin,fuzz_readers,fuzz_rdpar,fuzz_spgfile,fuzz_modfil,fuzz_intfile,fuzz_journal} "$work"/scratch

# Seeds: every INPUT file of the tests and of the seed folder; every data, background and SCALE
# fixture, prefixed with the byte that picks its reader; every space group
# file, prefixed with the byte that picks the phase kind.
n=0
while IFS= read -r -d '' f; do
  cp "$f" "$work/corpus/fuzz_job/seed$n"
  cp "$f" "$work/corpus/fuzz_readin/seed$((n++))"
done < <(find tests fuzz/seeds -name '*.inp' -print0)
n=0
while IFS= read -r -d '' f; do
  case "$f" in
    *.bkg) sel='\001' ;;
    *.scl) sel='\002' ;;
    *) sel='\000' ;;
  esac
  { printf "$sel"; cat "$f"; } > "$work/corpus/fuzz_readers/seed$((n++))"
done < <(find tests/job/data tests/cases -type f \( -name '*.dat' -o -name '*.bkg' -o -name '*.scl' \) -print0)
# Space group files, each once per phase kind, listed and not.
n=0
while IFS= read -r -d '' f; do
  for sel in '\000' '\001' '\002' '\004' '\006'; do
    { printf "$sel"; cat "$f"; } > "$work/corpus/fuzz_spgfile/seed$((n++))"
  done
done < <(find tests -type f -name '*.spg' -print0)
# Modulation files of the tests and of the seed folder.
n=0
while IFS= read -r -d '' f; do
  cp "$f" "$work/corpus/fuzz_modfil/seed$((n++))"
done < <(find tests fuzz/seeds -type f -name '*.mod' -print0)
# Journals of a set interrupted while it was renamed.
n=0
while IFS= read -r -d '' f; do
  cp "$f" "$work/corpus/fuzz_journal/seed$((n++))"
done < <(find fuzz/seeds -type f -name '*.zvjournal' -print0)
# Every intensity file of the tests, once for each phase kind and mode.
n=0
while IFS= read -r -d '' f; do
  for sel in '\000' '\001' '\002' '\003'; do
    { printf "$sel"; cat "$f"; } > "$work/corpus/fuzz_intfile/seed$((n++))"
  done
done < <(find tests/cases -type f -name '*.int' -print0)

# Every PARAMETER file of the tests, behind a byte that keeps phase 2 as read.
n=0
while IFS= read -r -d '' f; do
  { printf '\000'; cat "$f"; } > "$work/corpus/fuzz_rdpar/seed$((n++))"
done < <(find tests -name '*.par' -print0)
# One block per data set and phase of the fixed INPUT file, every line kind.
{ printf '\000'; printf '%s\n' 'TIT> x' 'PAR> 1_3 10 11_24 31_36 41_45 61 65' 'GLB> 1 1 1 0 0 0 0 0 0 =1.5' \
  'PRO> 1 =11.5 0 1 1 0 0 1 1 1 1 =21 0 0 0' 'MET> 1 =31 =31 0 0 0 0 0 0' 'ATO> 1 1 1 1 1 0 0 0 0 0 0' \
  'ATO> =41 =42.5 0 0 =-45 0 0 0 0 0 0' 'TIT> x' 'PAR> 14 31 41 61' 'PRO> 0 0 0 &1 0 0 0 0 0 0 0 0 0 0 0' \
  'MET> &1 0 0 0 0 0 0 0 0' 'ATO> &1 0 0 0 0 0 0 0 0 0 0' 'ATO> 1 0 0 0 0 0 0 0 0 0 0' 'TIT> x' 'PAR> 1 14' \
  'GLB> %1 0 0 0 0 0 0 0 0 0' 'PRO> 0 0 0 %-1 0 0 0 0 0 0 0 0 0 0 0' 'MET> 0 0 0 0 0 0 0 0 0' 'TIT> x' 'PAR> 14' \
  'PRO> 0 0 0 %1 0 0 0 0 0 0 0 0 0 0 0' 'MET> 0 0 0 0 0 0 0 0 0'; } > "$work/corpus/fuzz_rdpar/seed_blocks"

# A "PAR>" list continued over several lines, past the 500 characters of others.
{ printf '\000'; printf 'TIT> x\nPAR>'; for i in $(seq 1 60); do printf ' 05_3'; [ $((i % 20)) = 0 ] && printf ' \\\n'; done
  printf ' 14\n%s\n' 'GLB> 0 0 0 0 0 0 0 0 0 0' 'PRO> 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0' 'MET> 0 0 0 0 0 0 0 0 0'; } \
  > "$work/corpus/fuzz_rdpar/seed_continued"

# Inputs that once failed a target, kept so that every run replays them.
for d in fuzz/regressions/*/; do
  t=$(basename "$d")
  for f in "$d"*; do cp "$f" "$work/corpus/$t/regression_$(basename "$f")"; done
done

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Each target runs in a scratch folder of its own (files the inputs name or
# write stay there); targets run side by side, as many as there are cores up
# to four (each may take 4 GB), every one for the full time.
targets="fuzz_job fuzz_readin fuzz_readers fuzz_rdpar fuzz_spgfile fuzz_modfil fuzz_intfile fuzz_journal"
width=$(nproc 2>/dev/null || echo 2)
[ "$width" -gt 4 ] && width=4
[ "$width" -lt 1 ] && width=1
run_target() {
  local target=$1
  mkdir -p "$work/scratch/$target"
  (cd "$work/scratch/$target" && "$top/build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=4096 -max_len=8192 -print_final_stats=1 -artifact_prefix="$work/$target-" \
      "$work/corpus/$target" > "$work/$target.log" 2>&1)
}
status=0
set -- $targets
while [ $# -gt 0 ]; do
  batch=()
  pids=()
  while [ $# -gt 0 ] && [ ${#batch[@]} -lt "$width" ]; do
    echo "fuzz: $1 for ${seconds}s"
    run_target "$1" &
    pids+=($!)
    batch+=("$1")
    shift
  done
  for i in "${!batch[@]}"; do
    target=${batch[$i]}
    if ! wait "${pids[$i]}"; then
      echo "fuzz: $target failed; the end of its log:"
      tail -n 60 "$work/$target.log"
      status=1
    else
      echo "fuzz: $target done"
      grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$work/$target.log" | tail -n 2 || true
    fi
  done
done
exit $status
