#!/usr/bin/python3
"""Converts a constant-step GSAS powder file to the free DAT layout of a
zorvel data file: a title line, the header "DAT 0 first step last
temperature 0 0", then one line per point holding 2-theta, counts, sigma and
a background of 0.

Two record layouts are read, chosen by the last field of the BANK line:

- STD (the default): 80-column records of ten (I2, I6) pairs, the number of
  counters that contributed and the counts; sigma = sqrt(counts / counters).
  A pair with no counters carries no measurement and is left out.
- ESD: 80-column records of five (F8.0, F8.0) pairs, the counts and their
  standard deviation, written as they stand (an e.s.d. of 0 or below too:
  zorvel takes it as 1 with a WARNING).

The records are read by position: a blank field among the points, text in
a field or beyond column 80, fewer or more points than the BANK line
announces (beyond the zero pad of the last record) and a second BANK are
refused with their line.

The BANK line "BANK b npts nrec CONST start step ..." gives the grid, its
angles in centidegrees. Line 1, the title, is read as latin-1 (its tail may
hold binary bytes; they are dropped). Standard library only.

    /usr/bin/python3 tools/gsas_to_dat.py --help
"""
import argparse
import math
import os
import sys

KEYS = ("DAT", "DUO", "NEU", "dat", "duo", "neu")


class Fault(Exception):
    pass


class Pattern:
    def __init__(self, title, start, step, layout, points):
        self.title = title
        self.start = start        # first 2-theta of the grid, degrees
        self.step = step          # degrees
        self.layout = layout      # "STD" or "ESD"
        self.points = points      # (2-theta, counts, sigma, counters or None)


def clean_title(raw):
    """The printable part of the title. A backslash would read as a comment
    or continuation mark, and a first word that is a layout key could make
    the title a header line."""
    text = "".join(c if " " <= c <= "~" else " " for c in raw).rstrip()
    text = text.replace("\\", "/")
    if text.lstrip()[:3] in KEYS:
        text = "- " + text
    return text[:70] if text.strip() else "GSAS pattern"


def number(field, what, lineno):
    s = field.strip()
    if not s:
        return 0.0
    try:
        v = float(s)
    except ValueError:
        raise Fault("line %d: %s '%s' is not a number" % (lineno, what, s))
    if not math.isfinite(v):
        raise Fault("line %d: %s '%s' is not a finite number" % (lineno, what, s))
    return v


