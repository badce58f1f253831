#!/usr/bin/python3
"""The synthetic temperature series through b = c (tests/corpus/transition,
made by tools/make_transition.py): the orthorhombic model refined at every
temperature from the same start. Every temperature must end with status 0
and converged; above the transition, where O y and O z are nearly
dependent, the run must end with its result and a correlation WARNING,
and below it without one. Above it the restart from that result refines on
to where the pairs are dependent in single precision, and must end
converged with its result and those e.s.d.s undetermined.

    transition.py --binary build/release/zorvel [--work DIR]

Exit status 0 when every temperature behaves, 1 otherwise.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from corpus import UNDETERMINED, final_values

HERE = os.path.dirname(os.path.abspath(__file__))
SERIES = os.path.join(HERE, "transition")
TEMPERATURES = (150, 250, 350)
TC = 300

# Whether a run above the transition must warn of the correlated pair. Flip
# to False for a program that refines through the near-dependence silently.
WARNING_ABOVE = True


def prepare(opt, work, index):
    """Fills work with the INPUT, PARAMETER and data file of one temperature
    of the series; returns the INPUT file's name."""
    for f in ("ortho.inp", "ortho.par"):
        shutil.copy(os.path.join(SERIES, f), work)
    shutil.copy(os.path.join(SERIES, "T%d" % TEMPERATURES[index], "ortho.dat"), work)
    return "ortho.inp"


def correlation_warning(text):
    """The WARNING lines about correlated variables. Above the transition O y
    and O z are nearly dependent, and b and c nearly so (-0.99): either pair
    may be the one named."""
    lines = text.split("\n")
    return [" ".join(x.strip() for x in lines[i:i + 2]) for i, ln in enumerate(lines)
            if "WARNING" in ln and re.search("correlat", " ".join(lines[i:i + 2]), re.I)]


def tetragonal_faults(values):
    """Where b = c and O y = O z do not hold within three e.s.d.s."""
    faults = []
    for one, two, what in (("ds1/ph1/B", "ds1/ph1/C", "b - c"),
                           ("ds1/ph1/4:O/y", "ds1/ph1/4:O/z", "O y - O z")):
        if one not in values or two not in values:
            faults.append("no %s in the final listing" % what)
            continue
        (v1, e1, _), (v2, e2, _) = values[one], values[two]
        if abs(v1 - v2) > 3.0 * max(e1, e2):
            faults.append("%s = %.5f, more than three e.s.d.s (%.5f)" % (what, v1 - v2, max(e1, e2)))
    return faults


def restart_faults(binary, folder, inp):
    """Above the transition the restart from the result refines on to where
    b and c, O y and O z are dependent in single precision: it must end
    converged, with status 0, its result and those e.s.d.s undetermined."""
    os.remove(os.path.join(folder, os.path.splitext(inp)[0] + ".bak"))
    r = subprocess.run([binary, inp], cwd=folder, capture_output=True, timeout=600)
    out = r.stdout.decode("latin-1") + r.stderr.decode("latin-1")
    with open(os.path.join(folder, "report.restart"), "w", encoding="latin-1") as f:
        f.write(out)
    print("%6s %7d %-14s %s" % ("again", r.returncode, "converged" if "Forced termination" in out else "-",
                                "undetermined e.s.d.s" if UNDETERMINED in out else "-"))
    faults = [] if r.returncode == 0 else ["restart: status %d" % r.returncode]
    if "Forced termination" not in out:
        faults.append("restart: not converged")
    if UNDETERMINED not in out:
        faults.append("restart: no undetermined e.s.d.s")
    return faults


def main(argv):
    ap = argparse.ArgumentParser(prog="transition.py", description=__doc__.split("\n\n")[0])
    ap.add_argument("--binary", required=True)
    ap.add_argument("--work", default=None)
    opt = ap.parse_args(argv)
    binary = os.path.abspath(opt.binary)
    if opt.work:
        os.makedirs(opt.work, exist_ok=True)
        for old in os.listdir(opt.work):   # left by an earlier failed run
            if old.startswith("transition_series_"):
                shutil.rmtree(os.path.join(opt.work, old), ignore_errors=True)
    work = tempfile.mkdtemp(prefix="transition_series_", dir=opt.work)
    bad = []
    print("%6s %7s %-14s %s" % ("T (K)", "status", "verdict", "correlation warning"))
    for i, t in enumerate(TEMPERATURES):
        folder = os.path.join(work, "T%d" % t)
        os.makedirs(folder)
        inp = prepare(opt, folder, i)
        if t > TC:
            # The new INPUT file, to restart from.
            path = os.path.join(folder, inp)
            with open(path) as f:
                text = f.read()
            with open(path, "w") as f:
                f.write(re.sub(r"(?m)^INI> 1 1 0 0 0 0", "INI> 1 1 0 0 0 1", text))
        r = subprocess.run([binary, inp], cwd=folder, capture_output=True, timeout=600)
        out = r.stdout.decode("latin-1") + r.stderr.decode("latin-1")
        with open(os.path.join(folder, "report"), "w", encoding="latin-1") as f:
            f.write(out)
        warned = correlation_warning(out)
        if "Forced termination" in out or "Converged in the last allowed cycle." in out:
            verdict = "converged"
        elif re.search("singular", out, re.I):
            verdict = "singular"
        else:
            verdict = "not converged"
        print("%6d %7d %-14s %s" % (t, r.returncode, verdict, warned[0] if warned else "-"))
        faults = []
        if r.returncode != 0:
            faults.append("status %d" % r.returncode)
        if verdict != "converged":
            faults.append(verdict)
        if t > TC and verdict == "converged":
            # the tetragonal answer, within its (large) e.s.d.s
            faults += tetragonal_faults(final_values(r.stdout.decode("latin-1")))
        if t > TC and WARNING_ABOVE and not warned:
            faults.append("no correlation warning above the transition")
        if t < TC and warned:
            faults.append("a correlation warning below the transition")
        if t > TC and not faults:
            faults += restart_faults(binary, folder, inp)
        if faults:
            bad.append("T%d: %s" % (t, ", ".join(faults)))
    if bad:
        print("bad temperatures (runs kept in %s): %s" % (work, "; ".join(bad)))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
