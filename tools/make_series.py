#!/usr/bin/python3
"""Makes the synthetic temperature series of the tutorial
(examples/series/T*/nacl.dat): for each temperature, the pattern of rock
salt calculated by job type 2 from a model whose cell and displacement
parameters grow with temperature, with Gaussian counting noise of a fixed
seed added, written in the DAT layout. The true values are printed, for
the table of the tutorial.

Usage: make_series.py ZORVEL_BINARY DEST_FOLDER, as in

    /usr/bin/python3 tools/make_series.py build/release/zorvel examples/series
"""
from toolhelp import answer_help

answer_help(__doc__, __name__)
import math
import os
import random
import subprocess
import sys
import tempfile

TEMPERATURES = (100, 200, 300)


def truth(t):
    a = 5.6402 * (1.0 + 4.0e-5 * (t - 300.0))
    return a, 0.3 + 0.0035 * t, 0.2 + 0.003 * t


INPUT = """INI> 2 1 0 0 0 0 0 0 0
TIT> NaCl at {t} K, synthetic
COD> 3 1 6 0 0 0 0 0 0 0 0
BAC> 40 0 0 0 0 0
WVL> 1.5406 0 0
THE> 20 90 0.02 0 0 0
COR> 0 8 0 0 0 0 0 0
PHS> NaCl 0 0 0 0 0 0
SPG> F m 3b m
MET> {a:.5f} {a:.5f} {a:.5f} 90 90 90
PRO> 0.01 0 0.02 -0.01 0.01
ETA> 0.4 0 0
ASY> 0 0 0 0
PRE> 0 0 0 0 1
ATO> Na NA 4 0 0 0 {bna:.4f} 1 0 0 0 0 0 0
ATO> Cl CL 4 0.5 0.5 0.5 {bcl:.4f} 1 0 0 0 0 0 0
"""


def noisy_pattern(zorvel, input_text, title, t, rng):
    """The DAT text of the pattern job type 2 calculates from input_text, with
    Gaussian counting noise drawn from rng."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "calc.inp"), "w") as f:
            f.write(input_text)
        subprocess.run([zorvel, "calc.inp"], cwd=work, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(work, "pattern.dat")) as f:
            rows = [ln.split() for ln in f.read().splitlines()[2:] if ln.strip()]
    step = (float(rows[-1][0]) - float(rows[0][0])) / (len(rows) - 1)
    out = [title, "DAT 0 %.4f %.4g %.4f %d 0 0" % (float(rows[0][0]), step, float(rows[-1][0]), t)]
    for r in rows:
        y = float(r[2])
        c = max(0, round(y + rng.gauss(0.0, math.sqrt(max(y, 1.0)))))
        out.append("%.4f %d %.2f 0" % (float(r[0]), c, math.sqrt(max(c, 1))))
    return "\n".join(out) + "\n"


def main(zorvel, dest):
    rng = random.Random(20261216)
    zorvel = os.path.abspath(zorvel)
    for t in TEMPERATURES:
        a, bna, bcl = truth(t)
        text = noisy_pattern(zorvel, INPUT.format(t=t, a=a, bna=bna, bcl=bcl),
                             "NaCl at %d K, synthetic (tools/make_series.py)" % t, t, rng)
        folder = os.path.join(dest, "T%d" % t)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "nacl.dat"), "w") as f:
            f.write(text)
        print("T = %d K: a = %.5f A, B(Na) = %.3f, B(Cl) = %.3f" % (t, a, bna, bcl))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make_series.py ZORVEL_BINARY DEST_FOLDER")
    main(sys.argv[1], sys.argv[2])
