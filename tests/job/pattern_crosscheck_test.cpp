// The pattern-calculation job against a pattern computed independently from
// the textbook formulas (tools/pattern_reference.py, committed as
// tests/job/data/pattern_nacl_neutron.txt): rock salt, neutrons, pseudo-Voigt.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "job/runjob.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;

TEST(PatternJob, AgreesWithIndependentReference) {
  const fs::path src = fs::path(ZORVEL_SOURCE_DIR) / "tests/cases/pattern_nacl_neutron";
  const fs::path work = test_dir() / "pattern_crosscheck";
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy_file(src / "nacl.inp", work / "nacl.inp");
  const fs::path here = fs::current_path();
  fs::current_path(work);
  auto r = std::make_unique<Records>();
  r->job.INPFIL.set("nacl.inp");
  std::string report;
  attach_report(&report);
  bool stopped = false;
  try {
    RUNJOB(*r);
  } catch (const Stop&) {
    stopped = true;
  }
  attach_report(nullptr);
  fs::current_path(here);
  ASSERT_FALSE(stopped) << report;

  std::ifstream in(fs::path(ZORVEL_SOURCE_DIR) / "tests/job/data/pattern_nacl_neutron.txt");
  std::vector<double> tth, y;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    double t, v;
    ls >> t >> v;
    tth.push_back(t);
    y.push_back(v);
  }
  ASSERT_EQ(r->ds.NPTS(1), static_cast<int>(y.size()));
  double top = 0.0;
  for (double v : y) top = std::fmax(top, v);
  // Single-precision records against a double-precision script: on the
  // steepest flanks a position rounded to 4e-6 degree moves the value by
  // about 3e-5 of the highest peak.
  for (size_t i = 0; i < y.size(); ++i) {
    EXPECT_NEAR(r->pt.TTH(static_cast<int>(i) + 1), tth[i], 1e-4);
    EXPECT_NEAR(r->pt.YCALC(static_cast<int>(i) + 1), y[i], 5e-5 * top) << "2-theta " << tth[i];
  }
}

}  // namespace
}  // namespace zorvel
