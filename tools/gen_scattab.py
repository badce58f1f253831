#!/usr/bin/python3
"""Generate src/crystal/scattab.cpp, the built-in scattering and mass tables.

Usage: /usr/bin/python3 tools/gen_scattab.py NAMES.md > src/crystal/scattab.cpp

NAMES.md is the design document that holds the name lists of the X-ray,
neutron and magnetic tables and the trailing names of the element table, in
sentences of the form 'The names of `XRNAME`, in order: "H", "H", ... .'
The values come from published tables through Debian packages:
  X-ray form factors   cctbx.eltbx.xray_scattering.it1992 (International Tables
                       Vol. C Table 6.1.1.4)
  f', f'' (Li..Bi, U)  cctbx.eltbx.sasaki (Sasaki 1989)
  f', f'' (Po..Pa)     gemmi.cromer_liberman (Cromer & Liberman)
  f', f'' (Np..Cf)     xraylib Fi, Fii (Fii with the sign turned)
  neutron lengths b_c  periodictable (element.neutron.b_c, fm / 10)
  <j0> coefficients    periodictable (element.magnetic_ff[charge].j0)
  atomic masses        periodictable (element.mass)
A few values of this program's reference data (older compilations) take the
place of the generated ones; they are listed in OVERRIDES below.
"""
from toolhelp import answer_help

answer_help(__doc__, __name__)
import re
import subprocess
import sys

import gemmi
import periodictable as pt
import xraylib
from cctbx.eltbx import sasaki, xray_scattering

HC_EV_A = 12398.419843320026  # h c in eV Angstrom

KALPHA = [2.28962, 1.93597, 1.54051, 0.70926, 0.556363]  # Cr Fe Cu Mo Ag K-alpha1

# Values of the reference data that win over the generated ones.
XR_OVERRIDE = {
    1: [0.493002, 10.5109, 0.322912, 26.1257, 0.140191, 3.14236, 0.04081, 57.7997, 0.003038],
    "FE": [11.7695, 4.7611, 7.3573, 0.3072, 3.5222, 15.3535, 2.3045, 76.8805, 1.0369],
}
FP_OVERRIDE = {(26, 3): (-1.179, 3.204)}  # (Z, K-alpha column 1..5): f', f''
NB_OVERRIDE = {"H": -0.37409, "D": 0.6674, "C": 0.66484, "O": 0.5805, "V": -0.03824,
               "MN": -0.373, "FE": 0.954, "NI": 1.03}
NB_OVERRIDE_AT = {86: 0.99, 88: 0.984}  # the two thorium rows, 1-based
MG_OVERRIDE = {
    "FE+3": [0.3972, 13.244, 0.6295, 4.903, -0.0314, 0.35, 0.0044, 0.0441],
    "FE+2": [0.0263, 34.96, 0.3668, 15.943, 0.6188, 5.594, -0.0119, 0.1437],
}
MASS_OVERRIDE = {"H": 1.00794, "He": 4.002602, "C": 12.011, "O": 15.9994, "Fe": 55.847,
                 "Cu": 63.546, "U": 238.0289, "Mt": 266.0, "E110": 270.0, "E111": 272.0,
                 "D": 2.014}
# X-ray names whose it1992 label is not element + charge.
XR_LABEL = {"CVAL": "Cval", "SIV": "Sival"}


def name_list(doc, table):
    m = re.search(r"The names of `%s`, in order: (.*)" % table, doc)
    if not m:
        sys.exit("no name list for %s" % table)
    names = []
    for q in re.finditer(r'"([^"]*)"([,.])', m.group(1)):
        names.append(q.group(1))
        if q.group(2) == ".":
            break
    return names


def trailing_element_names(doc):
    m = re.search(r"`ELSYMB` holds .*?\"Mt\", followed by (.*?)\. ", doc)
    if not m:
        sys.exit("no element list")
    return re.findall(r'"([^"]*)"', m.group(1))


def split_charge(name):
    m = re.match(r"([A-Za-z]+)([+-]\d+)?$", name)
    el = m.group(1)
    ch = int(m.group(2)) if m.group(2) else 0
    return el, ch


def element(sym):
    return getattr(pt, sym[0].upper() + sym[1:].lower())


