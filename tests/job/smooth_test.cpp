// chi^2 along one parameter in 50 steps of 0.02 e.s.d. (0.02 to 1 e.s.d.)
// on two patterns: the real garnet neutron data (converted at run time from
// ../shared/data/garnet) and the synthetic X-ray pattern to 160 degrees of
// tests/refine/near180, whose cell puts a reflection at 179.7 degrees. The
// zero point and a cell edge move every peak, U every width, and S/L of
// peak shape 9 the quadrature range. Near the minimum chi^2 is a parabola in
// the step, so its second difference is the same at every step; a jump of
// the calculation shows as second differences that differ.
//
// A trial is judged on the windows and reflection list of the state it
// starts from; an accepted state gets new windows and, where the positions
// moved, a new list. Both are scanned: the trial's chi^2 must be smooth; the
// accepted one shows what the cut of the peaks at their window edges
// leaves (PKBASE widths from the centre; smooth window edges are not made).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../common/real_data.h"
#include "fixture.h"
#include "job_run.h"
#include "refine/lsqcof.h"
#include "refine/refine.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;
using testing_job::read_file;

const std::string kSource = std::string(ZORVEL_SOURCE_DIR) + "/";
using Edits = std::vector<std::pair<std::string, std::string>>;

std::string replace_line(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.rfind("\n" + from) + 1;
  EXPECT_NE(at, 0u) << from;
  return text.replace(at, text.find('\n', at) - at, to);
}

// One of the two cases run to its end with INPUT and PARAMETER lines
// replaced; null (and the test skipped) where the garnet data are absent.
std::unique_ptr<JobRun> prepare(const std::string& which, const std::string& name, const Edits& inp_edits,
                                const Edits& par_edits = {}) {
  const fs::path dir = fs::temp_directory_path() / ("zorvel_smooth_" + which + "_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string inp, par;
  if (which == "garnet") {
    if (!garnet_dat().missing.empty()) return nullptr;
    put_real(garnet_dat(), dir / "garnet.dat");
    inp = read_file(kSource + "examples/garnet.inp");
    par = read_file(kSource + "examples/garnet.par");
  } else {
    const std::string c = kSource + "tests/refine/near180/";
    fs::copy_file(c + "near180.dat", dir / "near180.dat");
    inp = read_file(c + "near180.inp");
    par = read_file(c + "near180.par");
    inp = replace_line(inp, "PAR>", "PAR> run.par");
  }
  if (which == "garnet") inp = replace_line(inp, "PAR>", "PAR> run.par");
  inp = replace_line(inp, "INI>", "INI> 1 1 0 0 0 0 0 0 0");
  for (const auto& [from, to] : inp_edits) inp = replace_line(inp, from, to);
  for (const auto& [from, to] : par_edits) par = replace_line(par, from, to);
  { std::ofstream(dir / "run.par") << par; }
  auto run = std::make_unique<JobRun>();
  run_job(*run, dir, inp);
  EXPECT_FALSE(run->stopped) << run->report;
  as_calculated(*run->r);
  return run;
}

// The largest second difference of a scan less the smallest.
double spread_of(const std::vector<double>& chi2) {
  double lo = 1e30, hi = -1e30;
  for (size_t i = 1; i + 1 < chi2.size(); ++i) {
    const double d2 = chi2[i + 1] - 2.0 * chi2[i] + chi2[i - 1];
    lo = std::min(lo, d2);
    hi = std::max(hi, d2);
  }
  return hi - lo;
}

// A step of 0.02 e.s.d. of variable var, as a whole number of the float
// value's last digits (the parameter records are float, and a refinement
// proposes float values only), so that the 50 values are evenly spaced.
float step_of(const Records& r, int var, float v0) {
  const float ulp = std::nextafter(std::fabs(v0), 1e30f) - std::fabs(v0);
  return std::max(1.0f, std::round(0.02f * r.lsq.ESD(var) / ulp)) * ulp;
}

struct Scan {
  double trial;     // spread of chi^2 on the state's windows and list
  double accepted;  // spread with windows and list made anew at each value
  double rise;      // chi^2 at the last value less at the first
};

// chi^2 at v0 + i * step, i = 1..50, of variable var (every parameter it
// codes moves, ties included).
Scan scan(Records& r, int var, float step) {
  const auto base = std::make_unique<Records>(r);
  std::vector<double> chi2[2];
  // The trials first, then the accepted states: a new plan each time, as a
  // new list may raise the code-9 rules, which the trials would then see.
  for (int accept = 0; accept < 2; ++accept) {
    auto plan = std::make_unique<LSQPLN>();
    r = *base;
    LSQPLAN(*plan, r);
    for (int k = 1; k <= r.job.NDSET; ++k) r.ds.RECALC(k) = -1;
    EXPECT_EQ(LSQCOF(r, *plan, r.lsq.COVMAT.at(1, 1), r.lsq.SOLVEC.at(1), false).kind, LSQFLT::NONE);
    const auto start = std::make_unique<Records>(r);
    for (int i = 1; i <= 50; ++i) {
      r = *start;
      std::vector<float> s(r.pc.NVAR, 0.0f);
      s[var - 1] = static_cast<float>(i) * step;
      SHIFTS(r, s.data());
      EXPECT_EQ(LSQCOF(r, *plan, r.lsq.COVMAT.at(1, 1), r.lsq.SOLVEC.at(1), true).kind, LSQFLT::NONE);
      if (accept) LSQNEW(r, *plan);
      chi2[accept].push_back(CHISQ(r));
    }
  }
  r = *base;
  return {spread_of(chi2[0]), spread_of(chi2[1]), chi2[0].back() - chi2[0].front()};
}

struct Case {
  const char* name;
  int var;
  float value;
  float step = 0.0f;  // 0: 0.02 e.s.d.
};

// Zero point, a cell edge (a*, with what is tied to it) and U.
std::vector<Case> position_and_width(const Records& r) {
  return {{"zero point", r.pc.DSVAR(1, 1), r.ds.DSPAR(1, 1)},
          {"cell edge a*", r.pc.PHVAR(14, 1, 1), r.ph.PHPAR(14, 1, 1)},
          {"U", r.pc.PHVAR(8, 1, 1), r.ph.PHPAR(8, 1, 1)}};
}

void check(const char* which, Records& r, const std::vector<Case>& cases, double trial_limit, double accepted_limit) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.var, 0);
    const Scan s = scan(r, c.var, c.step > 0.0f ? c.step : step_of(r, c.var, c.value));
    std::printf("%-8s %-13s chi^2 rises %10.3f; spread of second differences: trial %.4f, accepted %.4f\n", which,
                c.name, s.rise, s.trial, s.accepted);
    // A real change of chi^2 over the scan, so that the test sees one.
    EXPECT_GT(std::fabs(s.rise), 0.05);
    EXPECT_LT(s.trial, trial_limit);
    EXPECT_LT(s.accepted, accepted_limit);
  }
}

