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
import re
import sys

MAXPTS = 20000          # points the program holds, all data sets together
STEP_TOLERANCE = 0.001  # relative deviation of a point from the constant step

USAGE_EPILOG = """\
Lines that do not start with two numbers (headers, comments starting with
#, ! or ;, blank lines) are skipped. Fields are separated by blanks or tabs,
or by commas or semicolons (CSV; quotes around a number are dropped). A
decimal comma is refused: "15,0000 49" would read as two numbers. A
two-column file gets sigma = sqrt(intensity) (counting statistics, at least
1).

The 2-theta values must rise in one constant step: the DAT header gives the
first angle, the step and the last angle, and the program checks the points
against it. A point may lie off the grid by the precision its 2-theta is
printed with (0.0001 for "20.1234"): such a file is written on the grid
itself, first + i * step, with the step to nine decimals.

  --centidegrees   2-theta in hundredths of a degree (GSAS FXYE files)
  --rebin N        sum N neighbouring points into one: the mean 2-theta, the
                   mean intensity and sigma = sqrt(sum of sigma^2) / N; points
                   left over at the end are dropped (said on standard error).
                   For a pattern of more than %d points.

Examples:
  tools/xy_to_dat.py --title "my sample, Cu K-alpha1" sample.xy sample.dat
  tools/xy_to_dat.py --centidegrees --title "bank 1" sample.fxye sample.dat
  tools/xy_to_dat.py --rebin 3 synchrotron.xye synchrotron.dat
""" % MAXPTS


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="xy_to_dat.py",
        description="Convert a '2theta intensity [sigma]' text file (.xy, .xye, .csv, "
                    "GSAS .fxye) to zorvel's free data layout (DAT).",
        epilog=USAGE_EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("input", help="the input file ('-' for standard input)")
    p.add_argument("output", nargs="?", default="-",
                   help="the data file to write (default: standard output)")
    p.add_argument("--title", default=None,
                   help="title line of the data file (default: the input file's name)")
    p.add_argument("--temperature", type=float, default=295.0,
                   help="temperature in K for the header (default: 295)")
    p.add_argument("--centidegrees", action="store_true",
                   help="2-theta is given in hundredths of a degree (GSAS FXYE)")
    p.add_argument("--rebin", type=int, default=1, metavar="N",
                   help="sum N neighbouring points into one (default: 1, none)")
    a = p.parse_args(argv)
    if a.rebin < 1:
        p.error("--rebin takes a whole number of at least 1")
    return a


class Fault(Exception):
    pass


NUMERIC = re.compile(r"^[-+]?[0-9.,]+([eE][-+]?[0-9]+)?$")


def fields(line, name, no):
    """The fields of a line: blank-separated, or comma/semicolon-separated."""
    if "," not in line and ";" not in line:
        return line.split()
    words = line.split()
    if len(words) > 1 and all(NUMERIC.match(w) for w in words) and any("," in w for w in words):
        raise Fault("%s:%d: a comma inside blank-separated numbers (a decimal comma?): %s"
                    % (name, no, line))
    return [f.strip().strip('"').strip("'") for f in line.replace(";", ",").split(",")]


def numbers(parts):
    """The leading numbers of a line's fields, and their decimals."""
    out, dec = [], []
    for f in parts:
        try:
            v = float(f)
        except ValueError:
            break
        if not math.isfinite(v):
            break
        out.append(v)
        mant = f.lower().split("e")[0]
        dec.append(len(mant.split(".")[1]) if "." in mant else 0)
    return out, dec


def read_points(lines, name, centidegrees):
    """(line, 2-theta, intensity, sigma, printed precision of 2-theta)."""
    pts = []
    for no, line in enumerate(lines, 1):
        s = line.strip()
        if not s or s[0] in "#!;":
            continue
        v, dec = numbers(fields(s, name, no))
        if len(v) < 2:
            if pts:
                raise Fault("%s:%d: expected '2theta intensity [sigma]', found: %s" % (name, no, s))
            continue  # a header line before the data
        sigma = v[2] if len(v) >= 3 else math.sqrt(max(v[1], 1.0))
        if sigma <= 0.0:
            raise Fault("%s:%d: sigma must be positive, found %g" % (name, no, sigma))
        tth, prec = v[0], 10.0 ** -dec[0]
        if centidegrees:
            tth, prec = tth / 100.0, prec / 100.0
        pts.append((no, tth, v[1], sigma, prec))
    return pts


