// Background data files and SCALE files: counts, markers, capacities,
// messages; the warnings of the scaling and of the silicon standard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"
#include "fixture.h"
#include "job/rdbkg.h"
#include "job/rdscl.h"

namespace zorvel {
namespace {

using namespace testing_job;

struct BkgCase {
  const char* file;
  int nbgpt;                       // expected points (when no stop)
  int nexcl;                       // expected regions; the data set held 3 before
  std::vector<float> bg;           // 2-theta, intensity of the first points
  std::vector<float> regions;      // from, to of the regions read
  std::vector<std::string> report; // the whole report
  const char* stop = nullptr;
  int status = 1;
};

class RdbkgTable : public ::testing::TestWithParam<BkgCase> {};

TEST_P(RdbkgTable, Reads) {
  const BkgCase& c = GetParam();
  std::vector<float> bt(31, -7.0f), bi(31, -7.0f), ex(2 * 41, -7.0f);
  ex[0] = 1;
  ex[1] = 2;
  int nbgpt = -1, nexcl = 3;
  std::string report;
  Stop st;
  const bool stopped = collect(report, st, [&] {
    RDBKG(unit(1), kData + c.file, {bt.data(), 30}, {bi.data(), 30}, nbgpt, 30, {ex.data(), 40}, nexcl, 40);
  });
  if (!c.report.empty()) {
    EXPECT_EQ(lines(report), c.report);
  }
  EXPECT_EQ(bt[30], -7.0f) << "no store beyond the points' capacity";
  EXPECT_EQ(ex[80], -7.0f) << "no store beyond the regions' capacity";
  if (check_end(stopped, st, c.stop, c.status)) return;
  EXPECT_EQ(nbgpt, c.nbgpt);
  EXPECT_EQ(nexcl, c.nexcl);
  for (size_t i = 0; i < c.bg.size() / 2; ++i) {
    EXPECT_FLOAT_EQ(bt[i], c.bg[2 * i]) << "point " << i + 1;
    EXPECT_FLOAT_EQ(bi[i], c.bg[2 * i + 1]) << "point " << i + 1;
  }
  for (size_t i = 0; i < c.regions.size(); ++i) EXPECT_FLOAT_EQ(ex[i], c.regions[i]) << "region value " << i;
}

const BkgCase kBkgCases[] = {
    // 30 points, no marker: the regions of the data set stay as they were.
    {"bkg30.bkg", 30, 3, {10, 100, 11, 101}, {1, 2},
     {"  Title: Thirty points", "  Number of background data =  30", "  Number of excluded regions =  3"}},
    // The 31st line is not read as numbers.
    {"bkg31.bkg", 0, 0, {}, {},
     {"  Title: Thirty-one", "  Number of background data >  30", "  Only  30 background data are allowed"}, ""},
    // One point and one region per line; a blank line is passed over.
    {"bkg_marker.bkg", 3, 3, {5, 10, 50, 20, 100, 40}, {20, 22, 30, 31, 40, 41},
     {"  Title: Marker in a longer text", "  Number of background data =   3", "  Number of excluded regions =  3"}},
    // "exc" in columns 18 to 20.
    {"bkg_marker18.bkg", 1, 2, {5, 10}, {1, 2, 3, 4}, {}},
    // Two points at one angle: a step of the background.
    {"bkg_same.bkg", 4, 3, {5, 10, 50, 20, 50, 30, 60, 30}, {1, 2}, {}},
    // "EXC" from column 19 is no marker: the line is read as a point.
    {"bkg_marker19.bkg", 0, 0, {}, {}, {}, " Error reading background data"},
    {"bkg_regions41.bkg", 0, 0, {}, {},
     {"  Title: Too many regions", "  Number of background data =   1", "  Number of excluded regions >  40",
      "  Only  40 are allowed"},
     ""},
    {"bkg_nopoints.bkg", 0, 0, {}, {},
     {"  Title: Marker first", "  Number of background data =   0", "  Number of excluded regions =  1"},
     " No background data in background data file"},
    {"bkg_titleonly.bkg", 0, 0, {}, {}, {}, " No background data in background data file"},
    {"bkg_badpoint.bkg", 0, 0, {}, {}, {}, " Error reading background data"},
    {"bkg_badregion.bkg", 0, 0, {}, {}, {}, " Error reading excluded regions"},
    {"no_such_file.bkg", 0, 0, {}, {}, {}, " Cannot open background data file"},
    // Input mistakes, each named on the stop's second line (below).
    {"bkg_empty.bkg", 0, 0, {}, {}, {}, " Error reading background data"},
    {"bkg_cutpoint.bkg", 0, 0, {}, {}, {}, " Error reading background data"},
    {"bkg_split.bkg", 0, 0, {}, {}, {}, " Error reading background data"},
    {"bkg_three.bkg", 0, 0, {}, {}, {}, " Error reading background data"},
    {"bkg_falling.bkg", 0, 0, {}, {}, {}, " Error reading background data"},
    {"bkg_swapped.bkg", 0, 0, {}, {}, {}, " Error reading excluded regions"},
};

INSTANTIATE_TEST_SUITE_P(Files, RdbkgTable, ::testing::ValuesIn(kBkgCases), case_name<RdbkgTable::ParamType>);

struct SclCase {
  const char* file;
  int nscpt;
  std::vector<float> pairs;  // reference, measured of the first pairs
  const char* stop = nullptr;
  int status = 1;
};

class RdsclTable : public ::testing::TestWithParam<SclCase> {};

TEST_P(RdsclTable, Reads) {
  const SclCase& c = GetParam();
  std::vector<float> obs(31, -7.0f), ref(31, -7.0f);
  FText<70> title;
  int n = -1;
  std::string report;
  Stop st;
  const bool stopped = collect(report, st, [&] {
    RDSCL(unit(1), kData + c.file, title, {obs.data(), 30}, {ref.data(), 30}, n, 30);
  });
  EXPECT_EQ(obs[30], -7.0f);
  if (check_end(stopped, st, c.stop, c.status)) return;
  EXPECT_EQ(n, c.nscpt);
  char want[64];
  std::snprintf(want, sizeof want, "  Number of reflections = %4d", c.nscpt);
  EXPECT_EQ(lines(report), std::vector<std::string>{want}) << "the title is not printed";
  for (size_t i = 0; i < c.pairs.size() / 2; ++i) {
    EXPECT_FLOAT_EQ(ref[i], c.pairs[2 * i]) << "pair " << i + 1;
    EXPECT_FLOAT_EQ(obs[i], c.pairs[2 * i + 1]) << "pair " << i + 1;
  }
}

const SclCase kSclCases[] = {
    {"scl3.scl", 3, {10.0f, 10.1f, 50.0f, 50.3f, 90.0f, 90.2f}},
    {"scl_titleonly.scl", 0, {}},
    {"scl_bad.scl", 0, {}, "Error reading SCALE file"},
    {"no_such_file.scl", 0, {}, "Cannot open SCALE file"},
    // More pairs than the table holds stop the way a background file does.
    {"scl31.scl", 0, {}, ""},
    {"scl_empty.scl", 0, {}, "Error reading SCALE file"},
    {"scl_split.scl", 0, {}, "Error reading SCALE file"},
    {"scl_falling.scl", 0, {}, "Error reading SCALE file"},
};

INSTANTIATE_TEST_SUITE_P(Files, RdsclTable, ::testing::ValuesIn(kSclCases), case_name<RdsclTable::ParamType>);

// The second line of a stop names the file, the line and what is wrong.
TEST(AuxFiles, StopsNameTheFileAndTheLine) {
  const struct {
    const char* file;
    bool scale;
    std::string where;
  } rows[] = {
      {"bkg_empty.bkg", false, ": the file is empty"},
      {"bkg_cutpoint.bkg", false, ", line 3: holds one value, two expected: 6"},
      {"bkg_split.bkg", false, ", line 3: holds one value, two expected: 50"},
      {"bkg_three.bkg", false, ", line 2: holds 3 values, two expected: 5 10 7"},
      {"bkg_badpoint.bkg", false, ", line 3: a value is not a number: 6 x"},
      {"bkg_falling.bkg", false, ", line 4: 2theta 40 below the 50 of the point before; the points go in rising 2theta"},
      {"bkg_swapped.bkg", false, ", line 4: the region starts at 60 above its end 50; write it as from, to"},
      {"scl_empty.scl", true, ": the file is empty"},
      {"scl_split.scl", true, ", line 3: holds one value, two expected: 50.0"},
      {"scl_falling.scl", true,
       ", line 4: 2theta 40, measured 40.2 not above the 50, 50.3 of the pair before; the pairs go in rising 2theta"},
  };
  for (const auto& row : rows) {
    std::vector<float> a(31), b(31), ex(82);
    int n = 0, nexcl = 0;
    FText<70> title;
    std::string report;
    Stop st;
    const bool stopped = collect(report, st, [&] {
      if (row.scale)
        RDSCL(unit(1), kData + row.file, title, {a.data(), 30}, {b.data(), 30}, n, 30);
      else
        RDBKG(unit(1), kData + row.file, {a.data(), 30}, {b.data(), 30}, n, 30, {ex.data(), 40}, nexcl, 40);
    });
    ASSERT_TRUE(stopped) << row.file;
    EXPECT_EQ(st.status, 1);
    EXPECT_EQ(st.text.substr(st.text.find('\n') + 1), kData + row.file + row.where);
  }
  // The SCALE file's bound, as the background file's.
  std::vector<float> a(31), b(31);
  int n = 0;
  FText<70> title;
  std::string report;
  Stop st;
  collect(report, st, [&] { RDSCL(unit(1), kData + "scl31.scl", title, {a.data(), 30}, {b.data(), 30}, n, 30); });
  EXPECT_EQ(lines(report), (std::vector<std::string>{"  Number of reflections >  30", "  Only  30 reflections are allowed"}));
}

TEST(SCLSTD, NoPairsWarnsAndChangesNothing) {
  std::vector<float> obs(1), ref(1), tth = {10.0f, 20.0f}, ex = {1.0f, 2.0f};
  std::string report;
  Stop st;
  ASSERT_FALSE(collect(report, st, [&] {
    SCLSTD({obs.data(), 1}, {ref.data(), 1}, 0, {ex.data(), 1}, 1, {tth.data(), 2}, 2);
  }));
  EXPECT_EQ(lines(report), (std::vector<std::string>{"  WARNING: Number of scale data equal zero",
                                                     "           Scaling on standards not possible"}));
  EXPECT_EQ(tth, (std::vector<float>{10.0f, 20.0f}));
  EXPECT_EQ(ex, (std::vector<float>{1.0f, 2.0f}));
}

TEST(SILATT, OutOfRangeWarnsAndTakesTheFixedValue) {
  for (float t : {2000.0f, -1.0f}) {
    std::string report;
    Stop st;
    float a = 0;
    ASSERT_FALSE(collect(report, st, [&] { a = SILATT(t); }));
    EXPECT_FLOAT_EQ(a, 5.4309f) << t;
    EXPECT_EQ(lines(report), (std::vector<std::string>{"", "  Temperature out of range"})) << t;
  }
}

}  // namespace
}  // namespace zorvel
