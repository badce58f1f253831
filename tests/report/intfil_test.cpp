// Intensity files: default intensities and exact overlaps, reading in both
// modes, the record layouts, the merge with the old file and its sort, and
// the old file surviving every failed rewrite.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/bounds.h"
#include "common/formatter.h"
#include "common/stop.h"
#include "report/intfil.h"
#include "../common/file_text.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;

// A run of intensity records with its own storage.
struct Block {
  int room;
  std::vector<int> hkl;
  std::vector<float> thet, lp, ical, sig;
  std::vector<FText<5>> code;
  int n = 0;
  explicit Block(int room_ = 16)
      : room(room_), hkl(7 * room_), thet(room_), lp(room_), ical(room_), sig(room_), code(room_) {}
  IntList list() {
    return {{hkl.data(), room}, {thet.data(), room}, {lp.data(), room},
            {ical.data(), room}, {sig.data(), room}, {code.data(), room}};
  }
  // One reflection: indices, order, component, multiplicity, 2-theta, LP,
  // intensity, flag.
  void add(int h, int k, int l, int m, int comp, int mult, float tt, float lpv, float i, char flag = '1') {
    int* w = &hkl[7 * n];
    w[0] = h, w[1] = k, w[2] = l, w[3] = m, w[4] = comp, w[5] = mult, w[6] = 1;
    thet[n] = tt / 114.59155f;
    lp[n] = lpv;
    ical[n] = i;
    code[n].c[0] = flag;
    ++n;
  }
  int word(int w, int i) const { return hkl[7 * (i - 1) + w - 1]; }
};

void put(const std::string& name, const std::string& text) {
  std::ofstream f(name, std::ios::binary);
  f << text;
}

// The names in the folder of `file`: no temporary file may stay behind.
std::vector<std::string> folder_of(const std::string& file) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(file).parent_path())) names.push_back(e.path().filename());
  return names;
}

// A fresh folder per test (the tests run as separate processes).
std::string folder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path p = test_dir() / "intfil_test" / (std::string(info->test_suite_name()) + "." + info->name());
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

const std::string kHead = " No. Co.     h   k   l  Mult   2-Theta     Lopo     Intensity      sigma   R\n";
const std::string kHeadMod = " No. Co.     h   k   l   n  Mult   2-Theta     Lopo     Intensity      sigma   R\n";

// ---- default intensities ----

TEST(DEFINT, ExactOverlapsByLaueClass) {
  struct Row {
    int laue;
    std::vector<std::vector<int>> refl;  // h k l n comp
    std::vector<float> want;             // intensity; 0 with flag 0
  };
  const float wr[2] = {1.0f, 0.5f};
  const Row rows[] = {
      // 4/m: (1 2 0) lies on (2 1 0); a different l does not
      {4, {{2, 1, 0, 0, 1}, {1, 2, 0, 0, 1}, {1, 2, 1, 0, 1}}, {100, 0, 100}},
      // m m m: equivalent reflections are never marked
      {3, {{2, 1, 0, 0, 1}, {1, 2, 0, 0, 1}}, {100, 100}},
      // the second component is never an overlap of the first, and has its ratio
      {4, {{2, 1, 0, 0, 1}, {1, 2, 0, 0, 2}, {2, 1, 0, 0, 2}}, {100, 50, 0}},
      // a different satellite order is not an overlap
      {5, {{2, 1, 0, 0, 1}, {1, 2, 0, 1, 1}}, {100, 100}},
      // hexagonal: h^2 + hk + k^2 and l^2; (1 1 0) differs from (2 0 0)
      {8, {{1, 0, 1, 0, 1}, {0, 1, -1, 0, 1}, {1, 1, 0, 0, 1}, {2, 0, 0, 0, 1}}, {100, 0, 100, 100}},
      // cubic: equal h^2 + k^2 + l^2, equivalent or not, coincide exactly
      {11, {{3, 0, 0, 0, 1}, {2, 2, 1, 0, 1}, {2, 2, 0, 0, 1}}, {100, 0, 100}},
      // rhombohedral: also hk + hl + kl
      {13, {{1, 0, 0, 0, 1}, {0, 0, 1, 0, 1}, {2, 2, 1, 0, 1}, {3, 0, 0, 0, 1}}, {100, 0, 100, 100}},
  };
  for (const Row& row : rows) {
    Block b;
    for (const auto& r : row.refl) b.add(r[0], r[1], r[2], r[3], r[4], 1, 20.0f, 1.0f, -1.0f, 'x');
    DEFINT(row.laue, 100.0f, wr, b.list(), b.n);
    for (int i = 0; i < b.n; ++i) {
      EXPECT_EQ(b.ical[i], row.want[i]) << "Laue " << row.laue << " reflection " << i + 1;
      EXPECT_EQ(b.code[i].c[0], row.want[i] == 0 ? '0' : '1') << "Laue " << row.laue << " reflection " << i + 1;
    }
  }
}

