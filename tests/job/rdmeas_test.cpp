// Reading of measured data files: keys, layouts, window, variances,
// points past the capacity, title echo, summary and messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"
#include "fixture.h"
#include "job/rdmeas.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

using namespace testing_job;

struct Point {
  int i;
  float tth, yobs, yvar, ybkg;  // ybkg -7: left untouched
};

struct MeasCase {
  const char* file;
  float wlo, whi;
  int npts;
  float tthmin, tthmax, step, temper;
  std::vector<Point> points;
  std::vector<std::string> titles;  // the echoed title lines, in order
  const char* stop = nullptr;       // expected stop text
  int status = 1;
};

struct Result {
  std::string report;
  float tthmin, tthmax, step = -1, temper = -1;
  int npts = -1;
  std::vector<float> tth, yobs, yvar, ybkg;
  bool stopped = false;
  Stop st;
};

Result run_path(const std::string& path, float wlo, float whi, int cap = 20000, int room = 20000) {
  Result r;
  r.tthmin = wlo;
  r.tthmax = whi;
  r.tth.assign(room + 1, -7.0f);
  r.yobs = r.yvar = r.ybkg = r.tth;
  r.stopped = collect(r.report, r.st, [&] {
    RDMEAS(unit(1), cap, path, r.tthmin, r.tthmax, r.step, r.temper, r.npts, {r.tth.data(), room},
           {r.yobs.data(), room}, {r.yvar.data(), room}, {r.ybkg.data(), room});
  });
  return r;
}

Result run(const std::string& file, float wlo, float whi, int cap = 20000, int room = 20000) {
  return run_path(kData + file, wlo, whi, cap, room);
}

class RdmeasTable : public ::testing::TestWithParam<MeasCase> {};

TEST_P(RdmeasTable, Reads) {
  const MeasCase& c = GetParam();
  const Result r = run(c.file, c.wlo, c.whi);
  std::vector<std::string> titles;
  for (const std::string& l : lines(r.report))
    if (l.rfind("  Title: ", 0) == 0) titles.push_back(l.substr(9));
  EXPECT_EQ(titles, c.titles);
  if (check_end(r.stopped, r.st, c.stop, c.status)) {
    EXPECT_EQ(r.report.find("Number of values"), std::string::npos);
    return;
  }
  EXPECT_EQ(r.npts, c.npts);
  EXPECT_FLOAT_EQ(r.tthmin, c.tthmin);
  EXPECT_FLOAT_EQ(r.tthmax, c.tthmax);
  EXPECT_FLOAT_EQ(r.step, c.step);
  EXPECT_FLOAT_EQ(r.temper, c.temper);
  for (const Point& p : c.points) {
    const size_t i = p.i - 1;
    EXPECT_FLOAT_EQ(r.tth[i], p.tth) << "point " << p.i;
    EXPECT_FLOAT_EQ(r.yobs[i], p.yobs) << "point " << p.i;
    EXPECT_FLOAT_EQ(r.yvar[i], p.yvar) << "point " << p.i;
    EXPECT_FLOAT_EQ(r.ybkg[i], p.ybkg) << "point " << p.i;
  }
  EXPECT_EQ(r.tth[c.npts], -7.0f) << "nothing stored after the last point";
}

