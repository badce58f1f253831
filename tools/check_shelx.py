#!/usr/bin/python3
"""Reads every golden SHELX instruction file (tests/cases/*/expected/*.res)
with cctbx's SHELX reader and checks what it finds against the refined values
of the same run's final listing (expected/report): cell, space group,
atoms, occupancies and displacement parameters. Writes what cctbx read and
the outcome of each check to tests/cases/<case>/cctbx_reading.txt and exits
with status 1 when a check fails. Run it when these fixtures change.
Usage (no options):

    sudo apt-get install python3-cctbx
    /usr/bin/python3 tools/check_shelx.py
"""
from toolhelp import answer_help

answer_help(__doc__, __name__)
import glob
import math
import os
import re
import sys

import iotbx.shelx
from cctbx import adptbx, sgtbx

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
PI2 = 9.869604


def final_listing(report):
    """Per phase of data set 1: cell, atoms (x y z B N and b11..b23)."""
    text = report[report.index("New parameters and standard deviations:"):]
    text = text.split("Data set  2:")[0]
    phases = {}
    parts = re.split(r"\n  Phase +(\d+): \S*", text)
    for i in range(1, len(parts), 2):
        p, body = int(parts[i]), parts[i + 1]
        atoms = {}
        sec = body.split("Atom parameters:")[1]
        lines = sec.strip().splitlines()
        j = 1
        while j < len(lines) and lines[j].strip():
            f = lines[j].split()
            atoms[f[0]] = {"x": [float(f[1]), float(f[3]), float(f[5])]}
            j += 1
        j += 2
        while j < len(lines) and lines[j].strip():
            f = lines[j].split()
            atoms[f[0]]["B"], atoms[f[0]]["N"] = float(f[1]), float(f[3])
            j += 1
        if "Anisotropic temperature factors:" in body:
            an = body.split("Anisotropic temperature factors:")[1].strip().splitlines()
            k = 1
            for col in (0, 3):
                while k < len(an) and an[k].strip():
                    f = an[k].split()
                    atoms[f[0]].setdefault("b", [0.0] * 6)
                    atoms[f[0]]["b"][col:col + 3] = [float(f[1]), float(f[3]), float(f[5])]
                    k += 1
                k += 2
        cell = []
        for name in ("A", "B", "C", "Alpha", "Beta", "Gamma"):
            m = re.search(r"\n  %s +=\s+(\S+) \+-" % name, body.split("Cell parameters:")[1])
            cell.append(float(m.group(1)))
        phases[p] = {"atoms": atoms, "cell": cell}
    return phases


def input_phases(inp):
    """Per phase of data set 1: the anisotropic type (PHS> field 5)."""
    types = []
    for line in open(inp):
        if line.startswith("PHS>"):
            types.append(int(round(float(line[4:].split()[4]))))
        elif line.startswith("TIT>") and types:
            break
    return types


def check_file(res, out):
    case_dir = os.path.dirname(os.path.dirname(res))
    report = open(os.path.join(case_dir, "expected", "report")).read()
    listing = final_listing(report)
    inp = glob.glob(os.path.join(case_dir, "*.inp"))[0]
    anitypes = input_phases(inp)
    stem = os.path.splitext(os.path.basename(inp))[0]
    m = re.fullmatch(re.escape(stem) + r"(\d*)\.res", os.path.basename(res))
    p = int(m.group(1)) if m.group(1) else 1
    want = listing[p]
    ok = True

    def check(what, good):
        nonlocal ok
        out.append("  %-60s %s" % (what, "ok" if good else "DIFFERS"))
        ok = ok and good

    xs = iotbx.shelx._cctbx_xray_structure_from(file=open(res))
    uc = xs.unit_cell()
    out.append("%s (phase %d)" % (os.path.relpath(res, ROOT), p))
    out.append("  cell %s" % " ".join("%.5f" % v for v in uc.parameters()))
    sg = xs.space_group_info()
    # The set-up listing of data set 1 names each phase's group in phase order.
    numbers = re.findall(r"Space group no\. +(\d+), +cell choice +(\d+)", report)
    number = numbers[p - 1] if len(numbers) >= p else None
    out.append("  space group %s, %d operations" % (sg, xs.space_group().order_z()))
    for sc in xs.scatterers():
        u = sc.u_iso if not sc.flags.use_u_aniso() else None
        out.append("  atom %-4s %-3s site %s occupancy %.5f multiplicity %d %s" % (
            sc.label, sc.scattering_type, " ".join("%.5f" % v for v in sc.site), sc.occupancy,
            sc.multiplicity(), "u_iso %.5f" % u if u is not None else
            "u_cif " + " ".join("%.5f" % v for v in adptbx.u_star_as_u_cif(uc, sc.u_star))))

    check("cell against the final listing",
          all(abs(a - b) < 2e-5 * max(1.0, abs(b)) for a, b in zip(uc.parameters(), want["cell"])))
    if number:
        n, choice = int(number[0]), int(number[1])
        ref = None
        for sym in ("%d:%d" % (n, choice), "%d" % n):
            try:
                ref = sgtbx.space_group_info(sym).group()
                break
            except RuntimeError:
                continue
        check("space group equals group %d (choice %d)" % (n, choice),
              ref is not None and ref == xs.space_group())
    astar = uc.reciprocal_parameters()[:3]
    anityp = anitypes[p - 1]
    for sc in xs.scatterers():
        atom = want["atoms"][sc.label.capitalize()] if sc.label.capitalize() in want["atoms"] else \
            want["atoms"][next(k for k in want["atoms"] if k.upper() == sc.label.upper())]
        check("%s: site" % sc.label, all(abs(a - b) < 2e-5 for a, b in zip(sc.site, atom["x"])))
        check("%s: occupancy equals the refined N" % sc.label, abs(sc.occupancy - atom["N"]) < 2e-4)
        if not sc.flags.use_u_aniso():
            check("%s: U_iso = B / 8 pi^2" % sc.label, abs(sc.u_iso - atom["B"] / (8 * PI2)) < 2e-5)
        else:
            b = atom["b"]  # b11 b22 b33 b12 b13 b23
            ij = [(0, 0), (1, 1), (2, 2), (0, 1), (0, 2), (1, 2)]
            if anityp == 0:
                u = [b[m] / (2 * PI2 * astar[i] * astar[j]) for m, (i, j) in enumerate(ij)]
            elif anityp == 1:
                u = [v / (8 * PI2) for v in b]
            else:
                u = list(b)
            got = adptbx.u_star_as_u_cif(uc, sc.u_star)  # U11 U22 U33 U12 U13 U23
            check("%s: U_ij from the refined anisotropic values" % sc.label,
                  all(abs(g - w) < 2e-5 for g, w in zip(got, u)))
    return ok


def main():
    cases = {}
    for res in sorted(glob.glob(os.path.join(ROOT, "tests", "cases", "*", "expected", "*.res"))):
        cases.setdefault(os.path.dirname(os.path.dirname(res)), []).append(res)
    good = True
    for case_dir, files in cases.items():
        out = ["What cctbx's SHELX reader (iotbx.shelx) finds in the SHELX files of this case,",
               "checked against the run's final listing by tools/check_shelx.py.", ""]
        for res in files:
            good = check_file(res, out) and good
            out.append("")
        with open(os.path.join(case_dir, "cctbx_reading.txt"), "w") as f:
            f.write("\n".join(out))
        print("\n".join(out))
    sys.exit(0 if good else 1)


if __name__ == "__main__":
    main()