TEST(DEFINT, OverflowingDefaultStops) {
  Block b;
  b.add(1, 0, 0, 0, 2, 1, 20.0f, 1.0f, 0.0f);
  const float wr[2] = {1.0f, 3.0f};
  try {
    DEFINT(3, 3e38f, wr, b.list(), b.n);
    FAIL() << "no stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.text, "Default intensity times intensity ratio out of range");
  }
}

// ---- reading ----

struct ReadResult {
  bool stopped = false;
  Stop st;
  int nref = 0, nread = 0, status = -1, unmatched = 0;
  std::string report;
};

ReadResult read_file(const std::string& name, int kind, Block& b) {
  ReadResult r;
  r.nref = b.n;
  attach_report(&r.report);
  try {
    RDINT(unit(1), name, kind, b.list(), r.nref, r.nread, r.status, r.unmatched);
  } catch (const Stop& s) {
    r.stopped = true;
    r.st = s;
    close(unit(1));
  }
  attach_report(nullptr);
  return r;
}

TEST(RDINT, TableOfFiles) {
  struct Row {
    const char* what;
    std::string body;  // after the header line
    bool generated;    // the block holds (1 1 1) for both components and (2 0 0)
    int status, nread, nref, unmatched;
  };
  const std::string rec1 = "   1   1     1   1   1     8   28.4419    3.8491    1000.0000     12.5000  1\n";
  const std::string rec2 = "   2   2     1   1   1     8   28.5141    3.8287     500.0000      6.2500  1\n";
  const Row rows[] = {
      {"header only", "", false, 0, 0, 0, 0},
      {"header only, generated list", "", true, 0, 0, 3, 0},
      {"two records", rec1 + rec2, false, 0, 2, 2, 0},
      {"blank lines pass", "\n" + rec1 + "   \n" + rec2 + "\n", false, 0, 2, 2, 0},
      {"commas, any numbers", "7,1, 1,1,1, 8, 28.4419, 3.8491, 10, 1, 0\n", false, 0, 1, 1, 0},
      {"short record", "   1   1     1   1   1     8   28.4419    3.8491    1000.0000  1\n" + rec2, false, 2, 0, 0, 0},
      {"short last record", rec1 + "   2   2     1   1   1     8   28.5141\n", false, 2, 1, 0, 0},
      {"real in an integer field", "   1   1     1.5 1   1     8   28.4419    3.8491    10.0  1.0  1\n", false, 2, 0, 0, 0},
      {"not a number", rec1 + "   2   2     1   1   1     8   28.5141    3.8287     abc      6.25  1\n", false, 2, 1,
       0, 0},
      {"slash", "   1   1     1   1   1     8 / 3.8491    1000.0000  1.0  1\n", false, 2, 0, 0, 0},
      {"flag 2", "   1   1     1   1   1     8   28.4419    3.8491    1000.0000     12.5000  2\n", false, 0, 1, 1, 0},
      {"flag 12", "   1   1     1   1   1     8   28.4419    3.8491    1000.0000     12.5000 12\n", false, 2, 0, 0, 0},
      {"flag -1", "   1   1     1   1   1     8   28.4419    3.8491    1000.0000     12.5000 -1\n", false, 2, 0, 0, 0},
      {"component 3", "   1   3     1   1   1     8   28.4419    3.8491    1000.0000     12.5000  1\n", false, 2, 0, 0,
       0},
      {"index past the generation", "   1   1  1001   1   1     8   28.4   3.8   1.0   1.0  1\n", false, 2, 0, 0, 0},
      {"negative multiplicity", "   1   1     1   1   1    -8   28.4   3.8   1.0   1.0  1\n", false, 2, 0, 0, 0},
      {"real beyond single precision", "   1   1     1   1   1     8   28.4   3.8   1e39   1.0  1\n", false, 2, 0, 0, 0},
      {"duplicates, file list", rec1 + rec1, false, 0, 2, 2, 0},
      {"duplicates, generated list", rec1 + rec1, true, 0, 2, 3, 0},
      {"records matching nothing", rec1 + "   3   1     3   1   1    24   50.0000    2.0000      77.0000      1.0000  0\n",
       true, 0, 2, 3, 1},
      {"Ka1 and Ka2 partners", rec1 + rec2, true, 0, 2, 3, 0},
  };
  const std::string dir = folder();
  for (const Row& row : rows) {
    const std::string name = dir + "/t.int";
    forget_files();  // each row a run of its own
    put(name, kHead + row.body);
    Block b;
    if (row.generated) {
      b.add(1, 1, 1, 0, 1, 8, 28.44f, 3.85f, 100.0f);
      b.add(1, 1, 1, 0, 2, 8, 28.51f, 3.83f, 50.0f);
      b.add(2, 0, 0, 0, 1, 6, 32.95f, 2.75f, 100.0f);
    }
    const ReadResult r = read_file(name, 0, b);
    EXPECT_FALSE(r.stopped) << row.what << ": " << r.st.text;
    EXPECT_EQ(r.status, row.status) << row.what;
    EXPECT_EQ(r.nread, row.nread) << row.what;
    EXPECT_EQ(r.nref, row.nref) << row.what;
    EXPECT_EQ(r.unmatched, row.unmatched) << row.what;
  }
}

