#!/usr/bin/python3
"""Friedel pairs of zinc-blende GaAs (F -4 3 m) at Cu K-alpha1, by direct summation.

Usage: python3 tools/friedel_reference.py

Prints, for a few reflections of the structure (Ga on 0 0 0, As on 1/4 1/4 1/4)
and of its inverse (As on 3/4 3/4 3/4), |F(h)|^2, |F(-h)|^2 and their mean,
summed over the eight atoms of the cubic cell: the numbers the structure-factor
listing (F*F) must show for both, B = 0.5 (Ga) and 0.6 (As) A^2, a = 5.6533 A.
Form factors: International Tables Vol. C Table 6.1.1.4; f', f'' at Cu K-alpha1
as the program's table holds them.
"""
from toolhelp import answer_help

answer_help(__doc__, __name__)
import cmath
import math

A = 5.6533
COEF = {
    "Ga": (15.2354, 3.0669, 6.7006, 0.2412, 4.3591, 10.7805, 2.9623, 61.4135, 1.7189),
    "As": (16.6723, 2.6345, 6.0701, 0.2647, 3.4313, 12.9479, 4.2779, 47.7972, 2.531),
}
ANOM = {"Ga": (-1.353, 0.776), "As": (-1.010, 1.005)}
BISO = {"Ga": 0.5, "As": 0.6}
FCC = [(0, 0, 0), (0, 0.5, 0.5), (0.5, 0, 0.5), (0.5, 0.5, 0)]


def f(el, s2):
    c = COEF[el]
    f0 = c[8] + sum(c[2 * i] * math.exp(-c[2 * i + 1] * s2) for i in range(4))
    fp, fpp = ANOM[el]
    return complex(f0 + fp, fpp) * math.exp(-BISO[el] * s2)


def sf(h, atoms):
    s2 = (h[0] ** 2 + h[1] ** 2 + h[2] ** 2) / (4 * A * A)
    tot = 0j
    for el, x in atoms:
        for t in FCC:
            ph = sum(h[i] * (x[i] + t[i]) for i in range(3))
            tot += f(el, s2) * cmath.exp(2j * math.pi * ph)
    return tot


def main():
    struct = [("Ga", (0, 0, 0)), ("As", (0.25, 0.25, 0.25))]
    inverse = [("Ga", (0, 0, 0)), ("As", (0.75, 0.75, 0.75))]
    print("   h  k  l   structure |F(h)|^2  |F(-h)|^2      mean   inverse |F(h)|^2      mean")
    for h in [(1, 1, 1), (0, 0, 2), (0, 2, 2), (1, 1, 3), (2, 2, 2), (1, 3, 3)]:
        m = tuple(-i for i in h)
        a, b = abs(sf(h, struct)) ** 2, abs(sf(m, struct)) ** 2
        c, d = abs(sf(h, inverse)) ** 2, abs(sf(m, inverse)) ** 2
        print("%4d%3d%3d %14.3f %11.3f %10.3f %14.3f %13.3f" % (h + (a, b, (a + b) / 2, c, (c + d) / 2)))


if __name__ == "__main__":
    main()
