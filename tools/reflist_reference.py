#!/usr/bin/python3
"""Reference reflection lists for the reflection-generation tests.

For a set of real structures (every Laue class, cubic with both origin
choices, rhombohedral groups on both axes, monoclinic with non-standard cell
choices) it writes the symmetry cards (as the program holds them: centring
letter, the half list without the inversion when the inversion at the origin
belongs to the group), the Laue-group rotations, and every class of
equivalent reflections in a 2-theta window that the space group allows, with
its multiplicity and d-spacing. Absences, orbits and d come from gemmi
(Debian python3-gemmi), independent of the program.

Usage (regenerates the fixture):
  /usr/bin/python3 tools/reflist_reference.py > tests/crystal/data/reflist_reference.txt
"""
from toolhelp import answer_help

answer_help(__doc__, __name__)
import math
import sys

import gemmi

# name, gemmi setting, the program's comma symbol of the setting, its Laue class code, cell, lambda, 2-theta window
CASES = [
    ("Si Fd-3m origin 2", "F d -3 m:2", "F,41/D,3B,2/M,2", 11, (5.4309, 5.4309, 5.4309, 90, 90, 90), 1.5406, 5, 150),
    ("Si Fd-3m origin 1", "F d -3 m:1", "F,41/D,3B,2/M,1", 11, (5.4309, 5.4309, 5.4309, 90, 90, 90), 1.5406, 5, 150),
    ("NaCl Fm-3m", "F m -3 m", "F,4/M,3B,2/M", 11, (5.6402, 5.6402, 5.6402, 90, 90, 90), 1.5406, 5, 150),
    ("alpha-Fe Im-3m, high indices", "I m -3 m", "I,4/M,3B,2/M", 11, (2.8665, 2.8665, 2.8665, 90, 90, 90), 0.25, 5, 120),
    ("pyrite Pa-3", "P a -3", "P,21/A,3B,", 10, (5.417, 5.417, 5.417, 90, 90, 90), 1.5406, 5, 110),
    ("corundum R-3c hexagonal axes", "R -3 c:H", "R,3B,2/C,,H", 7, (4.7589, 4.7589, 12.991, 90, 90, 120), 0.7093, 5, 70),
    ("corundum R-3c rhombohedral axes", "R -3 c:R", "R,3B,2/C,,R", 14, "rh:4.7589:12.991", 0.7093, 5, 70),
    ("ilmenite R-3 rhombohedral axes", "R -3:R", "R,3B,,,R", 13, "rh:5.088:14.085", 1.5406, 5, 110),
    ("ilmenite R-3 hexagonal axes", "R -3:H", "R,3B,,,H", 6, (5.088, 5.088, 14.085, 90, 90, 120), 1.5406, 5, 110),
    ("Mg P63/mmc", "P 63/m m c", "P,63/M,2/M,2/C", 9, (3.2094, 3.2094, 5.2108, 90, 90, 120), 1.5406, 5, 150),
    ("apatite P63/m", "P 63/m", "P,63/M,,", 8, (9.42, 9.42, 6.88, 90, 90, 120), 1.5406, 5, 60),
    ("P61", "P 61", "P,61,,", 8, (6.0, 6.0, 14.0, 90, 90, 120), 1.5406, 5, 60),
    ("P-31m", "P -3 1 m", "P,3B,1,2/M", 15, (5.3, 5.3, 4.4, 90, 90, 120), 1.5406, 5, 90),
    ("P-3", "P -3", "P,3B,,", 6, (6.1, 6.1, 5.0, 90, 90, 120), 1.5406, 5, 80),
    ("P-3m1", "P -3 m 1", "P,3B,2/M,1", 7, (4.0, 4.0, 6.3, 90, 90, 120), 1.5406, 5, 110),
    ("anatase I41/amd origin 2", "I 41/a m d:2", "I,41/A,2/M,2/D,2", 5, (3.7845, 3.7845, 9.5143, 90, 90, 90), 1.5406, 5, 150),
    ("P42/n origin 2", "P 42/n:2", "P,42/N,,,2", 4, (7.5, 7.5, 4.9, 90, 90, 90), 1.5406, 5, 80),
    ("P21/c", "P 1 21/c 1", "P,1,21/C,1", 12, (5.1, 8.3, 7.2, 90, 103.0, 90), 1.5406, 5, 70),
    ("I2/a (C2/c cell choice 3)", "I 1 2/a 1", "I,1,2/A,1", 12, (9.9, 8.9, 5.2, 90, 106.0, 90), 1.5406, 5, 70),
    ("P1121/b (unique axis c)", "P 1 1 21/b", "P,1,1,21/B", 2, (5.2, 7.3, 6.1, 90, 90, 97.0), 1.5406, 5, 70),
    ("Pnma", "P n m a", "P,21/N,21/M,21/A", 3, (5.6, 7.8, 5.5, 90, 90, 90), 1.5406, 5, 80),
    ("Cmcm", "C m c m", "C,2/M,2/C,21/M", 3, (3.0, 9.6, 7.2, 90, 90, 90), 1.5406, 5, 100),
    ("P212121", "P 21 21 21", "P,21,21,21", 3, (5.5, 6.6, 7.7, 90, 90, 90), 1.5406, 5, 70),
    ("P-1", "P -1", "P,1B,,", 1, (5.1, 6.2, 7.3, 88.0, 95.0, 101.0), 1.5406, 5, 60),
]


