#!/usr/bin/env python3
"""The manual's formulas for the agreement factors, d and Q against the report.

    docs_formulas.py ZORVEL_BINARY SOURCE_DIR WORK_DIR SHARED_DATA

Runs the garnet refinement (its pattern converted from SHARED_DATA at run
time; status 77, skipped, when it is absent), then recomputes each figure of the table in
docs/output-files.md twice: from the sums the report lists, and from the
points (plot file: y_obs, y_calc; data file: the variance of each point).
Each formula is also looked up in the manual as the text it has here, so a
changed formula in the manual fails until this test computes it too. Last,
the tutorial's conversion of an instrument file's Gaussian terms to U, V, W
is recomputed from the garnet instrument file, and its share of a
Lorentzian beyond the peak base from the profile.
"""
import math
import re
import shutil
import subprocess
import sys
from pathlib import Path

binary, src, work = Path(sys.argv[1]).resolve(), Path(sys.argv[2]), Path(sys.argv[3])
raw = Path(sys.argv[4]) / "garnet" / "garnet.raw"
if not raw.is_file():
    print(f"skipped: the garnet pattern {raw} is absent")
    sys.exit(77)
shutil.rmtree(work, ignore_errors=True)
work.mkdir(parents=True)
for name in ("garnet.inp", "garnet.par"):
    shutil.copy(src / "examples" / name, work)
subprocess.run([sys.executable, str(src / "tools" / "garnet_data.py"), str(raw), str(work / "garnet.dat")], check=True)
run = subprocess.run([str(binary), "garnet.inp"], cwd=work, capture_output=True, text=True)
if run.returncode != 0:
    sys.exit(f"garnet run ended with status {run.returncode}: {run.stderr}")
report = run.stdout
failures = []

# The rows of the manual's table, as this test computes them.
FORMULAS = {
    "Rp": "100 sum\\|y_obs - y_calc\\| / sum y_obs",
    "Rwp": "100 sqrt(sum w (y_obs - y_calc)^2 / sum w y_obs^2)",
    "Rexp": "100 sqrt((N - P) / sum w y_obs^2)",
    "Gof": "sqrt(sum w (y_obs - y_calc)^2 / (N - P)) = Rwp/Rexp",
    "Nsig": "(sum w (y_obs - y_calc)^2 - (N - P)) / sqrt(2 (N - P))",
    "d": "sum (e_i - e_(i-1))^2 / sum e_i^2, e_i = (y_obs - y_calc)/sigma",
    "Q": "2 ((N - 1)/(N - P) - 3.0902/sqrt(N + 2))",
}
manual = (src / "docs" / "output-files.md").read_text()
for name, text in FORMULAS.items():
    row = re.search(r"^\| " + re.escape(name) + r" \| ([^|]*(?:\\\|[^|]*)*) \|", manual, re.M)
    if not row or not row.group(1).startswith(text):
        failures.append(f"manual: the {name} row no longer reads '{text}' (found: {row.group(1) if row else None})")


def last(pattern, cast=float):
    found = re.findall(pattern, report)
    if not found:
        sys.exit(f"report lacks {pattern}")
    return cast(found[-1]) if isinstance(found[-1], str) else tuple(cast(x) for x in found[-1])


rp, rwp, rexp = last(r"Rp  =\s*(\S+)\s+Rwp =\s*(\S+)\s+Rexp =\s*(\S+)")
n_p, gof, nsig = last(r"N-P =\s*(\S+)\s+Gof =\s*(\S+)\s+Nsig =\s*(\S+)")
ydif, yobs_sum = last(r"SumYdif  =\s*(\S+)\s+SumYobs    =\s*(\S+)")
wyobs2 = last(r"SumWYobsSQ =\s*(\S+)")
resid = last(r"Residual =\s*(\S+)")
d_rep, q_rep = last(r"d =\s*(\S+)\s+Q =\s*(\S+)")
p = last(r"(\d+) parameters are adjusted", int)
n = int(n_p) + p


def check(what, got, want, tol):
    if not abs(got - want) <= tol:
        failures.append(f"{what}: the manual's formula gives {got:.5f}, the report {want} (tolerance {tol})")