const MeasCase kCases[] = {
    // Two titles; a point spread over two records; sigma 0 and -2 give
    // variance 1, sigma 3 gives 9.
    {"dat_titles.dat", 0, 0, 4, 10.0f, 10.06f, 0.02f, 295.0f,
     {{1, 10.0f, 100, 1, 5}, {2, 10.02f, 200, 1, 6}, {3, 10.04f, 300, 9, 7}, {4, 10.06f, 400, 16, 8}},
     {"First title line", "Second title"}},
    {"dat_lower.dat", 0, 0, 3, 10.0f, 11.0f, 0.5f, 4.2f, {{3, 11.0f, 3, 1, 0}}, {}},
    // DOS line ends.
    {"dat_crlf.dat", 0, 0, 3, 10.0f, 12.0f, 1.0f, 300.0f, {{3, 12.0f, 3, 1, 0}}, {}},
    // "Dat" is no key (a title); "DATE" with eight fields is a DAT header.
    {"dat_mixed.dat", 0, 0, 1, 10.0f, 10.0f, 0.5f, 77.0f, {{1, 10.0f, 1, 1, 0}}, {"Dat is a title here 1 2 3 4 5"}},
    // Key lines of seven and nine fields are passed over unechoed.
    {"key_lengths.dat", 0, 0, 3, 5.0f, 7.0f, 1.0f, 300.0f, {{3, 7.0f, 3, 3, -7}}, {"Title"}},
    // DUO: two full records and one of four values; 0 gives variance 1.
    {"duo20.dat", 0, 0, 20, 10.0f, 10.95f, 0.05f, 300.0f,
     {{1, 10.0f, 250, 250, -7}, {2, 10.05f, 0, 1, -7}, {9, 10.4f, 9, 9, -7}, {20, 10.95f, 20, 20, -7}}, {}},
    // NEU: (4, 100) variance 25, (0, 100) variance 100, (4, 0) variance 1.
    {"neu3.dat", 0, 0, 3, 20.0f, 20.2f, 0.1f, 10.0f,
     {{1, 20.0f, 100, 25, -7}, {2, 20.1f, 100, 100, -7}, {3, 20.2f, 0, 1, -7}}, {}},
    {"neu12.dat", 0, 0, 12, 20.0f, 21.1f, 0.1f, 10.0f,
     {{10, 20.9f, 20, 20, -7}, {11, 21.0f, 22, 11, -7}, {12, 21.1f, 24, 12, -7}}, {}},
    // Window 15..20: 10 and 14 skipped, 21 ends the reading, 22 never read.
    {"window.dat", 15, 20, 2, 16.0f, 18.0f, 1.0f, 300.0f, {{1, 16.0f, 3, 1, 0}, {2, 18.0f, 4, 1, 0}}, {"Window"}},
    // Window high 0: no window, whatever the low limit.
    {"window.dat", 50, 0, 6, 10.0f, 22.0f, 1.0f, 300.0f, {{5, 21.0f, 5, 1, 0}, {6, 22.0f, 6, 1, 0}}, {"Window"}},
    // Grid points under the window: the grid counts the skipped values too.
    {"duo_window.dat", 11.5f, 13.5f, 2, 12.0f, 13.0f, 1.0f, 300.0f, {{1, 12.0f, 3, 3, -7}, {2, 13.0f, 4, 4, -7}}, {}},
    {"no_such_file.dat", 0, 0, 0, 0, 0, 0, 0, {}, {}, " Cannot open data file"},
    {"empty.dat", 0, 0, 0, 0, 0, 0, 0, {}, {}, " Data file is empty"},
    {"titles_only.dat", 0, 0, 0, 0, 0, 0, 0, {}, {"only a title"}, " Data file is empty"},
    {"no_values.dat", 0, 0, 0, 0, 0, 0, 0, {}, {"header without values"}, " Data file is empty"},
    {"window.dat", 100, 200, 0, 0, 0, 0, 0, {}, {"Window"}, " Data file is empty"},
    {"duo_step0.dat", 0, 0, 0, 0, 0, 0, 0, {}, {}, " Error reading data file"},
    {"neu_negstep.dat", 0, 0, 0, 0, 0, 0, 0, {}, {}, " Error reading data file"},
    {"dat_bad.dat", 0, 0, 0, 0, 0, 0, 0, {}, {}, " Error reading data file"},
    {"duo_bad.dat", 0, 0, 0, 0, 0, 0, 0, {}, {}, " Error reading data file"},
    // Fewer grid values than announced: the record reader's own failure.
    {"duo_short.dat", 0, 0, 0, 0, 0, 0, 0, {}, {}, "", 2},
};

INSTANTIATE_TEST_SUITE_P(Files, RdmeasTable, ::testing::ValuesIn(kCases), case_name<RdmeasTable::ParamType>);

TEST(RDMEAS, SummaryLines) {
  const Result r = run("dat_titles.dat", 0, 0);
  std::vector<std::string> want = {
      "  Title: First title line",
      "  Title: Second title",
      "  stepwidth =     0.020000    temperature =     295.0000",
      "  2theta minimum =     10.00000    2theta maximum =     10.06000",
      "  Number of values =     4",
  };
  // Sigma 0 and -2 are taken as 1 and the header announces 501 points: both
  // are warnings, before the summary.
  const std::string w = "  WARNING: Data file " + kData + "dat_titles.dat, line ";
  want.insert(want.begin() + 2, {w + "     4: sigma 0 taken as 1.0 (2 points with sigma <= 0)",
                                 w + "     3: the header announces 501 points, the file holds 4"});
  EXPECT_EQ(lines(r.report), want);
}

