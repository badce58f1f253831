#!/usr/bin/python3
"""Writes src/symmetry/sgdata.cpp: the settings table and the seven packed
operator tables of the 306 built-in space-group settings.

Usage: /usr/bin/python3 tools/gen_sgdata.py SETTINGS_TEXT OUTPUT.cpp

SETTINGS_TEXT is a text holding the list of the 306 settings with their full
symbols in table order, on one line starting "All 306 settings, as
number.setting and full symbol:" followed by items "N.S SYMBOL;".

Sources (Debian packages):
- python3-ase: ase/spacegroup/spacegroup.dat, the general positions in
  International Tables order with International Tables translations, for 274
  settings;
- python3-gemmi: spacegroup_table_itb(), the group of every setting; used to
  check every file entry against its setting and to build the 32 monoclinic
  cell choices 3-6 that the file lacks.
For those 32 the order is x,y,z then the two-fold or the plane (for 2/m only
the half without the inversion); among the centring-equivalent translations
the one whose operation name (2 or 21; m, a, b, c, n) is the symbol's element
is taken. The same rule is checked here against the 26 monoclinic settings the
file does hold.
"""
from toolhelp import answer_help

answer_help(__doc__, __name__)

import os
import re
import subprocess
import sys
from fractions import Fraction as Fr

import ase  # imports numpy (python3-numpy)
import gemmi

ASE_DAT = os.path.join(os.path.dirname(ase.__file__), "spacegroup", "spacegroup.dat")


def debian_version(pkg):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg], capture_output=True, text=True)
    return out.stdout.strip() or "unknown"


# ---------------------------------------------------------------- settings list

def read_settings(path):
    text = open(path, encoding="utf-8").read()
    m = re.search(r"All 306 settings, as number\.setting and full symbol:(.*)", text)
    if not m:
        sys.exit("settings list not found in " + path)
    body = m.group(1).strip()
    rows = []
    for item in body.split(";"):
        item = item.strip().rstrip(".")
        if not item:
            continue
        num, sym = item.split(" ", 1)
        itn, setn = (int(x) for x in num.split("."))
        rows.append((itn, setn, sym.strip()))
    if len(rows) != 306:
        sys.exit("expected 306 settings, found %d" % len(rows))
    return rows


def strip_axis(d):
    for pre in ("21/", "2/"):
        if d.startswith(pre):
            return d[len(pre):]
    return d


def short_symbol(itn, full):
    f = full.split(",")
    letter, d1, d2, d3 = f[0], f[1], f[2], f[3]
    fifth = f[4:] if len(f) > 4 else []
    if itn <= 2:
        s = [letter, d1]
    elif itn <= 15:
        if d2 != "1":
            s = [letter, d2, "1"]
        else:
            s = [letter, d3, "2"]
    elif itn <= 74:
        s = [letter, strip_axis(d1), strip_axis(d2), strip_axis(d3)]
    elif itn <= 194:
        s = [letter, d1] + [strip_axis(d) for d in (d2, d3) if d]
    else:
        s = [letter, d1.split("/", 1)[1] if "/" in d1 else d1, d2] + [strip_axis(d) for d in (d3,) if d]
    return ",".join(s + fifth)


# --------------------------------------------------------------- group algebra
# An operation is (R, t): R a 3x3 tuple of integer rows, t a tuple of Fractions.

