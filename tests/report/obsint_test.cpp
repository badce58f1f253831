// Observed intensities, the Icalc/Iobs listing and the Bragg R-factors.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/bounds.h"
#include "common/formatter.h"
#include "refine/pntcal.h"
#include "report/obsint.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

// Reference data for one phase. Only phpar[0..2] and phpar[19..22] are filled by load, and the
// rest stay zero. thet holds each peak position divided by TTHDEG. want is the expected Iobs per
// reflection, and rbragg is the expected R-factor.
struct Phase {
  float phpar[23] = {};
  std::vector<float> thet, fwhm, ical, want;
  double rbragg = 0;
};
// One data set. tth, yobs, ybkg, ycalc and flag are parallel arrays with one entry per point. excl
// holds lower/upper limit pairs. Only dspar[0..2] are read.
struct DataSet {
  int code = 1, nph = 0;
  float pkbase = 0, asylim = 0, dspar[10] = {};
  std::vector<float> excl, tth, yobs, ybkg, ycalc;
  std::vector<int> flag;
  std::vector<Phase> phases;
};

// Parses keyword records. Every record after "dataset" attaches to out.back(), and "refl"/"rbragg"
// attach to its last phase, so the file must give a dataset before its points and phases. A file
// that fails to open yields an empty vector, and the size assertion in the caller then fails.
std::vector<DataSet> load(std::vector<double>& total) {
  std::ifstream in(std::string(ZORVEL_SOURCE_DIR) + "/tests/report/data/obsint_reference.txt");
  std::vector<DataSet> out;
  std::string key;
  while (in >> key) {
    if (key[0] == '#') {
      std::getline(in, key);
    } else if (key == "dataset") {
      DataSet d;
      // k and n are read only to step over them.
      int k, n;
      in >> k >> d.code >> d.pkbase >> d.asylim >> n >> d.nph;
      out.push_back(d);
    } else if (key == "dspar") {
      for (int i = 0; i < 3; ++i) in >> out.back().dspar[i];
    } else if (key == "excl") {
      int n;
      in >> n;
      // n regions take 2 * n floats, read in order as lower and upper limit.
      out.back().excl.resize(2 * n);
      for (float& e : out.back().excl) in >> e;
    } else if (key == "point") {
      DataSet& d = out.back();
      float t, yo, yb, yc;
      int f;
      in >> t >> yo >> yb >> yc >> f;
      d.tth.push_back(t);
      d.yobs.push_back(yo);
      d.ybkg.push_back(yb);
      d.ycalc.push_back(yc);
      d.flag.push_back(f);
    } else if (key == "phase") {
      Phase p;
      int n;
      in >> n >> p.phpar[0] >> p.phpar[1] >> p.phpar[2];
      for (int i = 19; i < 23; ++i) in >> p.phpar[i];
      out.back().phases.push_back(p);
    } else if (key == "refl") {
      Phase& p = out.back().phases.back();
      float pos, h, ic, io;
      in >> pos >> h >> ic >> io;
      // Dividing by TTHDEG is the inverse of the thet * TTHDEG used for the region limits in the
      // second test.
      p.thet.push_back(pos / TTHDEG);
      p.fwhm.push_back(h);
      p.ical.push_back(ic);
      p.want.push_back(io);
    } else if (key == "rbragg") {
      in >> out.back().phases.back().rbragg;
    } else if (key == "total") {
      // Reading until extraction fails leaves the stream failed, so "total" must be the last
      // record: the outer loop stops there.
      double t;
      while (in >> t) total.push_back(t);
    }
  }
  return out;
}

// Reads back the R-factor rows of a table: the numbers after the first one.
std::vector<double> row_values(const std::string& line) {
  std::istringstream f(line);
  std::vector<double> v;
  std::string w;
  // Skips the leading label, the data set number or the total's title.
  f >> w;
  double x;
  while (f >> x) v.push_back(x);
  return v;
}

