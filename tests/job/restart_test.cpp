// Restart: a refinement that writes its new INPUT file, then a run on that
// file, starts where the first one ended and has nothing left to do.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "job/runjob.h"
#include "fixture.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;
using testing_job::read_file;

// CsCl in P 1 (one card: the multiplicities are never divided), Cu K-alpha1.
std::string input(int job, const char* scale, const char* zero, const char* b1, const char* b2, int cycles) {
  std::ostringstream s;
  s << "INI> " << job << " 1 0 0 0 1 0 0 0\n"
    << "FIT> " << cycles << " 0.1 1 1 1 1 1 1 1 1\n"
    << "PAR> cscl.par\n"
    << "TIT> CsCl in P 1\n"
    << "COD> 3 1 6 0 0 0 0 0 0 0 0\n"
    << "DAT> cscl.dat\n"
    << "BAC> 50 0 0 0 0 0\n"
    << "WVL> 1.5406 0 0\n"
    << "THE> 15 90 0.02 " << zero << " 0 0\n"
    << "COR> 0 10 0 0 0 0 0 0\n"
    << "PHS> CsCl 0 0 0 0 0 0\n"
    << "SPG> P 1\n"
    << "MET> 4.123 4.123 4.123 90 90 90\n"
    << "PRO> " << scale << " 0 0.01 -0.005 0.004\n"
    << "ETA> 0.5 0 0\n"
    << "ASY> 0 0 0 0\n"
    << "PRE> 0 0 0 0 1\n"
    << "ATO> Cs CS 1 0 0 0 " << b1 << " 1 0 0 0 0 0 0\n"
    << "ATO> Cl CL 1 0.5 0.5 0.5 " << b2 << " 1 0 0 0 0 0 0\n";
  return s.str();
}

// Scale, zero point, background c0 and both B values refined.
const char* kPar =
    "TIT> CsCl\n"
    "PAR> 1 4 14 44 64\n"
    "GLB> 1 0 0 1 0 0 0 0 0 0\n"
    "PRO> 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0\n"
    "MET> 0 0 0 0 0 0 0 0 0\n"
    "ATO> 0 0 0 1 0 0 0 0 0 0 0\n"
    "ATO> 0 0 0 1 0 0 0 0 0 0 0\n";

struct Outcome {
  std::unique_ptr<Records> r = std::make_unique<Records>();
  std::string report;
  std::string stop_text;
  bool stopped = false;
  double rwp() const { return 100.0 * std::sqrt(double(r->fit.RESID) / double(r->fit.SUMWY2)); }
};

Outcome run(const std::string& inp) {
  forget_files();
  Outcome o;
  o.r->job.INPFIL.set(inp);
  attach_report(&o.report);
  try {
    RUNJOB(*o.r);
  } catch (const Stop& s) {
    o.stopped = true;
    o.stop_text = s.text;
    close(unit(1));
    abandon_outputs();
  }
  attach_report(nullptr);
  return o;
}

// Runs in a folder of its own: the INPUT file names its files relative to
// the current directory.
struct InFolder {
  fs::path old = fs::current_path();
  explicit InFolder(const fs::path& d) {
    fs::remove_all(d);
    fs::create_directories(d);
    fs::current_path(d);
  }
  ~InFolder() { fs::current_path(old); }
};

TEST(Restart, SecondRunStartsWhereTheFirstEnded) {
  const InFolder folder(test_dir() / "restart_test");

  // The measurement: the calculated pattern of the true model with a
  // deterministic noise of about one count-statistics sigma.
  std::ofstream("calc.inp") << input(2, "1.0", "0.02", "1.1", "1.4", 0);
  const Outcome calc = run("calc.inp");
  ASSERT_FALSE(calc.stopped) << calc.stop_text << calc.report;
  {
    std::istringstream pat(read_file("pattern.dat"));
    std::string line;
    std::getline(pat, line);
    std::getline(pat, line);
    std::ostringstream dat;
    dat << "CsCl, simulated\nDAT 0 15 0.02 90 295 0 0\n";
    unsigned seed = 12345;
    for (double t, y, a, b, c; pat >> t >> y >> a >> b >> c;) {
      seed = seed * 1103515245u + 12345u;
      const double u = ((seed >> 8) & 0xffff) / 65535.0 - 0.5;  // uniform, sd 0.29
      const double yc = 20.0 * a;  // the calculated column
      dat << t << " " << yc + 3.4 * u * std::sqrt(yc) << " " << std::sqrt(yc) << " 0\n";
    }
    std::ofstream("cscl.dat") << dat.str();
  }
  std::ofstream("cscl.par") << kPar;

  // First run from a model off in scale (the data are 20 times the
  // calculated pattern), zero point and B.
  std::ofstream("cscl.inp") << input(1, "18", "0.015", "1.5", "1.0", 20);
  const Outcome first = run("cscl.inp");
  ASSERT_FALSE(first.stopped) << first.stop_text << first.report;
  const std::string rewritten = read_file("cscl.inp");
  EXPECT_EQ(read_file("cscl.bak"), input(1, "18", "0.015", "1.5", "1.0", 20));

  // The rewritten file, calculated once without a cycle: the first run's
  // final residual.
  std::string once = rewritten;
  once.replace(once.find("FIT> 20"), 7, "FIT> 0 ");
  std::ofstream("once.inp") << once;
  const Outcome start = run("once.inp");
  ASSERT_FALSE(start.stopped) << start.stop_text << start.report;
  EXPECT_NEAR(start.rwp(), first.rwp(), 0.005) << "first run " << first.rwp() << ", restart " << start.rwp();

  // And refined again: at the same residual, with at most the one cycle that
  // the scale factor's four digits (G10.4) can ask for.
  const Outcome second = run("cscl.inp");
  ASSERT_FALSE(second.stopped) << second.stop_text << second.report;
  EXPECT_LE(second.r->lsq.ICYCLE, 2) << second.report;
  EXPECT_NEAR(second.rwp(), first.rwp(), 0.005);
}

}  // namespace
}  // namespace zorvel
