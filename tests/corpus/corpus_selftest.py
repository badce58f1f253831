#!/usr/bin/python3
"""The corpus runner's own parts: the starts it writes, the final listing it
reads and the verdict it gives, on the repository's example files and small
report fixtures.

    corpus_selftest.py SOURCE_DIR
"""
import os
import shutil
import sys
import tempfile
import unittest

SRC = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402

GARNET = [os.path.join(SRC, "examples", d) for d in ("garnet", "")]
GARNET = next((d for d in GARNET if os.path.exists(os.path.join(d, "garnet.inp"))), GARNET[0])


def atoms(inp):
    return {f[0]: [float(x) for x in f[3:8]] for tag, f in inp.parsed if tag == "ATO"}


class Starts(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="corpus_selftest_")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def start(self, folder, inp, par, start):
        dst = os.path.join(self.tmp, start.replace("/", "_") + ".inp")
        corpus.make_start(os.path.join(folder, inp), os.path.join(folder, par), start, dst)
        return corpus.Inp(os.path.join(folder, inp)), corpus.Inp(dst)

    def test_random_and_near_starts_move_refined_values_and_keep_ties(self):
        # start, largest coordinate move, largest B and U V W factors
        for start, coord, bfrac, wfrac in (("random1", 0.005, 0.3, 0.2), ("near2", 0.0005, 0.03, 0.02)):
            old, new = self.start(GARNET, "garnet.inp", "garnet.par", start)
            a0, a1 = atoms(old), atoms(new)
            # O x y z and every B are refined; the fixed coordinates stay
            for n in range(3):
                self.assertNotEqual(a1["O"][n], a0["O"][n])
                self.assertLessEqual(abs(a1["O"][n] - a0["O"][n]), coord + 1e-12)
            for name in ("Y", "Fe1", "Fe2", "O"):
                self.assertNotEqual(a1[name][3], a0[name][3])
                self.assertLessEqual(abs(a1[name][3] / a0[name][3] - 1.0), bfrac + 1e-9)
            self.assertEqual(a1["Y"][:3], a0["Y"][:3])
            # the B of Al is tied to that of Fe on each shared site (=64, =104)
            self.assertEqual(a1["Al1"][3], a1["Fe1"][3])
            self.assertEqual(a1["Al2"][3], a1["Fe2"][3])
            # occupancies are not moved
            self.assertEqual([a1[n][4] for n in a1], [a0[n][4] for n in a0])
            u0 = [old.value(old.pro[(1, 1)], n) for n in (2, 3, 4)]
            u1 = [new.value(new.pro[(1, 1)], n) for n in (2, 3, 4)]
            for x0, x1 in zip(u0, u1):
                self.assertNotEqual(x0, x1)
                self.assertLessEqual(abs(x1 / x0 - 1.0), wfrac + 1e-9)
            # and the start asks for the new INPUT file the restart needs
            self.assertEqual(new.parsed[new.ini][1][5], "1")

    def test_random_starts_differ_and_repeat(self):
        _, one = self.start(GARNET, "garnet.inp", "garnet.par", "random1")
        _, two = self.start(GARNET, "garnet.inp", "garnet.par", "random2")
        _, again = self.start(GARNET, "garnet.inp", "garnet.par", "random1")
        self.assertNotEqual(atoms(one)["O"], atoms(two)["O"])
        self.assertEqual(atoms(one), atoms(again))

    def test_cell_and_scale_of_every_phase_and_data_set(self):
        folder = os.path.join(SRC, "examples", "two_sets")
        old, new = self.start(folder, "two.inp", "two.par", "cell+0.5")
        self.assertEqual(len(new.met), 4)
        for i in new.met:
            for n in range(6):
                factor = 1.005 if n < 3 else 1.0
                self.assertAlmostEqual(new.value(i, n), old.value(i, n) * factor, places=6)
        old, new = self.start(folder, "two.inp", "two.par", "scale/3")
        self.assertEqual(sorted(new.pro), [(1, 1), (1, 2), (2, 1), (2, 2)])
        for key, i in new.pro.items():
            self.assertAlmostEqual(new.value(i, 0), old.value(old.pro[key], 0) / 3.0, places=7)
            self.assertEqual(new.value(i, 2), old.value(old.pro[key], 2))


REPORT = """
  New parameters and standard deviations:
  =======================================

  Data set  1:
  ============

  Phase  1: Garn
  --------------

  Atom     x       dx         y       dy         z       dz
  Y      0.12500  0.00000   0.00000  0.00000   0.25000  0.00000
  O     -0.02945  0.00003   0.05391  0.00003   0.15060  0.00003

  Atom     B       dB         N       dN
  O      0.59133  0.01097   1.00000  0.00000

  Overall scale factor = 0.343E-01 +- 0.102E-03
  U =   0.173761 +-  0.001280         20.00   0.531930  0.001200
  A     =   12.177425 +-  0.000044

  Global parameters:
  Zeropoint t0 =  0.5627E-01 +-  0.4659E-03
  Wavelength L1 =   1.909000 +-  0.000000

  R-Factors:
  ==========

  Rp  =     5.70     Rwp =     6.53     Rexp =     2.66
  SumYdif  =     0.3553E+05     SumYobs    =     0.6234E+06
  SumYcalc =     0.6198E+06     SumWYobsSQ =     0.3747E+07
  Residual =     0.1599E+05
"""


