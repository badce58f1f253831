// GENREF as the driver calls it: report lines, sorted list completed with
// LP factors and widths, instrument-angle defaults, and its stops.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <memory>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "crystal/genref.h"
#include "crystal/lpfact.h"

namespace zorvel {
namespace {

struct GenCall {
  std::unique_ptr<Records> r = std::make_unique<Records>();
  std::string rep;
  float uvw[3] = {0.0f, 0.0f, 0.01f};
  float q[3] = {0, 0, 0};
  float cell[6] = {4, 4, 4, 90, 90, 90};
  float wave[2] = {1.5406f, 0.0f};
  float mon = 0, ana = 0;
  int geom = 3;
  GenCall() {
    r->sym.NSYM(1) = 1;
    r->sym.CENTRO(1) = 2;
    r->sym.LAUE(1) = 11;
    r->sym.LATTIC(1) = "P";
    for (int i = 1; i <= 3; ++i) r->sym.ROT(i, i, 1, 1) = 1;
    attach_report(&rep);
  }
  ~GenCall() { attach_report(nullptr); }
  // Generates phase iph of data set 1 from reflection iref0 on.
  void gen(int laue, float lo, float hi, int iref0 = 1, int iph = 1, float pkbase = 0.0f) {
    GENREF(0, phase_sym(r->sym, 1), laue, geom, 0, uvw, q, cell, wave, mon, ana, lo, hi,
           ref_block(r->rf, 1, iref0, iph), r->rf.NREFPH(iph, 1), pkbase);
  }
  // The run's stop, or a failure when there was none.
  Stop stopped(int laue, float lo, float hi, int iref0 = 1, int iph = 1) {
    try {
      gen(laue, lo, hi, iref0, iph);
    } catch (const Stop& s) {
      return s;
    }
    ADD_FAILURE() << "no stop";
    return {};
  }
};

// With a peak base the list takes in the reflections outside the range
// whose windows reach into it, and no others: a = 4, Cu K-alpha1, FWHM 0.1,
// windows of 0.4 either side. The positions by 2 arcsin(lambda / 2d).
TEST(GENREF, WindowsReachingTheRange) {
  auto tth = [](int n2) { return 360.0 / M_PI * std::asin(1.5406 * std::sqrt(double(n2)) / 8.0); };
  // (1 1 1) at 38.969, (2 2 0) at 66.007; (2 0 0), (2 1 0), (2 1 1) between.
  struct Case {
    float lo, hi;
    int n;
  };
  const Case cases[] = {
      {39.27f, 65.71f, 5},  // (1 1 1) 0.3 below, (2 2 0) 0.3 above: both reach in
      {39.47f, 65.51f, 3},  // both 0.5 away: neither
      {45.30f, 45.31f, 1},  // a range inside one window
  };
  ASSERT_NEAR(tth(3), 38.969, 0.001);
  ASSERT_NEAR(tth(8), 66.007, 0.001);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lo);
    GenCall t;
    t.gen(11, c.lo, c.hi, 1, 1, 4.0f);
    EXPECT_EQ(t.r->rf.NREFPH(1, 1), c.n);
    for (int i = 1; i <= t.r->rf.NREFPH(1, 1); ++i) {
      const double at = t.r->rf.RFTHET(i, 1) * 360.0 / M_PI;
      EXPECT_TRUE(at + 0.4 >= c.lo && at - 0.4 <= c.hi) << at;
    }
  }
  // Without a peak base the range alone: (1 1 1) and (2 2 0) stay out.
  GenCall t;
  t.gen(11, 39.27f, 65.71f);
  EXPECT_EQ(t.r->rf.NREFPH(1, 1), 3);
}

