#!/usr/bin/python3
"""Draws a zorvel plot file as a PNG: observed points, calculated curve,
difference curve below, and, from hkl files, a row of reflection ticks per
phase.

Plotting with matplotlib (Debian: sudo apt-get install python3-matplotlib);
the program itself needs none of it.

    /usr/bin/python3 tools/plot_pattern.py garnet.plt garnet.hkl -o garnet.png

The x axis is the plot file's first column, the measured 2-theta corrected
by the zero point (and t1, t2): the scale of the reflection positions of the
hkl file, so the ticks stand under their peaks.
"""
import argparse
import sys


def read_plot(path):
    with open(path) as f:
        lines = f.read().splitlines()
    if len(lines) < 3 or not lines[1].startswith("ZOR"):
        sys.exit("%s: not a plot file (no ZOR header on line 2)" % path)
    cols = [[], [], [], [], []]
    for no, line in enumerate(lines[2:], 3):
        f = line.split()
        if not f:
            continue
        try:
            vals = [float(v) for v in f[:5]]
        except ValueError:
            sys.exit("%s:%d: not a point line: %s" % (path, no, line.strip()))
        if len(vals) != 5:
            sys.exit("%s:%d: expected 5 columns" % (path, no))
        for c, v in zip(cols, vals):
            c.append(v)
    return lines[0].strip(), cols


def read_ticks(path):
    """2-theta of the reflections per phase, from an hkl file."""
    ticks = {}
    with open(path) as f:
        lines = f.read().splitlines()
    for line in lines[2:]:
        f = line.split()
        if len(f) < 4:
            continue
        try:
            phase, tth = int(f[1]), float(f[3])
        except ValueError:
            continue
        ticks.setdefault(phase, []).append(tth)
    return ticks


def shown_points(x, xlim):
    """Indices of the points inside the 2-theta range drawn."""
    a, b = min(xlim), max(xlim)
    return [i for i, v in enumerate(x) if a <= v <= b]


def y_extent(shown, yobs, ycalc, diff):
    """Lowest count, span of the counts and the difference's range over the
    points shown."""
    lo = min(min(yobs[i], ycalc[i]) for i in shown)
    hi = max(max(yobs[i], ycalc[i]) for i in shown)
    span = (hi - lo) or 1.0
    return lo, span, min(diff[i] for i in shown), max(diff[i] for i in shown)


def main(argv):
    p = argparse.ArgumentParser(prog="plot_pattern.py",
                                description="Plot a zorvel plot file (.plt, pattern.dat) to a PNG.")
    p.add_argument("plot", help="the plot file")
    p.add_argument("hkl", nargs="*", help="hkl files for reflection ticks")
    p.add_argument("-o", "--output", help="PNG file (default: the plot file with .png)")
    p.add_argument("--range", nargs=2, type=float, metavar=("FROM", "TO"), help="2-theta range to draw")
    a = p.parse_args(argv)

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    title, (x, yobs, ycalc, diff, bkg) = read_plot(a.plot)
    out = a.output or (a.plot.rsplit(".", 1)[0] + ".png")
    ticks = {}
    for h in a.hkl:
        for ph, t in read_ticks(h).items():
            ticks.setdefault(ph, []).extend(t)

    xlim = tuple(a.range) if a.range else (x[0], x[-1])
    shown = shown_points(x, xlim)
    if not shown:
        sys.exit("%s: no point lies between %g and %g" % (a.plot, xlim[0], xlim[1]))
    lo, span, dlo, dhi = y_extent(shown, yobs, ycalc, diff)

    fig, ax = plt.subplots(figsize=(11, 6))
    ax.plot(x, yobs, "+", ms=3, color="tab:blue", label="observed")
    ax.plot(x, ycalc, "-", lw=0.8, color="tab:red", label="calculated")
    # Difference below the pattern, tick rows between.
    base = lo - 0.08 * span * (len(ticks) + 1)
    ax.plot(x, [base + d for d in diff], "-", lw=0.6, color="tab:gray", label="difference")
    for i, ph in enumerate(sorted(ticks)):
        y0 = lo - 0.08 * span * (i + 0.5)
        ax.vlines(ticks[ph], y0 - 0.025 * span, y0 + 0.025 * span, lw=0.6,
                  color="C%d" % (i + 2), label="reflections, phase %d" % ph)
    ax.set_xlim(*xlim)
    # The y scale follows the points shown, not the whole pattern.
    top = lo + 1.05 * span
    bottom = min(base + dlo, lo - 0.08 * span * (len(ticks) + 0.5)) - 0.03 * span
    ax.set_ylim(bottom, top)
    ax.set_xlabel("2-theta (degrees)")
    ax.set_ylabel("counts")
    ax.set_title(title)
    ax.legend(loc="upper right", fontsize="small")
    fig.tight_layout()
    fig.savefig(out, dpi=120)
    print("wrote " + out)


if __name__ == "__main__":
    main(sys.argv[1:])
