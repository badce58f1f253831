#!/usr/bin/python3
"""Independent reference pattern for tests/cases/pattern_nacl_neutron/nacl.inp.

Recomputes, in double precision and from the textbook formulas alone, the
neutron powder pattern of rock salt that the pattern-calculation job gives
for that INPUT file:

  reflections   all hkl of the F-centred cubic cell in the 2-theta range,
                multiplicity = number of distinct hkl under m-3m (48 signed
                permutations);
  structure     F = 4 (b_Na T_Na + (-1)^(h+k+l) b_Cl T_Cl), T = exp(-B s^2),
                s = sin(theta)/lambda (4 formula units, Na at 0 0 0, Cl at
                1/2 1/2 1/2);
  intensity     I = scale * mult * LP * exp(-2 B_overall s^2) * |F|^2,
                LP = 1 / (2 sin(theta) sin(2 theta)) (Debye-Scherrer, neutrons);
  width         FWHM^2 = U tan^2(theta) + V tan(theta) + W (Caglioti);
  profile       pseudo-Voigt eta L + (1 - eta) G of unit area and FWHM H,
                G = 2 sqrt(ln2/pi)/H exp(-4 ln2 x^2), L = 2/(pi H) / (1 + 4 x^2),
                x = (2theta - 2theta_k)/H, summed over the reflections whose
                window 2theta_k -+ PKBASE * H covers the point;
  background    c0 + c1 x with x running from -1 to 1 over the range.

Writes the fixture tests/job/data/pattern_nacl_neutron.txt (2-theta and the
calculated intensity per point). Usage (regenerates it):

  /usr/bin/python3 tools/pattern_reference.py > tests/job/data/pattern_nacl_neutron.txt

Needs only the Python standard library.
"""
from toolhelp import answer_help

answer_help(__doc__, __name__)

import itertools
import math

# The INPUT file's values.
WAVE = 1.5
TMIN, TMAX, STEP = 20.0, 100.0, 0.02
A = 5.6402
B_NA, B_CL = 0.363, 0.9577      # scattering lengths (1e-12 cm)
T_NA, T_CL = 1.2, 0.9           # isotropic B of the atoms
SCALE, B_OVERALL = 2.5, 0.2
U, V, W = 0.08, -0.06, 0.05
ETA = 0.5
PKBASE = 10.0
C0, C1 = 50.0, 10.0


def multiplicity(h, k, l):
    forms = set()
    for perm in itertools.permutations((h, k, l)):
        for signs in itertools.product((1, -1), repeat=3):
            forms.add(tuple(s * p for s, p in zip(signs, perm)))
    return len(forms)


def reflections():
    out = []
    nmax = int(2 * A / WAVE) + 1
    for h in range(nmax + 1):
        for k in range(h + 1):
            for l in range(k + 1):
                if (h, k, l) == (0, 0, 0) or len({h % 2, k % 2, l % 2}) != 1:
                    continue
                d = A / math.sqrt(h * h + k * k + l * l)
                st = WAVE / (2 * d)
                if st >= 1:
                    continue
                theta = math.asin(st)
                tt = 2 * math.degrees(theta)
                if not TMIN <= tt <= TMAX:
                    continue
                s2 = (st / WAVE) ** 2
                sign = -1 if (h + k + l) % 2 else 1
                f = 4 * (B_NA * math.exp(-T_NA * s2) + sign * B_CL * math.exp(-T_CL * s2))
                lp = 1 / (2 * math.sin(theta) * math.sin(2 * theta))
                inten = SCALE * multiplicity(h, k, l) * lp * math.exp(-2 * B_OVERALL * s2) * f * f
                t = math.tan(theta)
                fwhm = math.sqrt(U * t * t + V * t + W)
                out.append((tt, fwhm, inten))
    return sorted(out)


def main():
    refl = reflections()
    npts = int(math.floor((TMAX - TMIN) / STEP + 0.5)) + 1
    g0 = 2 * math.sqrt(math.log(2) / math.pi)
    print("# Reference pattern of tests/cases/pattern_nacl_neutron/nacl.inp:")
    print("# 2-theta and calculated intensity, from tools/pattern_reference.py")
    print("# (/usr/bin/python3 tools/pattern_reference.py > tests/job/data/pattern_nacl_neutron.txt)")
    print("# %d reflections, %d points" % (len(refl), npts))
    for i in range(npts):
        tt = TMIN + i * STEP
        x = (2 * tt - TMAX - TMIN) / (TMAX - TMIN)
        y = C0 + C1 * x
        for tk, h, inten in refl:
            if abs(tt - tk) > PKBASE * h:
                continue
            u = (tt - tk) / h
            g = g0 * math.exp(-4 * math.log(2) * u * u)
            lor = 2 / math.pi / (1 + 4 * u * u)
            y += inten * (ETA * lor + (1 - ETA) * g) / h
        print("%9.3f %16.6f" % (tt, y))


if __name__ == "__main__":
    main()