// A cubic cell that puts (5 1 1) and (3 3 3) at 179.7 degrees, where the
// Caglioti width is about 38 degrees, and (5 1 0), (4 3 1) at 157.81: with
// data to 150 the list takes in the pair at 157.81, whose windows reach the
// data by 25 widths at 150 (9.7 degrees), but not the pair near 180.
TEST(GENREF, NoReflectionNear180ReachesTheData) {
  GenCall t;
  t.cell[0] = t.cell[1] = t.cell[2] = 4.00261f;
  t.uvw[0] = 0.01f;
  t.gen(11, 100.0f, 150.0f, 1, 1, 25.0f);
  float top = 0.0f;
  for (int i = 1; i <= t.r->rf.NREFPH(1, 1); ++i) top = std::max(top, t.r->rf.RFTHET(i, 1) * 114.59155f);
  EXPECT_NEAR(top, 157.81f, 0.01f);
}

TEST(GENREF, ReportSortedListAndFactors) {
  GenCall t;
  t.gen(11, 20, 60);
  EXPECT_EQ(t.rep,
            "\n  Laue symmetry m 3b m   will be used to generate indices.\n"
            "  No extinction\n"
            "\n  Number of reflections :      6\n"
            "\n  Monochromator angle of 10 degrees or less:  28.0600 degrees used (Bragg-Brentano); 180 for no "
            "monochromator\n");
  const int n = t.r->rf.NREFPH(1, 1);
  ASSERT_EQ(n, 6);  // 100 110 111 200 210 211 up to 60 degrees with a = 4
  EXPECT_EQ(t.mon, 28.06f);
  for (int i = 1; i <= n; ++i) {
    const float th = t.r->rf.RFTHET(i, 1);
    if (i > 1) {
      EXPECT_LT(t.r->rf.RFTHET(i - 1, 1), th);
    }
    EXPECT_EQ(t.r->rf.RFLP(i, 1), LPFACT(3, 28.06f, 0, th));
    EXPECT_NEAR(t.r->rf.RFFWHM(i, 1), 0.1f, 1e-7);
  }
  EXPECT_EQ(t.r->rf.RFHKL(1, 1, 1), 0);
  EXPECT_EQ(t.r->rf.RFHKL(3, 1, 1), 1);
  EXPECT_EQ(t.r->rf.RFHKL(6, 1, 1), 6);
}

// Each default that replaces a given angle is named on the report, once:
// the second phase of the data set finds the default in place.
TEST(GENREF, InstrumentDefaultsByGeometry) {
  struct Row {
    int geom;
    float mon, ana, want_mon, want_ana;
    const char* note;  // nullptr: none
  };
  const float syn = float(std::asin(0.15373 * 1.5406)) * 114.59155f;
  const char* guinier = "Monochromator angle of 10 degrees or less:  27.2000 degrees used (Guinier); 180 for no "
                        "monochromator";
  const Row rows[] = {
      {1, 5.0f, 0, 27.2f, 0, guinier},
      {2, 10.0f, 0, 27.2f, 0, guinier},
      {6, 0, 0, 27.2f, 0, guinier},
      {1, 12.0f, 0, 12.0f, 0, nullptr},
      {3, 180.0f, 0, 180.0f, 0, nullptr},
      {3, 0, 0, 28.06f, 0,
       "Monochromator angle of 10 degrees or less:  28.0600 degrees used (Bragg-Brentano); 180 for no monochromator"},
      {4, 0.5f, 0.0f, 0.5f, syn, "Analysator angle below 0.01 degrees: 2 arcsin(0.15373 lambda1) =  27.3998 degrees used"},
      {4, 0.5f, 20.0f, 0.5f, 20.0f, nullptr},
      {5, 0, 0, 0, 0, nullptr}};
  for (const Row& row : rows) {
    GenCall t;
    t.geom = row.geom;
    t.mon = row.mon;
    t.ana = row.ana;
    t.gen(11, 20, 60);
    t.gen(11, 20, 60, 1 + t.r->rf.NREFPH(1, 1), 2);
    EXPECT_FLOAT_EQ(t.mon, row.want_mon) << row.geom;
    EXPECT_FLOAT_EQ(t.ana, row.want_ana) << row.geom;
    const std::size_t at = row.note ? t.rep.find(row.note) : std::string::npos;
    if (row.note) {
      EXPECT_NE(at, std::string::npos) << row.geom << t.rep;
      EXPECT_EQ(t.rep.find(row.note, at + 1), std::string::npos) << "twice: " << row.geom;
    } else {
      EXPECT_EQ(t.rep.find(" degrees used"), std::string::npos) << row.geom << t.rep;
    }
  }
}