TEST(RDINT, FileListTakesEveryValue) {
  const std::string name = folder() + "/m.int";
  put(name, kHeadMod + "   1   2     1  -2   3  -1     4   28.5141    3.8287     500.0000      6.2500  2\n");
  Block b;
  const ReadResult r = read_file(name, 1, b);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.nref, 1);
  const int want[6] = {1, -2, 3, -1, 2, 4};
  for (int w = 1; w <= 6; ++w) EXPECT_EQ(b.word(w, 1), want[w - 1]) << "word " << w;
  EXPECT_FLOAT_EQ(b.thet[0], 28.5141f / 114.59155f);
  EXPECT_EQ(b.lp[0], 3.8287f);
  EXPECT_EQ(b.ical[0], 500.0f);
  EXPECT_EQ(b.sig[0], 6.25f);
  EXPECT_EQ(b.code[0].c[0], '2');
}

// Values as a script writes doubles, on a line longer than 256 characters:
// each is read whole, the flag at the end too.
TEST(RDINT, LongLineOfLongNumbersReadWhole) {
  const std::string name = folder() + "/long.int";
  const std::string pad(40, ' ');
  put(name, kHeadMod + "1 2 1 -2 3 -1 4 2.8514100000000001e+01" + pad + "3.8287000000000000e+00" + pad +
                "5.0000000000000000e+02" + pad + "6.2500000000000000e+00" + pad + "2\n");
  Block b;
  const ReadResult r = read_file(name, 1, b);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.nref, 1);
  EXPECT_FLOAT_EQ(b.thet[0], 28.5141f / 114.59155f);
  EXPECT_EQ(b.lp[0], 3.8287f);
  EXPECT_EQ(b.sig[0], 6.25f);
  EXPECT_EQ(b.code[0].c[0], '2');
}

TEST(RDINT, FileListIsTakenInAngleOrder) {
  const std::string name = folder() + "/o.int";
  put(name, kHead +
                "   1   1     2   0   0     6   50.4325    2.3660     400.0000      8.0000  1\n"
                "   2   2     2   0   0     6   50.5633    2.3520     200.0000      4.0000  0\n"
                "   3   1     1   1   1     8   43.2970    3.3000    1000.0000     12.0000  1\n"
                "   4   1     3   0   0     8   50.4325    3.2800     500.0000      6.0000  2\n");  // equal angle
  Block b;
  const ReadResult r = read_file(name, 0, b);
  ASSERT_EQ(r.nref, 4);
  const int h[4] = {1, 2, 3, 2};
  const float ical[4] = {1000, 400, 500, 200};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(b.word(1, i), h[i - 1]) << i;
    EXPECT_EQ(b.ical[i - 1], ical[i - 1]) << i;
  }
  EXPECT_EQ(b.code[3].c[0], '0');
  EXPECT_EQ(b.sig[2], 6.0f);
}

