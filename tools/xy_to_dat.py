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
import os
import re
import struct
import sys
from decimal import Decimal

from gsas_to_dat import clean_title

MAXPTS = 20000  # points the program holds, all data sets together
FLOAT_MAX = 3.4028234663852886e38  # the program holds single precision
SIGMA_MAX = math.sqrt(FLOAT_MAX)   # its variance is sigma squared

USAGE_EPILOG = """\
Lines that do not start with two numbers (headers, comments starting with
#, ! or ;, blank lines) are skipped before the first point; after it, every
line that is not blank or a comment must be a point. Fields are separated by
blanks or tabs, or by commas or semicolons (CSV; quotes around a number are
dropped). A decimal comma is refused: "15,0000 49" would read as two
numbers. Every point has the same two or three columns: a two-column file
gets sigma = sqrt(intensity) (counting statistics, at least 1); a third
column is sigma and must be a positive number; a fourth column, a value
that is not a finite number (nan, inf, n/a) or one beyond single precision
is refused with its line.

Every point keeps its own 2-theta, written with the digits it was read with
(at least six decimals): the DAT layout holds each point's 2-theta, so the
step need not be constant. The 2-theta values must rise from point to
point. The header gives the first and last 2-theta and the mean step, so
that its count of points is the file's. When a step differs from the mean
by more than 1 %% (a gap, a coarser step at high angles, or positions
rounded to fewer digits than the step needs), the tool says so with the
line, and zorvel reads the file as it stands with a WARNING naming that
line; the count variances of COR> field 8 use the header's step.

  --centidegrees   2-theta in hundredths of a degree (GSAS FXYE files); a
                   file whose values all lie within 0 to 180 is refused
                   (degrees already)
  --range LO HI    keep the points from LO to HI degrees 2-theta (both
                   included), as the THE> window of the INPUT file would
  --rebin N        average N neighbouring points into one: the mean 2-theta,
                   the mean intensity and sigma = sqrt(sum of sigma^2) / N
                   (the sigma of the mean); points left over at the end are
                   dropped (said on standard error). Mean counts are no
                   longer counts: keep the sigma written.

The program holds at most %d points for all data sets together; a longer
pattern is refused: keep a part with --range or average with --rebin.

Examples:
  tools/xy_to_dat.py --title "my sample, Cu K-alpha1" sample.xy sample.dat
  tools/xy_to_dat.py --centidegrees --title "bank 1" sample.fxye sample.dat
  tools/xy_to_dat.py --range 10 120 --rebin 3 synchrotron.xye synchrotron.dat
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
    p.add_argument("--range", type=float, nargs=2, default=None, metavar=("LO", "HI"),
                   help="keep the points from LO to HI degrees 2-theta")
    p.add_argument("--rebin", type=int, default=1, metavar="N",
                   help="average N neighbouring points into one (default: 1, none)")
    a = p.parse_args(argv)
    if a.rebin < 1:
        p.error("--rebin takes a whole number of at least 1")
    if not math.isfinite(a.temperature):
        p.error("--temperature takes a finite number")
    if a.range is not None and not (math.isfinite(a.range[0]) and math.isfinite(a.range[1])
                                    and a.range[0] < a.range[1]):
        p.error("--range takes two finite numbers LO < HI")
    return a


class Fault(Exception):
    pass


NUMERIC = re.compile(r"^[-+]?[0-9.,]+([eE][-+]?[0-9]+)?$")
NUMBER = re.compile(r"^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$")


def fields(line, name, no):
    """The fields of a line: blank-separated, or comma/semicolon-separated."""
    if "," not in line and ";" not in line:
        return line.split()
    words = line.split()
    if len(words) > 1 and all(NUMERIC.match(w) for w in words) and any("," in w for w in words):
        raise Fault("%s:%d: a comma inside blank-separated numbers (a decimal comma?): %s"
                    % (name, no, line))
    parts = [f.strip().strip('"').strip("'") for f in line.replace(";", ",").split(",")]
    while parts and not parts[-1]:
        parts.pop()  # a trailing separator
    return parts


def is_point(f):
    """A line whose first two fields read as numbers to anyone (nan and inf
    included) is a point, never a header."""
    try:
        return len(f) >= 2 and bool([float(w) for w in f[:2]])
    except ValueError:
        return False


def single(v):
    return struct.unpack("f", struct.pack("f", v))[0]


WHAT = ("2-theta", "intensity", "sigma")


def read_points(text, name, centidegrees):
    """(line, 2-theta (Decimal, degrees), intensity, sigma, their texts)."""
    pts = []
    columns, first_line = 0, 0
    for no, line in enumerate(text.lstrip("\ufeff").splitlines(), 1):
        s = line.strip()
        if not s or s[0] in "#!;":
            continue
        f = fields(s, name, no)
        if not is_point(f):
            if pts:
                raise Fault("%s:%d: expected '2theta intensity [sigma]', found: %s" % (name, no, s))
            continue  # a header line before the data
        if len(f) not in (2, 3):
            raise Fault("%s:%d: %d columns; expected '2theta intensity [sigma]': %s"
                        % (name, no, len(f), s))
        if columns and len(f) != columns:
            raise Fault("%s:%d: %d columns, where line %d has %d: %s"
                        % (name, no, len(f), first_line, columns, s))
        columns, first_line = len(f), first_line or no
        for i, w in enumerate(f):
            if not NUMBER.match(w):
                raise Fault("%s:%d: the %s '%s' is not a finite number: %s" % (name, no, WHAT[i], w, s))
            if abs(float(w)) > FLOAT_MAX:
                raise Fault("%s:%d: the %s %s is beyond single precision" % (name, no, WHAT[i], w))
        tth = Decimal(f[0]).scaleb(-2) if centidegrees else Decimal(f[0])
        y = float(f[1])
        if len(f) == 3:
            sigma, stext = float(f[2]), f[2]
            if not 0.0 < sigma <= SIGMA_MAX:
                raise Fault("%s:%d: sigma must be positive and its square within single "
                            "precision, found %s" % (name, no, f[2]))
        else:
            sigma = math.sqrt(max(y, 1.0))
            stext = "%.6g" % sigma
        pts.append((no, tth, y, sigma, f[1], stext))
    return pts


def check_points(pts, name, centidegrees, raw_high):
    if len(pts) < 2:
        raise Fault("%s: fewer than two points" % name)
    if centidegrees and raw_high <= 180:
        raise Fault("%s: with --centidegrees the 2-theta values run from %s to %s degrees; the "
                    "file gives degrees already? (drop --centidegrees)"
                    % (name, pts[0][1].normalize(), pts[-1][1].normalize()))
    for (_, t0, *_), (no, t, *_) in zip(pts, pts[1:]):
        if t <= t0:
            raise Fault("%s:%d: 2-theta %s does not rise from the point before (%s)" % (name, no, t, t0))
        if single(float(t)) <= single(float(t0)):
            raise Fault("%s:%d: 2-theta %s and the point before (%s) are one value in single "
                        "precision" % (name, no, t, t0))
    if pts[0][1] < 0 or pts[-1][1] > 180:
        hint = "" if centidegrees else " (given in centidegrees? use --centidegrees)"
        raise Fault("%s: 2-theta must lie between 0 and 180 degrees%s" % (name, hint))


def rebin(pts, n, name):
    if n == 1:
        return pts
    whole = len(pts) // n * n
    if whole // n < 2:
        raise Fault("%s: --rebin %d leaves fewer than two points of the %d" % (name, n, len(pts)))
    if whole < len(pts):
        sys.stderr.write("%s: the last %d point(s) do not fill a bin of %d and are dropped\n"
                         % (name, len(pts) - whole, n))
    out = []
    for j in range(0, whole, n):
        grp = pts[j:j + n]
        y = sum(p[2] for p in grp) / n
        # Scaled before squaring: sigmas near the bound would overflow.
        big = max(p[3] for p in grp)
        s = big * math.sqrt(sum((p[3] / big) ** 2 for p in grp)) / n
        out.append((grp[0][0], sum(p[1] for p in grp) / n, y, s, "%.6g" % y, "%.6g" % s))
    return out


def decimals(pts):
    """The decimals that write every 2-theta as read: at least six."""
    return max([6] + [-p[1].as_tuple().exponent for p in pts])


def convert(text, name, title, temperature, centidegrees=False, nbin=1, window=None):
    pts = read_points(text, name, centidegrees)
    raw_high = max((p[1] for p in pts), default=0) * (100 if centidegrees else 1)
    if window is not None:
        pts = [p for p in pts if window[0] <= p[1] <= window[1]]
        if len(pts) < 2:
            raise Fault("%s: fewer than two points within --range %g %g" % (name, window[0], window[1]))
    check_points(pts, name, centidegrees, raw_high)
    dec = decimals(pts)
    pts = rebin(pts, nbin, name)
    if len(pts) > MAXPTS:
        raise Fault("%s: %d points; the program holds at most %d for all data sets together: keep "
                    "a part with --range LO HI (degrees) or average neighbours with --rebin %d"
                    % (name, len(pts), MAXPTS, -(-len(pts) // MAXPTS)))
    n = len(pts)
    first, last = pts[0][1], pts[-1][1]
    step = float(last - first) / (n - 1)
    for p, q in zip(pts, pts[1:]):
        d = single(float(q[1])) - single(float(p[1]))  # as the program sees it
        if abs(d - step) > 0.01 * step + 1e-5:
            where = "%s:%d" % (name, q[0]) if nbin == 1 else "%s: the bin from line %d" % (name, q[0])
            sys.stderr.write("%s: step %s differs from the mean step %.9f; each point keeps its "
                             "own 2-theta, and zorvel reads the file with a WARNING on the step\n"
                             % (where, (q[1] - p[1]).normalize(), step))
            break

    def angle(t):
        return format(t, ".%df" % dec)  # exact: t is a decimal

    out = [clean_title(title),
           "DAT 0 %s %.9f %s %g 0 0" % (angle(first), step, angle(last), temperature)]
    for _, t, _, _, ytext, stext in pts:
        out.append("%s %s %s 0" % (angle(t), ytext, stext))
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
        if a.output != "-" and os.path.exists(a.output) and os.path.samefile(a.input, a.output):
            sys.exit("xy_to_dat.py: the output would overwrite the input")
    try:
        result = convert(text, name, a.title if a.title is not None else name, a.temperature,
                         a.centidegrees, a.rebin, a.range)
    except Fault as e:
        sys.exit(str(e))
    if a.output == "-":
        sys.stdout.write(result)
    else:
        with open(a.output, "w") as f:
            f.write(result)


if __name__ == "__main__":
    main(sys.argv[1:])
