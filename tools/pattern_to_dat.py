#!/usr/bin/python3
"""Turns a calculated pattern (pattern.dat of job type 2) into a measured
data file in the DAT layout: title, header, then 2-theta, counts, sigma =
sqrt(counts) and a zero fourth value per point. Noise-free unless a seed is
given, so that a refinement from a perturbed start has a known answer.

Usage: /usr/bin/python3 tools/pattern_to_dat.py pattern.dat "title" [seed] > data.dat

With a seed (an integer) counting noise is added: each count becomes a
normal deviate about it with sigma sqrt(counts), rounded, from Python's
random generator seeded with it, so that the file is made again the same.

The data files of the tests/cases/results_* runs were made this way from the
job type 2 INPUT file of the true model that stands beside them (truth.in2):
  zorvel truth.in2 && tools/pattern_to_dat.py pattern.dat "<title>" > <data>.dat
"""
from toolhelp import answer_help

answer_help(__doc__, __name__)
import math
import random
import sys


def main():
    lines = open(sys.argv[1]).read().splitlines()
    pts = [ln.split() for ln in lines[2:] if ln.strip()]
    tth = [float(p[0]) for p in pts]
    y = [float(p[2]) for p in pts]
    if len(sys.argv) > 3:
        rng = random.Random(int(sys.argv[3]))
        y = [max(round(c + rng.gauss(0.0, math.sqrt(max(c, 1.0)))), 0) for c in y]
    # The plot file rounds 2-theta to 0.0001: the points go back on the grid
    # through the ends, and the step keeps enough digits for the program to
    # count the points it announces.
    step = (tth[-1] - tth[0]) / (len(tth) - 1)
    out = sys.stdout.write
    out(sys.argv[2] + "\n")
    out(f"DAT 0 {tth[0]:.6f} {step:.9f} {tth[-1]:.6f} 295 0 0\n")
    for i, c in enumerate(y):
        out(f"{tth[0] + i * step:.6f} {c:.0f} {math.sqrt(max(c, 1.0)):.2f} 0\n")


if __name__ == "__main__":
    main()
