#!/usr/bin/python3
"""Converts the garnet neutron pattern (a constant-step STD file of ten
(I2, I6) pairs per record: counters contributing, counts) to the NEU layout
of a data file: title, header line, then the same pairs in "(10(I2,F6.0))";
or, for an output name ending in .xye, to three columns 2-theta, counts and
sigma = sqrt(counts / counters), the weights the NEU layout gives (the
tutorial's starting file).

The tests run it with Debian's python3 into their own folders; the
converted files are outside data too and never go into the repository:

    /usr/bin/python3 tools/garnet_data.py ../shared/data/garnet/garnet.raw DIR/garnet.dat
    /usr/bin/python3 tools/garnet_data.py ../shared/data/garnet/garnet.raw DIR/garnet.xye

The header of the source ("BANK 1 npts nrec CONST start step ...", angles in
centidegrees) gives the grid; the pad pair after the last point is dropped.
"""
import sys


def main(src, dst):
    with open(src, "rb") as f:
        lines = f.read().decode("ascii").replace("\r\n", "\n").split("\n")
    title = lines[0].rstrip()
    bank = lines[1].split()
    if bank[0] != "BANK" or bank[4] != "CONST":
        sys.exit("not a constant-step bank: " + lines[1])
    npts = int(bank[2])
    start = int(bank[5]) / 100.0
    step = int(bank[6]) / 100.0
    pairs = []
    for rec in lines[2:]:
        rec = rec.ljust(80)
        for i in range(10):
            field = rec[8 * i:8 * i + 8]
            if field.strip():
                pairs.append((int(field[:2]), int(field[2:])))
    pairs = pairs[:npts]
    if len(pairs) != npts or any(n <= 0 for n, _ in pairs):
        sys.exit("expected %d measured points" % npts)
    last = start + (npts - 1) * step
    if dst.endswith(".xye"):
        rows = ["# " + title, "# 2theta(deg) counts sigma"]
        for i, (n, c) in enumerate(pairs):
            sig = (c / n) ** 0.5 if c > 0 else 1.0
            rows.append("%.2f %d %.4f" % (start + i * step, c, sig))
        with open(dst, "w") as f:
            f.write("\n".join(rows) + "\n")
        return
    out = [title,
           "Y3Fe2Al3O12 garnet, D1A (ILL), lambda 1.909 A, room temperature",
           "NEU 0 %.2f %.2f %.2f 295 0 0" % (start, step, last)]
    for i in range(0, npts, 10):
        out.append("".join("%2d%6d" % p for p in pairs[i:i + 10]))
    with open(dst, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: garnet_data.py garnet.raw garnet.dat|garnet.xye")
    main(sys.argv[1], sys.argv[2])
