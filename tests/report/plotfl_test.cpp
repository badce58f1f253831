// Plot file records: corrected angles, the excluded-point form and the
// header of a one-point data set.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/stop.h"
#include "report/plotfl.h"
#include "../common/file_text.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

// Angles are written corrected by dspar[0] + dspar[1]·2θ: 10 gives 10 + 0.02 + 0.01 = 10.0300,
// 10.5 gives 10.5305 and 11 gives 11.0310. The header line carries the first corrected angle, the
// 0.5 step, the last corrected angle, the 295.0 argument and the point count.
TEST(Plotfl, RecordsOfIncludedAndExcludedPoints) {
  const std::string name = test_dir().string() + "/plotfl_test.plt";
  const float dspar[10] = {0.02f, 0.001f, 0.0f};
  const float tth[3] = {10.0f, 10.5f, 11.0f};
  // Counts are printed with no decimals, so 250.25 appears as 250.
  const float yobs[3] = {100.0f, 250.25f, 90.0f};
  const float ycalc[3] = {98.0f, 240.0f, 91.0f};
  const float ybkg[3] = {80.0f, 80.0f, 80.0f};
  // Flag -1 writes only the observed value, with zeros for calculated, difference and background;
  // flags 1 and 0 write observed minus calculated, here 2 and -1.
  const int flag[3] = {1, -1, 0};
  const std::string title = "Title" + std::string(65, ' ');  // 70 characters, as DSTITL
  PLOTFL(2, name, title, 0.5f, 295.0f, dspar, yobs, ycalc, ybkg, tth, flag, 3, 3);
  EXPECT_EQ(file_text(name), title + "\n" +
                             "ZOR        10.0300      0.5000        11.0310         295.00         3\n"
                             "     10.0300         100.          98.           2.          80.\n"
                             "     10.5305         250.           0.           0.           0.\n"
                             "     11.0310          90.          91.          -1.          80.\n");
  // With one point, the header's first and last angles are the same. The second call replaces the
  // earlier content of the file.
  PLOTFL(2, name, title, 0.5f, 0.0f, dspar, yobs, ycalc, ybkg, tth, flag, 1, 3);
  EXPECT_EQ(file_text(name), title + "\n" + "ZOR        10.0300      0.5000        10.0300           0.00         1\n" +
                             "     10.0300         100.          98.           2.          80.\n");
}

TEST(Plotfl, UnwritableFileStops) {
  const float z[10] = {};
  const int f[1] = {0};
  try {
    PLOTFL(2, "/nonexistent-dir/x.plt", "T", 1.0f, 0.0f, z, z, z, z, z, f, 1, 1);
    FAIL() << "no stop";
  } catch (const Stop& s) {
    // The stop text joins the report message and the system error, and the stop carries status 1.
    EXPECT_EQ(s.text, " Cannot open plotfile\nzorvel: cannot create /nonexistent-dir/x.plt: No such file or directory");
    EXPECT_EQ(s.status, 1);
  }
}

}  // namespace
}  // namespace zorvel
