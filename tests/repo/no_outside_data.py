#!/usr/bin/python3
"""No file of the repository holds measured data from outside the project,
or a file converted from it: every tracked text file is searched for a run
of eight consecutive counts of the real patterns (the garnet, the LCMO and
the SiC + Zn pattern), read from the file's numbers at strides 1 to 5 so
that counts interleaved with angles and sigmas are found too.

    no_outside_data.py SOURCE_DIR SHARED_DATA_DIR SIC_ZN_FILE
Status 77 (skipped) when none of the patterns can be read.
"""
import math
import os
import re
import subprocess
import sys

RUN = 8          # counts in a row that identify a pattern
NUMBER = re.compile(rb"[-+]?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?")


def counts_of_patterns(src, shared, sic):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
    import gsas_to_dat
    found = {}
    for name, rel in (("garnet", "garnet/garnet.raw"), ("lcmo_bt1", "lcmo_bt1/La7Ca3MnO3_50k.gsas")):
        path = os.path.join(shared, rel)
        if os.path.exists(path):
            found[name] = [round(p[1]) for p in gsas_to_dat.read(path).points]
    if sic and os.path.exists(sic):
        with open(sic) as f:
            found["sic_zn"] = [round(float(line.split()[1])) for line in f if line.strip()]
    return found


def runs(counts):
    """Every run of RUN counts that is distinctive (not a flat stretch)."""
    out = {}
    for i in range(len(counts) - RUN + 1):
        r = tuple(counts[i:i + RUN])
        if len(set(r)) >= RUN // 2:
            out.setdefault(r, i)
    return out


def tracked_files(src):
    try:
        names = subprocess.run(["git", "-C", src, "ls-files", "-z"], check=True,
                               capture_output=True).stdout.split(b"\0")
        return [os.path.join(src, n.decode()) for n in names if n]
    except (OSError, subprocess.CalledProcessError):
        out = []
        for top, dirs, files in os.walk(src):
            dirs[:] = [d for d in dirs if d not in (".git", "build")]
            out += [os.path.join(top, f) for f in files]
        return out


def integral_values(data):
    vals = []
    for m in NUMBER.finditer(data):
        try:
            v = float(m.group())
        except ValueError:
            continue
        vals.append(round(v) if math.isfinite(v) and v == round(v) else None)
    return vals


def main(src, shared, sic):
    patterns = counts_of_patterns(src, shared, sic)
    if not patterns:
        print("no real pattern to compare with (%s, %s): skipped" % (shared, sic))
        return 77
    index = {}
    for name, counts in patterns.items():
        for r, i in runs(counts).items():
            index.setdefault(r, (name, i))
    bad = []
    for path in tracked_files(src):
        if not os.path.isfile(path) or os.path.islink(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        if b"\0" in data[:4096]:
            continue  # pictures and other binary files
        vals = integral_values(data)
        hit = None
        for stride in range(1, 6):
            for i in range(len(vals) - (RUN - 1) * stride):
                r = vals[i:i + RUN * stride:stride]
                if None in r:
                    continue
                key = tuple(r)
                if key in index:
                    hit = index[key]
                    break
            if hit:
                break
        if hit:
            bad.append("%s: counts of the %s pattern (from its point %d)" % (os.path.relpath(path, src), *hit))
    print("searched the repository's files for the counts of: %s" % ", ".join(sorted(patterns)))
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