# From the report's sums (printed to 4 decimals of the mantissa).
check("Rp from the sums", 100 * ydif / yobs_sum, rp, 0.01)
check("Rwp from the sums", 100 * math.sqrt(resid / wyobs2), rwp, 0.01)
check("Rexp from the sums", 100 * math.sqrt(n_p / wyobs2), rexp, 0.01)
check("Gof from the sums", math.sqrt(resid / n_p), gof, 0.01)
check("Gof as Rwp/Rexp", rwp / rexp, gof, 0.02)
check("Nsig from the sums", (resid - n_p) / math.sqrt(2 * n_p), nsig, 0.1)
check("Q", 2 * ((n - 1) / (n - p) - 3.0902 / math.sqrt(n + 2)), q_rep, 0.00011)

# From the points: the refined background counts every point.
plot = [line.split() for line in (work / "garnet.plt").read_text().splitlines()[2:]]
yo = [float(c[1]) for c in plot]
yc = [float(c[2]) for c in plot]
data = (work / "garnet.dat").read_text().splitlines()
head = next(i for i, line in enumerate(data) if line.split()[:1] == ["NEU"])
var = []
for line in data[head + 1:]:
    for k in range(0, len(line.rstrip()), 8):  # (10(I2,F6.0)): counters, count
        field = line[k:k + 8]
        if not field.strip():
            continue
        counters, count = int(field[:2] or 0), float(field[2:8])
        v = count / counters if counters > 0 else count
        var.append(v if v != 0 else 1.0)
var = var[:len(yo)]
if len(yo) != n or len(var) != n:
    failures.append(f"points: plot {len(yo)}, data {len(var)}, N from the report {n}")
w = [1 / v for v in var]
e = [(a - b) / math.sqrt(v) for a, b, v in zip(yo, yc, var)]
sum_w_d2 = sum(x * x for x in e)
sum_w_o2 = sum(wi * a * a for wi, a in zip(w, yo))
check("Rp from the points", 100 * sum(abs(a - b) for a, b in zip(yo, yc)) / sum(yo), rp, 0.02)
check("Rwp from the points", 100 * math.sqrt(sum_w_d2 / sum_w_o2), rwp, 0.02)
check("Rexp from the points", 100 * math.sqrt(n_p / sum_w_o2), rexp, 0.02)
check("Gof from the points", math.sqrt(sum_w_d2 / n_p), gof, 0.02)
check("Nsig from the points", (sum_w_d2 - n_p) / math.sqrt(2 * n_p), nsig, 0.5)
check("d from the points", sum((e[i] - e[i - 1]) ** 2 for i in range(1, n)) / sum_w_d2, d_rep, 0.002)

# The tutorial's conversion of Gaussian sigma^2 terms (centidegrees^2) to
# U, V, W of FWHM^2 in degrees^2, on the garnet instrument file.
tutorial = " ".join((src / "docs" / "tutorial.md").read_text().split())
factor = 8 * math.log(2) / 1e4
prm = (Path(sys.argv[4]) / "garnet" / "inst_d1a.prm").read_text()
gauss = [float(x) for x in re.search(r"PRCF11\s+(\S+)\s+(\S+)\s+(\S+)", prm).groups()]
said = "%.3f, %.3f, %.3f give U = %.3f, V = %.3f, W = %.3f" % (*gauss, *(g * factor for g in gauss))
if said not in tutorial:
    failures.append(f"tutorial: the conversion should read \"{said}\"")
if "8 ln 2 / 10^4 = %.3fe-4" % (factor * 1e4) not in tutorial:
    failures.append("tutorial: the factor 8 ln 2 / 10^4 = %.3fe-4 is not stated" % (factor * 1e4))

# The tutorial's share of a Lorentzian beyond the peak base of n FWHM, from
# the profile (FWHM 1) integrated numerically (x = n/u, midpoint rule).
def lorentz_tail(n, steps=100000):
    total = 0.0
    for i in range(steps):
        u = (i + 0.5) / steps
        x = n / u
        total += (0.5 / math.pi) / (x * x + 0.25) * n / (u * u)
    return 2 * total / steps


for n in (3, 10, 20):
    check(f"Lorentzian tail beyond {n} FWHM", 2 / math.pi * math.atan(1 / (2 * n)), lorentz_tail(n), 1e-6)
said = "2/pi arctan(1/(2n)) of its area beyond n FWHM, " + ", ".join(
    "%.1f %% at %d" % (100 * lorentz_tail(n), n) for n in (3, 10, 20))
if said not in tutorial:
    failures.append(f"tutorial: the peak base should read \"{said}\"")

for f in failures:
    print(f, file=sys.stderr)
print(f"formulas: N = {n}, P = {p}, Rwp {rwp}, d {d_rep}, Q {q_rep}: {len(failures)} failures")
sys.exit(1 if failures else 0)
