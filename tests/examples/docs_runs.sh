#!/usr/bin/env bash
# Runs what the manual shows and checks that it ends as the text says.
#
#   docs_runs.sh ZORVEL_BINARY SOURCE_DIR WORK_DIR
#
# A page of docs/ marks a run with an HTML comment (invisible on the page):
#
#   <!-- zorvel-run input=NAME dir=FOLDER status=N expect="TEXT" -->
#   followed by a fenced block: the block is an INPUT file; it is written as
#   NAME into a copy of FOLDER (examples/..., optional) and run there.
#
#   <!-- zorvel-run example=PATH status=N expect="TEXT" rwp=X -->
#   no block: runs the INPUT file PATH in a copy of its folder.
#
#   <!-- zorvel-run same=PATH -->
#   followed by a fenced block: the block must be the file PATH as it stands
#   (a PARAMETER file the page shows).
#
#   <!-- zorvel-run shell dir=FOLDER expect="TEXT" file=NAME rwp=X -->
#   followed by a fenced block of shell commands, run by bash -e with
#   `zorvel` on PATH and ZORVEL_HOME the source tree. The shell blocks of a
#   page that name the same FOLDER share one copy of it, in page order.
#
#   <!-- zorvel-fragment -->
#   followed by a fenced block: a part of a file or a layout, shown and not
#   run. Every fenced block of docs/ follows a zorvel-run or a
#   zorvel-fragment line (blank lines between allowed).
#
#   <!-- zorvel-symbols run="225;14 2" refused="F d d d" magnetic="P 1 2/m 1" -->
#   Space-group symbols: every inline code span of docs/ and README.md that
#   reads as a symbol (`P 21/c`, `SPG> I a 3b d`, `P 2c 21'/c 1`) is run
#   through job type 4 and must be found; run= adds number forms, refused=
#   lists symbols the text shows as not found (the run must end with status
#   1 and a space-group message), magnetic= symbols without a prime or cell
#   letter that are meant as magnetic. A symbol with a prime or a cell code
#   2a, 2b, 2c or a capital letter as its second part is magnetic.
#
#   data=sic_zn (any run): the block needs the SiC + Zn pattern; it is put
#   into the run's folder as SiC_Zn.dat (from ZORVEL_SIC_ZN), as
#   tools/obtain_sic_zn.sh leaves it. A folder whose INPUT file reads
#   garnet.dat gets it converted from ZORVEL_SHARED_DATA. Measured data are
#   never kept in examples/; a block whose data are absent is skipped, and
#   the test then ends as skipped (status 77) unless something failed.
#
#   figure="NAME:PATTERN" (any run, repeatable): the run prints the figure
#   NAME as the last match of the Perl pattern PATTERN in its output (the
#   part after \K, as grep -oP gives it). The text quotes it, anywhere in
#   docs/ or README.md, as the number followed at once by <!--=NAME-->
#   (invisible on the page): `Rwp 17.69<!--=stage4.rwp--> %`.
#
# Checks: the exit status (default 0); every expect text in the report and
# standard error (for shell: the output of the block, or the file NAME);
# rwp: the last "Rp  =" line's Rwp as printed, digit for digit; every quoted
# figure as printed, digit for digit. Each figure that differs gives one line
# "PAGE:LINE: NAME: quoted X, printed Y", also written to WORK_DIR/figures.tsv,
# from which tools/update_doc_figures.py rewrites the pages. needs=python3
# skips a block when that program is missing. A table row that starts with
# an INPUT line in code (`PHS> Magn 2 0 0 0 0 0`, or cut: `PHS> SiC ...`)
# must quote a line of an INPUT file in the folders the page runs. Last,
# every INPUT file under examples/ must have run.
set -uo pipefail

bin=$(realpath "$1")
src=$(realpath "$2")
work=$3
rm -rf "$work"
mkdir -p "$work"
mkdir -p "$work/bin"
ln -s "$bin" "$work/bin/zorvel"

fail=0
nrun=0
nskip=0
skip_why=""
declare -A ran=()     # example INPUT files that ran
declare -A shared=()  # page:folder -> work copy
declare -A printed=() # figure name -> the digits its run printed
declare -A fig_skip=() # figure names of skipped runs
: > "$work/figures.tsv"

mismatch() {  # page line name quoted printed
  echo "$1:$2: $3: quoted $4, printed $5" >&2
  printf '%s\t%s\t%s\t%s\t%s\n' "$@" >> "$work/figures.tsv"
}

