// The normal equations' right-hand side of every class of variable against
// central differences of chi^2 from the program's own pattern, on the
// synthetic rutile-type case to 160 degrees (tests/refine/near180): X-rays,
// so that the intensities carry the LP factor, widths that grow fast at the
// high end, asymmetry at the low end, and reflections just outside both ends
// of the data whose windows the ends cut. The residuals are replaced by
// random ones of the size of the counting noise, so that an error of the
// derivative at any point shows in its sum over the pattern; the windows
// stay those of the state, as in a trial.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "fixture.h"
#include "job_run.h"
#include "refine/lsqcof.h"
#include "refine/refine.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;
using testing_job::read_file;

const std::string kCase = std::string(ZORVEL_SOURCE_DIR) + "/tests/refine/near180/";

// The near-180 case at its start, e.s.d.s from its matrix (no cycle).
std::unique_ptr<JobRun> start(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("zorvel_deriv_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* f : {"near180.par", "near180.dat"}) fs::copy_file(kCase + f, dir / f);
  std::string inp = read_file(kCase + "near180.inp");
  const size_t at = inp.find("FIT> 40");
  EXPECT_NE(at, std::string::npos);
  inp.replace(at, 7, "FIT> 0");
  inp.replace(inp.find("INI> 1 1 0 0 0 1"), 16, "INI> 1 1 0 0 0 0");
  auto run = std::make_unique<JobRun>();
  run_job(*run, dir, inp);
  EXPECT_FALSE(run->stopped) << run->report;
  as_calculated(*run->r);
  return run;
}

TEST(Derivatives, EveryClassAgreesWithCentralDifferences) {
  const auto run = start("classes");
  Records& r = *run->r;
  const int nvar = r.pc.NVAR;
  ASSERT_GT(nvar, 0);
  auto plan = std::make_unique<LSQPLN>();
  LSQPLAN(*plan, r);
  r.ds.RECALC(1) = -1;
  ASSERT_EQ(LSQCOF(r, *plan, r.lsq.COVMAT.at(1, 1), r.lsq.SOLVEC.at(1), false).kind, LSQFLT::NONE);
  const auto state = std::make_unique<Records>(r);

  struct Case {
    const char* name;
    float* value;
    int var;
  };
  const Case cases[] = {
      {"zero point", &r.ds.DSPAR(1, 1), r.pc.DSVAR(1, 1)},
      {"background c0", &r.ds.DSPAR(4, 1), r.pc.DSVAR(4, 1)},
      {"background c2", &r.ds.DSPAR(6, 1), r.pc.DSVAR(6, 1)},
      {"eta", &r.ph.PHPAR(1, 1, 1), r.pc.PHVAR(1, 1, 1)},
      {"scale", &r.ph.PHPAR(4, 1, 1), r.pc.PHVAR(4, 1, 1)},
      {"U", &r.ph.PHPAR(8, 1, 1), r.pc.PHVAR(8, 1, 1)},
      {"V", &r.ph.PHPAR(9, 1, 1), r.pc.PHVAR(9, 1, 1)},
      {"W", &r.ph.PHPAR(10, 1, 1), r.pc.PHVAR(10, 1, 1)},
      {"cell a* = b*", &r.ph.PHPAR(14, 1, 1), r.pc.PHVAR(14, 1, 1)},
      {"cell c*", &r.ph.PHPAR(16, 1, 1), r.pc.PHVAR(16, 1, 1)},
      {"asymmetry A0", &r.ph.PHPAR(20, 1, 1), r.pc.PHVAR(20, 1, 1)},
      {"B of Ti", &r.at.ATPAR(4, 1), r.pc.ATVAR(4, 1)},
      {"x = y of O", &r.at.ATPAR(1, 2), r.pc.ATVAR(1, 2)},
      {"B of O", &r.at.ATPAR(4, 2), r.pc.ATVAR(4, 2)},
  };
  // Random residuals in one stretch of the pattern at a time, none
  // elsewhere: the low end (asymmetry, (1 1 0) below the data), the middle,
  // and the high end (wide peaks, (3 2 3) and (4 3 2) above the data).
  const float stretches[3][2] = {{27.6f, 40.0f}, {80.0f, 100.0f}, {145.0f, 160.0f}};
  std::mt19937 rng(41);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (const auto& st : stretches) {
    SCOPED_TRACE(st[0]);
    r = *state;
    for (int i = 1; i <= r.ds.NPTS(1); ++i) {
      const bool in = r.pt.TTH(i) >= st[0] && r.pt.TTH(i) <= st[1];
      r.pt.YOBS(i) = static_cast<float>(r.pt.YCALC(i) + (in ? std::sqrt(r.pt.YVAR(i)) * noise(rng) : 0.0));
    }
    ASSERT_EQ(LSQCOF(r, *plan, r.lsq.COVMAT.at(1, 1), r.lsq.SOLVEC.at(1), false).kind, LSQFLT::NONE);
    std::vector<double> grad(nvar);
    for (int v = 1; v <= nvar; ++v) grad[v - 1] = -2.0 * r.lsq.SOLVEC(v);
    const auto base = std::make_unique<Records>(r);
    std::printf("2theta %.1f to %.1f:\n", st[0], st[1]);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_GT(c.var, 0);
      // A tenth of the variable's own e.s.d. (the others held), where chi^2
      // rises by a hundredth: the differences stay in its linear range
      // even for U, V and W, whose e.s.d.s their correlation makes large.
      const double own = 1.0 / std::sqrt(double(r.lsq.COVMAT(c.var, c.var)));
      const double h = 0.1 * own;
      double chi[2], at[2];
      for (int side = 0; side < 2; ++side) {
        r = *base;
        std::vector<float> s(nvar, 0.0f);
        s[c.var - 1] = static_cast<float>(side == 0 ? -h : h);
        SHIFTS(r, s.data());
        at[side] = *c.value;
        ASSERT_EQ(LSQCOF(r, *plan, r.lsq.COVMAT.at(1, 1), r.lsq.SOLVEC.at(1), true).kind, LSQFLT::NONE);
        chi[side] = CHISQ(r);
      }
      const double fd = (chi[1] - chi[0]) / (at[1] - at[0]);
      const double an = grad[c.var - 1];
      // What chi^2 of float points resolves over the step.
      const double floor = 3e-4 / own;
      std::printf("  %-14s analytic %14.6g  differences %14.6g  (%+.4f %%, resolved %.3g)\n", c.name, an, fd,
                  fd != 0.0 ? 100.0 * (an - fd) / std::fabs(fd) : 0.0, floor);
      // The cell's effect on the form factors and temperature factors is
      // left out: a few tenths of a percent of the cell's derivative.
      EXPECT_NEAR(an, fd, 0.003 * std::fabs(fd) + floor) << "analytic " << an << ", differences " << fd;
    }
  }
  r = *state;
}

}  // namespace
}  // namespace zorvel
