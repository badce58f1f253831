#!/usr/bin/python3
"""Cost of a refinement cycle of this build against a baseline build, run
alongside, for every pattern of the corpus and the shape-9 case.

    bench/refine_corpus.py --baseline OLD/zorvel [--program build/release/zorvel]
                           [--cycles 8] [--rounds 5] [--instructions] [--case garnet]

Each case is prepared once in a temporary folder (the measured patterns
converted at run time as the corpus runner does; the shape-9 cases from the
patterns this build calculates for bench/shape9/truth.in2 and for the
synchrotron refinement of tests/job/data/axial_sync). Both programs
run it twice: with FIT> 0 (set-up, first calculation and the end of the job)
and with FIT> N and a tiny EPS, so that the cycles are not cut short by
convergence. The cost of a cycle is the difference over the cycles the run
reports ("Cycle number ="), each run's smallest cost over the rounds taken:
wall-clock seconds, the two programs in turn round by round, or with
--instructions the instructions valgrind's callgrind counts (repeatable,
one round). Prints one row per case: cycles, cost per cycle before
(baseline) and after (this build), and after / before.

Never run by the tests: it asserts nothing.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(SOURCE, "tests", "corpus"))
import corpus  # noqa: E402  the corpus's own preparation of each pattern


def prepare_shape9(opt, work):
    shutil.copy(os.path.join(HERE, "shape9", "truth.in2"), work)
    r = subprocess.run([opt.program, "truth.in2"], cwd=work, capture_output=True)
    if r.returncode != 0:
        raise RuntimeError("truth.in2 did not run: status %d" % r.returncode)
    with open(os.path.join(work, "axial.dat"), "w") as out:
        subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "pattern_to_dat.py"),
                        os.path.join(work, "pattern.dat"), "garnet, peak shape 9"], stdout=out, check=True)
    for f in ("axial.inp", "axial.par"):
        shutil.copy(os.path.join(HERE, "shape9", f), work)
    return "axial.inp"


def prepare_shape9_sync(opt, work):
    """The synchrotron shape-9 refinement of the tests (FWHM 0.005 degree)."""
    src = os.path.join(SOURCE, "tests", "job", "data", "axial_sync")
    for f in ("truth.in2", "sync.inp", "sync.par"):
        shutil.copy(os.path.join(src, f), work)
    r = subprocess.run([opt.program, "truth.in2"], cwd=work, capture_output=True)
    if r.returncode != 0:
        raise RuntimeError("truth.in2 did not run: status %d" % r.returncode)
    with open(os.path.join(work, "sync.dat"), "w") as out:
        subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "pattern_to_dat.py"),
                        os.path.join(work, "pattern.dat"), "LaB6 synchrotron", "7"], stdout=out, check=True)
    return "sync.inp"


CASES = list(corpus.PATTERNS)
CASES.append(("shape9", prepare_shape9))
CASES.append(("shape9sync", prepare_shape9_sync))


def with_cycles(inp_path, dst, cycles):
    """The INPUT file with FIT> cycles, EPS tiny and no new INPUT file."""
    inp = corpus.Inp(inp_path)
    inp.parsed[inp.ini][1][5] = "0"
    inp.records[inp.ini] = None
    for i, (tag, f) in enumerate(inp.parsed):
        if tag == "FIT":
            inp.set(i, 0, cycles)
            inp.set(i, 1, 1e-6)
    inp.write(dst)


def cost(program, folder, inp, instructions):
    """Seconds (or instructions) of one run, and the cycles it reports."""
    cmd = [program, inp]
    if instructions:
        cmd = ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + cmd
    t0 = time.perf_counter()
    r = subprocess.run(cmd, cwd=folder, capture_output=True)
    t = time.perf_counter() - t0
    out, err = r.stdout.decode("latin-1"), r.stderr.decode("latin-1")
    m = re.findall(r"Cycle number =\s*(\d+)", out)
    cycles = int(m[-1]) if m else 0
    if instructions:
        c = re.findall(r"Collected : (\d+)", err)
        if not c:
            raise RuntimeError("no instruction count from valgrind: %s" % err.strip()[-200:])
        t = float(c[-1])
    return t, cycles


def runs(opt, program, base, inp):
    """Cost of the runs with no cycle and with N cycles, and the cycles run."""
    got = {}
    for n in (0, opt.cycles):
        folder = os.path.join(base, "%s.%d" % (os.path.basename(program), n))
        if not os.path.isdir(folder):
            shutil.copytree(os.path.join(base, "case"), folder)
            with_cycles(os.path.join(base, "case", inp), os.path.join(folder, inp), n)
        got[n] = cost(program, folder, inp, opt.instructions)
    return got[0][0], got[opt.cycles][0], got[opt.cycles][1]


def main(argv):
    ap = argparse.ArgumentParser(prog="refine_corpus.py", description=__doc__.split("\n\n")[0])
    ap.add_argument("--baseline", required=True, help="the zorvel program to compare with (before)")
    ap.add_argument("--program", default=os.path.join(SOURCE, "build", "release", "zorvel"),
                    help="this build's program (after; default build/release/zorvel)")
    ap.add_argument("--data", default=None, help="the shared data folder (default: ../shared/data or ../../shared/data)")
    ap.add_argument("--sic", default=os.path.join(SOURCE, "build", "data", "sic_zn", "SiC_Zn.dat"),
                    help="SiC_Zn.dat (tools/obtain_sic_zn.sh build/data/sic_zn)")
    ap.add_argument("--cycles", type=int, default=8, help="cycles of the timed runs (default 8)")
    ap.add_argument("--rounds", type=int, default=5, help="rounds of wall-clock timing (default 5)")
    ap.add_argument("--instructions", action="store_true", help="count instructions with callgrind")
    ap.add_argument("--case", action="append", default=[], help="only this case (repeatable)")
    opt = ap.parse_args(argv)
    opt.source = SOURCE
    opt.program = os.path.abspath(opt.program)
    opt.baseline = os.path.abspath(opt.baseline)
    if opt.data is None:
        cands = [os.path.join(SOURCE, "..", "shared", "data"), os.path.join(SOURCE, "..", "..", "shared", "data")]
        opt.data = next((c for c in cands if os.path.isdir(c)), cands[0])
    for p in (opt.program, opt.baseline):
        if not os.access(p, os.X_OK):
            print("refine_corpus.py: no program at %s" % p, file=sys.stderr)
            return 2
    if opt.cycles < 1:
        print("refine_corpus.py: --cycles must be 1 or more", file=sys.stderr)
        return 2
    # The two programs may share a file name: each gets its own run folders.
    programs = {"before": opt.baseline, "after": opt.program}
    work = tempfile.mkdtemp(prefix="zorvel_bench_corpus_")
    unit = "instructions" if opt.instructions else "seconds"
    rounds = 1 if opt.instructions else max(opt.rounds, 1)
    print("cost of a cycle (%s), after / before; smallest run of %d round%s in turn" %
          (unit, rounds, "" if rounds == 1 else "s"))
    print("  before: %s\n  after:  %s" % (opt.baseline, opt.program))
    print("%-10s %13s %13s %13s %7s" % ("case", "cycles b/a", "before", "after", "ratio"))
    try:
        for name, prepare in CASES:
            if opt.case and name not in opt.case:
                continue
            base = os.path.join(work, name)
            os.makedirs(os.path.join(base, "case"))
            try:
                inp = prepare(opt, os.path.join(base, "case"))
            except corpus.Skip as e:
                print("%-10s skipped: %s" % (name, e))
                continue
            # Each run's smallest cost over the rounds; a cycle costs the
            # difference over the cycles run.
            low = {side: [None, None] for side in programs}
            cycles = {}
            for _ in range(rounds):
                for side, program in programs.items():
                    link = os.path.join(work, side)
                    if not os.path.exists(link):
                        os.symlink(program, link)
                    t0, tn, cycles[side] = runs(opt, link, base, inp)
                    for i, t in enumerate((t0, tn)):
                        if low[side][i] is None or t < low[side][i]:
                            low[side][i] = t
            best = {side: (low[side][1] - low[side][0]) / cycles[side] if cycles[side] > 0 else None
                    for side in programs}
            b, a = best["before"], best["after"]
            fmt = "%13.0f" if opt.instructions else "%13.4f"
            row = "%-10s %13s " % (name, "%d/%d" % (cycles["before"], cycles["after"]))
            if b is None or a is None or b <= 0.0:
                print(row + "no figure (a run without cycles)")
                continue
            print(row + (fmt % b) + " " + (fmt % a) + " %7.3f" % (a / b))
            sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