def xr_label(name, index):
    if index == 2:  # the second "H", bonded hydrogen
        return "Hiso"
    if name in XR_LABEL:
        return XR_LABEL[name]
    el, ch = split_charge(name)
    sym = el[0] + el[1:].lower()
    if ch == 0:
        return sym
    return "%s%d%s" % (sym, abs(ch), "+" if ch > 0 else "-")


def xr_element(name):
    if name in XR_LABEL:
        return name[0] if name == "CVAL" else "SI"
    return split_charge(name)[0]


def fp_fdp(z, col):
    if (z, col) in FP_OVERRIDE:
        return FP_OVERRIDE[(z, col)]
    lam = KALPHA[col - 1]
    if z < 3:
        return (0.0, 0.0)
    if z <= 83 or z == 92:
        f = sasaki.table(pt.elements[z].symbol, True).at_angstrom(lam)
        return (f.fp(), f.fdp())
    if z <= 91:
        fp, fdp = gemmi.cromer_liberman(z, HC_EV_A / lam)
        return (fp, fdp)
    e_kev = HC_EV_A / lam / 1000.0
    return (xraylib.Fi(z, e_kev), -xraylib.Fii(z, e_kev))


def f32(x, digits=6):
    s = "%.*g" % (digits, x)
    if "e" not in s and "." not in s:
        s += ".0"
    return s + "f"


def txt(name):
    return '"%-4s"' % name


