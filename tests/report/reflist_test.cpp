// Reflection listings of a phase, the merged list and the hkl file, in each
// layout kind, on a small hand-made list (cubic cell a = 4).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "common/bounds.h"
#include "common/formatter.h"
#include "common/stop.h"
#include "crystal/reccel.h"
#include "report/reflist.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

// Three reflections: (1,0,0) order 0, (1,1,0) order 1 of component 2, (0,0,0).
struct Fixture {
  // Each reflection has seven values: h, k, l, the order m, the component, the multiplicity and
  // the phase. The listings show the order as n, the component as Co and the last value as Ph.
  int hkl[21] = {1, 0, 0, 0, 1, 6, 1,  //
                 1, 1, 0, 1, 2, 12, 2,  //
                 0, 0, 0, 0, 1, 1, 1};
  // Theta is in radians: 0.2 lists as a 2-theta of 22.9183 degrees. With a = 4, (1,0,0) gives d =
  // 4.0000, and a zero theta lists zeros for both 2-theta and d.
  float thet[3] = {0.2f, 0.3f, 0.0f};
  float lp[3] = {12.3456f, 7.5f, 0.0f};
  float fwhm[3] = {0.1f, 0.125f, 0.2f};
  // The wave vector moves reflection 2 (order 1) to H = 1 + 0.5 = 1.5, K = 1, so d = 4 / sqrt(1.5²
  // + 1) = 2.2188.
  float q[3] = {0.5f, 0.0f, 0.0f};
  float rmet[13];
  std::string rep;
  Fixture() {
    const float cell[6] = {4, 4, 4, 90, 90, 90};
    // RECCEL fills rmet from the cell, and the listings take their d values from rmet.
    RECCEL(cell, rmet);
    // Report output goes into rep until the destructor detaches it. Each Fixture therefore
    // captures only its own listing, and no later write reaches a destroyed string.
    attach_report(&rep);
  }
  ~Fixture() { attach_report(nullptr); }
};

// Kind 0 lists integer h k l with the component. Kind 1 adds the order n. Kind 2 drops the
// component and prints the real position h + m q to one decimal.
TEST(LSTREF, LayoutsByPhaseKind) {
  struct Row {
    int kind;
    const char* want;
  };
  const Row rows[] = {
      {0,
       "   No. Co.   2-theta      d        Lopo      Fwhm        h   k   l    Mult\n"
       "     1   1   22.9183    4.0000   12.3456    0.1000       1   0   0       6\n"
       // d is that of the position h + m q in every layout
       "     2   2   34.3775    2.2188    7.5000    0.1250       1   1   0      12\n"
       "     3   1    0.0000    0.0000    0.0000    0.2000       0   0   0       1\n"},
      {1,
       "   No. Co.   2-theta      d        Lopo      Fwhm        h   k   l   n    Mult\n"
       "     1   1   22.9183    4.0000   12.3456    0.1000       1   0   0   0       6\n"
       "     2   2   34.3775    2.2188    7.5000    0.1250       1   1   0   1      12\n"
       "     3   1    0.0000    0.0000    0.0000    0.2000       0   0   0   0       1\n"},
      {2,
       "   No.   2-theta      d        Lopo      Fwhm       H     K     L     Mult\n"
       "     1   22.9183    4.0000   12.3456    0.1000     1.0   0.0   0.0       6\n"
       "     2   34.3775    2.2188    7.5000    0.1250     1.5   1.0   0.0      12\n"
       "     3    0.0000    0.0000    0.0000    0.2000     0.0   0.0   0.0       1\n"},
  };
  for (const Row& r : rows) {
    Fixture f;
    LSTREF(6, r.kind, f.rmet, f.q, f.hkl, f.thet, f.fwhm, f.lp, 3, MAXREF);
    EXPECT_EQ(f.rep, r.want) << "kind " << r.kind;
  }
}

// Integer indices, order and real position appear side by side, with 2-theta to three decimals and
// d to five.
TEST(LSTHKL, RealPositions) {
  Fixture f;
  LSTHKL(6, f.rmet, f.q, f.hkl, f.thet, 3, MAXREF);
  EXPECT_EQ(f.rep,
            "   No. Co.     h   k   l   n     H       K       L    Mult   2-theta      d\n"
            "     1   1     1   0   0   0   1.000   0.000   0.000     6    22.918   4.00000\n"
            "     2   2     1   1   0   1   1.500   1.000   0.000    12    34.377   2.21880\n"
            "     3   1     0   0   0   0   0.000   0.000   0.000     1     0.000   0.00000\n");
}

