#!/usr/bin/python3
"""Converts a measured pattern in the common column layout (.xy: 2-theta and
intensity; .xye: 2-theta, intensity and sigma) to the free DAT layout of a
zorvel data file: a title line, the header line
"DAT 0 first step last temperature 0 0", then one line per point holding
2-theta, intensity, sigma and a background of 0.

Standard library only, so that it runs with any python3.

    /usr/bin/python3 tools/xy_to_dat.py --help
"""
import argparse
import math
import sys

MAXPTS = 20000          # points the program holds, all data sets together
STEP_TOLERANCE = 0.001  # relative deviation of a step from the first one

USAGE_EPILOG = """\
Lines that do not start with two numbers (headers, comments starting with
#, ! or ;, blank lines) are skipped. Fields are separated by blanks, tabs or
commas. A two-column file gets sigma = sqrt(intensity) (counting
statistics, at least 1). The 2-theta values must rise in one constant step:
the DAT header gives the first angle, the step and the last angle, and the
program checks the points against it.

Example:
  tools/xy_to_dat.py --title "my sample, Cu K-alpha1" sample.xy sample.dat
"""


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="xy_to_dat.py",
        description="Convert a '2theta intensity [sigma]' text file (.xy, .xye) "
                    "to zorvel's free data layout (DAT).",
        epilog=USAGE_EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("input", help="the .xy or .xye file ('-' for standard input)")
    p.add_argument("output", nargs="?", default="-",
                   help="the data file to write (default: standard output)")
    p.add_argument("--title", default=None,
                   help="title line of the data file (default: the input file's name)")
    p.add_argument("--temperature", type=float, default=295.0,
                   help="temperature in K for the header (default: 295)")
    return p.parse_args(argv)


def numbers(line):
    """The leading numbers of a line, or [] for a line that is no data."""
    out = []
    for f in line.replace(",", " ").split():
        try:
            v = float(f)
        except ValueError:
            break
        if not math.isfinite(v):
            break
        out.append(v)
    return out


def read_points(lines, name):
    pts = []
    for no, line in enumerate(lines, 1):
        s = line.strip()
        if not s or s[0] in "#!;":
            continue
        v = numbers(s)
        if len(v) < 2:
            if pts:
                sys.exit("%s:%d: expected '2theta intensity [sigma]', found: %s" % (name, no, s))
            continue  # a header line before the data
        sigma = v[2] if len(v) >= 3 else math.sqrt(max(v[1], 1.0))
        if sigma <= 0.0:
            sys.exit("%s:%d: sigma must be positive, found %g" % (name, no, sigma))
        pts.append((no, v[0], v[1], sigma))
    return pts


def check_grid(pts, name):
    if len(pts) < 2:
        sys.exit("%s: fewer than two points" % name)
    if len(pts) > MAXPTS:
        sys.exit("%s: %d points; the program holds at most %d" % (name, len(pts), MAXPTS))
    first, last = pts[0][1], pts[-1][1]
    step = (last - first) / (len(pts) - 1)
    if step <= 0.0:
        sys.exit("%s: 2-theta must rise from point to point" % name)
    first_step = pts[1][1] - first
    for (_, t0, _, _), (no, t1, _, _) in zip(pts, pts[1:]):
        if abs((t1 - t0) - first_step) > STEP_TOLERANCE * abs(first_step):
            sys.exit("%s:%d: step %.6f differs from the first step %.6f; "
                     "the DAT layout needs one constant step" % (name, no, t1 - t0, first_step))
    if first < 0.0 or last > 180.0:
        sys.exit("%s: 2-theta must lie between 0 and 180 degrees" % name)
    return first, step, last


def convert(text, name, title, temperature):
    pts = read_points(text.splitlines(), name)
    first, step, last = check_grid(pts, name)
    out = [title[:70], "DAT 0 %.5f %.6f %.5f %g 0 0" % (first, step, last, temperature)]
    for _, t, y, s in pts:
        out.append("%.5f %.6g %.6g 0" % (t, y, s))
    return "\n".join(out) + "\n"


def main(argv):
    a = parse_args(argv)
    if a.input == "-":
        text, name = sys.stdin.read(), "<stdin>"
    else:
        try:
            with open(a.input, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError as e:
            sys.exit("%s: %s" % (a.input, e.strerror))
        name = a.input
    result = convert(text, name, a.title if a.title is not None else name, a.temperature)
    if a.output == "-":
        sys.stdout.write(result)
    else:
        with open(a.output, "w") as f:
            f.write(result)


if __name__ == "__main__":
    main(sys.argv[1:])