class Reading(unittest.TestCase):
    def test_final_listing(self):
        v = corpus.final_values(REPORT)
        self.assertEqual(sorted(v), sorted([
            "ds1/ph1/2:O/x", "ds1/ph1/2:O/y", "ds1/ph1/2:O/z", "ds1/ph1/1:O/B",
            "ds1/ph1/Overall scale factor", "ds1/ph1/U", "ds1/ph1/A", "ds1/Zeropoint t0"]))
        self.assertEqual(v["ds1/ph1/2:O/x"], (-0.02945, 0.00003, 0.000005))
        self.assertAlmostEqual(v["ds1/ph1/Overall scale factor"][0], 0.0343)
        rwp, unit = corpus.final_rwp(REPORT)
        self.assertAlmostEqual(rwp, 100.0 * (0.1599e5 / 0.3747e7) ** 0.5)
        self.assertLess(unit, 0.002)
        self.assertEqual(corpus.printed_fit(REPORT), {"chi**2": "0.1599E+05", "Rwp": "6.53"})

    def test_printed_fit_against_fit0(self):
        got = {"chi**2": "0.1599E+05", "Rwp": "6.53"}
        cases = [({"chi**2": "0.1599E+05", "Rwp": "6.53"}, []),
                 ({"chi**2": "0.1600E+05", "Rwp": "6.54"}, []),   # the last digit apart
                 ({"chi**2": "0.1601E+05", "Rwp": "6.53"}, ["chi**2"]),
                 ({"chi**2": "0.1598E+05", "Rwp": "6.51"}, ["Rwp"]),
                 ({"chi**2": "0.1599E+05"}, ["no Rwp"])]
        for want, names in cases:
            faults = corpus.fit_differs(got, want)
            self.assertEqual(len(faults), len(names), (want, faults))
            for fault, name in zip(faults, names):
                self.assertTrue(fault.startswith(name), fault)

    def test_verdict(self):
        cases = [("  Forced termination\n", "", 0, "forced"),
                 ("  Converged in the last allowed cycle.\n", "", 0, "last-cycle"),
                 ("", "WARNING: Refinement not converged in 30 cycles", 0, "not-converged"),
                 ("  ERROR: singular matrix in module gaussj\n", "", 1, "singular"),
                 ("  Forced termination\n  ERROR: singular matrix in module gaussj\n", "", 1, "singular"),
                 ("  Forced termination\n", "", 1, "status1")]
        for report, err, status, want in cases:
            self.assertEqual(corpus.verdict_of(report, err, status), want)

    def test_judge(self):
        def row(rwp, x, verdict="forced", status=0, cycles=5):
            return {"status": status, "verdict": verdict, "cycles": cycles, "limit": 20, "rwp": rwp,
                    "unit": 0.0005, "values": {"x": (x, 0.001, 0.000005)}}
        rows = {"best": row(6.5300, 0.1000), "same": row(6.5340, 0.10045),
                "rwp": row(6.5400, 0.1000), "moved": row(6.5300, 0.1006),
                "late": row(6.5300, 0.1000, cycles=21), "open": row(6.5200, 0.1, "not-converged")}
        corpus.judge(rows)
        self.assertEqual(rows["best"]["faults"], [])
        self.assertEqual(rows["same"]["faults"], [])
        self.assertTrue(rows["rwp"]["faults"][0].startswith("Rwp"))
        self.assertIn("e.s.d. of x", rows["moved"]["faults"][0])
        self.assertAlmostEqual(rows["moved"]["worst"], 0.59)
        self.assertEqual(rows["late"]["faults"], ["cycles 21 > 20"])
        # lower, but not converged: not the fit the others are measured by
        self.assertEqual(rows["open"]["faults"][0], "not-converged")
        self.assertTrue(rows["open"]["faults"][1].startswith("Rwp -0.0100"))

    def test_files_a_run_announced(self):
        tmp = tempfile.mkdtemp(prefix="corpus_selftest_")
        self.addCleanup(shutil.rmtree, tmp, True)
        for name, text in (("g.cyc", "x"), ("g.plt", ""), ("g.bak", "x")):
            with open(os.path.join(tmp, name), "w") as f:
                f.write(text)
        report = ("  Writing on file g.cyc\n\n  Writing on file g.plt\n  Writing on file g.hkl\n"
                  "  Creating a new INPUT file.\n")
        self.assertEqual(corpus.unwritten(tmp, "g.inp", report), ["no file g.plt", "no file g.hkl"])
        self.assertEqual(corpus.unwritten(tmp, "g.inp", "  Writing on file g.cyc\n"), ["no new INPUT file"])
        os.remove(os.path.join(tmp, "g.bak"))
        self.assertIn("no file g.bak", corpus.unwritten(tmp, "g.inp", report))

    def test_near_cycles_and_their_bound(self):
        rows = {"shipped": {"cycles": 9, "limit": 30}, "near1": {"cycles": 2, "limit": 30},
                "near2": {"cycles": None, "limit": 30}, "minimum": {"cycles": 1, "limit": 30}}
        self.assertEqual(corpus.near_cycles(rows), [2, 30])
        limit, fail = corpus.NEAR_CYCLES_MAX, corpus.NEAR_CYCLES_FAIL
        self.addCleanup(setattr, corpus, "NEAR_CYCLES_FAIL", fail)
        over = [int(limit) + 1] * 3
        cases = [([int(limit)] * 3, True, True, 0), (over, True, True, 1),
                 (over, False, True, 0),   # a subset of the corpus: printed only
                 (over, True, False, 0), ([], True, True, 0)]
        for near, whole, enforced, want in cases:
            corpus.NEAR_CYCLES_FAIL = enforced
            self.assertEqual(corpus.near_verdict(near, whole), want, (near, whole, enforced))


if __name__ == "__main__":
    unittest.main()