TEST(RDINT, GeneratedListTakesIntensitySigmaFlagOnly) {
  const std::string name = folder() + "/g.int";
  put(name, kHead +
                "   1   2     1   1   1     9   99.0000    9.0000     500.0000      6.2500  0\n"  // Ka2 partner
                "   2   1     1   1   1     9   99.0000    9.0000     700.0000      7.0000  1\n"
                "   3   1     1   1   1     9   99.0000    9.0000     800.0000      8.0000  1\n");  // last stands
  Block b;
  b.add(1, 1, 1, 0, 1, 8, 28.44f, 3.85f, 100.0f);
  b.add(1, 1, 1, 0, 2, 8, 28.51f, 3.83f, 50.0f);
  const ReadResult r = read_file(name, 0, b);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.nread, 3);
  EXPECT_EQ(r.nref, 2);
  EXPECT_EQ(b.ical[0], 800.0f);
  EXPECT_EQ(b.sig[0], 8.0f);
  EXPECT_EQ(b.ical[1], 500.0f);
  EXPECT_EQ(b.code[1].c[0], '0');
  // position, LP and multiplicity stay as generated
  EXPECT_FLOAT_EQ(b.thet[0], 28.44f / 114.59155f);
  EXPECT_EQ(b.lp[0], 3.85f);
  EXPECT_EQ(b.word(6, 1), 8);
}

TEST(RDINT, MissingEmptyAndTooLong) {
  const std::string dir = folder();
  Block b;
  EXPECT_EQ(read_file(dir + "/none.int", 0, b).status, 1);
  // An empty file has no header line: a read error (status 2) that names
  // the file, as a record that is not one names its line.
  put(dir + "/empty.int", "");
  ReadResult r;
  r.nref = b.n;
  std::string fault;
  RDINT(unit(1), dir + "/empty.int", 0, b.list(), r.nref, r.nread, r.status, r.unmatched, &fault);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(fault, dir + "/empty.int: the file is empty");
  put(dir + "/cut.int", kHead + "   1   1     1   1   1     8   28.4419\n");
  RDINT(unit(1), dir + "/cut.int", 0, b.list(), r.nref, r.nread, r.status, r.unmatched, &fault);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(fault, dir + "/cut.int, line 2: not a record of 11 numbers:    1   1     1   1   1     8   28.4419");
  // A file list with more records than the room left in the data set.
  std::string body = kHead;
  for (int i = 1; i <= 4; ++i) body += "   1   1     1   1   1     8   28.4419    3.8491    1000.0000     12.5000  1\n";
  put(dir + "/long.int", body);
  Block small(3);
  r = read_file(dir + "/long.int", 0, small);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.st.status, 1);
  EXPECT_EQ(r.st.text, "Too many reflections in intensity file " + dir +
                           "/long.int: a data set holds at most 2500 reflections.");
  Block fits(4);
  r = read_file(dir + "/long.int", 0, fits);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.nref, 4);
}

// ---- writing ----

