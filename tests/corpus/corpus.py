#!/usr/bin/python3
"""Refines every pattern of the corpus from many starts and checks that each
start ends converged, with status 0, on one fit.

For each pattern the starts are: the shipped INPUT file, the restart from the
INPUT file that run writes, the cell -0.3, +0.3, -0.5 and +0.5 %, the scale
x3 and /3, and ten random starts (fixed seed: every refined coordinate moved
by up to +-0.005, every refined B by up to +-30 %, U V W by up to +-20 %).
Then, from the new INPUT file of the best of these: that file run again, and
three near starts (moves a tenth of the random starts'); the mean cycles of
the near starts over the corpus are bounded (NEAR_CYCLES_MAX).
A start passes when the run ends with status 0, "Forced termination" or the
last-cycle verdict, within the cycles of its FIT> line, at an Rwp within
0.005 (absolute, in %) of the best start's and with every refined value
within 0.5 e.s.d. of the best start's, beyond what the printed digits
resolve (the "worst" column: the largest such deviation, in e.s.d.s of the
best start). Every row's printed chi**2 and Rwp must be those of a FIT> 0
run of the new INPUT file it wrote.

    corpus.py --binary build/release/program/zorvel --source . [--pattern garnet] ...

Prints one table row per start and lists the bad rows at the end. Exit
status: 0 all good, 1 bad rows, 77 the pattern's data are absent (skipped),
2 a fault of the runner itself.
"""
import argparse
import concurrent.futures
import json
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77
RWP_TOL = 0.005        # Rwp, absolute, in %
ESD_TOL = 0.5          # refined values, in e.s.d.
SEED = 20261217
RANDOM_STARTS = 10
RUN_TIMEOUT = 600      # seconds per run: a hung run is a bad row, not a hung test
# A start a little off the minimum should take the step control back in a
# few cycles: the mean over the corpus of the cycles of the near starts.
NEAR_CYCLES_MAX = 3.0
NEAR_CYCLES_FAIL = True   # False: the figure above its bound is printed, not failed


class Skip(Exception):
    pass


# ---------------------------------------------------------------- the corpus
#
# Each pattern: a function that fills a work folder with the INPUT file, the
# PARAMETER file and the data (converted from the measured files at run
# time, never kept in the repository), returning the INPUT file's name.

def tool(opt, name):
    return os.path.join(opt.source, "tools", name)


