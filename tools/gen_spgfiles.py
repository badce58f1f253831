#!/usr/bin/python3
"""Space group files written from gemmi's operations, for the tests that set
a phase up from a file and from the built-in setting of the same group.

Each file holds the centring letter, the Laue class code, the half-list flag
and one card per coset representative of the group (gemmi's sym_ops, the
centring translations implied by the letter). When the inversion at the
origin belongs to the group the file holds only the proper rotations, with
flag 2; otherwise every representative, with flag 1. Translations are
reduced to [0, 1). gemmi (Debian python3-gemmi) is independent of the
program's tables.

groups.txt lists, per file, the program's symbol of the same setting and a
cell of the group's Laue class for the reflection comparison.

Usage (regenerates the fixture):
  /usr/bin/python3 tools/gen_spgfiles.py tests/symmetry/data/spgfile
"""
from toolhelp import answer_help

answer_help(__doc__, __name__)
import os
import sys

import gemmi

# file name, gemmi setting, the program's symbol, Laue class code, cell
GROUPS = [
    ("p21c", "P 1 21/c 1", "P 1 21/c 1", 12, (5.1, 8.3, 7.2, 90, 103.0, 90)),
    ("p1121b", "P 1 1 21/b", "P 1 1 21/b", 2, (5.2, 7.3, 6.1, 90, 90, 97.0)),
    ("c2c", "C 1 2/c 1", "C 1 2/c 1", 12, (9.9, 8.9, 5.2, 90, 106.0, 90)),
    ("pnma", "P n m a", "P n m a", 3, (5.6, 7.8, 5.5, 90, 90, 90)),
    ("p43212", "P 43 21 2", "P 43 21 2", 5, (4.9, 4.9, 6.8, 90, 90, 90)),
    ("i41amd2", "I 41/a m d:2", "I 41/a m d 2", 5, (3.7845, 3.7845, 9.5143, 90, 90, 90)),
    ("r3ch", "R -3 c:H", "R 3b c H", 7, (4.7589, 4.7589, 12.991, 90, 90, 120)),
    ("r3mr", "R -3 m:R", "R 3b m R", 14, (5.6, 5.6, 5.6, 55.0, 55.0, 55.0)),
    ("p31m", "P -3 1 m", "P 3b 1 m", 15, (5.3, 5.3, 4.4, 90, 90, 120)),
    ("p63mmc", "P 63/m m c", "P 63/m m c", 9, (3.2094, 3.2094, 5.2108, 90, 90, 120)),
    ("p213", "P 21 3", "P 21 3", 10, (6.4, 6.4, 6.4, 90, 90, 90)),
    ("pn3n2", "P n -3 n:2", "P n 3b n 2", 11, (10.0, 10.0, 10.0, 90, 90, 90)),
]


def det(r):
    return (r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1])
            - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0])
            + r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]))


def fraction(n):
    """Numerator n of 1/24 in [0, 1) as a decimal of the file."""
    n %= 24
    return "%.10g" % (n / 24.0) if n else "0"


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    den = gemmi.Op.DEN
    manifest = ["# file, symbol, cell (gemmi %s; tools/gen_spgfiles.py)" % gemmi.__version__]
    for name, hm, symbol, laue, cell in GROUPS:
        sg = gemmi.find_spacegroup_by_name(hm)
        ops = sg.operations()
        letter = sg.centring_type()
        if sg.ext == "R":
            letter = "P"  # rhombohedral axes: primitive cell
        inversion = any(o.rot == [[-den, 0, 0], [0, -den, 0], [0, 0, -den]] and
                        all(t % den == 0 for t in o.tran) for o in ops.sym_ops)
        cards = []
        for o in ops.sym_ops:
            rot = [[x // den for x in row] for row in o.rot]
            if inversion and det(rot) < 0:
                continue
            cards.append((rot, [t * 24 // den for t in o.tran]))
        lines = ["\\ %s (%s), from gemmi %s operations: tools/gen_spgfiles.py" % (hm, sg.number, gemmi.__version__),
                 "COD> %s %d %d" % (letter, laue, 2 if inversion else 1)]
        for i, (rot, tr) in enumerate(cards, 1):
            r = " ".join("%d" % x for row in rot for x in row)
            lines.append("SYM> %d %s %s" % (i, r, " ".join(fraction(t) for t in tr)))
        with open(os.path.join(outdir, name + ".spg"), "w") as f:
            f.write("\n".join(lines) + "\n")
        manifest.append("%s | %s | %s" % (name, symbol, " ".join("%g" % c for c in cell)))
    with open(os.path.join(outdir, "groups.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/symmetry/data/spgfile")
