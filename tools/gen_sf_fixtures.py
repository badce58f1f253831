#!/usr/bin/python3
"""Reference structure factors of real structures, computed with cctbx.

Usage: /usr/bin/python3 tools/gen_sf_fixtures.py tests/crystal/data

Writes one sf_<name>.txt per structure: the cell, the symmetry cards (the
proper half with flag 2 for groups centred at the origin, otherwise every
operation of the primitive part with flag 1), the centring letter, the types
(nine form-factor coefficients, f', f''; neutron: b as f'), the atoms with
multiplicity and displacement parameters, and per reflection A, B and |F|^2
from cctbx's direct summation over the whole group.
"""
from toolhelp import answer_help

answer_help(__doc__, __name__)
import os
import subprocess
import sys

from cctbx import adptbx, crystal, miller, sgtbx, xray
from cctbx.array_family import flex
from cctbx.eltbx import sasaki, xray_scattering
import math

WAVE = 1.54056

# name, space group, cell, radiation, anisotropic type, d_min, with f'/f'',
# atoms: (label, type, x, y, z, B, occupancy, U_cif aniso or None)
STRUCTURES = [
    ("nacl", "F m -3 m", (5.6402, 5.6402, 5.6402, 90, 90, 90), 1, 0, 0.9, True,
     [("Na", "NA", 0, 0, 0, 1.2, 1.0, None), ("Cl", "CL", 0.5, 0.5, 0.5, 0.9, 1.0, None)]),
    ("rutile", "P 42/m n m", (4.5937, 4.5937, 2.9587, 90, 90, 90), 1, 0, 1.0, False,
     [("Ti", "TI", 0, 0, 0, 0.45, 1.0, None), ("O", "O", 0.3048, 0.3048, 0, 0.6, 1.0, None)]),
    ("zircon", "I 41/a m d :2", (6.607, 6.607, 5.982, 90, 90, 90), 1, 2, 1.1, True,
     [("Zr", "ZR", 0, 0.75, 0.125, 0.3, 1.0, None), ("Si", "SI", 0, 0.75, 0.625, 0.4, 1.0, None),
      ("O", "O", 0, 0.0661, 0.1953, 0.0, 0.95, (0.011, 0.007, 0.009, 0.0, 0.0, 0.002))]),
    ("quartz", "P 32 2 1", (4.9134, 4.9134, 5.4052, 90, 90, 120), 1, 0, 1.2, True,
     [("Si", "SI", 0.4697, 0, 0, 0.5, 1.0, None), ("O", "O", 0.4135, 0.2669, 0.1191, 0.9, 1.0, None)]),
    ("diamond", "F d -3 m :1", (3.5668, 3.5668, 3.5668, 90, 90, 90), 1, 0, 0.8, False,
     [("C", "C", 0, 0, 0, 0.2, 1.0, None)]),
    ("corundum", "R -3 c :H", (4.759, 4.759, 12.992, 90, 90, 120), 2, 0, 1.1, False,
     [("Al", "AL", 0, 0, 0.35216, 0.0, 1.0, (0.0030, 0.0030, 0.0031, 0.0015, 0.0, 0.0)),
      ("O", "O", 0.30624, 0, 0.25, 0.35, 1.0, None)]),
    ("zincite", "P 63 m c", (3.2496, 3.2496, 5.2042, 90, 90, 120), 2, 1, 0.9, False,
     [("Zn", "ZN", 1 / 3, 2 / 3, 0, 0.0, 1.0, (0.0080, 0.0080, 0.0070, 0.0040, 0.0, 0.0)),
      ("O", "O", 1 / 3, 2 / 3, 0.3819, 0.6, 1.0, None)]),
]
NEUTRON_B = {"AL": 0.3449, "O": 0.5803, "ZN": 0.5680}  # 1e-12 cm


def label(t):
    return t[0] + t[1:].lower()


def cards(sg):
    if sg.is_origin_centric():
        ops = [sg(0, 0, j) for j in range(sg.n_smx())]
        flag = 2
    else:
        ops = [sg(0, i, j) for i in range(sg.f_inv()) for j in range(sg.n_smx())]
        flag = 1
    out = []
    for op in ops:
        r = op.r().num()
        t = [x / op.t().den() % 1.0 for x in op.t().num()]
        out.append(list(r) + t)
    return flag, out