def parse(data):
    """Reads the bytes of a GSAS file; returns a Pattern or raises Fault."""
    lines = data.decode("latin-1").replace("\r\n", "\n").replace("\r", "\n").split("\n")
    if len(lines) < 2:
        raise Fault("no BANK line")
    bank = lines[1].split()
    if len(bank) < 7 or bank[0] != "BANK":
        raise Fault("line 2: expected 'BANK b npts nrec CONST start step ...', found: %s" % lines[1].strip())
    if bank[4] != "CONST":
        raise Fault("line 2: only constant-step banks (CONST) are read, found %s" % bank[4])
    try:
        npts = int(bank[2])
        start = float(bank[5]) / 100.0
        step = float(bank[6]) / 100.0
    except ValueError:
        raise Fault("line 2: the number of points, start and step must be numbers")
    if not (math.isfinite(start) and math.isfinite(step)) or npts < 2 or step <= 0.0:
        raise Fault("line 2: need at least two points and a positive step")
    layout = bank[-1] if bank[-1] in ("STD", "ESD") else "STD"
    width, pairs = (8, 10) if layout == "STD" else (16, 5)

    # Read by position, as the records are laid out: a blank field or stray
    # text never shifts the later points by a step.
    values = []
    lineno = 2
    gap = None
    for rec in lines[2:]:
        lineno += 1
        if rec.split()[:1] == ["BANK"]:
            raise Fault("line %d: a second BANK; this tool converts a file of one bank: "
                        "split the file and convert each bank" % lineno)
        if len(rec.rstrip()) > 80:
            raise Fault("line %d: text beyond column 80: %s" % (lineno, rec[80:].strip()))
        if len(values) >= npts:
            if rec.strip():
                raise Fault("line %d: the BANK line announces %d points, the file holds more"
                            % (lineno, npts))
            continue
        # A blank or short record is the file's end, unless more follow.
        if not rec.strip():
            gap = gap or "line %d: a blank record among the %d points the BANK line announces" % (
                lineno, npts)
            continue
        if gap:
            raise Fault(gap)
        rec = rec.ljust(80)
        for i in range(pairs):
            field = rec[width * i:width * i + width]
            cols = "columns %d-%d" % (width * i + 1, width * i + width)
            if len(values) >= npts:
                # The pad of the last record: blank or zero.
                if field.strip() and any(number(x, "pad", lineno) != 0.0 for x in field.split()):
                    raise Fault("line %d: %s hold '%s' after the last of the %d points the BANK "
                                "line announces" % (lineno, cols, field.strip(), npts))
                continue
            if not rec[width * i:].strip():
                gap = "line %d: the record ends after %d of its %d values, and more follow" % (
                    lineno, i, pairs)
                break
            if not field.strip():
                raise Fault("line %d: %s are blank: point %d has no value"
                            % (lineno, cols, len(values) + 1))
            if layout == "STD":
                values.append((number(field[:2], "counter number", lineno),
                               number(field[2:], "count", lineno)))
            else:
                values.append((number(field[:8], "value", lineno),
                               number(field[8:], "e.s.d.", lineno)))
    if len(values) != npts:
        raise Fault("the BANK line announces %d points, the file holds %d" % (npts, len(values)))

    points = []
    for j, (a, b) in enumerate(values):
        tth = start + j * step
        if layout == "STD":
            n, counts = a, b
            if n <= 0:
                continue  # no counter saw this point
            sigma = math.sqrt(counts / n) if counts > 0 else 1.0
            points.append((tth, counts, sigma, int(n)))
        else:
            # An e.s.d. of 0 or below stays: the program takes it as 1 and says so.
            points.append((tth, a, b, None))
    if len(points) < 2:
        raise Fault("fewer than two measured points")
    if points[0][0] < 0.0 or points[-1][0] > 180.0:
        raise Fault("2-theta must lie between 0 and 180 degrees")
    return Pattern(clean_title(lines[0]), start, step, layout, points)


def dat_text(p, title=None, temperature=295.0):
    first, last = p.points[0][0], p.points[-1][0]
    out = [clean_title(title) if title is not None else p.title,
           "DAT 0 %.5f %.6f %.5f %g 0 0" % (first, p.step, last, temperature)]
    for tth, counts, sigma, _ in p.points:
        out.append("%.5f %.8g %.6g 0" % (tth, counts, sigma))
    return "\n".join(out) + "\n"


def read(path):
    try:
        with open(path, "rb") as f:
            return parse(f.read())
    except OSError as e:
        raise Fault(e.strerror)


def main(argv):
    ap = argparse.ArgumentParser(
        prog="gsas_to_dat.py",
        description="Convert a constant-step GSAS file (STD or ESD records) to zorvel's "
                    "free data layout (DAT).")
    ap.add_argument("input", help="the GSAS file")
    ap.add_argument("output", nargs="?", default="-", help="the data file (default: standard output)")
    ap.add_argument("--title", default=None, help="title line (default: line 1 of the input)")
    ap.add_argument("--temperature", type=float, default=295.0,
                    help="temperature in K for the header (default: 295)")
    a = ap.parse_args(argv)
    if a.output != "-" and os.path.exists(a.output) and os.path.samefile(a.input, a.output):
        sys.exit("gsas_to_dat.py: the output would overwrite the input")
    if not math.isfinite(a.temperature):
        sys.exit("gsas_to_dat.py: the temperature must be a finite number")
    try:
        p = read(a.input)
    except Fault as e:
        sys.exit("%s: %s" % (a.input, e))
    text = dat_text(p, a.title, a.temperature)
    if a.output == "-":
        sys.stdout.write(text)
    else:
        with open(a.output, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main(sys.argv[1:])