TEST(GENREF, Stops) {
  {
    GenCall t;
    EXPECT_EQ(t.stopped(16, 20, 60).text, "");
    EXPECT_EQ(t.rep, "\n  Unknown Laue group : 16\n\n");
  }
  {
    GenCall t;
    const Stop s = t.stopped(11, 20.5f, 21.0f);
    EXPECT_EQ(s.text, "");
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(t.rep.substr(t.rep.find("No reflections") - 3),
              "\n  No reflections in the 2theta region   20.500 -   21.000\n\n");
  }
  for (float l1 : {0.0f, 1e-4f}) {  // an index box without bound
    GenCall t;
    t.wave[0] = l1;
    t.stopped(11, 20, 60);
    EXPECT_EQ(t.rep.substr(t.rep.find("ERROR") - 3),
              "\n  ERROR: Wavelength too small for the reflection generation:\n"
              "  indices above  1000 would be needed.\n");
  }
  {
    GenCall t;
    t.uvw[2] = 0;
    t.stopped(11, 20, 60);
    EXPECT_EQ(t.rep.substr(t.rep.find("ERROR") - 3),
              "\n  ERROR: Fwhm at 2theta =  22.206 degree lower or equal zero.\n");
  }
}

// The list of a data set holds MAXREF reflections for all its phases: a later
// phase gets only the room the earlier ones left, and never more.
TEST(GENREF, LaterPhaseGetsTheRoomLeft) {
  GenCall t;
  t.gen(11, 20, 60, MAXREF - 5, 2);
  EXPECT_EQ(t.r->rf.NREFPH(2, 1), 6);  // exactly fills 2495..2500
  GenCall u;
  const Stop s = u.stopped(11, 20, 70, MAXREF - 5, 2);  // seven: 220 at 66 degrees
  EXPECT_EQ(s.text, "");
  EXPECT_EQ(u.rep.substr(u.rep.find("Too many") - 3),
            "\n  Too many reflections!!!\n"
            "  Phase  2 of data set  1: a data set holds at most  2500 reflections.\n");
  GenCall v;
  v.stopped(11, 20, 60, MAXREF + 1, 3);  // list already full
  EXPECT_NE(v.rep.find("Phase  3 of data set  1"), std::string::npos);
}

// The satellite and magnetic generators keep each position and add their
// advice to the capacity message.
TEST(add_reflection, PositionsAndAdvice) {
  auto rf = std::make_unique<REFLS>();
  std::string rep;
  attach_report(&rep);
  const float cell[6] = {4, 4, 4, 90, 90, 90};
  const float wave[2] = {1.5406f, 1.5444f};
  const GenWindow win = gen_window(cell, wave, 10, 90);
  RefBlock out = ref_block(*rf, 2, MAXREF - 2, 1);  // room for three
  int n = 0;
  const float H[3] = {1.5f, 0, 0};
  add_reflection(win, 1.5f * 1.5f / 16.0f, 1, 0, 0, 1, 6, out, n, H, true);
  ASSERT_EQ(n, 2);  // both components
  EXPECT_EQ(rf->RFHMAG(1, 2), 1.5f);
  EXPECT_EQ(rf->RFHKL(4, MAXREF - 1, 2), 1);
  EXPECT_EQ(rf->RFHKL(5, MAXREF - 1, 2), 2);
  EXPECT_THROW(add_reflection(win, 1.5f * 1.5f / 16.0f, 1, 0, 0, 1, 6, out, n, H, true), Stop);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(rep,
            "\n  Too many reflections!!!\n  Please, select a smaller theta region.\n"
            "  Phase  1 of data set  2: a data set holds at most  2500 reflections.\n");
  attach_report(nullptr);
}

}  // namespace
}  // namespace zorvel