def rhombohedral(a, c):
    """Rhombohedral cell of the hexagonal (obverse) cell a, c."""
    ar = math.sqrt(a * a / 3.0 + c * c / 9.0)
    cosal = (2.0 * c * c - 3.0 * a * a) / (2.0 * c * c + 6.0 * a * a)
    al = math.degrees(math.acos(cosal))
    return (round(ar, 5), round(ar, 5), round(ar, 5), round(al, 4), round(al, 4), round(al, 4))


def main():
    out = sys.stdout
    out.write("# Reference reflection lists: gemmi %s (Debian python3-gemmi)\n" % gemmi.__version__)
    out.write("# regenerate: /usr/bin/python3 tools/reflist_reference.py > tests/crystal/data/reflist_reference.txt\n")
    out.write("# per case: cell, wave and window, cards (rotation rows, translation in 1/24),\n")
    out.write("# Laue rotations (h' = h R), then one line per reflection class: a member h k l, multiplicity, d\n")
    for name, hm, comma, laue, cell, wave, tlo, thi in CASES:
        if isinstance(cell, str):
            _, a, c = cell.split(":")
            cell = rhombohedral(float(a), float(c))
        sg = gemmi.SpaceGroup(hm)
        ops = sg.operations()
        uc = gemmi.UnitCell(*cell)
        letter = sg.centring_type()
        den = gemmi.Op.DEN
        inv = gemmi.Op("-x,-y,-z")
        # inversion at the origin, modulo centring
        centro = any((inv * gemmi.Op("x,y,z")).rot == op.rot and
                     all((op.tran[i] - c[i]) % den == 0 for i in range(3))
                     for op in ops.sym_ops for c in ops.cen_ops)
        def det(r):
            return (r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                    r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                    r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]))
        cards = [op for op in ops.sym_ops if not centro or det(op.rot) > 0]
        rots = []
        for op in ops.sym_ops:
            for sgn in (1, -1):
                r = tuple(tuple(sgn * x // den for x in row) for row in op.rot)
                if r not in rots:
                    rots.append(r)
        out.write("case %s\n" % name)
        out.write("setting %s symbol %s lattice %s laue %d centro %d\n" % (hm, comma, letter, laue, 2 if centro else 1))
        out.write("cell %s\n" % " ".join("%.5f" % x for x in cell))
        out.write("wave %.5f window %.3f %.3f\n" % (wave, tlo, thi))
        out.write("cards %d\n" % len(cards))
        for op in cards:
            r = [x // den for row in op.rot for x in row]
            t = [x % den for x in op.tran]
            out.write(" ".join("%d" % x for x in r + t) + "\n")
        out.write("laueops %d\n" % len(rots))
        for r in rots:
            out.write(" ".join("%d" % x for row in r for x in row) + "\n")
        dmin = wave / (2.0 * math.sin(math.radians(thi) / 2.0))
        dmax = wave / (2.0 * math.sin(math.radians(tlo) / 2.0))
        hm_ = [int(cell[i] / dmin) + 2 for i in range(3)]
        seen = set()
        classes = []
        for h in range(-hm_[0], hm_[0] + 1):
            for k in range(-hm_[1], hm_[1] + 1):
                for l in range(-hm_[2], hm_[2] + 1):
                    if (h, k, l) == (0, 0, 0) or (h, k, l) in seen:
                        continue
                    d = uc.calculate_d([h, k, l])
                    if d < dmin or d > dmax:
                        continue
                    orbit = set()
                    for op in ops.sym_ops:
                        g = tuple(op.apply_to_hkl([h, k, l]))
                        orbit.add(g)
                        orbit.add((-g[0], -g[1], -g[2]))
                    seen |= orbit
                    if ops.is_systematically_absent([h, k, l]):
                        continue
                    classes.append((d, max(orbit), len(orbit)))
        classes.sort(key=lambda c: (-c[0], c[1]))
        out.write("refl %d\n" % len(classes))
        for d, hkl, mult in classes:
            out.write("%d %d %d %d %.6f\n" % (hkl[0], hkl[1], hkl[2], mult, d))
    out.write("end\n")


if __name__ == "__main__":
    main()
