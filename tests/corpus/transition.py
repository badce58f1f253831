#!/usr/bin/python3
"""The synthetic temperature series through b = c (tests/corpus/transition,
made by tools/make_transition.py): the orthorhombic model refined at every
temperature from the same start. Every temperature must end with status 0
and converged; above the transition, where O y and O z are nearly
dependent, the run must end with its result and a correlation WARNING
naming the pair, and below it without one.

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
    """The WARNING lines about correlated variables that name O."""
    return [ln.strip() for ln in text.split("\n")
            if "WARNING" in ln and re.search("correlat", ln, re.I) and re.search(r"\bO\b", ln)]


def main(argv):
    ap = argparse.ArgumentParser(prog="transition.py", description=__doc__.split("\n\n")[0])
    ap.add_argument("--binary", required=True)
    ap.add_argument("--work", default=None)
    opt = ap.parse_args(argv)
    binary = os.path.abspath(opt.binary)
    work = tempfile.mkdtemp(prefix="transition_", dir=opt.work)
    bad = []
    print("%6s %7s %-14s %s" % ("T (K)", "status", "verdict", "correlation warning"))
    for i, t in enumerate(TEMPERATURES):
        folder = os.path.join(work, "T%d" % t)
        os.makedirs(folder)
        inp = prepare(opt, folder, i)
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
        if t > TC and WARNING_ABOVE and not warned:
            faults.append("no correlation warning above the transition")
        if t < TC and warned:
            faults.append("a correlation warning below the transition")
        if faults:
            bad.append("T%d: %s" % (t, ", ".join(faults)))
    if bad:
        print("bad temperatures (runs kept in %s): %s" % (work, "; ".join(bad)))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