// Returns an empty string if the file cannot be opened.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Against a direct evaluation of the partitioning sums (double precision,
// from the definitions): two data sets of one and two phases, a zero-point
// and peak-shift correction, asymmetry, an excluded region, unreached points
// and a stretch observed below the background.
TEST(Obsint, AgreesWithDirectEvaluation) {
  std::vector<double> total;
  std::vector<DataSet> sets = load(total);
  ASSERT_EQ(sets.size(), 2u);
  // Each data set owns a row of MAXREF slots, and its phases' reflections follow one another from
  // offset 0. This is the layout BRAGGR is told about through the MAXPH and MAXREF strides.
  auto iobs = std::make_unique<float[]>(MAXREF * MAXDS);
  auto ical = std::make_unique<float[]>(MAXREF * MAXDS);
  // nrefph[MAXPH * k + p] is the reflection count of phase p in set k. It tells BRAGGR where each
  // phase's run in the row ends.
  int nphase[MAXDS] = {}, nrefph[MAXPH * MAXDS] = {};
  // These flags check that the reference actually reaches both special outcomes: 0 for a stretch
  // below background and -1 for an excluded reflection.
  bool clamped = false, excluded = false;
  for (std::size_t k = 0; k < sets.size(); ++k) {
    DataSet& d = sets[k];
    nphase[k] = d.nph;
    int first = 0;
    for (std::size_t p = 0; p < d.phases.size(); ++p) {
      Phase& ph = d.phases[p];
      const int n = static_cast<int>(ph.thet.size());
      // OBSINT writes straight into the set's row at the phase's offset, so BRAGGR later reads the
      // same values.
      float* out = iobs.get() + MAXREF * k + first;
      OBSINT(d.code, d.asylim, d.pkbase, d.dspar, ph.phpar, d.yobs.data(), d.ycalc.data(), d.ybkg.data(),
             d.tth.data(), d.flag.data(), static_cast<int>(d.tth.size()), d.excl.data(),
             static_cast<int>(d.excl.size() / 2), ph.thet.data(), ph.fwhm.data(), ph.ical.data(), out, n);
      for (int r = 0; r < n; ++r) {
        // The tolerance is relative plus absolute. For want 500 it is 0.101; for want -1 it is
        // 0.0012, so -1 must come out nearly exact.
        EXPECT_NEAR(out[r], ph.want[r], 2e-4 * std::fabs(ph.want[r]) + 1e-3) << "data set " << k + 1 << " phase "
                                                                              << p + 1 << " reflection " << r + 1;
        ical[MAXREF * k + first + r] = ph.ical[r];
        clamped = clamped || ph.want[r] == 0.0f;
        excluded = excluded || ph.want[r] == -1.0f;
      }
      nrefph[MAXPH * k + p] = n;
      first += n;
    }
  }
  EXPECT_TRUE(clamped);
  EXPECT_TRUE(excluded);

  std::string rep;
  // The table goes both to the captured report text and to the file opened on unit 3. The two
  // copies are compared at the end.
  const std::string path = test_dir().string() + "/obsint_braggr.txt";
  attach_report(&rep);
  open_new(unit(3), path);
  BRAGGR(3, 2, nphase, iobs.get(), ical.get(), nrefph, MAXPH, MAXREF);
  close(unit(3));
  attach_report(nullptr);
  std::istringstream lines(rep);
  std::string line;
  std::vector<std::string> rows;
  // Empty lines are dropped, leaving five rows: the title, the phase header, one row per data set
  // and the total row.
  while (std::getline(lines, line))
    if (!line.empty()) rows.push_back(line);
  ASSERT_EQ(rows.size(), 5u) << rep;
  EXPECT_EQ(rows[1], "  Data set     phase  1     phase  2");
  const std::vector<double> r1 = row_values(rows[2]), r2 = row_values(rows[3]), rt = row_values(rows[4]);
  ASSERT_EQ(r1.size(), 2u);
  ASSERT_EQ(r2.size(), 1u);  // its own phase count
  ASSERT_EQ(rt.size(), 2u);
  // 0.011 allows for the two decimals the table prints.
  EXPECT_NEAR(r1[0], sets[0].phases[0].rbragg, 0.011);
  EXPECT_NEAR(r1[1], sets[0].phases[1].rbragg, 0.011);
  EXPECT_NEAR(r2[0], sets[1].phases[0].rbragg, 0.011);
  EXPECT_NEAR(rt[0], total[0], 0.011);
  EXPECT_NEAR(rt[1], total[1], 0.011);
  // The CYCLE file gets the same table, its title after one empty record.
  EXPECT_EQ(read_file(path), rep.substr(1));
}

// Excluded only strictly inside a region: a reflection on a limit is shared
// out like any other; points flagged other than 1 add nothing.
TEST(Obsint, ExcludedRegionLimitsAndUnreachedPoints) {
  std::vector<float> tth, yobs, ycalc, ybkg;
  std::vector<int> flag;
  // 201 points from 40.0 to 50.0 in steps of 0.05. Everywhere ycalc - ybkg = 100 and yobs - ybkg =
  // 50, so each reflection's share is scaled by 50/100.
  for (int i = 0; i < 201; ++i) {
    tth.push_back(40.0f + 0.05f * static_cast<float>(i));
    ybkg.push_back(10.0f);
    ycalc.push_back(110.0f);
    yobs.push_back(60.0f);
    flag.push_back(1);
  }
  const float thet[3] = {0.38f, 0.40f, 0.42f};
  // The limits sit exactly on the first and third reflections. Only the middle one lies strictly
  // inside, so only it gets -1.
  const float lo = thet[0] * TTHDEG, hi = thet[2] * TTHDEG;
  const float excl[2] = {lo, hi};
  const float fwhm[3] = {0.2f, 0.2f, 0.2f}, ical[3] = {100.0f, 100.0f, 100.0f};
  float phpar[23] = {}, dspar[10] = {}, iobs[3];
  OBSINT(1, 0.0f, 3.0f, dspar, phpar, yobs.data(), ycalc.data(), ybkg.data(), tth.data(), flag.data(), 201, excl,
         1, thet, fwhm, ical, iobs, 3);
  // Half of the calculated intensity above background is observed.
  EXPECT_NEAR(iobs[0], 50.0f, 0.5f);
  EXPECT_EQ(iobs[1], -1.0f);
  EXPECT_NEAR(iobs[2], 50.0f, 0.5f);
  // With no point flagged 1 nothing is summed, and the two reflections outside the region come out
  // 0.
  for (int& f : flag) f = 0;
  OBSINT(1, 0.0f, 3.0f, dspar, phpar, yobs.data(), ycalc.data(), ybkg.data(), tth.data(), flag.data(), 201, excl,
         1, thet, fwhm, ical, iobs, 3);
  EXPECT_EQ(iobs[0], 0.0f);
  EXPECT_EQ(iobs[2], 0.0f);
}

