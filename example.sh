#!/usr/bin/env bash
# Builds the program (only the program: no tests, no benchmarks, so cmake,
# g++ and make are all it needs; they are installed with apt-get when
# missing) and runs a shipped example in build/example/<name>/, where its
# output files land:
#   ./example.sh          the two-phase Rietveld refinement of SiC + Zn
#                         (examples/sic_zn/sic.inp) on a measured pattern
#                         obtained here from Debian's fityk package
#   ./example.sh nacl     the pattern calculation of rock salt (examples/nacl.inp)
set -euo pipefail
cd "$(dirname "$0")"
name=${1:-sic_zn}
case "$name" in
  sic_zn) files=(sic_zn/sic.inp sic_zn/sic.par) ;;
  nacl) files=(nacl.inp) ;;
  *) echo "usage: ./example.sh [sic_zn|nacl]" >&2; exit 1 ;;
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
shipped=("${files[@]##*/}")
if [ "$name" = sic_zn ]; then
  # The measured pattern is outside data: it is obtained (once per build
  # folder) and converted, never kept in the repository.
  if [ ! -x /usr/bin/python3 ]; then
    . tools/install_missing.sh
    install_missing python3
  fi
  tools/obtain_sic_zn.sh build/data/sic_zn
  /usr/bin/python3 tools/xy_to_dat.py --title "SiC + Zn, Cu K-alpha (fityk sample SiC_Zn.dat)" \
    build/data/sic_zn/SiC_Zn.dat "$work/sic.dat"
  shipped+=(sic.dat)
fi
cd "$work"
../../program/zorvel "${shipped[0]}"
echo
echo "example.sh: report above; files written in $work/: $(ls | grep -v -x -F "$(printf '%s\n' "${shipped[@]}")" | tr '\n' ' ')"