def check_grid(pts, name, centidegrees):
    """The grid (first, step, last) the points lie on, within the precision
    they are printed with."""
    if len(pts) < 2:
        raise Fault("%s: fewer than two points" % name)
    first, last = pts[0][1], pts[-1][1]
    step = (last - first) / (len(pts) - 1)
    if step <= 0.0:
        raise Fault("%s: 2-theta must rise from point to point" % name)
    # The ends are rounded too: the grid through them is off by at most
    # their precision.
    slack = pts[0][4] / 2 + pts[-1][4] / 2
    first_step = pts[1][1] - first
    for i, (no, t, _, _, prec) in enumerate(pts):
        if i == 0:
            continue
        t0, prec0 = pts[i - 1][1], pts[i - 1][4]
        if t <= t0:
            raise Fault("%s:%d: 2-theta %g does not rise from the point before (%g)" % (name, no, t, t0))
        # Each step and the first one are off by half the precision of each
        # of their ends.
        rounding = (prec + prec0 + pts[0][4] + pts[1][4]) / 2 * (1 + 1e-6)
        if abs((t - t0) - first_step) > STEP_TOLERANCE * first_step + rounding:
            raise Fault("%s:%d: step %.6f differs from the first step %.6f by more than the "
                        "precision of the 2-theta values; the DAT layout needs one constant step"
                        % (name, no, t - t0, first_step))
    # A slow drift keeps every step but leaves the grid.
    for i, (no, t, _, _, prec) in enumerate(pts):
        off = t - (first + i * step)
        if abs(off) > STEP_TOLERANCE * step + prec / 2 + slack:
            raise Fault("%s:%d: 2-theta %g lies %.6f off the constant step %.9f from the first "
                        "point, more than the precision of the values; the DAT layout needs one "
                        "constant step" % (name, no, t, off, step))
    if first < 0.0 or last > 180.0:
        hint = "" if centidegrees else " (given in centidegrees? use --centidegrees)"
        raise Fault("%s: 2-theta must lie between 0 and 180 degrees%s" % (name, hint))
    return first, step, last


def rebin(pts, n, name):
    if n == 1:
        return pts
    whole = len(pts) // n * n
    if whole < len(pts):
        sys.stderr.write("%s: the last %d point(s) do not fill a bin of %d and are dropped\n"
                         % (name, len(pts) - whole, n))
    out = []
    for j in range(0, whole, n):
        grp = pts[j:j + n]
        out.append((grp[0][0], sum(p[1] for p in grp) / n, sum(p[2] for p in grp) / n,
                    math.sqrt(sum(p[3] ** 2 for p in grp)) / n, max(p[4] for p in grp)))
    return out


def convert(text, name, title, temperature, centidegrees=False, nbin=1):
    pts = read_points(text.splitlines(), name, centidegrees)
    first, step, _ = check_grid(pts, name, centidegrees)
    pts = rebin(pts, nbin, name)
    if len(pts) > MAXPTS:
        raise Fault("%s: %d points; the program holds at most %d (use --rebin %d)"
                    % (name, len(pts), MAXPTS, -(-len(pts) // MAXPTS)))
    if nbin > 1:
        first, step = first + (nbin - 1) * step / 2, step * nbin
    n = len(pts)
    grid = [first + i * step for i in range(n)]
    out = [title[:70], "DAT 0 %.6f %.9f %.6f %g 0 0" % (grid[0], step, grid[-1], temperature)]
    for t, (_, _, y, s, _) in zip(grid, pts):
        out.append("%.6f %.6g %.6g 0" % (t, y, s))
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
    try:
        result = convert(text, name, a.title if a.title is not None else name, a.temperature,
                         a.centidegrees, a.rebin)
    except Fault as e:
        sys.exit(str(e))
    if a.output == "-":
        sys.stdout.write(result)
    else:
        with open(a.output, "w") as f:
            f.write(result)


if __name__ == "__main__":
    main(sys.argv[1:])