def python(opt, script, *args):
    r = subprocess.run([sys.executable, tool(opt, script)] + list(args),
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError("%s failed: %s" % (script, r.stderr.strip()))


def copy_in(path, work):
    """The file's contents into the work folder, writable whatever the
    source's mode (the shared data are read-only, and a run keeps a
    read-only INPUT file as it is)."""
    shutil.copyfile(path, os.path.join(work, os.path.basename(path)))


def first_existing(paths, what):
    for p in paths:
        if os.path.exists(p):
            return p
    raise Skip("%s absent (looked for %s)" % (what, ", ".join(paths)))


def data_name(inp):
    """The data file names of an INPUT file's DAT> lines."""
    with open(inp, encoding="latin-1") as f:
        return [line[4:].strip() for line in f if line.startswith("DAT>")]


def prepare_garnet(opt, work):
    raw = first_existing([os.path.join(opt.data, "garnet", "garnet.raw")], "garnet data")
    # The example's INPUT file, wherever the examples keep it: the one whose
    # PARAMETER file lies beside it (the tutorial's stages do not).
    ex = os.path.join(opt.source, "examples")
    cands = [os.path.join(ex, "garnet", "garnet.inp"), os.path.join(ex, "garnet.inp")]
    cands += sorted(os.path.join(ex, d, "garnet.inp") for d in os.listdir(ex)) if os.path.isdir(ex) else []
    cands = [c for c in cands if os.path.exists(c)
             and os.path.isfile(os.path.join(os.path.dirname(c), par_of(c)))]
    inp = first_existing(cands[:1], "garnet INPUT file with its PARAMETER file under examples/")
    for f in (inp, os.path.join(os.path.dirname(inp), par_of(inp))):
        copy_in(f, work)
    python(opt, "gsas_to_dat.py", raw, os.path.join(work, data_name(inp)[0]))
    return "garnet.inp"


def prepare_lcmo(opt, work):
    d = os.path.join(opt.data, "lcmo_bt1")
    raw = first_existing([os.path.join(d, "La7Ca3MnO3_50k.gsas")], "lcmo_bt1 data")
    for f in ("lcmo.inp", "lcmo.par"):
        copy_in(first_existing([os.path.join(d, f)], f), work)
    python(opt, "gsas_to_dat.py", raw, os.path.join(work, "lcmo.dat"))
    return "lcmo.inp"


def prepare_sic(opt, work):
    d = os.path.join(opt.data, "sic_zn")
    xy = first_existing([opt.sic], "SiC_Zn.dat (tools/obtain_sic_zn.sh build/data/sic_zn)")
    for f in ("sic.inp", "sic.par"):
        copy_in(first_existing([os.path.join(d, f)], f), work)
    python(opt, "xy_to_dat.py", "--title", "SiC + Zn, Cu K-alpha", xy, os.path.join(work, "sic.dat"))
    return "sic.inp"


def prepare_two_sets(opt, work):
    d = first_existing([os.path.join(opt.source, "examples", "two_sets")], "two-set example")
    for f in os.listdir(d):
        copy_in(os.path.join(d, f), work)
    return "two.inp"


def prepare_near180(opt, work):
    # The synthetic X-ray case with a reflection just short of 180 degrees:
    # a folder of its INPUT, PARAMETER and data files.
    d = os.path.join(opt.source, "tests", "refine", "near180")
    inps = sorted(f for f in os.listdir(d) if f.endswith(".inp")) if os.path.isdir(d) else []
    if len(inps) != 1:
        raise Skip("no folder %s with one INPUT file (the near-180-degree case)" % d)
    for f in os.listdir(d):
        if os.path.isfile(os.path.join(d, f)):
            copy_in(os.path.join(d, f), work)
    return inps[0]


def prepare_synchrotron(opt, work):
    # The synthetic synchrotron pattern with peak shape 9, calculated by the
    # program judged (job type 2) from its true model, counting noise added.
    d = os.path.join(opt.source, "tests", "corpus", "synchrotron")
    for f in ("truth.in2", "lab6.inp", "lab6.par"):
        copy_in(first_existing([os.path.join(d, f)], f), work)
    binary = getattr(opt, "binary", None) or opt.program
    r = subprocess.run([binary, "truth.in2"], cwd=work, capture_output=True)
    if r.returncode != 0:
        raise RuntimeError("truth.in2 did not run: status %d" % r.returncode)
    with open(os.path.join(work, "lab6.dat"), "w") as out:
        subprocess.run([sys.executable, tool(opt, "pattern_to_dat.py"), os.path.join(work, "pattern.dat"),
                        "LaB6-like, synchrotron 0.41 A, peak shape 9, calculated with noise", "41"],
                       stdout=out, check=True)
    for f in ("truth.in2", "pattern.dat"):
        os.remove(os.path.join(work, f))
    return "lab6.inp"


def prepare_transition(temp):
    def prepare(opt, work):
        import transition
        return transition.prepare(opt, work, temp)
    return prepare


PATTERNS = [
    ("garnet", prepare_garnet),
    ("lcmo_bt1", prepare_lcmo),
    ("sic_zn", prepare_sic),
    ("two_sets", prepare_two_sets),
    ("near180", prepare_near180),
    ("synchrotron", prepare_synchrotron),
    ("transition_low", prepare_transition(0)),
    ("transition_mid", prepare_transition(1)),
    ("transition_high", prepare_transition(2)),
]


# ------------------------------------------------------- INPUT and PARAMETER

def logical_lines(path):
    """The records of a tagged file: lists of physical lines, a continued line
    (a backslash after a blank) joined with the lines that continue it."""
    with open(path, encoding="latin-1") as f:
        phys = f.read().split("\n")
    if phys and phys[-1] == "":
        phys.pop()
    out, cur = [], None
    for line in phys:
        if cur is not None and line.startswith("\\"):
            cur.append(line)   # a comment inside a continued line
            continue
        if cur is None:
            cur = [line]
        else:
            cur.append(line)
        if not line.startswith("\\") and re.search(r"(^|\s)\\", line):
            continue
        out.append(cur)
        cur = None
    if cur is not None:
        out.append(cur)
    return out


def fields_of(record):
    """Tag and fields of a record; None for a comment."""
    text = ""
    for line in record:
        if line.startswith("\\"):
            continue
        m = re.search(r"(^|\s)\\", line)
        text += " " + (line[:m.start()] if m else line)
    text = text.strip()
    if len(text) < 4 or text[3] != ">":
        return None, []
    return text[:3], text[4:].replace(",", " ").split()


class Inp:
    """An INPUT file as records, with the places of the values a start moves."""

    def __init__(self, path):
        self.records = logical_lines(path)
        self.parsed = [fields_of(r) for r in self.records]
        self.met, self.pro, self.atoms, self.ini = [], {}, [], None
        k, p = 0, 0
        for i, (tag, f) in enumerate(self.parsed):
            if tag == "INI":
                self.ini = i
            elif tag == "TIT":
                k, p = k + 1, 0
            elif tag == "PHS":
                p += 1
            elif tag == "MET":
                if k > 1:
                    p += 1
                self.met.append(i)
            elif tag == "PRO":
                self.pro[(k, max(p, 1))] = i
            elif tag == "ATO" and k == 1:
                self.atoms.append((i, p, f[0]))

    def value(self, i, n):
        return float(self.parsed[i][1][n])

    def set(self, i, n, v):
        tag, f = self.parsed[i]
        f[n] = "%.8g" % v
        self.records[i] = None   # rewritten from its fields

    def write(self, path):
        with open(path, "w", encoding="latin-1") as out:
            for rec, (tag, f) in zip(self.records, self.parsed):
                if rec is None:
                    out.write("%s> %s\n" % (tag, " ".join(f)))
                else:
                    out.write("\n".join(rec) + "\n")

    def fit_cycles(self):
        for tag, f in self.parsed:
            if tag == "FIT":
                return int(float(f[0]))
        return 0


def expand(items):
    out = []
    for it in items:
        if "_" in it:
            a, b = it.split("_", 1)
            out.extend(range(int(a), int(b) + 1))
        else:
            out.append(int(round(float(it))))
    return out


def par_blocks(path, inp):
    """The blocks of a PARAMETER file: (data set, phase, listed numbers,
    {line kind: fields})."""
    ds_phases = []   # phases per data set, from the INPUT file's PRO> lines
    for (k, p) in sorted(inp.pro):
        while len(ds_phases) < k:
            ds_phases.append(0)
        ds_phases[k - 1] = max(ds_phases[k - 1], p)
    order = [(k + 1, p + 1) for k, n in enumerate(ds_phases) for p in range(n)]
    blocks, cur = [], None
    for rec in logical_lines(path):
        tag, f = fields_of(rec)
        if tag == "TIT":
            if len(blocks) >= len(order):
                break
            cur = {"ds": order[len(blocks)][0], "ph": order[len(blocks)][1], "par": [], "ATO": []}
            blocks.append(cur)
        elif cur is None or tag is None:
            continue
        elif tag == "PAR":
            cur["par"] = expand(f)
        elif tag in ("GLB", "PRO", "MET"):
            cur[tag] = f
        elif tag == "ATO":
            cur["ATO"].append(f)
    return blocks


def coded(field):
    """(kind, reference, coefficient) of a coded field."""
    if field[0] in "%&=":
        v = float(field[1:])
        i = int(abs(v))
        frac = abs(v) - i
        c = frac if frac >= 1e-5 else 1.0
        return field[0], i, math.copysign(c, v)
    return "1", 0, float(int(field[:4]))


# The sizes of a start's random moves: coordinate (absolute), B and U V W
# (relative to their values).
FAR = (0.005, 0.3, 0.2)
NEAR = (0.0005, 0.03, 0.02)


def random_moves(inp, blocks, rng, size=FAR):
    """The shifts of one random start, ties followed: {(place): delta}."""
    coord, bfrac, wfrac = size
    atoms_of = {}
    for n, (i, p, name) in enumerate(inp.atoms):
        atoms_of.setdefault(p, []).append((i, name))
    delta, coef = {}, {}   # key: ("ds", k, num) / ("ph", k, p, num) / ("at", p, a, f)

    def key_of(b, num):
        if num <= 10:
            return ("ds", b["ds"], num)
        if num <= 39:
            return ("ph", b["ds"], b["ph"], num)
        a, f = (num - 21) // 20, (num - 21) % 20 + 1
        return ("at", b["ph"], a, f)

    def draw(key):
        if key[0] == "at" and key[3] <= 3:
            return rng.uniform(-coord, coord)
        if key[0] == "at" and key[3] == 4:
            i = atoms_of[key[1]][key[2] - 1][0]
            return inp.value(i, 6) * rng.uniform(-bfrac, bfrac)
        if key[0] == "ph" and key[3] in (18, 19, 20):
            return widths(key[1], key[2])[key[3] - 18]
        return 0.0

    drawn = {}

    def widths(k, p):
        """U V W moved together: a start whose FWHM**2 falls to a quarter of
        the shipped least value anywhere in 2-theta is no reasonable start
        (FWHM**2 <= 0 stops the run before its first cycle); draw again."""
        if (k, p) not in drawn:
            i = inp.pro[(k, p)]
            uvw = [inp.value(i, n) for n in (2, 3, 4)]
            listed = [num for b in blocks if (b["ds"], b["ph"]) == (k, p) for num in b["par"]]
            moved = [1.0 if num in listed else 0.0 for num in (18, 19, 20)]
            tans = [math.tan(math.radians(0.5 * t)) for t in range(1, 180)]

            def least(u, v, w):
                return min(u * t * t + v * t + w for t in tans)
            floor = 0.25 * least(*uvw)
            for _ in range(1000):
                d = [x * m * rng.uniform(-wfrac, wfrac) for x, m in zip(uvw, moved)]
                if least(*(x + y for x, y in zip(uvw, d))) > floor:
                    break
            else:
                d = [0.0, 0.0, 0.0]
            drawn[(k, p)] = d
        return drawn[(k, p)]

    for b in blocks:
        for num in b["par"]:
            if num <= 0:
                continue
            if num <= 10:
                line, n = b.get("GLB"), num - 1
            elif num <= 24:
                line, n = b.get("PRO"), num - 11
            elif 31 <= num <= 39:
                line, n = b.get("MET"), num - 31
            elif num > 40 and b["ds"] == 1:
                a, f = (num - 21) // 20, (num - 21) % 20 + 1
                if a > len(b["ATO"]) or f > len(b["ATO"][a - 1]) or a > len(atoms_of.get(b["ph"], [])):
                    continue
                line, n = b["ATO"][a - 1], f - 1
            else:
                continue
            if line is None or n >= len(line):
                continue
            key = key_of(b, num)
            kind, ref, c = coded(line[n])
            if kind == "1":
                coef[key] = c
                delta[key] = draw(key) if c != 0 else 0.0
                continue
            if kind == "=":
                rkey = key_of(b, ref)
                if rkey in delta and coef.get(rkey):
                    delta[key] = delta[rkey] * c / coef[rkey]
                    coef[key] = c
            elif kind == "%":
                rkey = (key[0], ref) + key[2:]
                if key[0] != "at" and rkey in delta:
                    delta[key] = delta[rkey] * math.copysign(1.0, c)
                    coef[key] = coef[rkey] * math.copysign(1.0, c)
            elif kind == "&":
                if key[0] == "ph":
                    rkey = ("ph", key[1], ref, key[3])
                elif key[0] == "at":
                    name = atoms_of[b["ph"]][key[2] - 1][1]
                    same = [a for a, (_, nm) in enumerate(atoms_of.get(ref, []), 1) if nm == name]
                    rkey = ("at", ref, same[0], key[3]) if same else None
                else:
                    rkey = None
                if rkey in delta:
                    delta[key] = delta[rkey] * math.copysign(1.0, c)
                    coef[key] = coef[rkey] * math.copysign(1.0, c)
    return delta, atoms_of


def make_start(inp_path, par_path, start, dst):
    """Writes the INPUT file of a start; the rest of the folder is shared."""
    inp = Inp(inp_path)
    ini = inp.parsed[inp.ini][1]
    ini[5] = "1"             # write the new INPUT file: the restart needs it
    inp.records[inp.ini] = None
    if start.startswith("cell"):
        factor = 1.0 + float(start[4:]) / 100.0
        for i in inp.met:
            for n in range(3):
                inp.set(i, n, inp.value(i, n) * factor)
    elif start in ("scale*3", "scale/3"):
        factor = 3.0 if start == "scale*3" else 1.0 / 3.0
        for i in inp.pro.values():
            inp.set(i, 0, inp.value(i, 0) * factor)
    elif start.startswith("random") or start.startswith("near"):
        rng = random.Random("%d:%s" % (SEED, start))
        size = NEAR if start.startswith("near") else FAR
        delta, atoms_of = random_moves(inp, par_blocks(par_path, inp), rng, size)
        for key, d in sorted(delta.items(), key=str):
            if d == 0.0:
                continue
            if key[0] == "at":
                i = atoms_of[key[1]][key[2] - 1][0]
                inp.set(i, key[3] + 2, inp.value(i, key[3] + 2) + d)
            elif key[0] == "ph" and key[3] in (18, 19, 20):
                i = inp.pro[(key[1], key[2])]
                inp.set(i, key[3] - 16, inp.value(i, key[3] - 16) + d)
    inp.write(dst)
    return inp.fit_cycles()


NEAR_STARTS = 3
FIRST_STARTS = (["shipped", "restart", "cell-0.3", "cell+0.3", "cell-0.5", "cell+0.5", "scale*3", "scale/3"]
                + ["random%d" % i for i in range(1, RANDOM_STARTS + 1)])
# From the new INPUT file of the best of the first starts: that file run again,
# and small random moves away from it.
AT_MINIMUM = ["minimum"] + ["near%d" % i for i in range(1, NEAR_STARTS + 1)]
STARTS = FIRST_STARTS + AT_MINIMUM


# ------------------------------------------------------------------- reports

def e_number(s):
    try:
        v = float(s)
    except ValueError:
        return None
    return v if math.isfinite(v) else None


def unit_of(text):
    """Half of the last printed digit of a number as printed."""
    m = re.match(r"^[-+]?(\d*)\.?(\d*)(?:[eE]([-+]?\d+))?$", text)
    if not m:
        return 0.0
    return 0.5 * 10.0 ** (-len(m.group(2)) + (int(m.group(3)) if m.group(3) else 0))


def final_values(report):
    """{key: (value, e.s.d., print unit)} of every value the final listing
    gives with a non-zero e.s.d."""
    start = report.rfind("New parameters and standard deviations:")
    if start < 0:
        return {}
    out = {}
    ctx, columns, row = "", None, 0
    for line in report[start:].split("\n"):
        s = line.strip()
        m = re.match(r"Data set\s+(\d+):", s)
        if m:
            ctx, columns = "ds%s" % m.group(1), None
            continue
        m = re.match(r"Phase\s+(\d+):", s)
        if m:
            ctx, columns = re.sub(r"/ph\d+", "", ctx) + "/ph%s" % m.group(1), None
            continue
        if s.startswith("Global parameters:"):
            ctx = re.sub(r"/ph\d+", "", ctx)
        if s.startswith("Atom ") and " d" in s:
            columns, row = s.split()[1:], 0
            continue
        if not s or s.startswith("R-Factors"):
            if s.startswith("R-Factors"):
                break
            columns = None
            continue
        if columns:
            f = s.split()
            if len(f) == len(columns) + 1 and all(e_number(x) is not None for x in f[1:]):
                row += 1
                for j in range(0, len(columns) - 1, 2):
                    v, e = float(f[1 + j]), float(f[2 + j])
                    if e > 0:
                        out["%s/%d:%s/%s" % (ctx, row, f[0], columns[j])] = (v, e, unit_of(f[1 + j]))
                continue
            columns = None
        m = re.match(r"(.+?)=\s*(\S+)\s+\+-\s+(\S+)", s)
        if m:
            v, e = e_number(m.group(2)), e_number(m.group(3))
            if v is not None and e is not None and e > 0:
                key = "%s/%s" % (ctx, re.sub(r"\s+", " ", m.group(1).strip()))
                while key in out:
                    key += "'"
                out[key] = (v, e, unit_of(m.group(2)))
    return out


def final_rwp(report):
    """Rwp in % of the final state from its sums, and its rounding bound."""
    start = report.rfind("New parameters and standard deviations:")
    start = report.find("R-Factors:", start) if start >= 0 else -1
    if start < 0:
        return None, 0.0
    tail = report[start:start + 1000]
    m1 = re.search(r"SumWYobsSQ\s*=\s*(\S+)", tail)
    m2 = re.search(r"Residual\s*=\s*(\S+)", tail)
    if not (m1 and m2):
        return None, 0.0
    w, r = e_number(m1.group(1)), e_number(m2.group(1))
    if not w or r is None or w <= 0 or r < 0:
        return None, 0.0
    rwp = 100.0 * math.sqrt(r / w)
    rel = 0.5 * (unit_of(m2.group(1)) / max(r, 1e-300) + unit_of(m1.group(1)) / w)
    return rwp, rwp * rel


def verdict_of(report, stderr, status):
    # An error after the cycles (the final inversion) outranks their verdict.
    if "ERROR: singular matrix" in report + stderr:
        return "singular"
    if status != 0:
        return "status%d" % status
    if "Forced termination" in report:
        return "forced"
    if "Converged in the last allowed cycle." in report:
        return "last-cycle"
    if "not converged" in report + stderr:
        return "not-converged"
    if "Every trial was taken back" in report + stderr:
        return "none-kept"
    return "no-verdict"


def run(binary, folder, inp):
    try:
        r = subprocess.run([binary, inp], cwd=folder, capture_output=True, timeout=RUN_TIMEOUT)
        out, err, status = (r.stdout.decode("latin-1"), r.stderr.decode("latin-1"), r.returncode)
    except subprocess.TimeoutExpired:
        return {"status": -1, "verdict": "timeout", "cycles": None, "rwp": None, "values": {}, "unit": 0.0}
    with open(os.path.join(folder, "report"), "w", encoding="latin-1") as f:
        f.write(out)
    m = re.findall(r"Cycle number =\s*(\d+)", out)
    rwp, unit = final_rwp(out)
    verdict = verdict_of(out, err, status)
    return {"status": status, "verdict": verdict,
            "cycles": int(m[-1]) if m else None, "rwp": rwp, "unit": unit,
            "values": final_values(out), "stderr": err.strip().split("\n")[-1] if err.strip() else "",
            "unwritten": unwritten(folder, inp, out) if verdict in ("forced", "last-cycle") else [],
            "undetermined": UNDETERMINED in out}


# A run that ends where single precision has no inverse along a pair of
# near-dependent variables lists its result with this line; a run from the
# state it wrote starts at the dependence and stops there.
UNDETERMINED = "are undetermined: the matrix has no inverse along them."


def no_run(verdict):
    return {"status": 0, "verdict": verdict, "cycles": None, "rwp": None, "values": {}, "unit": 0.0}


def printed_fit(report):
    """chi**2 (the weighted residual) and Rwp of the final listing, as printed."""
    start = report.rfind("New parameters and standard deviations:")
    start = report.find("R-Factors:", start) if start >= 0 else -1
    if start < 0:
        return {}
    tail = report[start:start + 1000]
    out = {}
    for name, pattern in (("chi**2", r"Residual\s*=\s*(\S+)"), ("Rwp", r"Rwp\s*=\s*(\S+)")):
        m = re.search(pattern, tail)
        if m and e_number(m.group(1)) is not None:
            out[name] = m.group(1)
    return out


def refit_faults(opt, base, inp, start, report):
    """Where the final chi**2 and Rwp a run printed differ, by more than the
    last printed digit, from those of a FIT> 0 run of the new INPUT file it
    wrote: the listing then describes another state than the file."""
    folder = os.path.join(base, start)
    if "Creating a new INPUT file." not in report:
        return []
    got = printed_fit(report)
    again = os.path.join(base, start + ".fit0")
    shutil.copytree(os.path.join(base, "files"), again)
    new = Inp(os.path.join(folder, inp))
    for i, (tag, f) in enumerate(new.parsed):
        if tag == "FIT":
            new.set(i, 0, 0)
    new.parsed[new.ini][1][5] = "0"
    new.records[new.ini] = None
    new.write(os.path.join(again, inp))
    try:
        r = subprocess.run([opt.binary, inp], cwd=again, capture_output=True, timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        return ["FIT> 0 of its new INPUT file: timeout"]
    out = r.stdout.decode("latin-1")
    with open(os.path.join(again, "report"), "w", encoding="latin-1") as f:
        f.write(out)
    want = printed_fit(out)
    if UNDETERMINED in report and r.returncode == 1 and "ERROR: singular matrix" in out:
        return []
    if r.returncode != 0 or not want:
        return ["FIT> 0 of its new INPUT file: status %d, no R-factors" % r.returncode
                if not want else "FIT> 0 of its new INPUT file: status %d" % r.returncode]
    return fit_differs(got, want)


def fit_differs(got, want):
    """The printed chi**2 and Rwp of got that differ from want's by more than
    one unit of the last printed digit."""
    faults = []
    for name in ("chi**2", "Rwp"):
        if name not in got or name not in want:
            faults.append("no %s to compare" % name)
            continue
        a, b = float(got[name]), float(want[name])
        if abs(a - b) > 2.0 * max(unit_of(got[name]), unit_of(want[name])) * (1.0 + 1e-6):
            faults.append("%s %s, FIT> 0 of its new INPUT file %s" % (name, got[name], want[name]))
    return faults


def run_start(opt, base, inp, start, best=None):
    start, res = run_one(opt, base, inp, start, best)
    report = os.path.join(base, start, "report")
    if os.path.exists(report) and res["status"] == 0:
        with open(report, encoding="latin-1") as f:
            res["refit"] = refit_faults(opt, base, inp, start, f.read())
    return start, res


def run_one(opt, base, inp, start, best):
    folder = os.path.join(base, start)
    if start == "restart":
        # The shipped run left the new INPUT file in its folder, behind its
        # save copy.
        shutil.copytree(os.path.join(base, "shipped"), folder)
        if not os.path.exists(os.path.join(folder, os.path.splitext(inp)[0] + ".bak")):
            return start, no_run("no-new-INPUT")
        res = run(opt.binary, folder, inp)
        res["limit"] = Inp(os.path.join(folder, inp)).fit_cycles()
        return start, res
    src = os.path.join(base, "files")
    shutil.copytree(src, folder)
    par = os.path.join(src, par_of(os.path.join(src, inp)))
    if start in AT_MINIMUM:
        # The best start's folder holds its new INPUT file; only that file
        # comes over, so that every file the run writes is its own.
        if best is None or not os.path.exists(os.path.join(base, best, os.path.splitext(inp)[0] + ".bak")):
            return start, no_run("no-new-INPUT")
        src = os.path.join(base, best)
    if start == "minimum":
        shutil.copyfile(os.path.join(src, inp), os.path.join(folder, inp))
        limit = Inp(os.path.join(folder, inp)).fit_cycles()
        with open(os.path.join(src, "report"), encoding="latin-1") as f:
            dependent = UNDETERMINED in f.read()
    else:
        limit = make_start(os.path.join(src, inp), par, start, os.path.join(folder, inp))
    res = run(opt.binary, folder, inp)
    res["limit"] = limit
    if start == "minimum" and dependent:
        res["from_dependent"] = True
    return start, res


def unwritten(folder, inp, report):
    """The files a finished run announced (and its new INPUT file) that are
    not in its folder, or empty."""
    names = re.findall(r"Writing on file (\S+)", report)
    if "Creating a new INPUT file." in report:
        names.append(os.path.splitext(inp)[0] + ".bak")
    else:
        return ["no new INPUT file"]
    return ["no file " + n for n in names
            if not os.path.isfile(os.path.join(folder, n)) or os.path.getsize(os.path.join(folder, n)) == 0]


def par_of(inp):
    for tag, f in (fields_of(r) for r in logical_lines(inp)):
        if tag == "PAR":
            return f[0]
    return ""


# Rows that still end off the common fit, each with what was measured; they
# are printed, not failed, so that a new fault elsewhere still fails the test.
KNOWN = {
    ("sic_zn", "cell+0.3"): "W 0.95 e.s.d. off the best, converged in its last cycle where no trial lowers "
                            "chi**2 (jumps of 0.3 to 1.9 from the windows) and the undamped step is 1.1 e.s.d.",
    ("near180", "cell+0.5"): "the 160-degree peaks start 3.25 degrees (9 FWHM) off: a false minimum at Rwp 37.9 %",
    # At FWHM 0.005 degree a cell 0.3 % off puts the 14-degree peaks 8 widths
    # (0.5 %: 14) from their place: nothing pulls them back, whatever the
    # quadrature of the profile (so also from a start at S/L 0.0023).
    ("synchrotron", "cell+0.3"): "the 14-degree peaks start 8 FWHM off: a false minimum (Rwp 67-77 %)",
    ("synchrotron", "cell-0.5"): "the 14-degree peaks start 14 FWHM off: a false minimum (Rwp 28-67 %)",
    ("synchrotron", "cell+0.5"): "the 14-degree peaks start 14 FWHM off: a false minimum (Rwp 14-74 %)",
}


def judge(rows):
    """Fills each row's deviation and its faults against the best start."""
    good = [r for r in rows.values() if r["status"] == 0 and r["rwp"] is not None and r["values"]]
    # A run that did not converge is no fit to measure the others by, lower
    # though its Rwp may be.
    good = [r for r in good if r["verdict"] in ("forced", "last-cycle")] or good
    ref = min(good, key=lambda r: r["rwp"]) if good else None
    for start, r in rows.items():
        faults = []
        if r.get("from_dependent"):
            # The state the best start wrote is dependent: its restart stops.
            r["faults"] = [] if r["verdict"] == "singular" else [r["verdict"] + " from a dependent state"]
            r["worst"], r["worst_name"] = None, "singular at the start, as the best start's dependence"
            continue
        if r["status"] != 0:
            faults.append("status %d" % r["status"])
        if r["verdict"] not in ("forced", "last-cycle"):
            faults.append(r["verdict"])
        if r["cycles"] is not None and r.get("limit") and r["cycles"] > r["limit"]:
            faults.append("cycles %d > %d" % (r["cycles"], r["limit"]))
        faults.extend(r.get("unwritten", []))
        faults.extend(r.get("refit", []))
        r["worst"], r["worst_name"] = None, ""
        if ref is not None and r["rwp"] is not None:
            if abs(r["rwp"] - ref["rwp"]) - r["unit"] - ref["unit"] > RWP_TOL:
                faults.append("Rwp %+.4f" % (r["rwp"] - ref["rwp"]))
            worst, name, beyond = 0.0, "", []
            for key, (v0, e0, u0) in ref["values"].items():
                if key not in r["values"]:
                    faults.append("no " + key)
                    continue
                v, e, u = r["values"][key]
                # beyond what the printed digits of the two values resolve
                dev = max(0.0, abs(v - v0) - u - u0) / e0
                if dev > worst:
                    worst, name = dev, key
                if dev > ESD_TOL:
                    beyond.append((dev, key))
            r["worst"], r["worst_name"] = worst, name
            if beyond:
                dev, key = max(beyond)
                faults.append("%.2f e.s.d. of %s (%d values off)" % (dev, key, len(beyond)))
        elif r["rwp"] is None:
            faults.append("no final R-factors")
        r["faults"] = faults
    return ref


def fmt(v, f):
    return "-" if v is None else f % v


def corpus_pattern(opt, name, prepare):
    # The folders a failed earlier run of this pattern left behind.
    for old in os.listdir(opt.work):
        if old.startswith("corpus_%s_" % name):
            shutil.rmtree(os.path.join(opt.work, old), ignore_errors=True)
    base = tempfile.mkdtemp(prefix="corpus_%s_" % name, dir=opt.work)
    files = os.path.join(base, "files")
    os.makedirs(files)
    try:
        inp = prepare(opt, files)
    except Skip:
        shutil.rmtree(base, ignore_errors=True)
        raise
    starts = [s for s in STARTS if not opt.starts or s in opt.starts]
    rows = {}
    if "restart" in starts and "shipped" not in starts:
        starts.insert(0, "shipped")   # the restart starts from its new INPUT file
    if any(s in AT_MINIMUM for s in starts) and not any(s in FIRST_STARTS for s in starts):
        starts.insert(0, "shipped")   # the best start's new INPUT file is needed
    for s in ["shipped"] if "shipped" in starts else []:
        rows[s] = run_start(opt, base, inp, s)[1]

    def run_all(names, best=None):
        with concurrent.futures.ThreadPoolExecutor(max_workers=opt.jobs) as pool:
            for s, res in pool.map(lambda s: run_start(opt, base, inp, s, best), names):
                rows[s] = res
    run_all([s for s in starts if s not in rows and s not in AT_MINIMUM])
    second = [s for s in starts if s in AT_MINIMUM]
    if second:
        first = judge(rows)
        if first is not None and first.get("undetermined"):
            # A dependent state is a start the run refuses (singular at the
            # start): the restarts and near starts start from the best of the
            # others.
            others = [r for r in rows.values() if not r.get("undetermined") and r["rwp"] is not None
                      and r["verdict"] in ("forced", "last-cycle")]
            first = min(others, key=lambda r: r["rwp"]) if others else first
        run_all(second, next((s for s, r in rows.items() if r is first), None))
    rows = {s: rows[s] for s in starts}
    ref = judge(rows)
    print("%-16s %-10s %-14s %6s %10s %8s  %s" % ("pattern", "start", "verdict", "cycles", "Rwp", "worst", "of / faults"))
    bad = []
    for s, r in rows.items():
        cyc = "-" if r["cycles"] is None else "%d/%d" % (r["cycles"], r.get("limit") or 0)
        print("%-16s %-10s %-14s %6s %10s %8s  %s" % (
            name, s, r["verdict"], cyc, fmt(r["rwp"], "%.4f"), fmt(r["worst"], "%.2f"),
            "; ".join(r["faults"]) if r["faults"] else r["worst_name"]))
        if r["faults"]:
            if (name, s) in KNOWN:
                print("%-16s %-10s known: %s" % (name, s, KNOWN[(name, s)]))
            else:
                bad.append(s)
        elif (name, s) in KNOWN:
            print("%-16s %-10s known fault no longer seen: take it off the list" % (name, s))
    if ref is not None:
        print("%-16s best Rwp %.4f" % (name, ref["rwp"]))
    near = near_cycles(rows)
    if near:
        print("%-16s near-start cycles %s: mean %.2f" % (name, " ".join(map(str, near)), mean(near)))
    save_figure(opt, name, {"cycles": near})
    if bad:
        print("%s: %d bad rows: %s (runs kept in %s)" % (name, len(bad), " ".join(bad), base))
    elif not opt.keep:
        shutil.rmtree(base, ignore_errors=True)
    return bad, near


def near_cycles(rows):
    """The cycles of the near starts; a run that gave no count used all of
    its FIT> cycles."""
    out = []
    for s, r in rows.items():
        if s.startswith("near"):
            n = r["cycles"] if r["cycles"] is not None else r.get("limit")
            if n is not None:
                out.append(n)
    return out


def mean(values):
    return sum(values) / len(values)


# The figure of each pattern's run lies in the work folder for the summary
# over the corpus, stamped with the program it judged.
def figure_file(opt, name):
    return os.path.join(opt.work, "near_cycles_%s.json" % name)


def program_stamp(binary):
    st = os.stat(binary)
    return "%s %d %d" % (binary, st.st_mtime_ns, st.st_size)


def save_figure(opt, name, figure):
    figure = dict(figure, program=program_stamp(opt.binary))
    with open(figure_file(opt, name), "w") as f:
        json.dump(figure, f)


def near_verdict(near, whole):
    """Prints the mean cycles of the near starts over the corpus; the exit
    status its bound gives (0 or 1)."""
    if not near:
        return 0
    m = mean(near)
    print("near-start cycles over %s: mean %.2f of %d starts (bound %.1f)"
          % ("the corpus" if whole else "these patterns", m, len(near), NEAR_CYCLES_MAX))
    if m <= NEAR_CYCLES_MAX or not whole:
        return 0
    if NEAR_CYCLES_FAIL:
        print("near-start cycles: mean %.2f above the bound %.1f" % (m, NEAR_CYCLES_MAX))
        return 1
    print("near-start cycles: mean %.2f above the bound %.1f, not failed (NEAR_CYCLES_FAIL off)"
          % (m, NEAR_CYCLES_MAX))
    return 0


def near_summary(opt):
    """The corpus figure from the figures the runs of single patterns left."""
    near, missing = [], []
    for name, _ in PATTERNS:
        try:
            with open(figure_file(opt, name)) as f:
                fig = json.load(f)
        except (OSError, ValueError):
            fig = {}
        if fig.get("program") != program_stamp(opt.binary):
            missing.append(name)
        elif "skipped" in fig:
            print("%-16s skipped: %s" % (name, fig["skipped"]))
        else:
            print("%-16s near-start cycles %s" % (name, " ".join(map(str, fig["cycles"])) or "-"))
            near.extend(fig["cycles"])
    if missing:
        print("no figure of this program for %s (run their corpus tests first)" % " ".join(missing))
    if not near:
        return SKIP
    return near_verdict(near, not missing)


def main(argv):
    ap = argparse.ArgumentParser(prog="corpus.py", description=__doc__.split("\n\n")[0])
    ap.add_argument("--binary", help="the zorvel program to judge (needed but for --list)")
    ap.add_argument("--source", default=os.path.dirname(os.path.dirname(HERE)),
                    help="the source tree (tools/, examples/)")
    ap.add_argument("--data", default=None, help="the shared data folder (default: ../shared/data "
                    "or ../../shared/data next to the source tree)")
    ap.add_argument("--sic", default=None, help="SiC_Zn.dat (default: build/data/sic_zn/SiC_Zn.dat)")
    ap.add_argument("--pattern", action="append", default=[], help="only this pattern (repeatable)")
    ap.add_argument("--start", dest="starts", action="append", default=[], help="only this start (repeatable)")
    ap.add_argument("--work", default=None, help="folder for the runs (default: a temporary folder)")
    ap.add_argument("--jobs", type=int, default=2, help="runs at a time (default 2)")
    ap.add_argument("--keep", action="store_true", help="keep the run folders")
    ap.add_argument("--list", action="store_true", help="list the patterns and starts")
    ap.add_argument("--near-summary", action="store_true",
                    help="the mean cycles of the near starts over the corpus, from the figures that the "
                    "runs of single patterns left in --work")
    opt = ap.parse_args(argv)
    if opt.list:
        print("patterns:", " ".join(n for n, _ in PATTERNS))
        print("starts:", " ".join(STARTS))
        return 0
    if not opt.binary:
        ap.error("the following arguments are required: --binary")
    opt.binary = os.path.abspath(opt.binary)
    opt.source = os.path.abspath(opt.source)
    if opt.data is None:
        cands = [os.path.join(opt.source, "..", "shared", "data"),
                 os.path.join(opt.source, "..", "..", "shared", "data")]
        opt.data = next((c for c in cands if os.path.isdir(c)), cands[0])
    if opt.sic is None:
        opt.sic = os.path.join(opt.source, "build", "data", "sic_zn", "SiC_Zn.dat")
    if not os.access(opt.binary, os.X_OK):
        print("corpus.py: no program at %s" % opt.binary, file=sys.stderr)
        return 2
    own_work = opt.work is None
    opt.work = tempfile.mkdtemp(prefix="corpus_") if own_work else os.path.abspath(opt.work)
    os.makedirs(opt.work, exist_ok=True)
    sys.path.insert(0, HERE)
    names = opt.pattern or [n for n, _ in PATTERNS]
    unknown = [n for n in names if n not in dict(PATTERNS)]
    if unknown:
        print("corpus.py: unknown pattern %s" % " ".join(unknown), file=sys.stderr)
        return 2
    if opt.near_summary:
        return near_summary(opt)
    bad, skipped, near = {}, [], []
    for name in names:
        try:
            b, n = corpus_pattern(opt, name, dict(PATTERNS)[name])
            near.extend(n)
        except Skip as e:
            print("%s: SKIPPED: %s" % (name, e))
            save_figure(opt, name, {"skipped": str(e)})
            skipped.append(name)
            continue
        except (OSError, RuntimeError, ValueError, IndexError, KeyError) as e:
            print("corpus.py: %s: %s: %s" % (name, type(e).__name__, e), file=sys.stderr)
            return 2
        if b:
            bad[name] = b
    over = near_verdict(near, not opt.pattern and not opt.starts) if len(names) > 1 else 0
    if own_work and not bad and not opt.keep:
        shutil.rmtree(opt.work, ignore_errors=True)
    if bad:
        print("bad rows: " + "; ".join("%s: %s" % (n, " ".join(b)) for n, b in bad.items()))
        return 1
    if over:
        return 1
    if skipped and len(skipped) == len(names):
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
