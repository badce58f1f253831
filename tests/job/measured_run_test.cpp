// The driver's measured-data steps on a two-data-set job: the points of data
// set 2 follow those of data set 1, and each correction acts on its own data
// set only, in the driver's order.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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

// Runs the job of a case folder in a scratch copy of it. Stages after the
// preparation (the refinement needs a PARAMETER file the case lacks) may end
// the run; the points are in place by then.
struct Edit {
  std::string file, from, to;  // the first `from` in the copied file becomes `to` (no `from`: the file is `to`)
};

std::unique_ptr<Records> run_case(const std::string& name, const std::string& inp, std::string& report,
                                  const std::vector<Edit>& edits = {}, std::string* stop_text = nullptr) {
  const fs::path src = fs::path(ZORVEL_SOURCE_DIR) / "tests/cases" / name;
  // One scratch folder per test: ctest runs the tests side by side.
  const fs::path work = test_dir() / "measured_run" /
                        ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::remove_all(work);
  fs::create_directories(work);
  for (const auto& e : fs::directory_iterator(src))
    if (e.is_regular_file()) fs::copy_file(e.path(), work / e.path().filename());
  for (const Edit& e : edits) {
    std::ifstream in(work / e.file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (e.from.empty()) {  // a whole new file
      std::ofstream(work / e.file, std::ios::trunc) << e.to;
      continue;
    }
    const std::size_t at = text.find(e.from);
    EXPECT_NE(at, std::string::npos) << e.file << ": " << e.from;
    if (at != std::string::npos) text.replace(at, e.from.size(), e.to);
    std::ofstream(work / e.file, std::ios::trunc) << text;
  }
  const fs::path here = fs::current_path();
  fs::current_path(work);
  auto r = std::make_unique<Records>();
  r->job.INPFIL.set(inp);
  attach_report(&report);
  try {
    RUNJOB(*r);
  } catch (const Stop& st) {
    if (stop_text) *stop_text = st.text;
    close(unit(1));
  }
  attach_report(nullptr);
  fs::current_path(here);
  return r;
}

TEST(MeasuredData, TwoDataSetsCorrectedInOrder) {
  std::string report;
  const auto rp = run_case("measured_two_sets", "two.inp", report);
  const Records& r = *rp;
  ASSERT_EQ(r.ds.NPTS(1), 10) << report;
  ASSERT_EQ(r.ds.NPTS(2), 11) << report;  // the THE> window 28.9..29.9 ends the reading before 30.0

  // Data set 1 (geometry 2): background interpolated at the measured 2-theta
  // between (27, 80) and (30, 110), then the offset 50 off intensity and
  // background, then the one SCALE pair (28.442 at 28.45) shifts 2-theta and
  // the excluded region read from the background file.
  const float shift = 28.442f - 28.45f;
  const float y1[10] = {100, 120, 180, 400, 900, 420, 190, 130, 110, 100};
  const float s1[10] = {10, 11, 13, 20, 30, 20, 14, 11, 10, 10};
  for (int i = 1; i <= 10; ++i) {
    const double t = 28.0 + 0.1 * (i - 1);
    EXPECT_NEAR(r.pt.TTH(i), t + shift, 2e-5) << "point " << i;
    EXPECT_FLOAT_EQ(r.pt.YOBS(i), y1[i - 1] - 50.0f) << "point " << i;
    EXPECT_NEAR(r.pt.YBKG(i), 80.0 + 10.0 * (t - 27.0) - 50.0, 1e-3) << "point " << i;
    EXPECT_FLOAT_EQ(r.pt.YVAR(i), s1[i - 1] * s1[i - 1]) << "point " << i;
  }
  EXPECT_FLOAT_EQ(r.ds.TTHMIN(1), 28.0f);
  EXPECT_FLOAT_EQ(r.ds.TTHMAX(1), 28.9f);
  ASSERT_EQ(r.ds.NEXCL(1), 1);
  EXPECT_NEAR(r.ds.EXCL(1, 1, 1), 28.75 + shift, 2e-5);
  EXPECT_NEAR(r.ds.EXCL(2, 1, 1), 28.85 + shift, 2e-5);

  // Data set 2 (geometry 5) from point 11: the count variances with sigma
  // 0.02 and step 0.1 from the counts, then the counts divided by the
  // transmission for mu R 0.5, the variances by its square.
  const float y2[11] = {100, 100, 0, 200, 300, 400, 300, 200, 100, 50, 40};
  const double pi = 3.141593f;
  double t2[11];
  for (int j = 0; j < 11; ++j) {
    const float t = static_cast<float>(28.9 + 0.1 * j);
    EXPECT_FLOAT_EQ(r.pt.TTH(11 + j), t) << "point " << 11 + j;
    const double s = std::pow(std::sin(pi / 360.0 * t), 2);
    t2[j] = std::exp(-(1.7133 - 0.0368 * s) * 0.5 + (0.0927 + 0.375 * s) * 0.25);
    EXPECT_NEAR(r.pt.YOBS(11 + j), y2[j] / t2[j], 1e-4 * (1 + y2[j] / t2[j])) << "point " << 11 + j;
  }
  EXPECT_NEAR(r.pt.YVAR(11), y2[0] / (t2[0] * t2[0]), 1e-3);
  EXPECT_NEAR(r.pt.YVAR(13), (0.0004f * std::pow((y2[0] - 8 * y2[1] + 8 * y2[3] - y2[4]) / 1.2, 2)) /
                                 (t2[2] * t2[2]), 1e-3)
      << "the inner point of count 0";
  EXPECT_NEAR(r.pt.YVAR(21), y2[10] / (t2[10] * t2[10]), 1e-3);
  EXPECT_FLOAT_EQ(r.ds.TTHMIN(2), 28.9f);
  EXPECT_FLOAT_EQ(r.ds.TTHMAX(2), 29.9f);
  EXPECT_EQ(r.pt.TTH(22), 0.0f) << "nothing beyond the last data set";

  // Silicon standard at 4.2 K: the last phase of data set 2 takes the cell.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(r.ph.PHCELL(i, 1, 2), 5.429833, 1e-6);
    EXPECT_FLOAT_EQ(r.ph.PHCELL(i + 3, 1, 2), 90.0f);
    EXPECT_NEAR(r.ph.PHPAR(13 + i, 1, 2), 1.0 / 5.429833, 1e-6);
  }
  EXPECT_FLOAT_EQ(r.ph.PHCELL(1, 1, 1), 5.4309f) << "data set 1 keeps its INPUT cell";
}