// Mistakes of a data file that end the run with the file, the line and the
// value on the stop's second line.
TEST(RDMEAS, FaultyLinesNameTheFileAndLine) {
  struct Row {
    const char* file;
    const char* where;  // after the file name
    int status = 1;
  } rows[] = {
      // a point spread over two lines, and a two-column file under DAT
      {"dat_split.dat", ", line 7: fewer than the four values of a point (2theta, intensity, sigma, background)"},
      {"dat_two_columns.dat", ", line 3: fewer than the four values of a point (2theta, intensity, sigma, background)"},
      {"dat_bad.dat", ", line 3: a value is not a number: 10.02 abc 1 0"},
      {"dat_outside.dat", ", line 4: 2theta 180.02 lies outside 0 to 180 degrees"},
      // what a free-form read would take silently
      {"dat_comma.dat", ", line 3: a decimal comma; write the decimal point \".\" and part the values by blanks: "
                        "15,0000 49 7 0"},
      {"dat_five.dat", ", line 3: more than the four values of a point (2theta, intensity, sigma, background): "
                       "15.00 49 7 0 3"},
      {"dat_slash.dat", ", line 3: \"/\" is not part of a number: 27.0 8/0 1 0"},
      {"duo_beyond_float.dat", ", line 3: a value is beyond single precision in (8(F7.0,1X)):      10    1e39     12"},
      {"dat_falling.dat", ", line 5: 2theta 14 not above the 16 of the point before; the points go in rising 2theta"},
      {"dat_header_word.dat", ", line 1: header field 3: Not a number: 1O.0"},
      {"duo_step0.dat", ", line 1: step 0 of the grid is not above 0"},
      {"neu_beyond.dat", ", line 1: 2theta 190 lies outside 0 to 180 degrees"},
      {"duo_extra.dat", ", line 3: more values than the 3 the header announces"},
      // the record reader's failure keeps its text and status
      {"duo_short.dat", ": the file ends after line 2: 10 values expected, 8 read", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const Result r = run(row.file, 0, 0);
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.st.status, row.status);
    const std::string first = row.status == 1 ? " Error reading data file"
                                              : "zorvel: formatter error: end of file on unit 1 (file " + kData +
                                                    row.file + ")";
    EXPECT_EQ(r.st.text, first + "\n" + kData + row.file + row.where);
  }
}