TEST(WRINT, LayoutsAndValuesOutsideTheirColumns) {
  std::string rep;
  attach_report(&rep);
  Block b;
  b.add(1, 1, 1, 0, 1, 8, 28.4419f, 3.8491f, 1000.0f);
  b.add(-1, 2, 3, -2, 2, 48, 150.0f, 0.5f, 1.0e8f, '0');  // intensity too large for F13.4
  b.add(1, 0, 0, 0, 1, 6, 20.0f, 1.0f, 0.00001f, '2');     // no digit left in F13.4
  b.add(-150, 1000, 2, 0, 1, 2, 20.0f, 1.0f, 5.0f);         // indices that would touch
  b.add(1, 1, 0, 0, 1, 4, 30.0f, -1000.0f, -9876543.0f);    // negatives filling their column
  b.sig[0] = 12.5f;
  b.sig[1] = 1.0e7f;  // too large for F12.4
  b.sig[2] = -1.0e-6f;
  WRINT(unit(6), {}, 0, b.list(), b.n);
  EXPECT_EQ(rep, kHead +
                     "   1   1     1   1   1     8   28.4419    3.8491    1000.0000     12.5000  1\n"
                     "   2   2    -1   2   3    48  150.0000    0.5000 0.100000E+09 0.10000E+08  0\n"
                     "   3   1     1   0   0     6   20.0000    1.0000 0.100000E-04 -.10000E-05  2\n"
                     "   4   1    -150  1000     2     2   20.0000    1.0000       5.0000      0.0000  1\n"
                     "   5   1     1   1   0     4   30.0000 -.100E+04 -.987654E+07      0.0000  1\n");
  rep.clear();
  // Into a file, each real reads back exactly: its column where that shows
  // it, else the digits it needs; one warning for the file.
  WRINT(unit(6), "x.int", 1, b.list(), 2);
  EXPECT_EQ(rep, kHeadMod +
                     "   1   1     1   1   1   0     8   28.4419    3.8491    1000.0000     12.5000  1\n"
                     "   2   2    -1   2   3  -2    48  150.0000    0.5000  100000000.0  10000000.0  0\n"
                     "  WARNING: x.int: values written wider than their fields, with the digits that read back "
                     "exactly:    2\n");
  attach_report(nullptr);
}

// A file written reads back as exactly the values held: wide values, wide
// indices, and angles whose 2-theta needs more digits than its column.
TEST(WRINT, FileReadsBackExactly) {
  Block b(40);
  b.add(1, 1, 1, 0, 1, 8, 28.4419f, 3.8491f, 1000.0f);
  b.add(-1, 2, 3, -2, 2, 48, 150.0f, 0.5f, 1.0e8f, '0');
  b.add(1, 0, 0, 0, 1, 6, 20.0f, 1.0f, 0.00001f, '2');
  b.add(-150, 1000, 2, 0, 1, 2, 20.0f, 1.0f, 5.0f);
  b.add(1, 1, 0, 0, 1, 4, 30.0f, -1000.0f, -9876543.0f);
  b.sig[1] = 1.0e7f;
  b.sig[2] = -1.0e-6f;
  // Angles as the reflection generation gives them (radians, any float),
  // intensities as a refinement leaves them.
  unsigned seed = 7;
  for (int i = 0; b.n < 40; ++i) {
    seed = seed * 1103515245u + 12345u;
    b.add(i, 2, 0, 0, 1, 4, 0.0f, 1.0f + (seed >> 8) * 1e-7f, (seed >> 4) * 1.37e-3f);
    b.thet[b.n - 1] = 0.05f + (seed >> 9) * 1.7e-7f;
    b.sig[b.n - 1] = (seed >> 12) * 3.1e-5f;
  }
  const std::string name = folder() + "/back.int";
  std::string rep;
  attach_report(&rep);
  open_new(unit(2), name);
  WRINT(unit(2), name, 0, b.list(), b.n);
  close(unit(2));
  attach_report(nullptr);
  Block back(40);
  const ReadResult r = read_file(name, 0, back);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.nref, b.n);
  // The reader keeps 2-theta in a float: a theta that no float 2-theta
  // gives (the search below, independent of the writer's) can come back
  // only to its neighbour.
  const float K = 114.59155f;
  auto reachable = [&](float theta) {
    float x = theta * K;
    for (int i = 0; i < 8; ++i) x = std::nextafter(x, 0.0f);
    for (int i = 0; i < 17; ++i, x = std::nextafter(x, INFINITY))
      if (x / K == theta) return true;
    return false;
  };
  int unreachable = 0;
  for (int i = 1; i <= b.n; ++i) {
    int j = 1;  // read back in order of angle
    while (j < r.nref && !(back.word(1, j) == b.word(1, i) && back.word(2, j) == b.word(2, i) &&
                           back.word(3, j) == b.word(3, i)))
      ++j;
    for (int w : {1, 2, 3, 5, 6}) EXPECT_EQ(back.word(w, j), b.word(w, i)) << i << " word " << w;
    if (reachable(b.thet[i - 1])) {
      EXPECT_EQ(back.thet[j - 1], b.thet[i - 1]) << i;
    } else {
      ++unreachable;
      EXPECT_EQ(std::fabs(back.thet[j - 1] - b.thet[i - 1]),
                std::fabs(std::nextafter(b.thet[i - 1], back.thet[j - 1]) - b.thet[i - 1]))
          << i;
    }
    EXPECT_EQ(back.lp[j - 1], b.lp[i - 1]) << i;
    EXPECT_EQ(back.ical[j - 1], b.ical[i - 1]) << i;
    EXPECT_EQ(back.sig[j - 1], b.sig[i - 1]) << i;
    EXPECT_EQ(back.code[j - 1].c[0], b.code[i - 1].c[0]) << i;
  }
  EXPECT_LT(unreachable, 10);
  EXPECT_EQ(rep.find("WARNING: " + name + ": values written wider"), 2u) << rep;
}

