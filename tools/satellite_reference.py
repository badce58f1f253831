#!/usr/bin/python3
"""Reference lists of satellite and magnetic reflections.

For each case every position H = h + m q (m = 0..SATORD for a modulated
phase, m = 1 for a magnetic one) of the scan box is enumerated; a position
is listed when its 2-theta falls into the window, its integer part h is
allowed (a main reflection of a modulated phase by gemmi's systematic
absences, a satellite by the centring and the operations with q R = q
alone, a magnetic one by the centring alone) and no position of its class
under the Laue group was listed before it in scan order (m rising, then h, k, l falling). Classes
are found through a canonical member of each orbit (numpy), not by pairwise
comparison; the Laue group is the point group of the space group with the
inversion added, from gemmi's operations (Debian python3-gemmi). For a
modulated phase each reflection also carries the orders -j under which it
is a satellite of a main reflection and allowed as such.

Usage (regenerates the fixture):
  /usr/bin/python3 tools/satellite_reference.py > tests/crystal/data/satellite_reference.txt
"""
from toolhelp import answer_help

answer_help(__doc__, __name__)
import math

import gemmi
import numpy as np

# name, kind (1 modulated, 2 magnetic), gemmi setting, the program's symbol,
# Laue class code, SATORD, q, cell, lambda (or the two of a doublet), 2-theta
# window
CASES = [
    ("incommensurate C 1 2/c 1", 1, "C 1 2/c 1", "C 1 2/c 1", 12, 3,
     (0.1234567, 0.0, 0.309017), (9.9, 8.9, 5.2, 90, 106.0, 90), 1.5406, 8.0, 45.0),
    ("commensurate P 21 21 21", 1, "P 21 21 21", "P 21 21 21", 3, 2,
     (0.0, 0.0, 0.5), (5.5, 6.6, 7.7, 90, 90, 90), 1.5406, 5.0, 50.0),
    ("magnetic I P m m m", 2, "I m m m", "I P m m m", 3, 0,
     (1.0, 0.0, 0.0), (4.1, 5.3, 6.2, 90, 90, 90), 1.5406, 5.0, 60.0),
    ("narrow high-angle window, doublet, P n m a", 1, "P n m a", "P n m a", 3, 4,
     (0.1414214, 0.0, 0.2236068), (10.6, 7.8, 5.5, 90, 90, 90), (1.5406, 1.5444), 60.0, 61.0),
]


def reciprocal_metric(cell):
    a, b, c = cell[:3]
    al, be, ga = (math.radians(x) for x in cell[3:])
    g = np.array([[a * a, a * b * math.cos(ga), a * c * math.cos(be)],
                  [a * b * math.cos(ga), b * b, b * c * math.cos(al)],
                  [a * c * math.cos(be), b * c * math.cos(al), c * c]])
    return np.linalg.inv(g)


def laue_rotations(ops):
    rots = {}
    for o in ops.sym_ops:
        r = tuple(tuple(x // gemmi.Op.DEN for x in row) for row in o.rot)
        for s in (1, -1):
            rots[tuple(tuple(s * x for x in row) for row in r)] = 1
    return [np.array(r) for r in rots]


def key(v):
    return tuple(round(float(x), 6) + 0.0 for x in v)


def centring_absent(h, letter):
    if letter == "I":
        return sum(h) % 2 != 0
    if letter == "C":
        return (h[0] + h[1]) % 2 != 0
    if letter == "F":
        return (h[0] + h[1]) % 2 != 0 or (h[0] + h[2]) % 2 != 0
    return False


def main():
    print("# Reference satellite and magnetic reflections: gemmi %s, numpy %s" % (gemmi.__version__, np.__version__))
    print("# regenerate: /usr/bin/python3 tools/satellite_reference.py > tests/crystal/data/satellite_reference.txt")
    print("# per reflection: h k l m, component, multiplicity, 2-theta, then (modulated) the coinciding orders")
    for name, kind, hm, symbol, laue, satord, q, cell, lam, lo, hi in CASES:
        sg = gemmi.find_spacegroup_by_name(hm)
        ops = sg.operations()
        rots = laue_rotations(ops)
        gs = reciprocal_metric(cell)
        q = np.array(q)
        waves = lam if isinstance(lam, tuple) else (lam,)
        dstmax = 2.0 * math.sin(math.radians(hi / 2.0)) / waves[0]
        if len(waves) == 2 and waves[1] < waves[0]:
            dstmax *= waves[0] / waves[1]
        # A doublet whose second wavelength is the longer lowers the window of
        # both components, so that the second reaches the first's lowest angle.
        low = lo * (waves[0] / waves[1]) ** 2 if len(waves) == 2 and waves[1] > waves[0] else lo
        letter = sg.centring_type()

        def allowed(h, m=0):
            if kind == 2:
                return not centring_absent(h, letter)
            if m == 0:
                return not ops.is_systematically_absent(list(h))
            # A satellite: the lattice, and only the operations that keep q.
            if centring_absent(h, letter):
                return False
            hv = np.array(h)
            for o in ops.sym_ops:
                r = np.array(o.rot) // gemmi.Op.DEN
                if not (np.all(hv @ r == hv) and np.allclose(q @ r, q, atol=1e-7)):
                    continue
                if (hv @ np.array(o.tran)) % gemmi.Op.DEN != 0:
                    return False
            return True

        seen = set()
        rows = []
        orders = range(0, satord + 1) if kind == 1 else [1]
        for m in orders:
            lim = [(int(dstmax * cell[i] - m * q[i]), int(-dstmax * cell[i] - m * q[i])) for i in range(3)]
            for h in range(lim[0][0], lim[0][1] - 1, -1):
                for k in range(lim[1][0], lim[1][1] - 1, -1):
                    for l in range(lim[2][0], lim[2][1] - 1, -1):
                        H = np.array([h, k, l]) + m * q
                        comps = []
                        for c, w in enumerate(waves):
                            s = w * w * float(H @ gs @ H) / 4.0
                            if s < 1.0:
                                tt = 2.0 * math.degrees(math.asin(math.sqrt(s)))
                                if low <= tt <= hi:
                                    comps.append((c + 1, tt))
                        if not comps or not allowed((h, k, l), m):
                            continue
                        orbit = {key(H @ r) for r in rots}
                        canon = max(orbit)
                        if canon in seen:
                            continue
                        seen.add(canon)
                        sat = []
                        if kind == 1:
                            for j in range(-satord, satord + 1):
                                x = H + j * q
                                g = np.rint(x)
                                if np.all(np.abs(x - g) <= 1e-5) and allowed(tuple(int(v) for v in g), -j):
                                    sat.append(-j)
                        for c, tt in comps:
                            rows.append((tt, h, k, l, m, c, len(orbit), sat))
        print("case %s" % name)
        print("kind %d symbol %s | laue %d satord %d" % (kind, symbol, laue, satord))
        print("q %.7f %.7f %.7f" % tuple(q))
        print("cell %s" % " ".join("%g" % c for c in cell))
        print("wave %s window %.3f %.3f" % (" ".join("%.4f" % w for w in waves + (0.0,) * (2 - len(waves))), lo, hi))
        for tt, h, k, l, m, c, mult, sat in sorted(rows):
            print("refl %d %d %d %d %d %d %.4f%s" % (h, k, l, m, c, mult, tt, "".join(" %d" % x for x in sat)))
        print("end")


if __name__ == "__main__":
    main()