TEST(Smooth, PeakPositionsAndWidthsGiveAParabola) {
  for (const char* which : {"garnet", "near180"}) {
    SCOPED_TRACE(which);
    const auto run = prepare(which, "refined", {});
    if (!run) GTEST_SKIP() << garnet_dat().missing;
    Records& r = *run->r;
    // An accepted state's new windows cut the peaks elsewhere: along U (and,
    // depending on where the refined state puts the window edges, the zero
    // point of the near-180 case) that leaves a spread of 0.6 to 1.1, along
    // the cell 0.06.
    check(which, r, position_and_width(r), 0.1, 1.25);
  }
}

// Peak shape 9: S/L moves the lower quadrature limit through steps of the
// order table, which the refinement does not follow (the rule of each
// reflection is held from the first calculation). From the start state,
// with S/L refined, in steps of 1e-4 (an e.s.d. there lies far beyond the
// parabola); garnet on a shorter range.
TEST(Smooth, AxialDivergenceIsSmoothInSL) {
  struct Shape9 {
    const char* which;
    Edits inp, par;
  };
  const Shape9 runs[] = {
      {"garnet",
       {{"FIT>", "FIT> 0 0.1 1 1 1 1 1 1 1 1"},
        {"COD>", "COD> 5 1 9 0 0 0 0 0 0 0 0"},
        {"THE>", "THE> 24 70 0 0 0 0"},
        {"COR>", "COR> 0 4 0 0 0 0 0 0"},
        {"ASY>", "ASY> 0.02 0.01 0 0"}},
       {{"PAR>", "PAR> 1 4_9 14 18_21 31_33 44 64 65 84 85 104 105 124 125 141_144"},
        {"PRO>", "PRO> 0 0 0 1 0 0 0 1 1 1 1 0 0 0 0"}}},
      {"near180",
       {{"FIT>", "FIT> 0 0.1 1 1 1 1 1 1 1 1"},
        {"COD>", "COD> 3 1 9 0 0 0 0 0 0 0 0"},
        {"ASY>", "ASY> 0.02 0.01 0 0"}},
       {}},
  };
  for (const Shape9& s : runs) {
    SCOPED_TRACE(s.which);
    const auto run = prepare(s.which, "axial", s.inp, s.par);
    if (!run) GTEST_SKIP() << garnet_dat().missing;
    Records& r = *run->r;
    // Two nodes of the axial-divergence quadrature that pass the weight
    // function's inflection angle leave steps in the second differences:
    // some hundredths on garnet, 4.3 and 2.2 on the wide high-angle X-ray
    // peaks of the near-180 case (whose second differences are about 2). A
    // new list raises the rules of the reflections it takes in, a step of
    // its own: the accepted scan is printed, not bounded.
    const bool garnet = std::string(s.which) == "garnet";
    check(s.which, r, {{"S/L", r.pc.PHVAR(20, 1, 1), r.ph.PHPAR(20, 1, 1), 1e-4f}}, garnet ? 0.1 : 6.0, 1e30);
  }
}

}  // namespace
}  // namespace zorvel