// The merged list runs in index order and carries the phase; the magnetic
// layout takes the wave vector of each reflection's phase.
TEST(HKLFIL, MergedListOnTheReport) {
  // Each phase has 23 values. Offset 23·1 + 10 is the first q component of phase 2, so in the
  // magnetic layout only the reflections of phase 2 move.
  float phpar[23 * MAXPH] = {};
  phpar[23 * 1 + 10] = 0.5f;  // phase 2: q = (0.5, 0, 0)
  // Row i of the merged list is reflection index[i], counted from one, so the (0,0,0) reflection
  // comes first.
  const int index[3] = {3, 1, 2};
  struct Row {
    int kind;
    const char* want;
  };
  const Row rows[] = {
      {0,
       "   No. Ph. Co.     2-Theta       Lopo        Fwhm        h   k   l    Mult\n"
       "     1   1   1      0.0000      0.0000      0.2000       0   0   0       1\n"
       "     2   1   1     22.9183     12.3456      0.1000       1   0   0       6\n"
       "     3   2   2     34.3775      7.5000      0.1250       1   1   0      12\n"},
      {1,
       "   No. Ph. Co.     2-Theta       Lopo        Fwhm        h   k   l   n    Mult\n"
       "     1   1   1      0.0000      0.0000      0.2000       0   0   0   0       1\n"
       "     2   1   1     22.9183     12.3456      0.1000       1   0   0   0       6\n"
       "     3   2   2     34.3775      7.5000      0.1250       1   1   0   1      12\n"},
      {2,
       "   No. Ph. Co.     2-Theta       Lopo        Fwhm         H     K     L     Mult\n"
       "     1   1   1      0.0000      0.0000      0.2000       0.0   0.0   0.0       1\n"
       "     2   1   1     22.9183     12.3456      0.1000       1.0   0.0   0.0       6\n"
       "     3   2   2     34.3775      7.5000      0.1250       1.5   1.0   0.0      12\n"},
  };
  for (const Row& r : rows) {
    Fixture f;
    // Unit 6 writes to the report, and the title passed here does not appear in the expected text.
    HKLFIL(6, "", r.kind, phpar, "not on the report", f.hkl, index, f.thet, f.fwhm, f.lp, 3,
           MAXREF, MAXPH);
    EXPECT_EQ(f.rep, r.want) << "kind " << r.kind;
  }
}

TEST(HKLFIL, FileStartsWithTheTitle) {
  Fixture f;
  float phpar[23 * MAXPH] = {};
  const int index[3] = {3, 1, 2};
  const std::string name = test_dir().string() + "/hklfil_test.hkl";
  std::string title = "Silicon standard";
  // The first line of the file is this title, padded to 70 characters.
  title.resize(70, ' ');
  HKLFIL(2, name, 0, phpar, title, f.hkl, index, f.thet, f.fwhm, f.lp, 3, MAXREF, MAXPH);
  std::ifstream in(name);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), title + "\n" +
                           "   No. Ph. Co.     2-Theta       Lopo        Fwhm        h   k   l    Mult\n"
                           "     1   1   1      0.0000      0.0000      0.2000       0   0   0       1\n"
                           "     2   1   1     22.9183     12.3456      0.1000       1   0   0       6\n"
                           "     3   2   2     34.3775      7.5000      0.1250       1   1   0      12\n");
  // Writing to a file leaves the report empty.
  EXPECT_EQ(f.rep, "");
  std::remove(name.c_str());
}

TEST(HKLFIL, UnwritableFileStops) {
  Fixture f;
  float phpar[23 * MAXPH] = {};
  const int index[3] = {1, 2, 3};
  try {
    HKLFIL(2, "/nonexistent-dir/x.hkl", 0, phpar, "t", f.hkl, index, f.thet, f.fwhm, f.lp, 3,
           MAXREF, MAXPH);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& s) {
    // A file that cannot be opened stops the run with the report message, the system error and
    // status 1.
    EXPECT_EQ(s.text, " Cannot open hkl file\nzorvel: cannot create /nonexistent-dir/x.hkl: No such file or directory");
    EXPECT_EQ(s.status, 1);
  }
}

}  // namespace
}  // namespace zorvel
