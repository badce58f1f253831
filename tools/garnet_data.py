#!/usr/bin/python3
"""Converts the garnet neutron pattern (a constant-step STD file of ten
(I2, I6) pairs per record: counters contributing, counts) to the NEU layout
of a data file: title, header line, then the same pairs in "(10(I2,F6.0))";
or, for an output name ending in .xye, to three columns 2-theta, counts and
sigma = sqrt(counts / counters), the weights the NEU layout gives (the
tutorial's starting file). The file is read by tools/gsas_to_dat.py, which
also writes the free DAT layout of any STD or ESD file.

The tests run it with Debian's python3 into their own folders; the
converted files are outside data too and never go into the repository.
Usage: garnet_data.py garnet.raw garnet.dat|garnet.xye, as in

    /usr/bin/python3 tools/garnet_data.py ../shared/data/garnet/garnet.raw DIR/garnet.dat
    /usr/bin/python3 tools/garnet_data.py ../shared/data/garnet/garnet.raw DIR/garnet.xye

The header of the source ("BANK 1 npts nrec CONST start step ...", angles in
centidegrees) gives the grid; the pad pair after the last point is dropped.
"""
from toolhelp import answer_help

answer_help(__doc__, __name__)
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gsas_to_dat  # noqa: E402


def main(src, dst):
    try:
        p = gsas_to_dat.read(src)
    except gsas_to_dat.Fault as e:
        sys.exit("%s: %s" % (src, e))
    npts = round((p.points[-1][0] - p.start) / p.step) + 1
    if p.layout != "STD" or len(p.points) != npts or abs(p.points[0][0] - p.start) > 1e-9:
        sys.exit("expected %d measured points" % npts)
    if dst.endswith(".xye"):
        rows = ["# " + p.title, "# 2theta(deg) counts sigma"]
        for tth, c, sig, _ in p.points:
            rows.append("%.2f %d %.4f" % (tth, c, sig))
        with open(dst, "w") as f:
            f.write("\n".join(rows) + "\n")
        return
    out = [p.title,
           "Y3Fe2Al3O12 garnet, D1A (ILL), lambda 1.909 A, room temperature",
           "NEU 0 %.2f %.2f %.2f 295 0 0" % (p.start, p.step, p.points[-1][0])]
    pairs = [(n, int(c)) for _, c, _, n in p.points]
    for i in range(0, npts, 10):
        out.append("".join("%2d%6d" % q for q in pairs[i:i + 10]))
    with open(dst, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: garnet_data.py garnet.raw garnet.dat|garnet.xye")
    main(sys.argv[1], sys.argv[2])
