#!/usr/bin/env bash
# Every script of tools/ answers --help (and -h) with its usage and status 0
# and touches nothing: its empty working folder stays empty, and no file of
# the repository is changed, added or newer than the start.
#
#   tools_help.sh SOURCE_DIR WORK_DIR      (status 77: no python3, skipped)
set -uo pipefail
src=$(realpath "$1")
work=$2
py=$(command -v python3) || { echo "python3 is not installed: skipped"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
fail=0
no() { echo "tools_help: $*" >&2; fail=1; }
state() { git -C "$src" status --porcelain --untracked-files=all 2>/dev/null; }
before=$(state)
touch "$work/stamp"
sleep 1  # a file written in the same second as the stamp would not be newer
for tool in "$src"/tools/*; do
  name=$(basename "$tool")
  case "$name" in
    *.py) run=("$py" "$tool") ;;
    *.sh) run=(bash "$tool") ;;
    *) no "$name: neither a python nor a shell script"; continue ;;
  esac
  for opt in --help -h; do
    dir=$work/$name$opt
    mkdir "$dir"
    (cd "$dir" && "${run[@]}" "$opt" >"$work/out" 2>"$work/err")
    rc=$?
    [ "$rc" -eq 0 ] || no "$name $opt: status $rc: $(head -3 "$work/err")"
    grep -qi "usage" "$work/out" || no "$name $opt prints no usage: $(head -3 "$work/out")"
    [ -z "$(ls -A "$dir")" ] || no "$name $opt wrote into its folder: $(ls -A "$dir")"
  done
done
[ "$(state)" = "$before" ] || no "the repository changed: $(diff <(echo "$before") <(state))"
newer=$(find "$src" \( -path "$src/build" -o -path "$src/.git" \) -prune -o -newer "$work/stamp" -print)
[ -z "$newer" ] || no "files written in the repository: $newer"
exit $fail
