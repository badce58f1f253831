#!/usr/bin/env bash
# Obtains the SiC + Zn laboratory X-ray pattern that Debian's fityk package
# ships as a sample, without installing the package or its dependencies:
# Usage: tools/obtain_sic_zn.sh DIR   leaves DIR/SiC_Zn.dat (two columns)
# The file is checked against its known digest; a copy already in DIR that
# matches is kept, so the download happens once per build folder. It is never
# committed: it is outside data.
set -euo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,7s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
dir=${1:?usage: tools/obtain_sic_zn.sh DIR}
want=7973f0fae43a328cbfe2fbbbd3fea91c89d19356c13160c0f9f3c56dc755c31b
out=$dir/SiC_Zn.dat
mkdir -p "$dir"
if [ -f "$out" ] && [ "$(sha256sum "$out" | cut -d' ' -f1)" = "$want" ]; then
  exit 0
fi
src=/usr/share/fityk/samples/SiC_Zn.dat
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -f "$src" ]; then
  cp "$src" "$tmp/SiC_Zn.dat"
else
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "obtain_sic_zn.sh: no apt-get here; copy $src from Debian's fityk package to $out" >&2
    exit 1
  fi
  # apt-get download runs as the calling user; a folder of our own keeps it
  # from needing root.
  chmod 777 "$tmp"
  if ! (cd "$tmp" && apt-get download -q fityk >/dev/null 2>"$tmp/err"); then
    # The package lists may be missing on a fresh machine.
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q >/dev/null
    (cd "$tmp" && apt-get download -q fityk >/dev/null) || {
      cat "$tmp/err" >&2; echo "obtain_sic_zn.sh: cannot download the fityk package" >&2; exit 1; }
  fi
  dpkg-deb --fsys-tarfile "$tmp"/fityk_*.deb | tar -xO ./usr/share/fityk/samples/SiC_Zn.dat >"$tmp/SiC_Zn.dat"
fi
if [ "$(sha256sum "$tmp/SiC_Zn.dat" | cut -d' ' -f1)" != "$want" ]; then
  echo "obtain_sic_zn.sh: SiC_Zn.dat differs from the known sample (fityk 1.3.2)" >&2
  exit 1
fi
mv "$tmp/SiC_Zn.dat" "$out"
