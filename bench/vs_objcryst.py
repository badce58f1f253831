#!/usr/bin/python3
"""Times a zorvel pattern calculation (job type 2, the whole process) against
ObjCryst++'s cold in-process calculation of the same pattern (new crystal and
pattern objects, reflections, structure factors, profiles, sum), alternating
the two in one run, and prints the median ratio zorvel / ObjCryst++.

Needs Debian's python3 with python3-pyobjcryst and python3-numpy; run it by
hand (not part of CI):

    sudo apt-get install python3-pyobjcryst python3-numpy
    /usr/bin/python3 bench/vs_objcryst.py [--zorvel build/release/zorvel] [--rounds 21]

Both programs describe the same physics: geometry 3 with a monochromator
angle of 180 degrees gives half of ObjCryst++'s unpolarised
Lorentz-polarisation factor (a constant factor, absorbed by the scale), the
peak base value is 15.5 (FWHM units on each side), where ObjCryst++ cuts its
pseudo-Voigt, and ObjCryst++'s dynamical occupancy correction is off for the
large case (general positions only) and on for silicon (a special position).
The patterns must agree up to scale (correlation above 0.99999).
"""
import argparse
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from pyobjcryst.atom import Atom
from pyobjcryst.crystal import Crystal
from pyobjcryst.powderpattern import PowderPattern
from pyobjcryst.reflectionprofile import ReflectionProfileType
from pyobjcryst.scatteringpower import ScatteringPowerAtom

HERE = os.path.dirname(os.path.abspath(__file__))

# U, V, W in deg^2 of 2-theta; eta of the pseudo-Voigt.
U, V, W, ETA = 0.004, -0.002, 0.003, 0.5
LAMBDA = 1.5406


def large_case():
    rng = np.random.default_rng(1)
    atoms = []
    for i, el in enumerate(["C", "N", "O"] * 6):
        x, y, z = rng.random(3)
        atoms.append((f"{el}{i + 1}", el, 4, x, y, z))
    return dict(name="P 1 21/c 1, 18 atoms, 20000 points", symbol="P 1 21/c 1", objsym="P 1 21/c 1",
                cell=(20.0, 10.5, 9.5, 90.0, 105.0, 90.0), atoms=atoms, tth=(5.0, 111.0), npts=20000,
                dynpop=False, biso=1.0)


def small_case():
    return dict(name="Si, F d -3 m, 5000 points", symbol="F d 3b m 1", objsym="F d -3 m:1",
                cell=(5.431, 5.431, 5.431, 90.0, 90.0, 90.0), atoms=[("Si", "Si", 8, 0.0, 0.0, 0.0)],
                tth=(20.0, 90.0), npts=5000, dynpop=True, biso=0.5)


def write_input(case, path):
    lo, hi = case["tth"]
    step = (hi - lo) / (case["npts"] - 1)
    a, b, c, al, be, ga = case["cell"]
    lines = [
        "INI> 2 1 0 0 0 0 0 0 0",
        "TIT> " + case["name"],
        "COD> 3 1 6 0 0 0 0 0 0 0 0",
        "BAC> 0 0 0 0 0 0",
        f"WVL> {LAMBDA} 0 0",
        f"THE> {lo} {hi} {step:.9f} 0 0 0",
        "COR> 0 15.5 180 0 0 0 0 0",
        "PHS> X 0 0 0 0 3 0",
        "SPG> " + case["symbol"],
        f"MET> {a} {b} {c} {al} {be} {ga}",
        f"PRO> 1 0 {U} {V} {W}",
        f"ETA> {ETA} 0 0",
        "ASY> 0 0 0 0",
        "PRE> 0 0 0 0 1",
    ]
    for label, el, mult, x, y, z in case["atoms"]:
        lines.append(f"ATO> {label} {el.upper()} {mult} {x:.6f} {y:.6f} {z:.6f} {case['biso']} 1 0 0 0 0 0 0")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def objcryst_pattern(case):
    """Everything from cold: crystal, pattern, reflections, profiles, sum."""
    a, b, c, al, be, ga = case["cell"]
    cr = Crystal(a, b, c, math.radians(al), math.radians(be), math.radians(ga), case["objsym"])
    powers = {}
    for label, el, _, x, y, z in case["atoms"]:
        if el not in powers:
            sp = ScatteringPowerAtom(el, el)
            sp.SetBiso(case["biso"])
            cr.AddScatteringPower(sp)
            powers[el] = sp
        cr.AddScatterer(Atom(x, y, z, label, powers[el], 1.0))
    cr.SetUseDynPopCorr(case["dynpop"])
    p = PowderPattern()
    p.SetWavelength(LAMBDA)
    lo, hi = case["tth"]
    x = np.linspace(lo, hi, case["npts"])
    p.SetPowderPatternX(np.radians(x))
    p.SetPowderPatternObs(np.ones(case["npts"]))
    pd = p.AddPowderPatternDiffraction(cr)
    d2r = (math.pi / 180.0) ** 2
    pd.SetReflectionProfilePar(ReflectionProfileType.PROFILE_PSEUDO_VOIGT, W * d2r, U * d2r, V * d2r, ETA, 0.0)
    return np.array(p.GetPowderPatternCalc()), pd.GetNbRefl()


def zorvel_run(binary, workdir):
    subprocess.run([binary, "case.inp"], cwd=workdir, stdout=subprocess.DEVNULL, check=True)


def zorvel_pattern(workdir):
    ycalc = []
    with open(os.path.join(workdir, "pattern.dat")) as f:
        f.readline()
        f.readline()
        for line in f:
            ycalc.append(float(line.split()[2]))
    return np.array(ycalc)


def run_case(case, binary, rounds):
    with tempfile.TemporaryDirectory() as workdir:
        write_input(case, os.path.join(workdir, "case.inp"))
        zorvel_run(binary, workdir)
        z = zorvel_pattern(workdir)
        o, nref = objcryst_pattern(case)
        if len(z) != len(o):
            sys.exit(f"{case['name']}: {len(z)} zorvel points against {len(o)}")
        corr = float(np.corrcoef(z, o)[0, 1])
        print(f"{case['name']}: {nref} reflections (ObjCryst++), correlation {corr:.7f}")
        if not corr > 0.99999:
            sys.exit("the two patterns differ: no timing")
        ratios, tz, to = [], [], []
        for _ in range(rounds):
            t0 = time.perf_counter()
            zorvel_run(binary, workdir)
            t1 = time.perf_counter()
            objcryst_pattern(case)
            t2 = time.perf_counter()
            tz.append(t1 - t0)
            to.append(t2 - t1)
            ratios.append((t1 - t0) / (t2 - t1))
        print(f"  zorvel {statistics.median(tz) * 1e3:.1f} ms, ObjCryst++ {statistics.median(to) * 1e3:.1f} ms"
              f" (medians of {rounds}); median ratio zorvel / ObjCryst++ = {statistics.median(ratios):.3f}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zorvel", default=os.path.join(HERE, "..", "build", "release", "zorvel"))
    ap.add_argument("--rounds", type=int, default=21)
    args = ap.parse_args()
    binary = os.path.abspath(args.zorvel)
    for case in (large_case(), small_case()):
        run_case(case, binary, args.rounds)


if __name__ == "__main__":
    main()