TEST(WRINT, NonFiniteValueStops) {
  Block b;
  b.add(1, 1, 1, 0, 1, 8, 28.4419f, 3.8491f, std::numeric_limits<float>::quiet_NaN());
  std::string rep;
  attach_report(&rep);
  try {
    WRINT(unit(6), "x.int", 0, b.list(), 1);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.text, "Intensity file x.int: reflection 1 has a value that is not a number");
  }
  attach_report(nullptr);
}

// ---- merging ----

struct Merge {
  std::vector<int> rivar = std::vector<int>(16, 0);
  std::vector<float> ricoef = std::vector<float>(16, 0.0f);
  std::vector<float> esd = std::vector<float>(MAXPAR, 0.0f);
  int status = -1;
  std::string report;
  void run(const std::string& name, bool exists, int kind, Block& b) {
    attach_report(&report);
    MRGINT(unit(1), unit(2), name, exists, kind, b.list(), {rivar.data(), 16}, {ricoef.data(), 16}, b.n,
           {esd.data(), MAXPAR}, status);
    commit_state_files();  // the end of the run
    attach_report(nullptr);
  }
};

// Three refined reflections, the second held (not a variable).
Block refined_block() {
  Block b;
  b.add(1, 1, 1, 0, 1, 8, 28.4419f, 3.8491f, 1100.0f);
  b.add(1, 1, 1, 0, 2, 8, 28.5141f, 3.8287f, 550.0f, '0');
  b.add(2, 2, 0, 0, 1, 12, 47.3000f, 1.5000f, 600.0f);
  b.sig[1] = 99.0f;  // a sigma read earlier does not stand for a held value
  return b;
}

TEST(MRGINT, FirstFileInListOrder) {
  const std::string name = folder() + "/first.int";
  Block b = refined_block();
  Merge m;
  m.rivar = {1, 0, 2};
  m.rivar.resize(16);
  m.ricoef = {-2.0f, 0.0f, 1.0f};
  m.ricoef.resize(16);
  m.esd[0] = 3.0f;
  m.esd[1] = 0.25f;
  const Block before = b;
  m.run(name, false, 0, b);
  EXPECT_EQ(m.status, 0);
  EXPECT_EQ(file_text(name), kHead +
                             "   1   1     1   1   1     8   28.4419    3.8491    1100.0000      6.0000  1\n"
                             "   2   2     1   1   1     8   28.5141    3.8287     550.0000      0.0000  0\n"
                             "   3   1     2   2   0    12   47.3000    1.5000     600.0000      0.2500  1\n");
  EXPECT_EQ(b.sig, before.sig);  // the shared records stay as they were
  EXPECT_EQ(b.ical, before.ical);
  EXPECT_EQ(folder_of(name), std::vector<std::string>{fs::path(name).filename()});
  // An empty list gives the header line alone.
  Block none;
  const std::string empty = (fs::path(name).parent_path() / "none.int").string();
  m.run(empty, false, 0, none);
  EXPECT_EQ(file_text(empty), kHead);
}