TEST(Braggr, LayoutAndPhasesWithoutObservedIntensity) {
  auto iobs = std::make_unique<float[]>(MAXREF * MAXDS);
  auto ical = std::make_unique<float[]>(MAXREF * MAXDS);
  // Phase 1: Iobs 90 and 0 against Icalc 100 and 10: R = 100 * 20 / 90.
  // Phase 2: its only reflection excluded (-1): R = -1.00; phase 3: Iobs 0.
  const float io[] = {90.0f, 0.0f, -1.0f, 0.0f};
  const float ic[] = {100.0f, 10.0f, 5.0f, 7.0f};
  for (int r = 0; r < 4; ++r) {
    iobs[r] = io[r];
    ical[r] = ic[r];
  }
  // Only data set 1 is given phases. nrefph {2, 1, 1} splits the four reflections in order among
  // its three phases.
  int nphase[MAXDS] = {3};
  int nrefph[MAXPH * MAXDS] = {2, 1, 1};
  std::string rep;
  const std::string path = test_dir().string() + "/braggr_layout.txt";
  attach_report(&rep);
  open_new(unit(3), path);
  BRAGGR(3, 1, nphase, iobs.get(), ical.get(), nrefph, MAXPH, MAXREF);
  close(unit(3));
  attach_report(nullptr);
  // The file copy lacks the first empty line that the report stream carries, hence the extra "\n"
  // in the report comparison.
  const std::string table =
      "\n  Derived BRAGG R-Factors:\n"
      "\n  Data set     phase  1     phase  2     phase  3\n"
      "      1           22.22        -1.00        -1.00\n"
      "\n";
  EXPECT_EQ(rep, "\n" + table);
  EXPECT_EQ(read_file(path), table);
}

TEST(Lstint, LayoutsByPhaseKind) {
  // Seven ints per reflection, passed flat to LSTINT. The second reflection has Iobs -1 and is
  // absent from every layout, yet numbering still counts it, so the rows are 1 and 3.
  const int hkl[3][7] = {{1, 1, 1, 0, 1, 8, 1}, {2, 0, 0, 1, 2, 6, 1}, {2, 2, 0, -1, 1, 12, 1}};
  const float thet[3] = {0.2382f, 0.2766f, 0.3912f};
  const float ical[3] = {1234.5f, 10.0f, 20.0f};
  const float iobs[3] = {1200.25f, -1.0f, 25.5f};
  // For kind 2, H K L = h k l + n * q. For example, reflection 3 with n = -1 gives 2 - 0.5 = 1.5,
  // 2.0 and 0 - 0.25 = -0.25, printed as -0.2.
  const float q[3] = {0.5f, 0.0f, 0.25f};
  struct Row { int kind; const char* want; };
  const Row rows[] = {
      {0,
       "\n   No. Co.     h   k   l  Mult    Pos.       Icalc        Iobs       Diff.\n"
       "     1   1     1   1   1     8  27.296     1234.50     1200.25      -34.25\n"
       "     3   1     2   2   0    12  44.828       20.00       25.50        5.50\n"},
      {1,
       "\n   No. Co.     h   k   l   n  Mult    Pos.       Icalc        Iobs       Diff.\n"
       "     1   1     1   1   1   0     8  27.296     1234.50     1200.25      -34.25\n"
       "     3   1     2   2   0  -1    12  44.828       20.00       25.50        5.50\n"},
      {2,
       "\n   No.      H     K     L   Mult    Pos.       Icalc        Iobs       Diff.\n"
       "     1     1.0   1.0   1.0     8  27.296     1234.50     1200.25      -34.25\n"
       "     3     1.5   2.0  -0.2    12  44.828       20.00       25.50        5.50\n"},
  };
  for (const Row& w : rows) {
    std::string rep;
    attach_report(&rep);
    // Kind 0 lists h k l alone, kind 1 adds the n column, and kind 2 prints the shifted H K L with
    // one decimal.
    LSTINT(6, w.kind, q, &hkl[0][0], thet, ical, iobs, 3);
    attach_report(nullptr);
    EXPECT_EQ(rep, w.want) << "kind " << w.kind;
  }
}

}  // namespace
}  // namespace zorvel
