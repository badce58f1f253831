// The refinement cycle on a small profile refinement (job type 5): a cubic
// cell, seven reflections with refined intensities, pseudo-Voigt peaks on a
// polynomial background. The "measured" pattern is the model's own, so that
// the truth is known exactly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "refine/lsqcof.h"
#include "refine/refine.h"

namespace zorvel {
namespace {

constexpr int NPT = 2501;  // 20 to 70 degrees by 0.02

struct Hkl {
  int h, k, l, mult;
};
constexpr Hkl kRefs[] = {{1, 0, 0, 6}, {1, 1, 0, 12}, {1, 1, 1, 8}, {2, 0, 0, 6},
                         {2, 1, 0, 24}, {2, 1, 1, 24}, {2, 2, 0, 12}};
constexpr int NREF = 7;

// The true model: a = 4, zero 0.01, U V W, eta 0.5, background 50 - 5x.
void model(Records& r) {
  r.job.JOBTYP = 5;
  r.job.NDSET = 1;
  r.job.EPS = 0.05f;
  for (int c = 1; c <= 8; ++c) r.job.RELAX(c) = 1.0f;
  DSETS& ds = r.ds;
  ds.NPHASE(1) = 1;
  ds.PKSHAP(1) = 6;
  ds.PKBASE(1) = 6.0f;
  ds.WAVE(1, 1) = 1.5406f;
  ds.WRATIO(1, 1) = 1.0f;
  ds.DSPAR(1, 1) = 0.01f;
  ds.DSPAR(4, 1) = 50.0f;
  ds.DSPAR(5, 1) = -5.0f;
  ds.DSPAR(10, 1) = 1.5406f;
  ds.NPTS(1) = NPT;
  float* ph = r.ph.PHPAR.at(1, 1, 1);
  ph[0] = 0.5f;
  ph[7] = 0.02f;
  ph[8] = -0.01f;
  ph[9] = 0.01f;
  ph[13] = ph[14] = ph[15] = 0.25f;
  r.rf.NREFPH(1, 1) = NREF;
  for (int i = 1; i <= NREF; ++i) {
    const Hkl& h = kRefs[i - 1];
    const int rec[7] = {h.h, h.k, h.l, 0, 1, h.mult, 1};
    for (int j = 0; j < 7; ++j) r.rf.RFHKL(j + 1, i, 1) = rec[j];
    r.rf.RFICAL(i, 1) = 400.0f * static_cast<float>(i % 3 + 1);
  }
  for (int i = 1; i <= NPT; ++i) {
    r.pt.TTH(i) = 20.0f + 0.02f * static_cast<float>(i - 1);
    r.pt.YVAR(i) = 1.0f;
  }
}

LSQPLN& plan() {
  static const auto p = std::make_unique<LSQPLN>();
  return *p;
}

// One plain calculation of the records' state, windows reassigned.
void calculate(Records& r) {
  r.ds.RECALC(1) = -1;
  LSQPLAN(plan(), r);
  LSQCOF(r, plan(), r.lsq.COVMAT.at(1, 1), r.lsq.SOLVEC.at(1), false);
}

// The model's pattern as the measurement (sigma = sqrt(y)).
void measure(Records& r) {
  calculate(r);
  for (int i = 1; i <= NPT; ++i) {
    r.pt.YOBS(i) = r.pt.YCALC(i);
    r.pt.YVAR(i) = r.pt.YCALC(i);
  }
}

// Variables: 1 zero, 2 c0, 3 c1, 4 U, 5 V, 6 W, 7 a* (three cell values),
// then the intensities 8 .. 14.
void code(Records& r, bool intensities = true) {
  PARCOD& pc = r.pc;
  pc = PARCOD{};
  int n = 0;
  auto set = [&](int& var, float& coef) {
    var = ++n;
    coef = 1.0f;
  };
  set(pc.DSVAR(1, 1), pc.DSCOEF(1, 1));
  set(pc.DSVAR(4, 1), pc.DSCOEF(4, 1));
  set(pc.DSVAR(5, 1), pc.DSCOEF(5, 1));
  for (int j = 8; j <= 10; ++j) set(pc.PHVAR(j, 1, 1), pc.PHCOEF(j, 1, 1));
  set(pc.PHVAR(14, 1, 1), pc.PHCOEF(14, 1, 1));
  for (int j = 15; j <= 16; ++j) {
    pc.PHVAR(j, 1, 1) = n;
    pc.PHCOEF(j, 1, 1) = 1.0f;
  }
  if (intensities)
    for (int i = 1; i <= NREF; ++i) set(pc.RIVAR(i), pc.RICOEF(i));
  pc.NVAR = n;
  for (int v = 1; v <= n; ++v) pc.VARMAP(v, 1) = v;
}

struct Fixture {
  std::unique_ptr<Records> r = std::make_unique<Records>();
  std::string report;
  bool stopped = false;
  Fixture() {
    model(*r);
    measure(*r);
    code(*r);
  }
  // Runs REFINE with the report collected and every cycle counted.
  void refine(int ncycle) {
    r->job.NCYCLE = ncycle;
    cycles = 0;
    attach_report(&report);
    try {
      REFINE(*r, [](Records&) { ++cycles; });
    } catch (const Stop&) {
      stopped = true;
    }
    attach_report(nullptr);
  }
  static inline int cycles = 0;
};

bool has(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// NCYCLE = 0 runs no cycle and takes the e.s.d.s from the start's matrix.
TEST(REFINE, NoCycles) {
  Fixture f;
  f.r->ds.DSPAR(1, 1) = 0.03f;
  f.refine(0);
  ASSERT_FALSE(f.stopped) << f.report;
  EXPECT_EQ(f.r->lsq.ICYCLE, 0);
  EXPECT_EQ(Fixture::cycles, 0);
  EXPECT_EQ(f.report, "\n  Cycle number =    0\n");
  EXPECT_EQ(f.r->ds.DSPAR(1, 1), 0.03f);
  // ESD(v)^2 is the diagonal of the inverse: A times the inverse's column.
  const LSQSTA& q = f.r->lsq;
  const int n = f.r->pc.NVAR;
  for (int v = 1; v <= n; ++v) {
    EXPECT_GT(q.ESD(v), 0.0f);
    double s = 0.0;
    for (int m = 1; m <= n; ++m) s += double(q.NRMMAT(v, m)) * q.COVMAT(m, v);
    EXPECT_NEAR(s, 1.0, 1e-2) << v;
    EXPECT_FLOAT_EQ(q.ESD(v) * q.ESD(v), std::fabs(q.COVMAT(v, v)));
  }
}

// At the true values the first cycle converges: "Forced termination" and
// cycle 1.
TEST(REFINE, ConvergesInTheFirstCycle) {
  Fixture f;
  f.refine(10);
  ASSERT_FALSE(f.stopped) << f.report;
  EXPECT_EQ(f.r->lsq.ICYCLE, 1);
  EXPECT_EQ(Fixture::cycles, 1);
  EXPECT_EQ(f.report, "\n  Forced termination\n  ==================\n\n  Cycle number =    1\n");
}

// Converging in the last allowed cycle, or never, prints no "Forced termination".
TEST(REFINE, NoForcedTerminationWhenTheCyclesAreUsedUp) {
  for (int ncycle : {1, 2}) {
    Fixture f;
    f.r->ds.DSPAR(1, 1) = 0.04f;
    f.r->ph.PHPAR(14, 1, 1) = f.r->ph.PHPAR(15, 1, 1) = f.r->ph.PHPAR(16, 1, 1) = 0.2501f;
    f.refine(ncycle);
    ASSERT_FALSE(f.stopped) << f.report;
    EXPECT_EQ(f.r->lsq.ICYCLE, ncycle);
    EXPECT_EQ(Fixture::cycles, ncycle);
    EXPECT_FALSE(has(f.report, "Forced termination"));
  }
}

// A perturbed start comes back to the truth; the records then describe the
// refined state: a fresh calculation gives the same windows, pattern and sums.
void expect_consistent(Records& r) {
  const auto copy = std::make_unique<Records>(r);
  calculate(*copy);
  EXPECT_EQ(std::memcmp(&copy->pt, &r.pt, sizeof r.pt), 0) << "points differ from a fresh calculation";
  EXPECT_EQ(copy->fit.RESID, r.fit.RESID);
  EXPECT_EQ(copy->fit.NOBS, r.fit.NOBS);
}

TEST(REFINE, PerturbedStartReturns) {
  Fixture f;
  Records& r = *f.r;
  r.ds.DSPAR(1, 1) = 0.05f;
  r.ds.DSPAR(4, 1) = 60.0f;
  r.ph.PHPAR(8, 1, 1) = 0.03f;
  r.ph.PHPAR(14, 1, 1) = r.ph.PHPAR(15, 1, 1) = r.ph.PHPAR(16, 1, 1) = 0.2502f;
  r.rf.RFICAL(3, 1) *= 1.3f;
  f.refine(30);
  ASSERT_FALSE(f.stopped) << f.report;
  EXPECT_TRUE(has(f.report, "Forced termination"));
  EXPECT_NEAR(r.ds.DSPAR(1, 1), 0.01f, r.lsq.ESD(1));
  EXPECT_NEAR(r.ds.DSPAR(4, 1), 50.0f, r.lsq.ESD(2));
  EXPECT_NEAR(r.ph.PHPAR(8, 1, 1), 0.02f, r.lsq.ESD(4));
  EXPECT_NEAR(r.ph.PHPAR(14, 1, 1), 0.25f, r.lsq.ESD(7));
  EXPECT_NEAR(r.rf.RFICAL(3, 1), 400.0f, r.lsq.ESD(10));
  expect_consistent(r);
}

// Every trial is judged on the footing a fresh calculation of its values
// gives (windows at its own positions), so the residual of the accepted
// states falls from cycle to cycle. A start far enough off that the peaks
// leave their windows.
struct Judged {
  std::vector<float> resid;  // per cycle, of the trial
  std::vector<int> back;     // CYCBAK per cycle
  int unfooted = 0;          // accepted cycles a fresh calculation disagrees with
};
Judged& judged() {
  static Judged j;
  return j;
}

TEST(REFINE, TrialsAreJudgedOnTheirOwnFooting) {
  Fixture f;
  Records& r = *f.r;
  r.ds.DSPAR(1, 1) = 0.12f;
  r.ph.PHPAR(14, 1, 1) = r.ph.PHPAR(15, 1, 1) = r.ph.PHPAR(16, 1, 1) = 0.2508f;
  r.rf.RFICAL(2, 1) *= 0.6f;
  judged() = {};
  r.job.NCYCLE = 30;
  attach_report(&f.report);
  REFINE(r, [](Records& t) {
    Judged& j = judged();
    const int back = t.cyc.CYCBAK(t.lsq.ICYCLE);
    j.resid.push_back(t.fit.RESID);
    j.back.push_back(back);
    if (back != 0) return;
    const auto copy = std::make_unique<Records>(t);
    calculate(*copy);
    if (copy->fit.RESID != t.fit.RESID) ++j.unfooted;
  });
  attach_report(nullptr);
  const Judged& j = judged();
  ASSERT_GE(j.resid.size(), 2u) << f.report;
  EXPECT_EQ(j.unfooted, 0);
  float last = INFINITY;
  for (size_t c = 0; c < j.resid.size(); ++c) {
    if (j.back[c] != 0) continue;
    EXPECT_LT(j.resid[c], last) << "cycle " << c + 1;
    last = j.resid[c];
  }
  EXPECT_NEAR(r.ds.DSPAR(1, 1), 0.01f, r.lsq.ESD(1)) << f.report;
  expect_consistent(r);
}

// An overshooting step (every relaxation factor 6: three times the step the
// start's damping leaves) has its first cycle
// taken back: the parameters are the start's exactly, and when that was the
// last cycle the records are recalculated for them, windows included.
TEST(REFINE, RejectedCycleRestoresTheStartExactly) {
  Fixture f;
  Records& r = *f.r;
  for (int c = 1; c <= 8; ++c) r.job.RELAX(c) = 6.0f;
  r.ds.DSPAR(1, 1) = 0.015f;
  const auto start = std::make_unique<Records>(r);
  f.refine(1);
  ASSERT_FALSE(f.stopped) << f.report;
  EXPECT_EQ(Fixture::cycles, 1);
  EXPECT_EQ(std::memcmp(&start->ds.DSPAR, &r.ds.DSPAR, sizeof r.ds.DSPAR), 0);
  EXPECT_EQ(std::memcmp(&start->ph.PHPAR, &r.ph.PHPAR, sizeof r.ph.PHPAR), 0);
  EXPECT_EQ(std::memcmp(&start->rf.RFICAL, &r.rf.RFICAL, sizeof r.rf.RFICAL), 0);
  expect_consistent(r);
}

// Later cycles after the rejection still converge, and the final state is
// described by the records.
TEST(REFINE, RefinesOnAfterARejectedCycle) {
  Fixture f;
  Records& r = *f.r;
  r.job.RELAX(7) = 2.2f;
  r.ds.DSPAR(1, 1) = 0.07f;
  f.refine(40);
  ASSERT_FALSE(f.stopped) << f.report;
  EXPECT_NEAR(r.ds.DSPAR(1, 1), 0.01f, r.lsq.ESD(1));
  expect_consistent(r);
}

// A trial whose width goes to 0 or below at a reflection is halved along its
// direction within the cycle, not the end of the run; the same at the start
// ends the run with the width message.
TEST(REFINE, TrialWithoutAWidthIsHalved) {
  Fixture f;
  Records& r = *f.r;
  r.job.RELAX(3) = 500.0f;
  r.ph.PHPAR(10, 1, 1) = 0.02f;  // the step on W overshoots far below 0
  f.refine(3);
  ASSERT_FALSE(f.stopped) << f.report;
  EXPECT_TRUE(has(f.report, "WARNING: Cycle   1: fwhm**2 <= 0 at 2theta = ")) << f.report;
  EXPECT_TRUE(has(f.report, " degrees; shifts halved")) << f.report;
  EXPECT_EQ(r.cyc.CYCBAK(1), 0) << "the halved trial is judged, and here kept";
  EXPECT_LE(Fixture::cycles, 3);
  expect_consistent(r);
}

TEST(REFINE, StartWithoutAWidthEnds) {
  Fixture f;
  f.r->ph.PHPAR(10, 1, 1) = -0.01f;
  f.refine(3);
  EXPECT_TRUE(f.stopped);
  EXPECT_TRUE(has(f.report, "\n  Error: fwhm < 0 at 2theta =   22.2")) << f.report;
}

// A start that is not finite, and a counted point without a positive
// variance, end the run naming the data set.
TEST(REFINE, BadStartEnds) {
  struct Case {
    const char* what;
    void (*spoil)(Records&);
    const char* message;
  };
  const Case cases[] = {
      {"infinite count", [](Records& r) { r.pt.YOBS(700) = INFINITY; },
       "\n  ERROR: Data set  1: calculated pattern, residual or normal equations not finite.\n"},
      {"zero variance", [](Records& r) { r.pt.YVAR(11) = 0.0f; },
       "\n  ERROR: Count variance 0 or below in data set  1 at 2theta =   20.2000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    c.spoil(*f.r);
    f.refine(3);
    EXPECT_TRUE(f.stopped);
    EXPECT_EQ(f.report, c.message);
  }
}

// Pairs correlated by 0.9999 or more are named, the others not; a table
// fuller than the room keeps what fits.
TEST(DEPEND, PairsFromTheInverse) {
  const auto r = std::make_unique<Records>();
  const int n = 4;
  FArray<float, MAXPAR, MAXPAR>& c = r->lsq.COVMAT;
  for (int j = 1; j <= n; ++j) c(j, j) = 4.0f;
  auto pair = [&](int j, int k, float rho) { c(j, k) = c(k, j) = 4.0f * rho; };
  pair(1, 2, -0.99995f);
  pair(1, 3, 0.9998f);
  pair(3, 4, 0.99991f);
  RFEND e;
  DEPEND(*r, n, e);
  ASSERT_EQ(e.npair, 2);
  EXPECT_EQ(e.pair[0].var1, 1);
  EXPECT_EQ(e.pair[0].var2, 2);
  EXPECT_NEAR(e.pair[0].r, -0.99995f, 1e-6f);
  EXPECT_EQ(e.pair[1].var1, 3);
  EXPECT_EQ(e.pair[1].var2, 4);

  const int m = 10;  // 45 pairs, all dependent
  for (int j = 1; j <= m; ++j)
    for (int k = 1; k <= m; ++k) c(j, k) = 1.0f;
  DEPEND(*r, m, e);
  EXPECT_EQ(e.npair, MAXDEP);
}

// The correlation listing: blocks of 12 columns, full square, 100 on the
// diagonal, entries rounded from the inverse.
TEST(REFINE, CorrelationListing) {
  Fixture f;
  f.r->job.LCORRM = 1;
  f.refine(0);
  ASSERT_FALSE(f.stopped);
  const std::string& s = f.report;
  const size_t at = s.find("\n\n  Correlations among the variables: \n");
  ASSERT_NE(at, std::string::npos) << s;
  EXPECT_TRUE(has(s, "\n  Va.     1     2     3     4     5     6     7     8     9    10    11    12\n"));
  EXPECT_TRUE(has(s, "\n  Va.    13    14\n"));
  EXPECT_TRUE(has(s, "\n    1   100"));
  EXPECT_TRUE(has(s, "\n   14"));
  // Row 13 of the second block: its diagonal entry comes first after a
  // 100 in column 13.
  EXPECT_TRUE(has(s, "\n   13   100"));
  const LSQSTA& q = f.r->lsq;
  const long c12 = std::lround(100.0 * q.COVMAT(1, 2) / std::sqrt(double(q.COVMAT(1, 1)) * q.COVMAT(2, 2)));
  char line[16];
  std::snprintf(line, sizeof line, "%6ld", c12);
  EXPECT_TRUE(has(s, (std::string("\n    1   100") + line).c_str())) << s;
}

// SHIFTS: classes by relaxation factor, the wavelength following DSPAR 10,
// and the reassignment flag for a moved position or width parameter.
TEST(SHIFTS, RelaxationAndReassignmentFlag) {
  auto r = std::make_unique<Records>();
  model(*r);
  code(*r);
  for (int c = 1; c <= 8; ++c) r->job.RELAX(c) = 0.5f * static_cast<float>(c);
  float s[MAXPAR] = {};
  s[0] = 0.002f;  // zero point, class 7
  s[1] = 4.0f;    // c0, class 8
  SHIFTS(*r, s);
  EXPECT_FLOAT_EQ(r->ds.DSPAR(1, 1), 0.01f + 0.002f * 3.5f);
  EXPECT_FLOAT_EQ(r->ds.DSPAR(4, 1), 50.0f + 16.0f);
  EXPECT_EQ(r->ds.RECALC(1), -1);
  EXPECT_EQ(r->ds.WAVE(1, 1), r->ds.DSPAR(10, 1));
  // A relative change of 1e-4 of a* (class 5) leaves the windows alone ...
  float t[MAXPAR] = {};
  t[6] = 0.25f * 1e-4f / 2.5f;
  t[7] = 10.0f;  // an intensity (class 4): never a reason to reassign
  SHIFTS(*r, t);
  EXPECT_EQ(r->ds.RECALC(1), 0);
  EXPECT_FLOAT_EQ(r->rf.RFICAL(1, 1), 800.0f + 20.0f);
  // ... one of 2e-3 does.
  t[6] = 0.25f * 2e-3f / 2.5f;
  SHIFTS(*r, t);
  EXPECT_EQ(r->ds.RECALC(1), -1);
}

}  // namespace
}  // namespace zorvel
