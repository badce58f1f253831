// Round trip of a profile refinement: the rock-salt pattern calculated by job
// type 2 (both wavelength components) is written as a DAT data file, job type
// 5 refines every intensity from the default, and must come back to the
// calculated intensities within their e.s.d.s; a second run, restarted from
// the intensity file the first one rewrote, starts at the first run's final
// residual and leaves the file as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "job_run.h"
#include "../common/file_text.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;

const char* const kDataSet =
    "COD> 3 1 6 0 0 0 0 0 0 0 1\n"
    "DAT> nacl.dat\n"
    "BAC> 20 -5 3 0 0 0\n"
    "WVL> 1.5406 1.5444 0.5\n"
    "THE> 25 60 0.02 0 0 0\n"
    "COR> 0 8 0 0 40 0 0 0\n";
const char* const kProfile =
    "MET> 5.6402 5.6402 5.6402 90 90 90\n"
    "PRO> 0.01 0.3 0.02 -0.01 0.01\n"
    "ETA> 0.4 0.004 0\n"
    "ASY> 0.02 0.005 0 0\n";

TEST(ProfileRoundTrip, DefaultIntensitiesRefineToTheCalculatedOnes) {
  const fs::path dir = test_dir() / "profile_run";
  fs::remove_all(dir);
  fs::create_directories(dir);

  // Job type 2: the pattern, and the intensities it was made of (scale
  // included, as a profile refinement's intensities are).
  JobRun calc;
  run_job(calc, dir,
          std::string("INI> 2 1 0 0 0 0 0 0 0\nTIT> NaCl\n") + kDataSet +
              "PHS> NaCl 0 0 0 0 3 0\nSPG> F m 3b m\n" + kProfile +
              "PRE> 0 0 0 0 1\nATO> Na NA 4 0 0 0 1.2 1 0 0 0 0 0 0\nATO> Cl CL 4 0.5 0.5 0.5 0.9 1 0 0 0 0 0 0\n");
  ASSERT_FALSE(calc.stopped) << calc.report;
  const Records& c = *calc.r;
  {
    std::ofstream out(dir / "nacl.dat");
    out << "NaCl calculated\nDAT 0 25 0.02 60 295 0 0\n";
    char line[96];
    for (int i = 1; i <= c.ds.NPTS(1); ++i) {
      const float y = c.pt.YCALC(i);
      std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g\n", c.pt.TTH(i), y, std::sqrt(y), c.pt.YBKG(i));
      out << line;
    }
  }
  std::ofstream(dir / "prof.par") << "TIT> intensities\nPAR> 25\nGLB> 0 0 0 0 0 0 0 0 0 0\n"
                                     "PRO> 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nMET> 0 0 0 0 0 0 0 0 0\n";
  auto prof = [](int cycles) {
    return "INI> 5 1 0 0 0 0 0 0 0\nFIT> " + std::to_string(cycles) + " 0.01 1 1 1 1 1 1 1 1\nPAR> prof.par\n" +
           "TIT> NaCl\n" + kDataSet + "PHS> NaCl 0 0 0 0 3 1000\nSPG> F m 3b m\nINT> nacl.int\n" + kProfile;
  };

  // From the default intensity.
  JobRun first;
  run_job(first, dir, prof(10));
  ASSERT_FALSE(first.stopped) << first.report;
  const Records& p = *first.r;
  ASSERT_EQ(p.rf.NREFPH(1, 1), c.rf.NREFPH(1, 1));
  for (int i = 1; i <= p.rf.NREFPH(1, 1); ++i) {
    ASSERT_EQ(p.rf.RFHKL(1, i, 1), c.rf.RFHKL(1, i, 1));
    ASSERT_EQ(p.rf.RFHKL(5, i, 1), c.rf.RFHKL(5, i, 1));
    const int v = p.pc.RIVAR(i);
    ASSERT_GT(v, 0) << "reflection " << i;
    const float esd = std::fabs(p.pc.RICOEF(i)) * p.lsq.ESD(v);
    if (p.rf.RFHKL(5, i, 1) == 1) {
      EXPECT_NEAR(p.rf.RFICAL(i, 1), c.rf.RFICAL(i, 1), esd) << "reflection " << i;
    } else {
      // The second component is tied to the first by the intensity ratio
      // alone; the calculated one also carries its own Lorentz factor.
      EXPECT_FLOAT_EQ(p.rf.RFICAL(i, 1), 0.5f * p.rf.RFICAL(i - 1, 1)) << "reflection " << i;
      EXPECT_NEAR(p.rf.RFICAL(i, 1), c.rf.RFICAL(i, 1), 0.01f * c.rf.RFICAL(i, 1)) << "reflection " << i;
    }
  }
  const std::string written = file_text(dir / "nacl.int");

  // Restarted from the rewritten file: no cycle, the residual of the start.
  JobRun second;
  run_job(second, dir, prof(0));
  ASSERT_FALSE(second.stopped) << second.report;
  EXPECT_NEAR(second.r->fit.RESID, p.fit.RESID, 1e-4f * p.fit.RESID);
  EXPECT_EQ(file_text(dir / "nacl.int"), written);
}

}  // namespace
}  // namespace zorvel
