#!/usr/bin/python3
"""Reference observed intensities and Bragg R-factors for the OBSINT tests.

Builds two data sets by hand: data set 1 a two-phase pseudo-Voigt pattern
with a zero-point and peak-shift correction, asymmetry below a limit angle,
an excluded region (with one reflection inside it) and a few points reached
by no reflection; data set 2 one Gaussian phase. The calculated pattern is
the sum of the peaks over a sloping background, the observed one the same
with a deterministic ripple (and one stretch below the background). It then
evaluates the partitioning sums and the Bragg R-factors directly, in double
precision, from their definitions, and writes the pattern, the reflections
and the expected values.

Usage (regenerates the fixture):
  /usr/bin/python3 tools/obsint_reference.py > tests/report/data/obsint_reference.txt
"""
from toolhelp import answer_help

answer_help(__doc__, __name__)
import math
import sys

GAUSEX = 4.0 * math.log(2.0)
GAUSNM = 2.0 * math.sqrt(math.log(2.0) / math.pi)


def gauss(x):
    return GAUSNM * math.exp(-min(GAUSEX * x * x, 23.0))


def lorentz(x):
    return (2.0 / math.pi) / (1.0 + 4.0 * x * x)


def profile(code, ti, tk, p1, h, asym, asylim):
    x = (ti - tk) / h
    f = gauss(x) if code == 1 else p1 * lorentz(x) + (1.0 - p1) * gauss(x)
    p = f / h
    if tk > asylim:
        return p
    th = tk * math.pi / 360.0
    t1, t2 = math.tan(th), math.tan(2.0 * th)
    e = math.exp(-x * x)
    fa, fb = 2.0 * x * e, (8.0 * x ** 3 - 12.0 * x) * e
    alpha = asym[0] / t1 + asym[2] / t2
    beta = asym[1] / t1 + asym[3] / t2
    return (1.0 + alpha * fa + beta * fb) * p


def corr(x, ds):
    return x + ds[0] + ds[1] * x + ds[2] * x * x


class DataSet:
    def __init__(self, code, pkbase, asylim, dspar, tth, excl, phases):
        self.code, self.pkbase, self.asylim, self.dspar = code, pkbase, asylim, dspar
        self.tth, self.excl, self.phases = tth, excl, phases
        n = len(tth)
        x = [corr(t, dspar) for t in tth]
        self.ybkg = [50.0 + 0.3 * (t - tth[0]) for t in tth]
        self.ycalc = list(self.ybkg)
        for ph in phases:
            for r in ph["refl"]:
                for i in range(n):
                    self.ycalc[i] += r[2] * profile(code, x[i], r[0], self.p1(ph, r[0]), r[1], ph["asym"], asylim)
        self.yobs = [self.ycalc[i] * (1.0 + 0.08 * math.sin(0.37 * i)) for i in range(n)]
        for i in range(n // 3 - 12, n // 3 + 48):  # below the background
            self.yobs[i] = self.ybkg[i] - 5.0
        self.flag = [1] * n
        for i in range(n):
            if any(lo < tth[i] < hi for lo, hi in excl):
                self.flag[i] = -1
        for i in range(40, 46):
            self.flag[i] = 0

    def p1(self, ph, tk):
        e = ph["eta"]
        return e[0] + e[1] * tk + e[2] * tk * tk

    def iobs(self, ph):
        x = [corr(t, self.dspar) for t in self.tth]
        a, b = x[0], x[-1]
        out = []
        for pos, h, ical in ph["refl"]:
            if any(corr(lo, self.dspar) < pos < corr(hi, self.dspar) for lo, hi in self.excl):
                out.append(-1.0)
                continue
            lower, upper = max(a, pos - self.pkbase * h), min(b, pos + self.pkbase * h)
            s = 0.0
            for i in range(len(x) - 1):
                if x[i] >= lower and x[i + 1] <= upper and self.flag[i] == 1:
                    phi = profile(self.code, x[i], pos, self.p1(ph, pos), h, ph["asym"], self.asylim)
                    s += (x[i + 1] - x[i]) * ical * phi * (self.yobs[i] - self.ybkg[i]) / max(
                        self.ycalc[i] - self.ybkg[i], 1.0)
                elif x[i] > upper:
                    break
            out.append(max(s, 0.0))
        return out


def main():
    grid1 = [20.0 + 0.02 * i for i in range(2001)]
    ds1 = DataSet(6, 4.0, 35.0, (0.012, 2e-4, -1e-6), grid1, [(44.0, 46.5)], [
        {"eta": (0.3, 0.004, 0.0), "asym": (0.03, 0.01, 0.005, 0.002),
         "refl": [(23.4, 0.11, 800.0), (28.1, 0.12, 2500.0), (28.3, 0.12, 400.0), (33.7, 0.13, 1200.0),
                  (40.2, 0.14, 300.0), (45.1, 0.15, 900.0), (52.6, 0.17, 1500.0), (59.95, 0.19, 700.0)]},
        {"eta": (0.5, 0.0, 0.0), "asym": (0.0, 0.0, 0.0, 0.0),
         "refl": [(26.6, 0.12, 1000.0), (30.05, 0.12, 600.0), (39.9, 0.14, 450.0), (48.8, 0.16, 200.0)]},
    ])
    grid2 = [30.0 + 0.025 * i for i in range(801)]
    ds2 = DataSet(1, 3.0, 0.0, (0.0, 0.0, 0.0), grid2, [], [
        {"eta": (0.0, 0.0, 0.0), "asym": (0.0, 0.0, 0.0, 0.0),
         "refl": [(31.2, 0.1, 500.0), (36.4, 0.11, 1500.0), (42.7, 0.12, 800.0), (49.1, 0.13, 300.0)]},
    ])
    w = sys.stdout.write
    w("# Observed intensities and Bragg R-factors evaluated directly (tools/obsint_reference.py).\n")
    w("# Regenerate: /usr/bin/python3 tools/obsint_reference.py > tests/report/data/obsint_reference.txt\n")
    tobs, tdif = [0.0, 0.0], [0.0, 0.0]
    for k, ds in enumerate((ds1, ds2), start=1):
        w(f"dataset {k} {ds.code} {ds.pkbase} {ds.asylim} {len(ds.tth)} {len(ds.phases)}\n")
        w("dspar " + " ".join(repr(v) for v in ds.dspar) + "\n")
        w(f"excl {len(ds.excl)}" + "".join(f" {lo!r} {hi!r}" for lo, hi in ds.excl) + "\n")
        for i in range(len(ds.tth)):
            w(f"point {ds.tth[i]!r} {ds.yobs[i]!r} {ds.ybkg[i]!r} {ds.ycalc[i]!r} {ds.flag[i]}\n")
        for p, ph in enumerate(ds.phases):
            w(f"phase {len(ph['refl'])} " + " ".join(repr(v) for v in ph["eta"] + ph["asym"]) + "\n")
            so = sd = 0.0
            for (pos, h, ical), io in zip(ph["refl"], ds.iobs(ph)):
                w(f"refl {pos!r} {h!r} {ical!r} {io!r}\n")
                if io >= 0.0:
                    so += io
                    sd += abs(io - ical)
            tobs[p] += so
            tdif[p] += sd
            w(f"rbragg {100.0 * sd / so if so else -1.0!r}\n")
    w("total " + " ".join(repr(100.0 * d / o if o else -1.0) for d, o in zip(tdif, tobs)) + "\n")


if __name__ == "__main__":
    main()