def main():
    outdir = sys.argv[1]
    ver = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"],
                         capture_output=True, text=True).stdout
    for name, sym, cell, rad, anityp, dmin, anom, atoms in STRUCTURES:
        cs = crystal.symmetry(unit_cell=cell, space_group_symbol=sym)
        sg = cs.space_group()
        uc = cs.unit_cell()
        types = []
        for a in atoms:
            if a[1] not in types:
                types.append(a[1])
        scat = flex.xray_scatterer()
        for lab, typ, x, y, z, b, occ, uaniso in atoms:
            s = xray.scatterer(label=lab, site=(x, y, z), occupancy=occ, scattering_type=typ)
            if uaniso is not None:
                ustar = adptbx.u_cif_as_u_star(uc, uaniso)
                site_sym = sgtbx.site_symmetry(uc, sg, (x, y, z))
                s.u_star = site_sym.average_u_star(ustar)
                s.flags.set_use_u_iso(False)
                s.flags.set_use_u_aniso(True)
            else:
                s.u_iso = adptbx.b_as_u(b)
            if rad == 1 and anom:
                f = sasaki.table(label(typ), True).at_angstrom(WAVE)
                s.fp, s.fdp = round(f.fp(), 3), round(f.fdp(), 3)
            scat.append(s)
        xs = xray.structure(crystal_symmetry=cs, scatterers=scat)
        custom = {}
        for t in types:
            if rad == 1:
                custom[t] = xray_scattering.it1992(label(t), True).fetch()
            else:
                custom[t] = xray_scattering.gaussian(NEUTRON_B[t])
        xs.scattering_type_registry(custom_dict=custom)
        ms = miller.build_set(cs, anomalous_flag=not sg.is_centric(), d_min=dmin)
        ms = ms.sort(by_value="resolution")
        fc = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc()
        flag, cl = cards(sg)
        lines = ["# Reference structure factors from python3-cctbx %s (direct summation)." % ver,
                 "# Regenerate: /usr/bin/python3 tools/gen_sf_fixtures.py tests/crystal/data",
                 "name %s" % name, "radtyp %d" % rad, "wave %.5f" % WAVE, "anityp %d" % anityp,
                 "cell " + " ".join("%.5f" % c for c in cell),
                 "lattic %s" % sg.conventional_centring_type_symbol(),
                 "centro %d" % flag, "nsym %d" % len(cl)]
        for c in cl:
            lines.append("card " + " ".join("%d" % v for v in c[:9]) + " " +
                         " ".join("%.8f" % v for v in c[9:]))
        lines.append("ntype %d" % len(types))
        for t in types:
            if rad == 1:
                g = custom[t]
                a, b = g.array_of_a(), g.array_of_b()
                co = [a[0], b[0], a[1], b[1], a[2], b[2], a[3], b[3], g.c()]
                sc0 = [s for s in xs.scatterers() if s.scattering_type == t][0]
                fp, fdp = sc0.fp, sc0.fdp
            else:
                co = [0.0] * 9
                fp, fdp = NEUTRON_B[t], 0.0
            lines.append("type %s " % t + " ".join("%.6g" % v for v in co) + " %.6g %.6g" % (fp, fdp))
        for (lab, typ, x, y, z, b, occ, uaniso), s in zip(atoms, xs.scatterers()):
            mult = s.multiplicity()
            beta = [0.0] * 6
            if uaniso is not None:
                ustar = s.u_star
                if anityp == 0:
                    uu = [2 * math.pi ** 2 * u for u in ustar]
                elif anityp == 1:
                    uu = [8 * math.pi ** 2 * u for u in adptbx.u_star_as_u_cif(uc, ustar)]
                else:
                    uu = list(adptbx.u_star_as_u_cif(uc, ustar))
                # cctbx order 11 22 33 12 13 23
                beta = uu
            lines.append("atom %s %s %d %.8f %.8f %.8f %.6g %.6g " % (lab, typ, mult, x, y, z, b if uaniso is None else 0.0, occ)
                         + " ".join("%.8g" % v for v in beta))
        idx = list(ms.indices())
        data = list(fc.data())
        lines.append("nref %d" % len(idx))
        for h, f in zip(idx, data):
            lines.append("ref %d %d %d %.6f %.6f %.6f" % (h[0], h[1], h[2], f.real, f.imag, abs(f) ** 2))
        with open(os.path.join(outdir, "sf_%s.txt" % name), "w") as fh:
            fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
