// Reflection windows, the background polynomial, the variable plan and the
// pattern calculation on its grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "refine/calpat.h"
#include "refine/pntcal.h"

namespace zorvel {
namespace {

constexpr float kRad = 3.1415927f / 360.0f;  // theta (radians) per degree 2-theta

// One phase's reflections (2-theta, FWHM) and the points of a small grid.
struct Windows {
  std::vector<float> tth;
  std::vector<float> thet, fwhm;
  std::vector<float> excl;  // from, to pairs
  float pkbase = 2.0f, lo = 0.0f, hi = 0.0f;
  const float* phpar = nullptr;  // U, V, W of the phase: the bounded reach
  std::vector<int> flag, refl;

  void run() {
    flag.assign(tth.size(), 9);
    refl.assign(2 * MAXPH * tth.size(), 9);
    const float dspar[10] = {};
    const int nref[MAXPH] = {static_cast<int>(thet.size()), 0, 0};
    REFPNT(tth.data(), refl.data(), flag.data(), static_cast<int>(tth.size()), MAXPTS, MAXPH, dspar, pkbase, 1, lo,
           hi, excl.data(), static_cast<int>(excl.size() / 2), MAXEXC, thet.data(), fwhm.data(), nref, MAXREF,
           phpar);
  }
  int first(int i) const { return refl[2 * MAXPH * i]; }
  int last(int i) const { return refl[2 * MAXPH * i + 1]; }
};

TEST(Refpnt, WindowsExclusionsAndClipping) {
  Windows w;
  w.tth = {10.0f, 10.5f, 11.0f, 11.9f, 13.0f, 19.5f, 20.0f};
  // Reflections at 11 and 12.5 (FWHM 0.5, reach 1 degree) and one at 20.6,
  // past the data range, whose window is clipped to it.
  w.thet = {11.0f * kRad, 12.5f * kRad, 20.6f * kRad};
  w.fwhm = {0.5f, 0.5f, 0.5f};
  w.excl = {10.5f, 10.8f};  // 10.5 itself is on the boundary: not excluded
  w.pkbase = 2.0f;
  w.lo = 10.0f;
  w.hi = 20.0f;
  w.run();
  const int flag[] = {1, 1, 1, 1, 1, 0, 1};
  const int first[] = {1, 1, 1, 1, 2, 0, 3};
  const int last[] = {1, 1, 1, 2, 2, 0, 3};
  for (size_t i = 0; i < w.tth.size(); ++i) {
    EXPECT_EQ(w.flag[i], flag[i]) << "point " << w.tth[i];
    EXPECT_EQ(w.first(i), first[i]) << "point " << w.tth[i];
    EXPECT_EQ(w.last(i), last[i]) << "point " << w.tth[i];
  }
  // Inside a region (both ends outside it) the point is excluded and keeps
  // no reflection.
  w.excl = {10.4f, 10.6f};
  w.run();
  EXPECT_EQ(w.flag[1], -1);
  EXPECT_EQ(w.first(1), 0);
  EXPECT_EQ(w.last(1), 0);
}

// Outside the data a reflection reaches in by PKBASE widths at the data's
// nearer end, however wide it is itself (near 180 degrees its width
// diverges); inside it by its own width. W = 0.25: a width of 0.5 at every
// angle, a reach of 1 degree.
TEST(Refpnt, OutsideTheDataTheReachIsThatOfTheEnd) {
  Windows w;
  w.tth = {10.0f, 10.5f, 11.0f, 18.0f, 19.0f, 19.5f, 20.0f};
  float ph[23] = {};
  ph[9] = 0.25f;
  w.phpar = ph;
  // At 9.2 (own width 3: reach 6 unbounded), 15 (inside, own width 2) and
  // 20.8 and 22 past the end (own widths 8 and 40).
  w.thet = {9.2f * kRad, 15.0f * kRad, 20.8f * kRad, 22.0f * kRad};
  w.fwhm = {3.0f, 2.0f, 8.0f, 40.0f};
  w.lo = 10.0f;
  w.hi = 20.0f;
  w.run();
  const int first[] = {1, 0, 2, 2, 2, 0, 3};
  const int last[] = {1, 0, 2, 2, 2, 0, 3};
  for (size_t i = 0; i < w.tth.size(); ++i) {
    EXPECT_EQ(w.first(i), first[i]) << "point " << w.tth[i];
    EXPECT_EQ(w.last(i), last[i]) << "point " << w.tth[i];
  }
}

// The range of a phase is f .. f + count - 1: a narrow reflection between
// two broad ones that cover the point is taken in, the last broad one left
// out.
TEST(Refpnt, RangeCountsFromTheFirstCoveringReflection) {
  Windows w;
  w.tth = {15.0f};
  w.thet = {14.0f * kRad, 14.5f * kRad, 15.5f * kRad};
  w.fwhm = {1.0f, 0.1f, 1.0f};
  w.pkbase = 2.0f;
  w.lo = 0.0f;
  w.hi = 90.0f;
  w.run();
  EXPECT_EQ(w.flag[0], 1);
  EXPECT_EQ(w.first(0), 1);
  EXPECT_EQ(w.last(0), 2);
}

TEST(Bkgpol, EndsCentreAndDerivatives) {
  const float dspar[10] = {0, 0, 0, 5.0f, 1.0f, 0.5f, -2.0f, 0.25f, 3.0f, 0};
  int dsvar[10] = {};
  float dscoef[10] = {};
  // c1 and c3 tied to variable 2 (coefficients 1 and -0.5), c5 on variable 1.
  dsvar[4] = 2;
  dscoef[4] = 1.0f;
  dsvar[6] = 2;
  dscoef[6] = -0.5f;
  dsvar[8] = 1;
  dscoef[8] = 2.0f;
  float dyda[2] = {};
  EXPECT_FLOAT_EQ(BKGPOL(10.0f, 10.0f, 30.0f, dspar, dsvar, dscoef, dyda, 0), 5 - 1 + 0.5f + 2 + 0.25f - 3);
  EXPECT_EQ(dyda[0], 0.0f);  // NVAR 0: untouched
  EXPECT_EQ(dyda[1], 0.0f);
  EXPECT_FLOAT_EQ(BKGPOL(30.0f, 10.0f, 30.0f, dspar, dsvar, dscoef, dyda, 2), 5 + 1 + 0.5f - 2 + 0.25f + 3);
  EXPECT_FLOAT_EQ(dyda[0], 2.0f);
  EXPECT_FLOAT_EQ(dyda[1], 1.0f - 0.5f);
  EXPECT_FLOAT_EQ(BKGPOL(20.0f, 10.0f, 30.0f, dspar, dsvar, dscoef, dyda, 2), 5.0f);
  // x = 0.5 at 25 degrees.
  dyda[0] = dyda[1] = 0.0f;
  BKGPOL(25.0f, 10.0f, 30.0f, dspar, dsvar, dscoef, dyda, 2);
  EXPECT_FLOAT_EQ(dyda[0], 2.0f * 0.03125f);
  EXPECT_FLOAT_EQ(dyda[1], 0.5f - 0.5f * 0.125f);
  // A range of no width gives the centre value, not a division by zero.
  EXPECT_FLOAT_EQ(BKGPOL(20.0f, 20.0f, 20.0f, dspar, dsvar, dscoef, dyda, 2), 5.0f);
}

// Each variable meets each formula once, per phase; the data-set variables
// act on every phase; shape variables follow the peak-shape code. A
// variable meeting a second formula has it in a row of its own after NVAR.
TEST(Pntvar, OnePairPerVariableAndFormula) {
  auto pl = std::make_unique<PNTPLN>();
  int dsvar[10] = {};
  int phvar[23 * MAXPH] = {};
  int atvar[14 * MAXAT] = {};
  int wvvar[2 * MAXBV * MAXAT] = {};
  int nwave[MAXAT] = {};
  const int natom[MAXPH] = {2, 1, 0};
  dsvar[0] = 1;                  // zero point
  dsvar[9] = 1;                  // wavelength on the same variable: its own formula
  phvar[7] = phvar[9] = 2;       // U and W of phase 1 tied
  phvar[3] = phvar[23 + 3] = 3;  // scales of phases 1 and 2 tied
  atvar[0] = atvar[14 + 0] = 3;  // and x of both atoms of phase 1
  phvar[1] = 4;                  // eta slope of phase 1 (code 6), nothing for code 1
  atvar[28 + 4] = 5;             // occupancy of the atom of phase 2
  nwave[2] = 1;
  wvvar[2 * MAXBV * 2 + 1] = 5;  // and the phase of its wave
  PNTVAR(*pl, 5, 6, 2, natom, dsvar, phvar, atvar, wvvar, nwave);
  auto pairs = [&](int p) {
    std::vector<std::pair<int, int>> v;
    for (int e = 0; e < pl->nrun[p]; ++e)
      for (int j = pl->first[p][e]; j <= pl->last[p][e]; ++j) v.push_back({j, pl->trm[p][e]});
    std::sort(v.begin(), v.end());
    return v;
  };
  using V = std::vector<std::pair<int, int>>;
  EXPECT_EQ(pairs(0), (V{{1, TRPK}, {2, TRPH}, {3, TRP}, {4, TRS1K}, {6, TRZ0}}));
  EXPECT_EQ(pairs(1), (V{{1, TRPK}, {3, TRP}, {5, TRP}, {6, TRZ0}}));
  for (int p : {0, 1}) {
    EXPECT_EQ(pl->nx[p], 1);
    EXPECT_EQ(pl->xvar[p][0], 1);
    EXPECT_EQ(pl->row[p].nrow, 6);
    EXPECT_EQ(pl->row[p].ds[0], 6);  // the zero point's share of variable 1
    EXPECT_EQ(pl->row[p].ds[9], 1);
    EXPECT_EQ(pl->row[p].ph[3], 3);
  }
  EXPECT_EQ(pl->row[0].ph[7], 2);
  EXPECT_EQ(pl->row[0].ph[9], 2);  // U and W share a formula: one row
  EXPECT_EQ(pl->nrun[2], 0);
  EXPECT_TRUE(pl->intens[0][3]);
  EXPECT_FALSE(pl->intens[0][2]);
  PNTVAR(*pl, 5, 1, 2, natom, dsvar, phvar, atvar, wvvar, nwave);
  EXPECT_EQ(pairs(0), (V{{1, TRPK}, {2, TRPH}, {3, TRP}, {6, TRZ0}}));
}

// A tie across formulas needs a row after NVAR: with NVAR = MAXPAR there is
// none, and the plan refuses instead of writing past DRVREF.
TEST(Pntvar, TieRowsBeyondTheBoundStop) {
  auto pl = std::make_unique<PNTPLN>();
  int dsvar[10] = {};
  int phvar[23 * MAXPH] = {};
  const int atvar[14 * MAXAT] = {};
  const int wvvar[2 * MAXBV * MAXAT] = {};
  const int nwave[MAXAT] = {};
  const int natom[MAXPH] = {};
  dsvar[0] = dsvar[9] = MAXPAR;  // zero point and wavelength
  std::string report;
  attach_report(&report);
  bool stopped = false;
  try {
    PNTVAR(*pl, MAXPAR, 6, 1, natom, dsvar, phvar, atvar, wvvar, nwave);
  } catch (const Stop&) {
    stopped = true;
  }
  attach_report(nullptr);
  EXPECT_TRUE(stopped);
  EXPECT_NE(report.find("need more than 200 derivative rows."), std::string::npos) << report;
  dsvar[9] = 0;
  EXPECT_NO_THROW(PNTVAR(*pl, MAXPAR, 6, 1, natom, dsvar, phvar, atvar, wvvar, nwave));
}

// A job type 2 data set of one phase whose reflections are filled by hand.
struct PatternRun {
  std::unique_ptr<Records> r = std::make_unique<Records>();
  PatternRun(int code, float tmin, float tmax, float step) {
    r->ds.NPHASE(1) = 1;
    r->ds.PKSHAP(1) = code;
    r->ds.TTHMIN(1) = tmin;
    r->ds.TTHMAX(1) = tmax;
    r->ds.STEP(1) = step;
    r->ds.PKBASE(1) = 20.0f;
    r->ds.BKGCOD(1) = 1;
    r->ph.PHPAR(1, 1, 1) = code == 7 ? 1.5f : (code == 5 ? 0.0f : 0.5f);
  }
  void add(float tt, float fwhm, float ical) {
    const int n = ++r->rf.NREFPH(1, 1);
    r->rf.RFTHET(n, 1) = tt * kRad;
    r->rf.RFFWHM(n, 1) = fwhm;
    r->rf.RFICAL(n, 1) = ical;
  }
  double area() const {
    double a = 0.0;
    for (int i = 1; i <= r->ds.NPTS(1); ++i) a += r->pt.YCALC(i) - r->pt.YBKG(i);
    return a * r->ds.STEP(1);
  }
};

// The area under one peak is its intensity (which carries the scale), short
// of the tails beyond the window of +-20 FWHM: none for the Gaussian kinds,
// 1 - (2/pi) atan(40) = 1.6 % for the Lorentzian, whose tails are the
// heaviest of all shapes here.
TEST(Calpat, AreaOfOnePeakIsItsIntensity) {
  const double lorentz_tail = 1.0 - 2.0 / 3.14159265358979 * std::atan(40.0);
  for (int code = 1; code <= 9; ++code) {
    PatternRun run(code, 30.0f, 70.0f, 0.005f);
    run.add(50.0f, 0.2f, 1234.0f);
    CALPAT(*run.r, 1);
    const double a = run.area() / 1234.0;
    const bool gaussian = code == 1 || code == 5 || code == 8;
    EXPECT_LE(a, 1.0 + 1e-4) << "code " << code;
    EXPECT_GE(a, gaussian ? 1.0 - 1e-4 : 1.0 - lorentz_tail - 1e-4) << "code " << code;
  }
}

// More reflections cover each point than a block has points and the old
// pool had slots (a peak base of 10^6): the pattern is still each point's sum
// of profiles in reflection order, and the pools hold every reflection of a
// block, so none is prepared twice.
TEST(Calpat, ManyOverlappingReflectionsSumInOrder) {
  for (int code : {6, 9}) {
    PatternRun run(code, 20.0f, 23.0f, 0.02f);  // 151 points: two full blocks and a part
    Records& r = *run.r;
    r.ds.PKBASE(1) = 1e6f;
    r.ph.PHPAR(20, 1, 1) = 0.02f;  // S/L, H/L of code 9
    r.ph.PHPAR(21, 1, 1) = 0.01f;
    // Reflections outside the range reach in by the width at its ends.
    r.ph.PHPAR(10, 1, 1) = 0.0025f;
    constexpr int NREF = 300;
    for (int k = 0; k < NREF; ++k) run.add(15.0f + 0.04f * k, 0.05f + 0.001f * (k % 7), 100.0f + k % 11);
    CALPAT(r, 1);
    const float* asym = r.ph.PHPAR.at(20, 1, 1);
    for (int i = 1; i <= r.ds.NPTS(1); ++i) {
      ASSERT_EQ(r.pt.PTREFL(1, 1, i), 1);
      ASSERT_EQ(r.pt.PTREFL(2, 1, i), NREF);
      float y = 0.0f;
      for (int k = 1; k <= NREF; ++k) {
        const float tk = r.rf.RFTHET(k, 1) * TTHDEG;
        float p1, p2, dtk, dh, d1, d2, da[4];
        PKPARS(code, r.ph.PHPAR.at(1, 1, 1), tk, p1, p2);
        y += PROFIL(code, r.pt.TTH(i), tk, p1, p2, asym, r.rf.RFFWHM(k, 1), 0.0f, dtk, dh, d1, d2, da) *
             r.rf.RFICAL(k, 1);
      }
      ASSERT_EQ(r.pt.YCALC(i), y) << "code " << code << " point " << i;
    }
    auto w = std::make_unique<PNTWRK>();
    PNTSET(*w, code, 1, r.ph.PHPAR.at(1, 1, 1), r.rf.RFTHET.at(1, 1), r.rf.NREFPH.at(1, 1), r.pt.PTREFL.at(1, 1, 1),
           r.pt.PTFLAG.at(1), r.ds.NPTS(1), MAXPH);
    EXPECT_GE(w->pool[0].nslot, NREF);
  }
}

// With a zero point z every peak appears at 2-theta(k) - z: the pattern is
// the one without it, moved by z (here 3 steps).
TEST(Calpat, ZeroPointMovesEveryPeak) {
  PatternRun a(6, 20.0f, 60.0f, 0.01f), b(6, 20.0f, 60.0f, 0.01f);
  for (PatternRun* run : {&a, &b}) {
    run->add(30.0f, 0.1f, 500.0f);
    run->add(41.2f, 0.15f, 800.0f);
    run->add(55.5f, 0.2f, 300.0f);
  }
  b.r->ds.DSPAR(1, 1) = 0.03f;
  CALPAT(*a.r, 1);
  CALPAT(*b.r, 1);
  for (int i = 1; i + 3 <= a.r->ds.NPTS(1); ++i)
    EXPECT_NEAR(b.r->pt.YCALC(i), a.r->pt.YCALC(i + 3), 2e-3f * 4000.0f) << "point " << i;
  for (float peak : {30.0f, 41.2f, 55.5f}) {
    const int i = static_cast<int>(std::lround((peak - 0.03f - 20.0f) / 0.01f)) + 1;
    EXPECT_GT(b.r->pt.YCALC(i), b.r->pt.YCALC(i - 1)) << peak;
    EXPECT_GT(b.r->pt.YCALC(i), b.r->pt.YCALC(i + 1)) << peak;
  }
}

// Grid size by the nearest whole number of steps; background; observed =
// calculated; a point no window reaches holds the background alone.
TEST(Calpat, GridAndBackground) {
  struct Row {
    float tmin, tmax, step;
    int npts;
  };
  const Row rows[] = {{10.0f, 20.0f, 0.02f, 501}, {10.0f, 20.012f, 0.02f, 502}, {10.0f, 20.008f, 0.02f, 501}};
  for (const Row& row : rows) {
    PatternRun run(1, row.tmin, row.tmax, row.step);
    run.r->ds.CONBKG(1) = 7.5f;
    run.add(12.0f, 0.1f, 100.0f);
    CALPAT(*run.r, 1);
    const Records& r = *run.r;
    ASSERT_EQ(r.ds.NPTS(1), row.npts);
    EXPECT_FLOAT_EQ(r.pt.TTH(row.npts), row.tmin + (row.npts - 1) * row.step);
    for (int i = 1; i <= row.npts; ++i) {
      EXPECT_EQ(r.pt.YBKG(i), 7.5f);
      EXPECT_EQ(r.pt.YOBS(i), r.pt.YCALC(i));
    }
    EXPECT_EQ(r.pt.PTFLAG(row.npts), 0);
    EXPECT_EQ(r.pt.YCALC(row.npts), 7.5f);
  }
  // Background code 0: the polynomial over the corrected range.
  PatternRun run(1, 10.0f, 20.0f, 0.5f);
  run.r->ds.BKGCOD(1) = 0;
  run.r->ds.DSPAR(4, 1) = 3.0f;
  run.r->ds.DSPAR(5, 1) = 1.0f;
  CALPAT(*run.r, 1);
  EXPECT_FLOAT_EQ(run.r->pt.YCALC(1), 2.0f);
  EXPECT_FLOAT_EQ(run.r->pt.YCALC(11), 3.0f);
  EXPECT_FLOAT_EQ(run.r->pt.YCALC(21), 4.0f);
}

// A grid beyond the point arrays ends the run with the limit named, before
// anything is written into them.
TEST(Calpat, TooManyPointsStops) {
  for (float step : {0.0025f, 1e-30f}) {
    PatternRun run(1, 20.0f, 70.01f, step);
    std::string report;
    attach_report(&report);
    EXPECT_THROW(CALPAT(*run.r, 1), Stop);
    attach_report(nullptr);
    EXPECT_NE(report.find("Too many points in the 2-theta grid. Only  20000 are allowed."), std::string::npos)
        << report;
    EXPECT_EQ(run.r->ds.NPTS(1), 0);
  }
  PatternRun run(1, 20.0f, 70.0f, 0.0025f);  // exactly 20001 points
  EXPECT_THROW(CALPAT(*run.r, 1), Stop);
  PatternRun fits(1, 20.0f, 69.9975f, 0.0025f);  // 20000
  CALPAT(*fits.r, 1);
  EXPECT_EQ(fits.r->ds.NPTS(1), MAXPTS);
}

// The Pearson VII exponent m = PHPAR 1 + PHPAR 2 / 2theta falls to 0.5 and
// below at high angles: the run ends there instead of writing undefined
// values.
TEST(Calpat, PearsonExponentAtMostHalfStops) {
  PatternRun run(7, 20.0f, 60.0f, 0.02f);
  run.r->ph.PHPAR(1, 1, 1) = 0.2f;
  run.r->ph.PHPAR(2, 1, 1) = 14.0f;  // m = 0.2 + 14 / 2theta: 0.67 at 30, 0.48 at 50 degrees
  run.add(30.0f, 0.1f, 100.0f);
  run.add(50.0f, 0.1f, 100.0f);
  std::string report;
  attach_report(&report);
  EXPECT_THROW(CALPAT(*run.r, 1), Stop);
  attach_report(nullptr);
  EXPECT_NE(report.find("ERROR: Pearson VII exponent m = "), std::string::npos) << report;
  EXPECT_NE(report.find(" at 2-theta =   50.00000 is not above 0.5."), std::string::npos) << report;
}

}  // namespace
}  // namespace zorvel