// The silicon standard sets the cell of the data set's last phase only.
TEST(MeasuredData, SiliconCellForTheLastPhaseOnly) {
  const std::string inp =
      "INI> 1 1 0 0 0 0 0 0 0\n"
      "FIT> 5 0.1 1 1 1 1 1 1 1 1\n"
      "PAR> si2.par\n"
      "TIT> Copper and silicon\n"
      "COD> 5 2 6 0 0 0 2 0 0 0 0\n"
      "DAT> neutron.dat\n"
      "BAC> 0 0 0 0 0 0\n"
      "WVL> 1.5943 0 0\n"
      "THE> 0 0 0 0 0 0\n"
      "SCA> CU 0.7718\n"
      "SCA> SI 0.41491\n"
      "COR> 0 10 0 0 0 0 0 0\n"
      "PHS> Cu 0 0 0 0 0 0\n"
      "SPG> F m 3b m\n"
      "MET> 3.615 3.615 3.615 90 90 90\n"
      "PRO> 0.2 0.4 0.2 -0.1 0.05\n"
      "ETA> 0.5 0 0\n"
      "ASY> 0 0 0 0\n"
      "PRE> 0 0 0 0 1\n"
      "ATO> Cu CU 4 0 0 0 0.5 1 0 0 0 0 0 0\n"
      "PHS> Si 0 0 0 0 0 0\n"
      "SPG> F d 3b m 2\n"
      "MET> 5.431 5.431 5.431 90 90 90\n"
      "PRO> 0.2 0.4 0.2 -0.1 0.05\n"
      "ETA> 0.5 0 0\n"
      "ASY> 0 0 0 0\n"
      "PRE> 0 0 0 0 1\n"
      "ATO> Si SI 8 0.125 0.125 0.125 0.4 1 0 0 0 0 0 0\n";
  std::string report;
  const auto rp = run_case("measured_two_sets", "si2.inp", report, {{"si2.inp", "", inp}});
  const Records& r = *rp;
  ASSERT_EQ(r.ds.NPHASE(1), 2) << report;
  EXPECT_NE(report.find("\n  Lattice constant at    4.2 K :   5.42983\n"), std::string::npos) << report;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FLOAT_EQ(r.ph.PHCELL(i, 1, 1), 3.615f) << "the first phase keeps its INPUT cell";
    EXPECT_NEAR(r.ph.PHCELL(i, 2, 1), 5.429833, 1e-6);
    EXPECT_NEAR(r.ph.PHPAR(13 + i, 1, 1), 1.0 / 3.615, 1e-6);
    EXPECT_NEAR(r.ph.PHPAR(13 + i, 2, 1), 1.0 / 5.429833, 1e-6);
  }
}

TEST(MeasuredData, TooManyPointsTogether) {
  std::string report;
  const auto rp = run_case("measured_too_many", "many.inp", report);
  EXPECT_EQ(rp->ds.NPTS(1), 10001);
  EXPECT_EQ(rp->ds.NPTS(2), 10001);
  EXPECT_NE(report.find("\n  To many data points. Only  20000 are allowed.\n"), std::string::npos);
  // The second file was counted in full but stored only up to the arrays' end.
  EXPECT_FLOAT_EQ(rp->pt.TTH(20000), 10.0f + 9998 * 0.01f);
}

// Values that would turn the corrections into infinities end the run.
TEST(MeasuredData, CorrectionsRefuseWhatWouldOverflow) {
  struct Case {
    std::vector<Edit> edits;
    const char* stop;
  };
  const Case cases[] = {
      // A DAT header without a step, with count variances asked for.
      {{{"film.dat", "DAT 0 28.0 0.1", "DAT 0 28.0 0"}, {"two.inp", "COR> 0 12 0 0 0 50 0 0", "COR> 0 12 0 0 0 50 0 0.02"}},
       " Stepwidth = 0 in data file: count variances not possible"},
      // A step so small that the squared derivative overflows.
      {{{"film.dat", "DAT 0 28.0 0.1", "DAT 0 28.0 1e-30"}, {"two.inp", "COR> 0 12 0 0 0 50 0 0", "COR> 0 12 0 0 0 50 0 0.02"}},
       " Count variances out of range: stepwidth in data file too small"},
      // mu R far outside the range of the transmission formula.
      {{{"two.inp", "COR> 0 10 0 0.5", "COR> 0 10 0 90"}}, " Absorption correction out of range: mu*R too large"},
  };
  for (const Case& c : cases) {
    std::string report, text;
    const auto rp = run_case("measured_two_sets", "two.inp", report, c.edits, &text);
    EXPECT_EQ(text, c.stop);
  }
}

}  // namespace
}  // namespace zorvel