// The fixed columns of DUO and NEU: a blank is read as nothing, so a line
// cut short, values parted by single blanks, a digit in a separator column or
// text past the layout's width would read as other counts. Each is refused
// with the line; only the last line holds fewer values, those the count
// leaves.
TEST(RDMEAS, GridColumnsAreChecked) {
  const std::string duo_head = "DUO 0 10.0 0.05 11.15 300 0 0\n";  // 24 values: three full lines
  const std::string duo_full = "      1       2       3       4       5       6       7       8\n";
  const std::string neu_head = "NEU 0 20.0 0.1 22.0 10 0 0\n";  // 21 pairs: two full lines and one
  const std::string neu_full = " 1    11 1    12 1    13 1    14 1    15 1    16 1    17 1    18 1    19 1    20\n";
  struct Row {
    const char* name;
    std::string body;
    std::string where;  // after "<file>, line "; empty: read
  } rows[] = {
      {"duo_good", duo_head + duo_full + duo_full + duo_full, ""},
      {"duo_cut", duo_head + duo_full + "      1       2       3\n" + duo_full,
       "3: not the columns of the DUO layout (8 values of 7 columns, each followed by a blank column): value 4 "
       "(columns 25-31) is blank"},
      {"duo_single_blanks", duo_head + duo_full + "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23\n",
       "3: not the columns of the DUO layout (8 values of 7 columns, each followed by a blank column): value 1 "
       "(columns 1-7) holds a blank between its characters"},
      {"duo_digit_in_separator", duo_head + "    5195    665" + duo_full.substr(15),
       "2: not the columns of the DUO layout (8 values of 7 columns, each followed by a blank column): column 8 "
       "after value 1 is not blank"},
      {"duo_eight_digits", duo_head + duo_full + duo_full + "12345678      2       3       4       5       6       7       8\n",
       "4: not the columns of the DUO layout (8 values of 7 columns, each followed by a blank column): column 8 "
       "after value 1 is not blank"},
      {"duo_past_64", duo_head + duo_full.substr(0, 63) + "  9\n" + duo_full + duo_full,
       "2: not the columns of the DUO layout (8 values of 7 columns, each followed by a blank column): text past "
       "column 64"},
      {"duo_blank_line", duo_head + duo_full + "\n" + duo_full,
       "3: not the columns of the DUO layout (8 values of 7 columns, each followed by a blank column): value 1 "
       "(columns 1-7) is blank"},
      {"neu_good", neu_head + neu_full + neu_full + " 2    22\n", ""},
      {"neu_cut", neu_head + neu_full.substr(0, 40) + "\n" + neu_full + " 2    22\n",
       "2: not the columns of the NEU layout (10 pairs of a 2-column counter and a 6-column value): value 6 "
       "(columns 43-48) is blank"},
      {"neu_past_80", neu_head + neu_full + neu_full.substr(0, 80) + " 7\n" + " 2    22\n",
       "3: not the columns of the NEU layout (10 pairs of a 2-column counter and a 6-column value): text past "
       "column 80"},
      {"neu_last_line_too_long", neu_head + neu_full + neu_full + " 2    22 2    24\n",
       "4: not the columns of the NEU layout (10 pairs of a 2-column counter and a 6-column value): more than the 1 "
       "values the header's count leaves for this line"},
      // NEU pairs under a DUO key: the likely cause is named.
      {"neu_under_duo", "DUO 0 20.0 0.1 22.0 10 0 0\n" + neu_full,
       "2: not the columns of the DUO layout (8 values of 7 columns, each followed by a blank column): text past "
       "column 64: " +
           neu_full.substr(0, 80) +
           "\nThe line holds the columns of the NEU layout: the key of the header line may be wrong"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = (test_dir() / (std::string("rdmeas_") + row.name + ".dat")).string();
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(fp);
    std::fputs(row.body.c_str(), fp);
    std::fclose(fp);
    const Result r = run_path(path, 0, 0);
    if (row.where.empty()) {
      EXPECT_FALSE(r.stopped) << r.st.text;
      continue;
    }
    ASSERT_TRUE(r.stopped);
    EXPECT_EQ(r.st.status, 1);
    const std::string want = " Error reading data file\n" + path + ", line " + row.where;
    EXPECT_EQ(r.st.text.substr(0, want.size()), want);
  }
}

TEST(RDMEAS, StepOtherThanTheHeadersIsAWarning) {
  // 2-theta 10, 14, 16, ...: the values stand as given.
  const Result r = run("window.dat", 0, 0);
  ASSERT_FALSE(r.stopped);
  EXPECT_NE(r.report.find("WARNING: Data file " + kData + "window.dat, line      4: step 4 differs from the header's step 1"),
            std::string::npos)
      << r.report;
}

TEST(RDMEAS, PointsPastTheCapacityAreCountedNotStored) {
  // The count goes on past the capacity, so the driver's check of the total
  // refuses the pattern; nothing is stored beyond the capacity, and the
  // window still ends the reading.
  struct Row {
    const char* file;
    float whi;
    int cap;
    int npts;
    float last;
  } rows[] = {
      {"duo20.dat", 0, 5, 20, 10.95f},
      {"duo20.dat", 0, 20, 20, 10.95f},     // the capacity meets the last value
      {"duo20.dat", 10.22f, 5, 5, 10.2f},   // the next value lies above the window
      {"neu12.dat", 0, 10, 12, 21.1f},
      {"window.dat", 0, 5, 6, 22.0f},
      {"window.dat", 20, 2, 2, 18.0f},      // 21 ends the reading
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " cap " + std::to_string(row.cap));
    const Result r = run(row.file, 15.0f * (row.whi > 15), row.whi, row.cap);
    ASSERT_FALSE(r.stopped);
    EXPECT_EQ(r.npts, row.npts);
    EXPECT_FLOAT_EQ(r.tthmax, row.last);
    EXPECT_EQ(r.tth[row.cap], -7.0f);
    EXPECT_NE(r.tth[row.cap - 1], -7.0f);
  }
}

TEST(RDMEAS, PointsBeyondTheArraysAreCountedNotStored) {
  // Room for 3 points left in the shared arrays: all 20 are counted (so the
  // driver's total check fires) and only 3 are stored.
  const Result r = run("duo20.dat", 0, 0, 20000, 3);
  ASSERT_FALSE(r.stopped);
  EXPECT_EQ(r.npts, 20);
  EXPECT_FLOAT_EQ(r.tthmax, 10.95f);
  EXPECT_FLOAT_EQ(r.yobs[2], 3.0f);
  EXPECT_EQ(r.yobs[3], -7.0f);
}

}  // namespace
}  // namespace zorvel
