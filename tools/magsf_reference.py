#!/usr/bin/python3
"""Reference magnetic structure factors by direct evaluation.

Each case lists every magnetic atom of its magnetic cell explicitly, with its
moment (Bohr magnetons, components along the unit vectors of a, b, c) and
full weight; no symmetry operation is used. The moments are turned into
Cartesian vectors, the magnetic structure-factor vector
F_M = sum_j f_j(s) exp(-B_j s^2) m_j exp(2 pi i H.x_j) is summed, and its
part perpendicular to the scattering vector Q = sum_i H_i a*_i is taken as
F_M - (F_M.e)e with e = Q/|Q|. Printed per reflection (the program's h k l m,
real position h + m q): |F_M|^2 and 0.0729 |F_M perp|^2, both per chemical
cell (a magnetic cell n times larger divides F_M by n).

Usage (regenerates the fixture):
  /usr/bin/python3 tools/magsf_reference.py > tests/crystal/data/magsf_reference.txt
"""
from toolhelp import answer_help

answer_help(__doc__, __name__)
import math

import numpy as np

# Magnetic form factor <j0> coefficients A a B b C c D used by every case.
FORM = (0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044)
BISO = 0.35


def basis(cell):
    a, b, c, al, be, ga = cell
    al, be, ga = (math.radians(v) for v in (al, be, ga))
    va = np.array([a, 0.0, 0.0])
    vb = np.array([b * math.cos(ga), b * math.sin(ga), 0.0])
    cx = c * math.cos(be)
    cy = c * (math.cos(al) - math.cos(be) * math.cos(ga)) / math.sin(ga)
    vc = np.array([cx, cy, math.sqrt(c * c - cx * cx - cy * cy)])
    return np.array([va, vb, vc])  # rows: direct axis vectors


def magnetic_sf(cell, atoms, H):
    """atoms: (x (3, fractional in the magnetic cell), moment (3, along unit axes))."""
    d = basis(cell)
    rec = np.linalg.inv(d).T  # rows: a*, b*, c* (a.a* = 1)
    Q = H @ rec
    s2 = (Q @ Q) / 4.0
    A, a, B, b, C, c, D = FORM
    f = (A * math.exp(-a * s2) + B * math.exp(-b * s2) + C * math.exp(-c * s2) + D) * math.exp(-BISO * s2)
    unit = d / np.linalg.norm(d, axis=1)[:, None]
    F = np.zeros(3, dtype=complex)
    for x, m in atoms:
        F += f * (np.asarray(m) @ unit) * np.exp(2j * math.pi * (H @ np.asarray(x)))
    e = Q / np.linalg.norm(Q)
    Fp = F - (F @ e) * e
    return float(np.vdot(F, F).real), 0.0729 * float(np.vdot(Fp, Fp).real)


# name, chemical cell, magnetic cell multiple along c, explicit atoms of the
# magnetic cell, wave vector q, reflections (h k l of the chemical cell, m).
CASES = []

# Collinear antiferromagnet: +M at the corner, -M at the body centre of a
# tetragonal cell, M in the a-c plane; (1 0 2) has Q along M.
M = (1.5, 0.0, 2.0)
CASES.append(("antiferromagnet body centre reversed", (4.0, 4.0, 6.0, 90, 90, 90), 1,
              [((0, 0, 0), M), ((0.5, 0.5, 0.5), tuple(-v for v in M))], (0.0, 0.0, 0.0),
              [(1, 0, 0), (0, 0, 1), (1, 1, 1), (2, 1, 0), (1, 0, 2), (1, 1, 0), (2, 0, 0), (3, 2, 2),
               (0, 1, 4)]))

# Ferromagnet on a hexagonal cell: two sites, moments along a; (2 -1 0) has
# Q along a.
M = (2.0, 0.0, 0.0)
CASES.append(("ferromagnet hexagonal", (4.0, 4.0, 6.5, 90, 90, 120), 1,
              [((1 / 3, 2 / 3, 0.25), M), ((2 / 3, 1 / 3, 0.75), M)], (0.0, 0.0, 0.0),
              [(1, 0, 0), (0, 0, 2), (1, 0, 1), (1, 1, 0), (2, -1, 0), (1, 2, 1), (0, 1, 3), (2, 0, 1)]))

# Antiferromagnet with q = (0 0 1/2): the moment reverses from one cell to
# the next along c; magnetic cell (a, b, 2c).
M = (0.4, 1.8, -0.6)
x0 = (0.2, 0.1, 0.3)
CASES.append(("antiferromagnet q = (0 0 1/2)", (5.2, 4.6, 3.9, 90, 90, 90), 2,
              [((x0[0], x0[1], x0[2] / 2), M), ((x0[0], x0[1], (x0[2] + 1) / 2), tuple(-v for v in M))],
              (0.0, 0.0, 0.5), [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 1), (2, 1, -1), (1, 0, 2)]))


def main():
    print("# Reference magnetic structure factors: direct summation, numpy", np.__version__)
    print("# regenerate: /usr/bin/python3 tools/magsf_reference.py > tests/crystal/data/magsf_reference.txt")
    print("# per reflection: h k l m, |F_M|^2, 0.0729 |F_M perp|^2")
    for name, cell, n, atoms, q, refs in CASES:
        print("case", name)
        mcell = (cell[0], cell[1], cell[2] * n) + tuple(cell[3:])
        for h, k, l in refs:
            H = np.array([h, k, l], dtype=float) + np.array(q)
            f2, fp2 = magnetic_sf(mcell, atoms, H * np.array([1, 1, n]))
            print("%d %d %d 1 %.9e %.9e" % (h, k, l, f2 / n / n, fp2 / n / n))
        print("end")


if __name__ == "__main__":
    main()