TEST(MRGINT, OldRecordsKeptAndSortedRefinedValuesWin) {
  const std::string name = folder() + "/old.int";
  put(name, kHead +
                "   1   1     3   1   1    24   56.1000    1.2000      70.0000      2.0000  1\n"   // kept
                "   2   1     1   1   1     8   28.4419    3.8491    1000.0000     12.5000  1\n"  // refined wins
                "   9   1     2   0   0     6   10.0000    9.0000      80.0000      3.0000  0\n"   // kept, first
                "   9   1     2   0   0     6   47.3000    9.0000      90.0000      4.0000  2\n"   // equal 2-theta
                "   4   2     2   2   0    12   47.4200    1.4900     300.0000      5.0000  1\n");  // Ka2 kept
  Block b = refined_block();
  Merge m;
  m.run(name, true, 0, b);
  EXPECT_EQ(m.status, 0);
  EXPECT_EQ(file_text(name), kHead +
                             "   1   1     2   0   0     6   10.0000    9.0000      80.0000      3.0000  0\n"
                             "   2   1     1   1   1     8   28.4419    3.8491    1100.0000      0.0000  1\n"
                             "   3   2     1   1   1     8   28.5141    3.8287     550.0000      0.0000  0\n"
                             "   4   1     2   2   0    12   47.3000    1.5000     600.0000      0.0000  1\n"
                             "   5   1     2   0   0     6   47.3000    9.0000      90.0000      4.0000  2\n"
                             "   6   2     2   2   0    12   47.4200    1.4900     300.0000      5.0000  1\n"
                             "   7   1     3   1   1    24   56.1000    1.2000      70.0000      2.0000  1\n");
  // The rewritten file reads back as it was written: a second merge keeps it.
  const std::string once = file_text(name);
  m.run(name, true, 0, b);
  EXPECT_EQ(file_text(name), once);
}

TEST(MRGINT, ModulatedRecordsMatchOnTheOrder) {
  const std::string name = folder() + "/mod.int";
  put(name, kHeadMod + "   1   1     1   1   1   1     8   30.0000    3.0000      70.0000      2.0000  1\n"
                       "   2   1     1   1   1   0     8   28.4419    3.8491      80.0000      3.0000  1\n");
  Block b;
  b.add(1, 1, 1, 0, 1, 8, 28.4419f, 3.8491f, 1100.0f);
  Merge m;
  m.run(name, true, 1, b);
  EXPECT_EQ(file_text(name), kHeadMod +
                             "   1   1     1   1   1   0     8   28.4419    3.8491    1100.0000      0.0000  1\n"
                             "   2   1     1   1   1   1     8   30.0000    3.0000      70.0000      2.0000  1\n");
}

TEST(MRGINT, UnreadableOldFileIsLeftAlone) {
  const std::string dir = folder();
  struct Row {
    const char* what;
    std::string text;
  };
  const Row rows[] = {
      {"bad record", kHead + "   1   1     1   1   1     8   28.4419    3.8491    1000.0000     12.5000 12\n"},
      {"empty", ""},
  };
  for (const Row& row : rows) {
    const std::string name = dir + "/bad.int";
    put(name, row.text);
    Block b = refined_block();
    Merge m;
    m.run(name, true, 0, b);
    EXPECT_EQ(m.status, 2) << row.what;
    EXPECT_EQ(file_text(name), row.text) << row.what;
  }
  // Existing at set-up but gone now.
  Block b = refined_block();
  Merge m;
  m.run(dir + "/gone.int", true, 0, b);
  EXPECT_EQ(m.status, 1);
  EXPECT_FALSE(fs::exists(dir + "/gone.int"));
}

