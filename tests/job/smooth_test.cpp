// chi^2 of the garnet example as a trial sees it, along one parameter in 50
// steps of 0.01 e.s.d. (0.01 to 0.5 e.s.d.) from the refined state: the
// zero point and the cell move every peak, U every width (across points
// where the windows of the accepted state and of the moved one differ), and
// S/L of peak shape 9 the quadrature range. Near the minimum chi^2 is a
// parabola in the step, so its second difference is the same at every step;
// noise of the calculation shows as second differences that differ (in
// float 2-theta differences, by some tenths).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../common/real_data.h"
#include "fixture.h"
#include "job_run.h"
#include "refine/axdivp.h"
#include "refine/lsqcof.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;
using testing_job::read_file;

const std::string kExamples = std::string(ZORVEL_SOURCE_DIR) + "/examples/";

std::string replace_line(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.rfind("\n" + from) + 1;
  EXPECT_NE(at, 0u) << from;
  return text.replace(at, text.find('\n', at) - at, to);
}

// The garnet example run to its end with INPUT lines replaced.
std::unique_ptr<JobRun> garnet(const std::string& name, const std::vector<std::pair<std::string, std::string>>& edits) {
  const fs::path dir = fs::temp_directory_path() / ("zorvel_smooth_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(kExamples + "garnet.par", dir / "garnet.par");
  put_real(garnet_dat(), dir / "garnet.dat");
  std::string inp = read_file(kExamples + "garnet.inp");
  for (const auto& [from, to] : edits) inp = replace_line(inp, from, to);
  auto run = std::make_unique<JobRun>();
  run_job(*run, dir, inp);
  EXPECT_FALSE(run->stopped) << run->report;
  // The run ends with the multiplicities of the INPUT file; the calculation
  // works with them divided by the cards.
  Records& r = *run->r;
  for (int a = 1; a <= r.ph.NATOM(1); ++a) r.at.ATMULT(a) /= static_cast<float>(r.sym.NSYM(1));
  return run;
}

struct Scan {
  std::vector<double> chi2;
  double spread;  // largest second difference less the smallest
  bool reassigned;
};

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

// chi^2 of the trials value = v0 + i * step, i = 1..50, judged on the
// windows of the state at v0 (the windows a trial keeps); `reassigned` tells
// whether the windows at the last value differ from those at v0.
Scan scan(Records& r, float& value, float step) {
  auto plan = std::make_unique<LSQPLN>();
  LSQPLAN(*plan, r);
  const float v0 = value;
  r.ds.RECALC(1) = -1;
  LSQCOF(r, *plan, r.lsq.COVMAT.at(1, 1), r.lsq.SOLVEC.at(1), false);
  const auto before = std::make_unique<POINTS>(r.pt);
  Scan s;
  for (int i = 1; i <= 50; ++i) {
    value = v0 + static_cast<float>(i) * step;
    EXPECT_EQ(LSQCOF(r, *plan, r.lsq.COVMAT.at(1, 1), r.lsq.SOLVEC.at(1), true).kind, LSQFLT::NONE);
    s.chi2.push_back(r.fit.RESID);
  }
  r.ds.RECALC(1) = -1;
  LSQCOF(r, *plan, r.lsq.COVMAT.at(1, 1), r.lsq.SOLVEC.at(1), false);
  s.reassigned = false;
  for (int i = 1; i <= r.ds.NPTS(1) && !s.reassigned; ++i)
    s.reassigned = r.pt.PTREFL(1, 1, i) != before->PTREFL(1, 1, i) || r.pt.PTREFL(2, 1, i) != before->PTREFL(2, 1, i);
  value = v0;
  s.spread = spread_of(s.chi2);
  return s;
}

// A step of 0.01 e.s.d. of the variable refining a parameter, as a whole
// number of the float value's last digits (the parameter records are float,
// and a refinement proposes float values only), so that the 50 values are
// evenly spaced.
float step_of(const Records& r, int var, float v0) {
  const float ulp = std::nextafter(std::fabs(v0), 1e30f) - std::fabs(v0);
  return std::max(1.0f, std::round(0.01f * r.lsq.ESD(var) / ulp)) * ulp;
}

TEST(Smooth, PeakPositionsAndWidthsGiveAParabola) {
  ZORVEL_NEED(garnet_dat());
  const auto run = garnet("refined", {});
  Records& r = *run->r;
  struct Case {
    const char* name;
    float* value;
    int var;
    bool reassigns;
  };
  const Case cases[] = {
      {"zero point", &r.ds.DSPAR(1, 1), r.pc.DSVAR(1, 1), false},
      {"cell (a*)", &r.ph.PHPAR(14, 1, 1), r.pc.PHVAR(14, 1, 1), false},
      {"U", &r.ph.PHPAR(8, 1, 1), r.pc.PHVAR(8, 1, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.var, 0);
    // b* and c* follow a* in the cubic cell.
    float* tied[2] = {&r.ph.PHPAR(15, 1, 1), &r.ph.PHPAR(16, 1, 1)};
    const bool cell = c.value == &r.ph.PHPAR(14, 1, 1);
    const float step = step_of(r, c.var, *c.value);
    Scan s;
    if (cell) {
      // The three edges move together: scan a* and copy it.
      auto plan = std::make_unique<LSQPLN>();
      LSQPLAN(*plan, r);
      const float v0 = *c.value;
      r.ds.RECALC(1) = -1;
      LSQCOF(r, *plan, r.lsq.COVMAT.at(1, 1), r.lsq.SOLVEC.at(1), false);
      for (int i = 1; i <= 50; ++i) {
        *c.value = *tied[0] = *tied[1] = v0 + static_cast<float>(i) * step;
        LSQCOF(r, *plan, r.lsq.COVMAT.at(1, 1), r.lsq.SOLVEC.at(1), true);
        s.chi2.push_back(r.fit.RESID);
      }
      *c.value = *tied[0] = *tied[1] = v0;
      s.spread = spread_of(s.chi2);
    } else {
      s = scan(r, *c.value, step);
    }
    // A rise of chi^2 over the scan, so that the test sees a real change.
    EXPECT_GT(std::fabs(s.chi2.back() - s.chi2.front()), 0.05);
    EXPECT_LT(s.spread, 0.02);
    if (c.reassigns) {
      EXPECT_TRUE(s.reassigned);
    }
  }
}

// Peak shape 9 on a shorter range: S/L moves the lower quadrature limit
// through steps of the order table, which the refinement does not follow.
TEST(Smooth, AxialDivergenceIsSmoothInSL) {
  ZORVEL_NEED(garnet_dat());
  const auto run = garnet("axial", {{"FIT>", "FIT> 0 0.1 1 1 1 1 1 1 1 1"},
                                    {"COD>", "COD> 5 1 9 0 0 0 0 0 0 0 0"},
                                    {"THE>", "THE> 24 70 0 0 0 0"},
                                    {"COR>", "COR> 0 4 0 0 0 0 0 0"},
                                    {"ASY>", "ASY> 0.02 0.01 0 0"}});
  Records& r = *run->r;
  const float step = 1e-4f;
  // The range of the scan crosses steps of the table at some reflection.
  bool crosses = false;
  for (int i = 1; i <= r.rf.NREFPH(1, 1) && !crosses; ++i)
    crosses = AXRULE(0.02f, 0.01f, r.rf.RFTTD(i, 1)) != AXRULE(0.02f + 50 * step, 0.01f, r.rf.RFTTD(i, 1));
  EXPECT_TRUE(crosses);
  const Scan s = scan(r, r.ph.PHPAR(20, 1, 1), step);
  EXPECT_GT(std::fabs(s.chi2.back() - s.chi2.front()), 0.05);
  // A node that passes the weight function's inflection angle leaves a step
  // of some hundredths; a rule that switched with the range would leave
  // steps of about 10 here.
  EXPECT_LT(s.spread, 0.2);
}

}  // namespace
}  // namespace zorvel
