#!/usr/bin/python3
"""Reference interatomic distances for the distance-listing tests.

For a few real structures it writes, for every pair of atoms (i, j >= i),
each distinct distance from atom i to the images of atom j up to the distance
limit, with the number of images at that distance. The distances come from
cctbx's pair table (crystal.pair_asu_table, every interaction from atom i),
checked against a brute-force enumeration over gemmi's operations (centring
included) and lattice translations; the script stops when the two disagree.
Both are Debian packages (python3-cctbx, python3-gemmi), independent of the
program.

Usage (regenerates the fixture):
  /usr/bin/python3 tools/distances_reference.py > tests/crystal/data/distances_reference.txt
"""
from toolhelp import answer_help

answer_help(__doc__, __name__)
import itertools
import math
import sys
from collections import Counter

import gemmi
from cctbx import crystal, xray
from cctbx.array_family import flex

# name, gemmi/cctbx setting, the program's comma symbol, cell, distance limit,
# atoms (label, x, y, z)
CASES = [
    ("nacl", "F m -3 m", "F,4/M,3B,2/M", (5.6402, 5.6402, 5.6402, 90, 90, 90), 4.5,
     [("Na", 0, 0, 0), ("Cl", 0.5, 0.5, 0.5)]),
    ("quartz", "P 32 2 1", "P,32,2,1", (4.9134, 4.9134, 5.4052, 90, 90, 120), 3.3,
     [("Si", 0.4697, 0, 2 / 3), ("O", 0.4135, 0.2669, 0.1191 + 2 / 3)]),
    ("zircon", "I 41/a m d :2", "I,41/A,2/M,2/D,2", (6.607, 6.607, 5.982, 90, 90, 90), 3.7,
     [("Zr", 0, 0.75, 0.125), ("Si", 0, 0.75, 0.625), ("O", 0, 0.0661, 0.1953)]),
    ("corundum", "R -3 c :H", "R,3B,2/C,,H", (4.759, 4.759, 12.992, 90, 90, 120), 3.0,
     [("Al", 0, 0, 0.35216), ("O", 0.30624, 0, 0.25)]),
]

TOL = 1e-5


def cctbx_distances(setting, cell, dmax, atoms):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=setting)
    xs = xray.structure(crystal_symmetry=cs, scatterers=flex.xray_scatterer(
        [xray.scatterer(a[0], a[1:]) for a in atoms]))
    pst = xs.pair_asu_table(distance_cutoff=dmax + 1e-4).extract_pair_sym_table(
        skip_j_seq_less_than_i_seq=False, all_interactions_from_inside_asu=True)
    uc = xs.unit_cell()
    sites = xs.sites_frac()
    out = {}
    for i, row in enumerate(pst):
        for j, ops in row.items():
            for op in ops:
                d = uc.distance(sites[i], op * sites[j])
                if TOL < d <= dmax:
                    out.setdefault((i, j), []).append(d)
    return out


def gemmi_distances(setting, cell, dmax, atoms):
    uc = gemmi.UnitCell(*cell)
    ops = gemmi.SpaceGroup(setting).operations()
    out = {}
    reach = [int(math.ceil(dmax / l)) + 1 for l in (uc.a, uc.b, uc.c)]
    for i, a in enumerate(atoms):
        xi = uc.orthogonalize(gemmi.Fractional(*a[1:]))
        for j, b in enumerate(atoms):
            images = []
            for op in ops:
                p = [v % 1.0 for v in op.apply_to_xyz(list(b[1:]))]
                if not any(all(min(abs(p[c] - q[c]), 1 - abs(p[c] - q[c])) < TOL for c in range(3))
                           for q in images):
                    images.append(p)
            for p in images:
                for n in itertools.product(*[range(-r, r + 1) for r in reach]):
                    x = uc.orthogonalize(gemmi.Fractional(*[p[c] + n[c] for c in range(3)]))
                    d = xi.dist(x)
                    if TOL < d <= dmax:
                        out.setdefault((i, j), []).append(d)
    return out


def distinct(ds):
    """Distinct distances in ascending order with their counts (equal within 1e-5)."""
    groups = []
    for d in sorted(ds):
        if groups and d - groups[-1][0] < TOL:
            groups[-1][1] += 1
        else:
            groups.append([d, 1])
    return groups


def main():
    w = sys.stdout.write
    w("# Interatomic distances from cctbx pair tables (python3-cctbx), checked against gemmi.\n")
    w("# Regenerate: /usr/bin/python3 tools/distances_reference.py"
      " > tests/crystal/data/distances_reference.txt\n")
    for name, setting, symbol, cell, dmax, atoms in CASES:
        a = cctbx_distances(setting, cell, dmax, atoms)
        b = gemmi_distances(setting, cell, dmax, atoms)
        for key in set(a) | set(b):
            ga, gb = distinct(a.get(key, [])), distinct(b.get(key, []))
            if len(ga) != len(gb) or any(x[1] != y[1] or abs(x[0] - y[0]) > 1e-6 for x, y in zip(ga, gb)):
                sys.exit(f"{name} pair {key}: cctbx {ga} gemmi {gb}")
        w(f"structure {name}\nsymbol {symbol}\ncell {' '.join(str(v) for v in cell)}\ndmax {dmax}\n")
        for lab, x, y, z in atoms:
            w(f"atom {lab} {x:.6f} {y:.6f} {z:.6f}\n")
        for i in range(len(atoms)):
            for j in range(i, len(atoms)):
                for d, n in distinct(a.get((i, j), [])):
                    w(f"pair {i + 1} {j + 1} {d:.6f} {n}\n")
        w("end\n")


if __name__ == "__main__":
    main()