TEST(MRGINT, MergedListBound) {
  const std::string dir = folder();
  Block big(MAXMRG + 1);
  for (int i = 0; i <= MAXMRG; ++i) big.add(i % 900, i / 900, 0, 0, 1, 1, 10.0f + i * 0.01f, 1.0f, 1.0f);
  try {
    check_merge_room(dir + "/x.int", big.n);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.text, "Too many reflections for intensity file " + dir +
                          "/x.int: it holds at most 2000 reflections of a phase.");
  }
  EXPECT_NO_THROW(check_merge_room("x.int", MAXMRG));
  // Old records that would pass the bound end the run before anything is
  // written.
  std::string old = kHead;
  for (int i = 0; i < 2; ++i) old += "   1   1   999   1   1     8   28.4419    3.8491    1000.0000     12.5000  1\n";
  put(dir + "/full.int", old);
  big.n = MAXMRG - 1;
  std::vector<int> rivar(MAXMRG + 1, 0);
  std::vector<float> ricoef(MAXMRG + 1, 0.0f), esd(MAXPAR, 0.0f);
  int status = -1;
  EXPECT_THROW(MRGINT(unit(1), unit(2), dir + "/full.int", true, 0, big.list(), {rivar.data(), MAXMRG + 1},
                      {ricoef.data(), MAXMRG + 1}, big.n, {esd.data(), MAXPAR}, status),
               Stop);
  EXPECT_EQ(file_text(dir + "/full.int"), old);
  close(unit(1));
}

// The old file stays byte for byte when the new one cannot be written.
std::string old_file(const std::string& name) {
  const std::string old = kHead + "   1   1     3   1   1    24   56.1000    1.2000      70.0000      2.0000  1\n";
  put(name, old);
  return old;
}

TEST(MRGINT, UnwritableFolderKeepsTheOldFile) {
  const std::string sub = folder() + "/locked";
  fs::create_directories(sub);
  const std::string name = sub + "/keep.int";
  const std::string old = old_file(name);
  // No temporary file can be made beside the old one.
  fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
  std::FILE* probe = std::fopen((sub + "/probe").c_str(), "w");
  if (probe) {
    std::fclose(probe);
    fs::permissions(sub, fs::perms::owner_all);
    GTEST_SKIP() << "the folder stays writable with these privileges (see FullDiskKeepsTheOldFile)";
  }
  Block b = refined_block();
  Merge m;
  m.run(name, true, 0, b);
  fs::permissions(sub, fs::perms::owner_all);
  EXPECT_EQ(m.status, 1);
  EXPECT_EQ(file_text(name), old);
}

TEST(MRGINT, FullDiskKeepsTheOldFile) {
  const std::string name = folder() + "/keep.int";
  const std::string old = old_file(name);
  // A disk that fills after 100 bytes: a file size limit (which privileges
  // do not lift), in a child process.
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{100, 100};
    setrlimit(RLIMIT_FSIZE, &lim);
    Block b = refined_block();
    Merge m;
    // The write failure ends the run, naming the file and the reason.
    try {
      m.run(name, true, 0, b);
    } catch (const Stop& s) {
      _exit(s.status == 1 && s.text == "zorvel: writing failed after the file was opened: " + name + ": File too large" ? 1 : 8);
    } catch (...) {
      _exit(9);
    }
    _exit(7);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  ASSERT_TRUE(WIFEXITED(ws));
  EXPECT_EQ(WEXITSTATUS(ws), 1);
  EXPECT_EQ(file_text(name), old);
  EXPECT_EQ(folder_of(name), std::vector<std::string>{fs::path(name).filename()});
}

TEST(MRGINT, StopWhileWritingKeepsTheOldFile) {
  const std::string name = folder() + "/keep.int";
  const std::string old = old_file(name);
  Block b = refined_block();
  b.ical[2] = std::numeric_limits<float>::infinity();
  Merge m;
  EXPECT_THROW(m.run(name, true, 0, b), Stop);
  attach_report(nullptr);
  abandon_outputs();  // as the program does after a stop
  EXPECT_EQ(file_text(name), old);
  EXPECT_EQ(folder_of(name), std::vector<std::string>{fs::path(name).filename()});
}

// ---- sorting ----

TEST(SRTINT, StableByAngle) {
  Block b;
  const float tt[6] = {30, 10, 20, 10, 30, 5};
  for (int i = 0; i < 6; ++i) b.add(i + 1, 0, 0, 0, 1, 1, tt[i], 1.0f, float(i));
  std::vector<int> index(6);
  SRTINT(b.list(), 6, {index.data(), 6}, MAXMRG);
  const int want[6] = {6, 2, 4, 3, 1, 5};  // h tells the original place
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(b.word(1, i), want[i - 1]) << i;
    EXPECT_EQ(b.ical[i - 1], float(want[i - 1] - 1)) << i;
  }
}

}  // namespace
}  // namespace zorvel