def reduce_t(t):
    return tuple(x - (x.numerator // x.denominator) for x in t)


def apply_rot(R, v):
    return tuple(sum(R[i][j] * v[j] for j in range(3)) for i in range(3))


def mul(a, b):  # a after b
    Ra, ta = a
    Rb, tb = b
    R = tuple(tuple(sum(Ra[i][k] * Rb[k][j] for k in range(3)) for j in range(3)) for i in range(3))
    t = tuple(x + y for x, y in zip(apply_rot(Ra, tb), ta))
    return (R, t)


IDR = ((1, 0, 0), (0, 1, 0), (0, 0, 1))
INV = ((-1, 0, 0), (0, -1, 0), (0, 0, -1))


def neg(R):
    return tuple(tuple(-x for x in row) for row in R)


def full_set(ops, cen, centro):
    """All operations modulo lattice translations, as a set of (R, t mod 1)."""
    out = set()
    half = list(ops)
    if centro:
        half += [(neg(R), t) for R, t in ops]
    for R, t in half:
        for c in cen:
            out.add((R, reduce_t(tuple(x + y for x, y in zip(t, c)))))
    return out


def det(R):
    return (R[0][0] * (R[1][1] * R[2][2] - R[1][2] * R[2][1])
            - R[0][1] * (R[1][0] * R[2][2] - R[1][2] * R[2][0])
            + R[0][2] * (R[1][0] * R[2][1] - R[1][1] * R[2][0]))


def triplet(op):
    R, t = op
    parts = []
    for i in range(3):
        s = ""
        for j, name in enumerate("xyz"):
            c = R[i][j]
            if c == 1:
                s += ("+" if s else "") + name
            elif c == -1:
                s += "-" + name
            elif c != 0:
                raise ValueError("row element %d" % c)
        if t[i]:
            s += "+%s" % t[i]
        parts.append(s)
    return ",".join(parts)


# --------------------------------------------------------------- sources

def read_ase():
    """{number: [(setting, centro, cen, ops)]} from spacegroup.dat."""
    def frac(s):
        f = Fr(s)
        assert 12 % f.denominator == 0, s
        return f

    lines = open(ASE_DAT).read().splitlines()
    out = {}
    i = 0
    while i < len(lines):
        m = re.match(r"^(\d+)\s+(\S.*)$", lines[i])
        if not m:
            i += 1
            continue
        num = int(m.group(1))
        setting = int(lines[i + 1].split()[1])
        centro = int(lines[i + 2].split()[1])
        j = i + 3
        while "subtranslations" not in lines[j]:
            j += 1
        nsub = int(lines[j].split()[0])
        cen = [tuple(frac(x) for x in lines[j + 1 + k].split()) for k in range(nsub)]
        j += 1 + nsub
        nops = int(lines[j].split()[0])
        ops = []
        for k in range(nops):
            f = lines[j + 1 + k].split()
            rot = tuple(tuple(int(f[3 * r + c]) for c in range(3)) for r in range(3))
            ops.append((rot, tuple(frac(x) for x in f[9:12])))
        out.setdefault(num, []).append((setting, centro, cen, ops))
        i = j + 1 + nops
    return out


def gemmi_group(itn, setn, full):
    """The gemmi SpaceGroup of one setting."""
    f = full.split(",")
    fifth = f[4] if len(f) > 4 else ""
    cands = [sg for sg in gemmi.spacegroup_table_itb() if sg.number == itn]
    if 3 <= itn <= 15:
        if itn in (5, 7, 8, 9, 12, 13, 14, 15):  # three cell choices per unique axis
            qual = ["b1", "b2", "b3", "c1", "c2", "c3"][setn - 1]
        else:
            qual = ["b", "c"][setn - 1]
        cands = [sg for sg in cands if sg.qualifier == qual]
    else:
        ext = fifth if fifth else "\0"
        key = short_symbol(itn, full).split(",")
        if fifth:
            key = key[:-1]
        key = ",".join(key)

        def comma(hm):
            return ",".join(re.sub(r"-(\d)", r"\1B", p) for p in hm.upper().split())
        cands = [sg for sg in cands if comma(sg.hm) == key and sg.ext == ext]
    if len(cands) != 1:
        sys.exit("no unique gemmi group for %d.%d %s: %s" % (itn, setn, full, [c.xhm() for c in cands]))
    return cands[0]


def gemmi_ops(sg):
    ops = sg.operations()
    D = gemmi.Op.DEN
    sym = []
    for op in ops.sym_ops:
        R = tuple(tuple(v // D for v in row) for row in op.rot)
        t = reduce_t(tuple(Fr(v, D) for v in op.tran))
        sym.append((R, t))
    cen = [tuple(Fr(v, D) for v in c) for c in ops.cen_ops]
    return sym, cen


# --------------------------------------------------------------- naming

def op_name(op):
    """2 or 21 for a two-fold, m a b c n d for a plane (intrinsic translation)."""
    R, t = op
    o2 = mul(op, op)
    intr = tuple(x / 2 for x in o2[1])
    if det(R) == 1:
        return "21" if any(intr) else "2"
    nz = [x % 1 for x in intr]
    if not any(nz):
        return "M"
    k = [i for i in range(3) if nz[i]]
    if len(k) == 1 and nz[k[0]] == Fr(1, 2):
        return "ABC"[k[0]]
    if all(x in (0, Fr(1, 2)) for x in nz):
        return "N"
    return "D"


def monoclinic_rule(full, sym, cen, centro):
    """Cards of a monoclinic cell choice: x,y,z, then the two-fold or the plane."""
    f = full.split(",")
    dirs = f[1:4]
    elem = [d for d in dirs if d != "1"][0]
    want = elem.split("/")[0]
    others = [op for op in sym if op[0] != IDR and det(op[0]) == (1 if "/" in elem or want in ("2", "21") else -1)]
    R = others[0][0]
    choices = set()
    for _, t in [o for o in sym if o[0] == R]:
        for c in cen:
            choices.add(reduce_t(tuple(x + y for x, y in zip(t, c))))
    hit = sorted(t for t in choices if op_name((R, t)) == want)
    if not hit:
        sys.exit("no translation named %s for %s" % (want, full))
    # Several choices with the same name differ by a shift of the axis or
    # plane; the smallest keeps the origin of the listed general positions.
    ops = [(IDR, (Fr(0),) * 3), (R, hit[0])]
    return ops


# --------------------------------------------------------------- packing

def laue_class(itn, full):
    f = full.split(",")
    fifth = f[4] if len(f) > 4 else ""
    if itn <= 2:
        return 1
    if itn <= 15:
        return 12 if f[2] != "1" else 2
    if itn <= 74:
        return 3
    if itn <= 88:
        return 4
    if itn <= 142:
        return 5
    if itn <= 167:
        rh = fifth == "R"
        if f[2] == "":
            return 13 if rh else 6
        if f[2] == "1":
            return 15
        return 14 if rh else 7
    if itn <= 176:
        return 8
    if itn <= 194:
        return 9
    return 10 if itn <= 206 else 11


def row_code(row):
    nz = [(j, v) for j, v in enumerate(row) if v]
    if len(nz) == 1 and abs(nz[0][1]) == 1:
        return nz[0][1] * (nz[0][0] + 1)
    return None


def pack(op, first, laue, flag):
    R, t = op
    codes = [row_code(r) for r in R]
    c = 0
    for i in range(3):
        if codes[i] is None:
            if R[i] == (1, -1, 0):
                cc = i + 1
            elif R[i] == (-1, 1, 0):
                cc = -(i + 1)
            else:
                raise ValueError("row %s" % (R[i],))
            if c != 0 or i == 2:
                raise ValueError("two x-y rows")
            c = cc
            codes[i] = 0
    m = 1
    for x in t:
        m = m * x.denominator // gemmi_gcd(m, x.denominator)
    if all(x == 0 for x in t):
        m = 0
    nums = [int(x * m) for x in t] if m else [0, 0, 0]
    assert m in (0, 2, 3, 4, 6), (m, t)
    assert all(0 <= n < 8 for n in nums)
    w = ((((((c + 4) * 8 + codes[0] + 4) * 8 + codes[1] + 4) * 8 + codes[2] + 4) * 8 + m) * 8 + nums[0]) * 8 + nums[1]
    w = w * 8 + nums[2]
    if first:
        w += (laue * 8 + flag) * 8 ** 8
    assert unpack(w, first) == (op, laue if first else None, flag if first else None), (triplet(op), oct(w))
    return w


def gemmi_gcd(a, b):
    while b:
        a, b = b, a % b
    return a


def unpack(w, first):
    """Independent decoding of a word, the check on pack()."""
    d = [(w // 8 ** k) % 8 for k in range(8)]
    t = (d[2], d[1], d[0])
    m = d[3]
    r = [d[4] - 4, d[5] - 4, d[6] - 4][::-1]
    c = d[7] - 4
    rows = []
    for code in r:
        row = [0, 0, 0]
        if code:
            row[abs(code) - 1] = 1 if code > 0 else -1
        rows.append(row)
    if c:
        rows[abs(c) - 1] = [1, -1, 0] if c > 0 else [-1, 1, 0]
    tt = tuple(Fr(x, m) if m else Fr(0) for x in t)
    R = tuple(tuple(row) for row in rows)
    if first:
        return ((R, tt), w // 8 ** 9, (w // 8 ** 8) % 8)
    return ((R, tt), None, None)


# --------------------------------------------------------------- main

SYSTEMS = [  # label, width, words per entry, numbers
    ("TRI", 13, 2, range(1, 3)),
    ("MON", 13, 4, range(3, 16)),
    ("ORT", 14, 8, range(16, 75)),
    ("TET", 14, 16, range(75, 143)),
    ("RHO", 14, 12, range(143, 168)),
    ("HEX", 13, 24, range(168, 195)),
    ("KUB", 14, 48, range(195, 231)),
]


def entry_symbol(full, width):
    f = full.split(",")
    s = f[0] + "".join(x.ljust(4) for x in f[1:4])
    mark = f[4] if len(f) > 4 else ""
    if width == 14:
        s += mark if mark in ("2", "H", "R") else " "
    return s


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rows = read_settings(sys.argv[1])
    asedat = read_ase()

    entries = {s[0]: [] for s in SYSTEMS}
    settings = []
    from_ase = from_rule = 0
    for itn, setn, full in rows:
        sg = gemmi_group(itn, setn, full)
        sym, cen = gemmi_ops(sg)
        want = full_set(sym, cen, False)
        centro = (INV, (Fr(0),) * 3) in want
        ops = None
        for aset, acentro, acen, aops in asedat.get(itn, []):
            if full_set(aops, acen, acentro) == want:
                if bool(acentro) != centro:
                    sys.exit("centrosymmetric flag differs for %s" % full)
                ops = aops
                break
        if 3 <= itn <= 15:
            rule = monoclinic_rule(full, sym, cen, centro)
            if ops is not None and rule != ops:
                sys.exit("monoclinic rule fails on %s: %s" % (full, [triplet(o) for o in ops]))
            if ops is None:
                ops = rule
                from_rule += 1
            else:
                from_ase += 1
        elif ops is None:
            sys.exit("no file entry for %d.%d %s" % (itn, setn, full))
        else:
            from_ase += 1
        if full_set(ops, cen, centro) != want:
            sys.exit("operations do not give the group of %s" % full)
        assert ops[0] == (IDR, (Fr(0),) * 3)
        if centro:
            assert all(det(R) == 1 for R, _ in ops), full
        flag = 2 if centro else 1
        laue = laue_class(itn, full)
        label = [s for s in SYSTEMS if itn in s[3]][0]
        words = [pack(op, k == 0, laue, flag) for k, op in enumerate(ops)]
        assert len(words) <= label[2]
        entries[label[0]].append((itn, setn, full, entry_symbol(full, label[1]), words, ops))
        settings.append((full, short_symbol(itn, full), setn, itn))
    assert from_ase == 274 and from_rule == 32, (from_ase, from_rule)

    # worked examples of the packed words
    def find(label, full):
        return [e for e in entries[label] if e[2] == full][0][4]
    assert find("MON", "P,1,21/C,1")[:2] == [0o14245670000, 0o43612011]
    assert find("HEX", "P,61,,")[1] == 0o62473001
    assert find("RHO", "R,3,,,R")[:2] == [0o15145670000, 0o47560000]
    for full, short in (("P,1,21/C,1", "P,21/C,1"), ("P,21/B,21/C,21/A", "P,B,C,A"), ("P,4/N,21/M,2/M,1", "P,4/N,M,M,1"),
                        ("F,41/D,3B,2/M,2", "F,D,3B,M,2"), ("R,3B,2/C,,H", "R,3B,C,H")):
        assert [s[1] for s in settings if s[0] == full] == [short], full

    write_cpp(sys.argv[2], settings, entries)


def write_cpp(path, settings, entries):
    v_ase, v_gemmi, v_numpy = (debian_version(p) for p in ("python3-ase", "python3-gemmi", "python3-numpy"))
    out = []
    w = out.append
    w("// Generated by tools/gen_sgdata.py; do not edit.")
    w("// Sources: the list of the 306 settings with their full symbols in table order;")
    w("//   general positions in International Tables (Vol. A) order and translations from")
    w("//   Debian python3-ase %s, ase/spacegroup/spacegroup.dat (274 settings);" % v_ase)
    w("//   groups from Debian python3-gemmi %s, spacegroup_table_itb() (every setting" % v_gemmi)
    w("//   checked against it; the 32 monoclinic cell choices 3-6 built from it: x,y,z, then the")
    w("//   two-fold or the plane with the translation named by the symbol's element);")
    w("//   Debian python3-numpy %s." % v_numpy)
    w("// Regenerate: /usr/bin/python3 tools/gen_sgdata.py SETTINGS_LIST src/symmetry/sgdata.cpp")
    w("//   (SETTINGS_LIST: a text whose line \"All 306 settings, as number.setting and full")
    w("//   symbol: ...\" lists the settings), then review the diff.")
    w("")
    w("#include \"symmetry/sgdata.h\"")
    w("")
    w("namespace zorvel {")
    w("")
    w("const SgSetting SETTAB[NSETT] = {")
    for full, short, setn, itn in settings:
        w("    {\"%s\", \"%s\", %d, %d}," % (full.ljust(17), short.ljust(12), setn, itn))
    w("};")
    w("")
    w("namespace {")
    w("")
    w("// Words: Laue class and half-list flag (first word only), then base-8 digits")
    w("// c+4, r1+4, r2+4, r3+4, m, t1, t2, t3; each word's card in its comment.")
    for label, width, nword, _ in SYSTEMS:
        ents = entries[label]
        w("")
        w("constexpr char %s_SYM[%d][15] = {" % (label, len(ents)))
        for e in ents:
            w("    \"%s\",  // %d.%d" % (e[3], e[0], e[1]))
        w("};")
        w("constexpr int %s_WORD[%d][%d] = {" % (label, len(ents), nword))
        for itn, setn, full, _, words, ops in ents:
            w("    // %d.%d %s" % (itn, setn, full))
            nz = nword - len(words)
            for k, x in enumerate(words):
                body = "0%o" % x
                body += "".join(", 0" for _ in range(nz)) + "}," if k == len(words) - 1 else ","
                w(("    {" if k == 0 else "     ") + body + "  // " + triplet(ops[k]))
        w("};")
    w("")
    w("}  // namespace")
    w("")
    w("const SgSystem SGSYS[NSYSTM] = {")
    for label, width, nword, _ in SYSTEMS:
        w("    {\"%s\", %d, %d, %d, %s_SYM, &%s_WORD[0][0]}," % (label, len(entries[label]), width, nword, label, label))
    w("};")
    w("")
    counts = [len(entries[s[0]]) for s in SYSTEMS]
    w("static_assert(sizeof(SETTAB) / sizeof(SETTAB[0]) == 306);")
    for s, c in zip(SYSTEMS, counts):
        w("static_assert(sizeof(%s_WORD) / sizeof(%s_WORD[0]) == %d);" % (s[0], s[0], c))
    mon = [e[2] for e in entries["MON"]].index("P,1,21/C,1")
    w("// P 1 21/c 1: Laue class 12, half list, x,y,z; then -x,y+1/2,-z+1/2.")
    w("static_assert(MON_WORD[%d][0] == 014245670000 && MON_WORD[%d][1] == 043612011);" % (mon, mon))
    w("")
    w("}  // namespace zorvel")
    open(path, "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
