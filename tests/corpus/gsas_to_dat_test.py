#!/usr/bin/python3
"""tools/gsas_to_dat.py (and tools/garnet_data.py, which reads through it)
on tiny synthetic STD and ESD files.

    gsas_to_dat_test.py SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

SRC = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..")
TOOLS = os.path.join(SRC, "tools")
sys.path.insert(0, TOOLS)
import gsas_to_dat  # noqa: E402
from damage import damaged  # noqa: E402


def std_pair(n, c):
    return "%2d%6d" % (n, c)


# Twelve points from 10.00 degrees in steps of 0.10: the fourth has no
# counter, the last record is padded with an empty pair; CRLF line ends.
STD = ("tiny STD pattern".ljust(80) + "\r\n"
       + "BANK 1 12 2 CONST 1000 10 0 0".ljust(80) + "\r\n"
       + "".join(std_pair(n, c) for n, c in
                 [(4, 100), (1, 9), (2, 0), (0, 55), (1, 16), (1, 25), (2, 50), (1, 1), (1, 4), (3, 27)]) + "\r\n"
       + std_pair(1, 36) + std_pair(1, 49) + std_pair(0, 0) + "\r\n").encode("ascii")

# Seven points from 3.00 degrees in steps of 0.05, five pairs a record; the
# title carries binary bytes and a backslash.
ESD = (b"esd title \\ with bytes   \x82X\x00\xff\xc3" + b" " * 40 + b"\r\n"
       + b"BANK  1        7       2 CONST     300.00      5.00 0 0 ESD".ljust(80) + b"\r\n"
       + b"    344.     38.    375.     40.    317.     37.    389.     41.      0.      0.\r\n"
       + b"    312.     36.     12.      3.      0.      0.      0.      0.      0.      0.\r\n")


class Convert(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="gsas_to_dat_")

    def write(self, name, data):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_tool(self, *args):
        return subprocess.run([sys.executable, os.path.join(TOOLS, "gsas_to_dat.py")] + list(args),
                              capture_output=True, text=True)

    def rows(self, text):
        lines = text.strip("\n").split("\n")
        return lines[0], lines[1].split(), [[float(x) for x in ln.split()] for ln in lines[2:]]

    def test_std(self):
        src, dst = self.write("a.std", STD), os.path.join(self.tmp, "a.dat")
        r = self.run_tool(src, dst)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(dst) as f:
            title, head, pts = self.rows(f.read())
        self.assertEqual(title, "tiny STD pattern")
        self.assertEqual(head[0], "DAT")
        self.assertEqual(len(head), 8)
        self.assertAlmostEqual(float(head[2]), 10.0)
        self.assertAlmostEqual(float(head[3]), 0.1)
        self.assertAlmostEqual(float(head[4]), 11.1)
        # the point without a counter (10.3) is left out, the pad pair too
        self.assertEqual(len(pts), 11)
        self.assertNotIn(10.3, [round(p[0], 5) for p in pts])
        expect = {10.0: (100, 5.0), 10.1: (9, 3.0), 10.2: (0, 1.0), 10.6: (50, 5.0),
                  10.9: (27, 3.0), 11.1: (49, 7.0)}
        got = {round(p[0], 5): p for p in pts}
        for tth, (c, s) in expect.items():
            self.assertAlmostEqual(got[tth][1], c)
            self.assertAlmostEqual(got[tth][2], s, places=4)
            self.assertEqual(got[tth][3], 0.0)

    def test_esd(self):
        src = self.write("b.gsas", ESD)
        r = self.run_tool(src, "--temperature", "50")
        self.assertEqual(r.returncode, 0, r.stderr)
        title, head, pts = self.rows(r.stdout)
        self.assertNotIn("\\", title)
        self.assertTrue(all(" " <= c <= "~" for c in title), title)
        self.assertEqual(head[5], "50")
        self.assertEqual([round(p[0], 5) for p in pts], [3.0, 3.05, 3.1, 3.15, 3.2, 3.25, 3.3])
        self.assertEqual([p[1] for p in pts], [344, 375, 317, 389, 0, 312, 12])
        # an e.s.d. of 0 stays, for the program to take as 1 with its warning
        self.assertEqual([p[2] for p in pts], [38, 40, 37, 41, 0, 36, 3])

    def test_title_that_reads_as_a_header(self):
        data = STD.replace(b"tiny STD pattern", b"DAT 0 1 2 3 4 5 6   ")
        r = self.run_tool(self.write("c.std", data))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotEqual(r.stdout.split()[0][:3], "DAT")

    def test_faults(self):
        cases = [
            ("short", STD.replace(b"BANK 1 12 2", b"BANK 1 14 2"), "announces 14 points"),
            ("not constant", STD.replace(b"CONST", b"RALF "), "constant-step"),
            ("no bank", b"title\r\nno bank here\r\n", "BANK"),
            ("bad count", STD.replace(b" 1    16", b" 1   1x6"), "not a number"),
            ("empty", b"", "BANK"),
            # read by position: nothing moves a later point by a step
            ("blank esd field", ESD.replace(b"    375.     40.", b" " * 16), "line 3: columns 17-32 are blank: point 2"),
            ("stray text", ESD.replace(b"    317.", b"  x 317."), "line 3: value 'x 317.' is not a number"),
            ("beyond column 80", ESD.replace(b"0.      0.\r\n", b"0.      0.  41.\r\n", 1), "line 3: text beyond column 80"),
            ("fewer announced", STD.replace(b"BANK 1 12 2", b"BANK 1 10 2"), "line 4: the BANK line announces 10 points, the file holds more"),
            ("pad not zero", STD.replace(b"BANK 1 12 2", b"BANK 1 11 2"), "line 4: columns 9-16 hold '1    49' after the last of the 11"),
            ("second bank", STD + b"BANK 2 12 2 CONST 1000 10 0 0\r\n" + STD.split(b"\r\n", 2)[2], "line 5: a second BANK"),
            ("blank record", STD.replace(b"\r\n 1    36", b"\r\n\r\n 1    36"), "line 4: a blank record"),
        ]
        for i, (name, data, message) in enumerate(cases):
            with self.subTest(name):
                dst = os.path.join(self.tmp, "f%d.dat" % i)
                r = self.run_tool(self.write("f%d.std" % i, data), dst)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(dst))

    def test_output_never_overwrites_input(self):
        src = self.write("d.std", STD)
        r = self.run_tool(src, src)
        self.assertNotEqual(r.returncode, 0)
        with open(src, "rb") as f:
            self.assertEqual(f.read(), STD)

    def test_mutated_files_fail_cleanly(self):
        # Any damage to a file gives a pattern or the reader's own fault,
        # never another exception, and never a number that is not finite.
        import math
        import random
        rng = random.Random(5)
        for base in (STD, ESD):
            for _ in range(400):
                data = damaged(base, rng, b"0123456789 .-+eE\r\nnaifNAIF_#\x00\xff", b"0123456789 .\n", 6, 20)
                try:
                    p = gsas_to_dat.parse(data)
                except gsas_to_dat.Fault:
                    continue
                text = gsas_to_dat.dat_text(p)
                for line in text.split("\n")[2:-1]:
                    self.assertTrue(all(math.isfinite(float(x)) for x in line.split()), line)

    def test_garnet_data_reads_through_it(self):
        data = STD.replace(std_pair(0, 55).encode(), std_pair(1, 55).encode())
        src, dst = self.write("e.raw", data), os.path.join(self.tmp, "e.dat")
        r = subprocess.run([sys.executable, os.path.join(TOOLS, "garnet_data.py"), src, dst],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(dst) as f:
            lines = f.read().split("\n")
        self.assertEqual(lines[2], "NEU 0 10.00 0.10 11.10 295 0 0")
        self.assertEqual(lines[3], STD.decode().split("\r\n")[2].replace(std_pair(0, 55), std_pair(1, 55)))
        self.assertEqual(lines[4], std_pair(1, 36) + std_pair(1, 49))
        # a point without a counter cannot go into the NEU grid
        r = subprocess.run([sys.executable, os.path.join(TOOLS, "garnet_data.py"),
                            self.write("g.raw", STD), dst], capture_output=True, text=True)
        self.assertNotEqual(r.returncode, 0)


if __name__ == "__main__":
    unittest.main()