# One record per marked run: attributes (key<TAB>value lines), then the block.
extract() {
  awk -v out="$2" '
    function attrs(s,   k, v, n) {
      n = 0
      sub(/^[ \t]*<!--[ \t]*zorvel-run/, "", s); sub(/-->[ \t]*$/, "", s)
      while (match(s, /[a-z0-9]+(="[^"]*"|=[^ \t]+)?/)) {
        tok = substr(s, RSTART, RLENGTH); s = substr(s, RSTART + RLENGTH)
        eq = index(tok, "=")
        if (eq == 0) { k = tok; v = "" } else { k = substr(tok, 1, eq - 1); v = substr(tok, eq + 1) }
        gsub(/^"|"$/, "", v)
        printf "%s\t%s\n", k, v > (out "/" nblk ".attr")
      }
    }
    /^[ \t]*<!--[ \t]*zorvel-run/ {
      nblk++; attrs($0); printf "line\t%d\n", NR > (out "/" nblk ".attr"); close(out "/" nblk ".attr")
      want = ($0 ~ /example=/) ? 0 : 1
      printf "" > (out "/" nblk ".block"); close(out "/" nblk ".block")
      next
    }
    want && /^```/ && !inblk { inblk = 1; next }
    inblk && /^```/ { inblk = 0; want = 0; close(out "/" nblk ".block"); next }
    inblk { print > (out "/" nblk ".block") }
  ' "$1"
}

attr() { awk -F'\t' -v k="$2" '$1 == k { print $2 }' "$1"; }

check_rwp() {  # report stated page line
  local got
  got=$(grep -E '^  Rp  +=' "$1" | tail -1 | awk '{print $6}')
  [ "$got" = "$2" ] && return 0
  mismatch "$3" "$4" rwp "$2" "${got:-nothing}"
  return 1
}

for page in "$src"/docs/*.md; do
  name=$(basename "$page" .md)
  blocks="$work/$name.blocks"
  mkdir -p "$blocks"
  extract "$page" "$blocks"
  for a in $(ls "$blocks"/*.attr 2>/dev/null | sort -V); do
    n=$(basename "$a" .attr)
    where="$name.md run $n"
    block="$blocks/$n.block"
    need=$(attr "$a" needs)
    if [ -n "$need" ] && ! command -v "$need" >/dev/null; then
      echo "$where: skipped ($need is not installed)"
      while IFS= read -r f; do fig_skip[${f%%:*}]=1; done < <(attr "$a" figure)
      continue
    fi
    same=$(attr "$a" same)
    if [ -n "$same" ]; then
      if ! cmp -s "$block" "$src/$same"; then
        echo "$where: the block differs from $same" >&2
        diff "$block" "$src/$same" >&2
        fail=1
      fi
      continue
    fi
    dir=$(attr "$a" dir)
    example=$(attr "$a" example)
    if [ -n "$example" ]; then dir=$(dirname "$example"); fi
    if grep -q -P '^shell\t' "$a" && [ -n "${shared[$name:$dir]:-}" ]; then
      run=${shared[$name:$dir]}
    else
      run="$work/$name.$n"
      mkdir -p "$run"
      if [ -n "$dir" ]; then cp -r "$src/$dir/." "$run/"; fi
      if grep -q -P '^shell\t' "$a"; then shared[$name:$dir]=$run; fi
    fi
    why=""
    if [ "$(attr "$a" data)" = sic_zn ]; then
      if [ -f "${ZORVEL_SIC_ZN:-}" ]; then
        cp "$ZORVEL_SIC_ZN" "$run/SiC_Zn.dat"
      else
        why="the SiC + Zn pattern ${ZORVEL_SIC_ZN:-} is absent"
      fi
    fi
    if [ ! -e "$run/garnet.dat" ] && grep -q -s '^DAT> garnet.dat' "$run"/*.inp; then
      raw=${ZORVEL_SHARED_DATA:-$src/../shared/data}/garnet/garnet.raw
      if [ -f "$raw" ] && [ -x /usr/bin/python3 ]; then
        /usr/bin/python3 "$src/tools/garnet_data.py" "$raw" "$run/garnet.dat"
      else
        why="the garnet pattern $raw is absent"
      fi
    fi
    if [ -n "$why" ]; then
      echo "$where: skipped ($why)"
      while IFS= read -r f; do fig_skip[${f%%:*}]=1; done < <(attr "$a" figure)
      nskip=$((nskip + 1))
      skip_why=$why
      [ -n "$example" ] && ran[$example]=1
      for f in "$src/$dir"/*.inp; do
        [ -e "$f" ] && grep -q -F "$(basename "$f")" "$block" && ran[${f#"$src"/}]=1
      done
      continue
    fi
    status=$(attr "$a" status); status=${status:-0}
    out="$run/out.$n"
    if grep -q -P '^shell\t' "$a"; then
      (cd "$run" && PATH="$work/bin:$PATH" ZORVEL_HOME="$src" bash -e "$block") >"$out" 2>&1
      got=$?
      check=$(attr "$a" file)
      [ -n "$check" ] && out="$run/$check"
      for f in "$src/$dir"/*.inp "$src/$dir"/*/*.inp; do
        [ -e "$f" ] && grep -q -F "$(basename "$f")" "$block" && ran[${f#"$src"/}]=1
      done
    else
      input=$(attr "$a" input)
      if [ -n "$example" ]; then
        input=$(basename "$example")
        ran[$example]=1
      else
        cp "$block" "$run/$input"
      fi
      (cd "$run" && "$bin" "$input") >"$out" 2>&1
      got=$?
    fi
    nrun=$((nrun + 1))
    ok=1
    if [ "$got" != "$status" ]; then
      echo "$where: exit status $got, the text says $status" >&2
      ok=0
    fi
    while IFS= read -r text; do
      if ! grep -q -F -- "$text" "$out"; then
        echo "$where: \"$text\" not in $(basename "$out")" >&2
        ok=0
      fi
    done < <(attr "$a" expect)
    rwp=$(attr "$a" rwp)
    if [ -n "$rwp" ] && ! check_rwp "$out" "$rwp" "$name.md" "$(attr "$a" line)"; then
      ok=0
    fi
    while IFS= read -r f; do
      [ -n "$f" ] || continue
      got=$(grep -oP -- "${f#*:}" "$out" | tail -1)
      if [ -z "$got" ]; then
        echo "$where: figure ${f%%:*}: \"${f#*:}\" matches nothing in $(basename "$out")" >&2
        ok=0
      else
        printed[${f%%:*}]=$got
      fi
    done < <(attr "$a" figure)
    if [ $ok = 0 ]; then
      fail=1
      echo "---- $where, $(basename "$out"):" >&2
      tail -20 "$out" >&2
    fi
  done
done

# Every quoted figure as its run printed it.
nfig=0
for page in "$src"/README.md "$src"/docs/*.md; do
  while IFS=$'\t' read -r line quoted fname; do
    nfig=$((nfig + 1))
    if [ -n "${printed[$fname]+x}" ]; then
      if [ "$quoted" != "${printed[$fname]}" ]; then
        mismatch "$(basename "$page")" "$line" "$fname" "$quoted" "${printed[$fname]}"
        fail=1
      fi
    elif [ -z "${fig_skip[$fname]:-}" ]; then
      echo "$(basename "$page"):$line: figure $fname is printed by no run" >&2
      fail=1
    fi
  done < <(perl -ne 'while (/([-+]?[0-9][0-9.]*)<!--=([A-Za-z0-9_.-]+)-->/g) { print "$.\t$1\t$2\n" }' "$page")
done
echo "docs: $nfig quoted figures checked"

# Quoted INPUT lines of the tables, against the folders each page runs.
for page in "$src"/docs/*.md; do
  name=$(basename "$page" .md)
  inputs=()
  for a in "$work/$name.blocks"/*.attr; do
    [ -e "$a" ] || continue
    d=$(attr "$a" dir); e=$(attr "$a" example)
    [ -n "$e" ] && d=$(dirname "$e")
    [ -n "$d" ] && for f in "$src/$d"/*.inp "$src/$d"/*.in[0-9]; do [ -e "$f" ] && inputs+=("$f"); done
  done
  while IFS=$'\t' read -r line quoted; do
    quoted=${quoted% ...}
    if [ ${#inputs[@]} = 0 ] || ! awk -v q="$quoted" '
         index($0, q) == 1 && (length($0) == length(q) || substr($0, length(q) + 1, 1) == " ") { found = 1; exit }
         END { exit !found }' "${inputs[@]}"; then
      echo "$name.md:$line: \"$quoted\" is a line of no INPUT file the page runs" >&2
      fail=1
    fi
  done < <(perl -ne 'print "$.\t$1\n" if /^\| `([A-Z]{3}> [^`]+)`/' "$page")
done

# Every fenced block is run or marked as a fragment.
for page in "$src"/docs/*.md; do
  awk -v page="$(basename "$page")" '
    /^```/ && !inblk {
      inblk = 1
      if (last !~ /<!--[ \t]*zorvel-(run|fragment)/ || last ~ /example=/) {
        printf "%s:%d: code block neither run nor marked as a fragment\n", page, NR > "/dev/stderr"
        bad = 1
      }
      next
    }
    /^```/ && inblk { inblk = 0; last = ""; next }
    inblk { next }
    NF { last = $0 }
    END { exit bad }
  ' "$page" || fail=1
done

# Space-group symbols of the manual through job type 4, in three cells (one
# fits every Laue class).
symbol_run() {  # kind symbol -> status of the first run that passed the cell check
  local kind=$1 sym=$2 cell st=1 d
  d=$(mktemp -d "$work/sym.XXXXXX")
  for cell in "10 10 10 90 90 90" "10 10 14 90 90 120" "10 10 10 80 80 80"; do
    cat > "$d/s.inp" <<EOI
INI> 4 1 0 0 0 0 0 0 0
TIT> symbol of the manual
COD> 3 1 6 0 0 0 0 0 0 0 0
BAC> 0 0 0 0 0 0
WVL> 1.5406 0 0
THE> 5 60 0.05 0 0 0
COR> 0 8 0 0 0 0 0 0
PHS> X $kind 0 0 0 0 0
SPG> $sym
MET> $cell
PRO> 1 0 0.01 0 0.01
EOI
    (cd "$d" && "$bin" s.inp) >"$d/out" 2>"$d/err"
    st=$?
    [ $st = 0 ] && break
    grep -q -i "space group\|magnetic\|generator\|primed" "$d/err" && break
  done
  cp "$d/err" "$work/symbol.out"
  rm -rf "$d"
  return $st
}
is_magnetic() {
  case "$1" in *"'"*) return 0 ;; esac
  local second
  second=$(awk '{print $2}' <<<"$1")
  [[ $second =~ ^(2[abc]|[ABCFIPR])$ ]]
}
declare -A sym_refused=() sym_magnetic=() sym_seen=()
syms=()
for page in "$src"/README.md "$src"/docs/*.md; do
  while IFS= read -r line; do
    for key in run refused magnetic; do
      list=$(grep -o "$key=\"[^\"]*\"" <<<"$line" | sed "s/^$key=\"//; s/\"\$//")
      IFS=';' read -r -a items <<<"$list"
      for it in "${items[@]}"; do
        [ -n "$it" ] || continue
        case $key in
          run) syms+=("$it") ;;
          refused) sym_refused[$it]=1; syms+=("$it") ;;
          magnetic) sym_magnetic[$it]=1; syms+=("$it") ;;
        esac
      done
    done
  done < <(grep -h "zorvel-symbols" "$page")
  while IFS= read -r span; do
    span=${span#SPG> }
    syms+=("$span")
  done < <(grep -o '`[^`]*`' "$page" | tr -d '`' |
           grep -E "^(SPG> )?[PIFABCR]( (-?[1-6][1-6]?b?'?(/[a-z]'?)?|[abcdemnHR]'?|2[abc]|[ABCFIPR]))+\$")
done
nsym=0
for sym in "${syms[@]}"; do
  [ -z "${sym_seen[$sym]:-}" ] || continue
  sym_seen[$sym]=1
  kind=0
  if [ -n "${sym_magnetic[$sym]:-}" ] || is_magnetic "$sym"; then kind=2; fi
  symbol_run "$kind" "$sym"
  st=$?
  nsym=$((nsym + 1))
  if [ -n "${sym_refused[$sym]:-}" ]; then
    if [ $st != 1 ] || ! grep -q "space group symbol" "$work/symbol.out"; then
      echo "symbol \"$sym\": the manual shows it refused; status $st" >&2
      fail=1
    fi
  elif [ $st != 0 ]; then
    echo "symbol \"$sym\" (kind $kind) of the manual is refused:" >&2
    cat "$work/symbol.out" >&2
    fail=1
  fi
done
echo "docs: $nsym space-group symbols run"

# Every INPUT file shipped in examples/ is run by the manual.
while IFS= read -r f; do
  rel=${f#"$src"/}
  if [ -z "${ran[$rel]:-}" ]; then
    echo "examples: $rel is run by no page of docs/" >&2
    fail=1
  fi
done < <(find "$src/examples" -name '*.inp' | sort)

echo "docs: $nrun runs checked"
[ "$nrun" -gt 0 ] || fail=1
if [ $fail = 0 ] && [ $nskip -gt 0 ]; then
  echo "docs: $nskip runs skipped: $skip_why"
  exit 77
fi
exit $fail