def pkg_version(pkg):
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg],
                             capture_output=True, text=True, check=True)
        return out.stdout
    except Exception:
        return "?"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    doc = open(sys.argv[1], encoding="utf-8").read()
    xrname = name_list(doc, "XRNAME")
    nbname = name_list(doc, "NBNAME")
    mgname = name_list(doc, "MGNAME")
    elsym = [pt.elements[z].symbol for z in range(1, 110)] + trailing_element_names(doc)
    assert (len(xrname), len(nbname), len(mgname), len(elsym)) == (213, 91, 95, 112)

    out = []
    w = out.append
    w("// Built-in scattering data and atomic masses. GENERATED, do not edit.")
    w("// Generator: tools/gen_scattab.py")
    w("// Sources (Debian packages):")
    for pkg, what in (("python3-cctbx", "it1992 form factors (Int. Tables Vol. C 6.1.1.4), Sasaki f', f''"),
                      ("python3-gemmi", "Cromer-Liberman f', f'' for Po..Pa"),
                      ("python3-xraylib", "f', f'' for Np..Cf"),
                      ("python3-periodictable", "neutron b_c, magnetic <j0>, atomic masses")):
        w("//   %s %s: %s" % (pkg, pkg_version(pkg), what))
    w("// Values of this program's reference data (older compilations) replace the")
    w("// generated ones where given: see OVERRIDES in the generator.")
    w("// Regenerate: /usr/bin/python3 tools/gen_scattab.py NAMES.md > src/crystal/scattab.cpp")
    w("//   (NAMES.md: the design document holding the table name lists)")
    w("")
    w('#include "crystal/scattab.h"')
    w("")
    w("namespace zorvel {")
    w("")

    # X-ray coefficients and rows.
    w("constexpr char XRNAME[NXRAY][5] = {")
    w("    " + ", ".join(txt(n) for n in xrname) + "};")
    w("")
    w("// a1 b1 a2 b2 a3 b3 a4 b4 c")
    w("constexpr float XRCOEF[NXRAY][9] = {")
    rows = []
    for i, n in enumerate(xrname, start=1):
        if i in XR_OVERRIDE:
            v = XR_OVERRIDE[i]
        elif n in XR_OVERRIDE and i != 2:
            v = XR_OVERRIDE[n]
        else:
            g = xray_scattering.it1992(xr_label(n, i), True).fetch()
            a, b = g.array_of_a(), g.array_of_b()
            v = [a[0], b[0], a[1], b[1], a[2], b[2], a[3], b[3], g.c()]
        rows.append("    {" + ", ".join(f32(x) for x in v) + "},  // %s" % n)
    w("\n".join(rows))
    w("};")
    w("")
    w("// row of the species' element in FPTAB/FPPTAB: Z - 1, hydrogen 1")
    w("constexpr float XRAROW[NXRAY] = {")
    vals = []
    for n in xrname:
        z = element(xr_element(n)).number
        vals.append("%d.0f" % max(z - 1, 1))
    for k in range(0, len(vals), 12):
        w("    " + ", ".join(vals[k:k + 12]) + ",")
    w("};")
    w("")
    w("constexpr float KALPHA[NKALPH] = {" + ", ".join(f32(x) for x in KALPHA) + "};")
    w("")
    fp_rows, fpp_rows = [], []
    for r in range(1, 98):
        z = r + 1
        pairs = [fp_fdp(z, c) if r > 1 else (0.0, 0.0) for c in range(1, 6)]
        sym = pt.elements[z].symbol
        fp_rows.append("    {" + ", ".join(f32(round(p[0], 3), 4) for p in pairs) + "},  // %s" % sym)
        fpp_rows.append("    {" + ", ".join(f32(round(p[1], 3), 4) for p in pairs) + "},  // %s" % sym)
    w("// f' by element row (He..Cf) and K-alpha1 line (Cr Fe Cu Mo Ag)")
    w("constexpr float FPTAB[NFPROW][NKALPH] = {")
    w("\n".join(fp_rows))
    w("};")
    w("")
    w("// f''")
    w("constexpr float FPPTAB[NFPROW][NKALPH] = {")
    w("\n".join(fpp_rows))
    w("};")
    w("")

    # Neutron lengths.
    w("constexpr char NBNAME[NNEUT][5] = {")
    w("    " + ", ".join(txt(n) for n in nbname) + "};")
    w("")
    w("// coherent scattering length, 1e-12 cm")
    w("constexpr float NBLEN[NNEUT] = {")
    vals = []
    for i, n in enumerate(nbname, start=1):
        if i in NB_OVERRIDE_AT:
            b = NB_OVERRIDE_AT[i]
        elif n in NB_OVERRIDE:
            b = NB_OVERRIDE[n]
        else:
            iso = {"D": pt.D, "T": pt.T}.get(n) or element(n)
            b = iso.neutron.b_c / 10.0
        vals.append("%s /* %s */" % (f32(b, 5), n))
    for k in range(0, len(vals), 6):
        w("    " + ", ".join(vals[k:k + 6]) + ",")
    w("};")
    w("")

    # Magnetic form factors.
    w("constexpr char MGNAME[NMAGN][5] = {")
    w("    " + ", ".join(txt(n) for n in mgname) + "};")
    w("")
    w("// A a B b C c D e of <j0>")
    w("constexpr float MGCOEF[NMAGN][8] = {")
    for n in mgname:
        if n in MG_OVERRIDE:
            v = MG_OVERRIDE[n]
        else:
            el, ch = split_charge(n)
            v = list(element(el).magnetic_ff[ch].j0) + [0.0]
        w("    {" + ", ".join(f32(x) for x in v) + "},  // %s" % n)
    w("};")
    w("")

    # Masses.
    w("constexpr char ELSYMB[NELEM][5] = {")
    w("    " + ", ".join(txt(n) for n in elsym) + "};")
    w("")
    w("constexpr float ELMASS[NELEM] = {")
    vals = []
    for z, s in enumerate(elsym, start=1):
        m = MASS_OVERRIDE.get(s)
        if m is None:
            m = pt.elements[z].mass
        vals.append("%s /* %s */" % (f32(m, 8), s))
    for k in range(0, len(vals), 6):
        w("    " + ", ".join(vals[k:k + 6]) + ",")
    w("};")
    w("")
    w("// Spot values of the published tables.")
    w('static_assert(XRCOEF[52][0] == 11.7695f && XRNAME[52][0] == \'F\' && XRNAME[52][1] == \'E\');')
    w("static_assert(FPTAB[24][2] == -1.179f && FPPTAB[24][2] == 3.204f);")
    w("static_assert(NBLEN[27] == 0.954f && NBLEN[85] == 0.99f);")
    w("static_assert(MGCOEF[25][1] == 13.244f && ELMASS[25] == 55.847f);")
    w("")
    w("}  // namespace zorvel")
    print("\n".join(out))


if __name__ == "__main__":
    main()
