// The new INPUT file on records filled by a real read of an INPUT file, with
// the values changed as a refinement would change them: against golden
// files, and read back through the INPUT file reader.
#include "job/newinp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/rewrite.h"
#include "common/stop.h"
#include "job/readin.h"
#include "fixture.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;
using testing_job::read_file;

const fs::path kFixtures = fs::path(ZORVEL_SOURCE_DIR) / "tests/job/data/newinp";

struct Rewritten {
  std::unique_ptr<Records> r = std::make_unique<Records>();
  fs::path dir, inp;
  std::string report, stop_text;
  bool stopped = false;
};

// READIN on a copy of the fixture, `change` on the records (and files),
// then the save copy and the new INPUT file as the driver makes them.
// `between` runs after the save copy is made and before the new file.
Rewritten rewrite(const std::string& fixture, const std::function<void(Rewritten&)>& change,
                  const std::string& folder = "", const std::function<void(Rewritten&)>& between = {}) {
  forget_files();  // each call a run of its own
  Rewritten run;
  // A folder per test: the tests run in parallel.
  run.dir = test_dir() / "newinp_test" / (folder.empty() ? fixture : folder);
  fs::remove_all(run.dir);
  fs::create_directories(run.dir);
  run.inp = run.dir / (fixture + ".inp");
  fs::copy_file(kFixtures / (fixture + ".inp"), run.inp);
  Records& r = *run.r;
  r.job.INPFIL.set(run.inp.string());
  attach_report(&run.report);
  try {
    READIN(unit(1), r);
    if (r.job.JOBTYP >= 2) r.job.NDSET = 1;
    change(run);
    run.report.clear();
    BAKCPY(unit(2), r.job.INPFIL, r.job.BAKFNM);
    if (between) between(run);
    NEWINP(unit(1), unit(2), r);
    commit_state_files();  // the end of the run
  } catch (const Stop& s) {
    run.stopped = true;
    run.stop_text = s.text;
    close(unit(1));
    abandon_outputs();  // as the program does after a stop
  }
  attach_report(nullptr);
  return run;
}

// What a refinement does to every value that the new file carries.
void refine_all(Rewritten& run) {
  Records& r = *run.r;
  auto shift = [](float& v, float by) { v = v * 1.0173f + by; };
  for (int k = 1; k <= r.job.NDSET; ++k) {
    for (int i = 1; i <= 10; ++i) shift(r.ds.DSPAR(i, k), 0.0031f * i);
    shift(r.ds.WAVE(1, k), 0.0001f);
    shift(r.ds.WAVE(2, k), 0.0002f);
    shift(r.ds.WRATIO(2, k), 0.01f);
    r.ds.TTHMIN(k) = 10.01f;  // the measured range
    r.ds.TTHMAX(k) = 99.99f;
    r.ds.STEP(k) = 0.01993f;
    for (int p = 1; p <= r.ds.NPHASE(k); ++p) {
      for (int i = 1; i <= 6; ++i) shift(r.ph.PHCELL(i, p, k), 0.0007f * i);
      for (int i = 1; i <= 23; ++i) shift(r.ph.PHPAR(i, p, k), 0.00011f * i);
      for (int i = 1; i <= 3; ++i) shift(r.ph.POVEC(i, p, k), 0.1f * i);
    }
  }
  for (int a = 1; a <= MAXAT; ++a)
    for (int i = 1; i <= 14; ++i) shift(r.at.ATPAR(i, a), 0.00013f * i);
}

// Each value of the new file read back as exactly the value the records
// held.
void expect_read_back(const Rewritten& run) {
  auto back = std::make_unique<Records>();
  Records& b = *back;
  b.job.INPFIL.set(run.inp.string());
  std::string report;
  attach_report(&report);
  forget_files();  // the next run's reading
  try {
    READIN(unit(1), b);
  } catch (const Stop& s) {
    ADD_FAILURE() << "the new INPUT file does not read: " << s.text << "\n" << report;
    close(unit(1));
  }
  attach_report(nullptr);
  const Records& r = *run.r;
  auto same = [](float want, float got, const std::string& what) { EXPECT_EQ(got, want) << what; };
  const int nds = r.job.JOBTYP >= 2 ? 1 : r.job.NDSET;
  for (int k = 1; k <= nds; ++k) {
    const std::string ds = " data set " + std::to_string(k);
    if (r.ds.BKGCOD(k) == 0)
      for (int i = 4; i <= 9; ++i) same(r.ds.DSPAR(i, k), b.ds.DSPAR(i, k), "BAC" + ds);
    same(r.ds.WAVE(1, k), b.ds.WAVE(1, k), "WVL 1" + ds);
    same(r.ds.WAVE(2, k), b.ds.WAVE(2, k), "WVL 2" + ds);
    same(r.ds.WRATIO(2, k), b.ds.WRATIO(2, k), "WVL 3" + ds);
    same(r.ds.TTHMIN(k), b.ds.TTHMIN(k), "THE 1" + ds);
    same(r.ds.TTHMAX(k), b.ds.TTHMAX(k), "THE 2" + ds);
    same(r.ds.STEP(k), b.ds.STEP(k), "THE 3" + ds);
    for (int i = 1; i <= 3; ++i) same(r.ds.DSPAR(i, k), b.ds.DSPAR(i, k), "THE " + std::to_string(i + 3) + ds);
    for (int p = 1; p <= r.ds.NPHASE(k); ++p) {
      const std::string ph = " phase " + std::to_string(p) + ds;
      auto par = [&](int i) { return r.ph.PHPAR(i, p, k); };
      auto got = [&](int i) { return b.ph.PHPAR(i, p, k); };
      for (int i = 1; i <= 6; ++i) same(r.ph.PHCELL(i, p, k), b.ph.PHCELL(i, p, k), "MET" + ph);
      if (r.ph.PHKIND(p) == 1)
        for (int i = 11; i <= 13; ++i) same(par(i), got(i), "WAV" + ph);
      for (int i : {4, 5, 8, 9, 10}) same(par(i), got(i), "PRO " + std::to_string(i) + ph);
      for (int i : {1, 2, 3}) same(par(i), got(i), "ETA " + std::to_string(i) + ph);
      for (int i = 20; i <= 23; ++i) same(par(i), got(i), "ASY" + ph);
      if (r.job.JOBTYP == 1) {
        for (int i : {6, 7}) same(par(i), got(i), "PRE" + ph);
        for (int i = 1; i <= 3; ++i) same(r.ph.POVEC(i, p, k), b.ph.POVEC(i, p, k), "PRE hkl" + ph);
      }
    }
  }
  if (r.job.JOBTYP == 1) {
    for (int p = 1, a = 1; p <= r.ds.NPHASE(1); ++p)
      for (int n = 1; n <= r.ph.NATOM(p); ++n, ++a) {
        EXPECT_EQ(b.at.ATNAME(a), r.at.ATNAME(a));
        same(r.at.ATMULT(a), b.at.ATMULT(a), "ATO mult " + std::to_string(a));
        const int last = r.ph.PHKIND(p) == 2 ? 14 : 11;  // moments only on magnetic atom lines
        for (int i = 1; i <= last; ++i)
          same(r.at.ATPAR(i, a), b.at.ATPAR(i, a), "ATO " + std::to_string(a) + " value " + std::to_string(i));
      }
  }
}

struct Golden {
  const char* fixture;
  std::function<void(Rewritten&)> change;
  const char* expected;  // file under tests/job/data/newinp
};

class NewInputFile : public ::testing::TestWithParam<Golden> {};

// One data set with continued and comment lines; two data sets and two
// phases, one with a background file; a magnetic phase; job type 5, whose
// "PRE>" and "ATO>" lines are copied.
TEST_P(NewInputFile, MatchesItsGoldenAndReadsBack) {
  const Golden& g = GetParam();
  const Rewritten run = rewrite(g.fixture, g.change);
  ASSERT_FALSE(run.stopped) << run.stop_text << "\n" << run.report;
  EXPECT_EQ(read_file(run.inp), read_file(kFixtures / g.expected)) << "actual: " << run.inp;
  EXPECT_EQ(read_file(run.dir / (std::string(g.fixture) + ".bak")), read_file(kFixtures / (std::string(g.fixture) + ".inp")));
  // Refined values need more digits than the fields have: said once.
  const std::string said = "\n  Creating a new INPUT file.\n  WARNING: " + run.inp.string() +
                           ": values written wider than their fields, with the digits that read back exactly:";
  EXPECT_EQ(run.report.substr(0, said.size()), said);
  EXPECT_EQ(run.report.find("WARNING", run.report.find("WARNING") + 1), std::string::npos) << run.report;
  int files = 0;
  for (const auto& e : fs::directory_iterator(run.dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 2);  // the new file and its save copy, no temporary file
  expect_read_back(run);
}

INSTANTIATE_TEST_SUITE_P(Files, NewInputFile,
                         ::testing::Values(Golden{"one_set", refine_all, "one_set.expected"},
                                           Golden{"two_sets", refine_all, "two_sets.expected"},
                                           Golden{"magnetic", refine_all, "magnetic.expected"},
                                           Golden{"job5", refine_all, "job5.expected"}),
                         [](const auto& info) { return std::string(info.param.fixture); });

// Refined values that their fields hold exactly: each value rounded to its
// field, as the formatter writes and reads it.
void refine_to_fields(Rewritten& run) {
  refine_all(run);
  Records& r = *run.r;
  auto snap = [](float* v, int n, const char* fmt) {
    for (int i = 0; i < n; ++i) {
      FText<16> t;
      write(TextBuf(t), fmt, {v[i]});
      ASSERT_EQ(read_free(t.view(), {v[i]}), IoStat::OK) << t.view();
    }
  };
  snap(r.ds.DSPAR.at(4, 1), 6, "(F10.2)");
  snap(r.ds.WAVE.at(1, 1), 2, "(F10.6)");
  snap(r.ds.WRATIO.at(2, 1), 1, "(F9.5)");
  snap(&r.ds.STEP(1), 1, "(F9.5)");
  snap(r.ds.DSPAR.at(1, 1), 1, "(F9.5)");
  snap(r.ds.DSPAR.at(2, 1), 2, "(G11.4)");
  snap(r.ph.PHCELL.at(1, 1, 1), 6, "(F9.5)");
  float* par = r.ph.PHPAR.at(1, 1, 1);
  snap(par + 3, 1, "(G10.4)");
  for (int i : {4, 7, 8, 9, 0, 19, 20, 21, 22, 5, 6}) snap(par + i, 1, "(F9.5)");
  snap(par + 1, 2, "(G11.4)");
  snap(r.ph.POVEC.at(1, 1, 1), 3, "(F8.3)");
  for (int a = 1; a <= r.ph.NATOM(1); ++a) snap(r.at.ATPAR.at(1, a), 14, "(F8.5)");
}

// Each replaced line laid out as its format list lays it out, when the
// fields hold the values.
TEST(NewInputFile, LinesFollowTheirFormatLists) {
  const Rewritten run = rewrite("magnetic", refine_to_fields, "layout");
  ASSERT_FALSE(run.stopped) << run.stop_text;
  const Records& r = *run.r;
  const float* par = r.ph.PHPAR.at(1, 1, 1);
  const float* at = r.at.ATPAR.at(1, 1);
  FText<132> l[12];
  write(TextBuf(l[0]), "(A,6(F10.2,1X))",
        {"BAC> ", r.ds.DSPAR(4, 1), r.ds.DSPAR(5, 1), r.ds.DSPAR(6, 1), r.ds.DSPAR(7, 1), r.ds.DSPAR(8, 1),
         r.ds.DSPAR(9, 1)});
  write(TextBuf(l[1]), "(A,2(F10.6,1X),F9.5)", {"WVL> ", r.ds.WAVE(1, 1), r.ds.WAVE(2, 1), r.ds.WRATIO(2, 1)});
  write(TextBuf(l[2]), "(A,4(1X,F9.5),1X,2(1X,G11.4))",
        {"THE> ", r.ds.TTHMIN(1), r.ds.TTHMAX(1), r.ds.STEP(1), r.ds.DSPAR(1, 1), r.ds.DSPAR(2, 1), r.ds.DSPAR(3, 1)});
  write(TextBuf(l[3]), "(A,6(1X,F9.5))",
        {"MET> ", r.ph.PHCELL(1, 1, 1), r.ph.PHCELL(2, 1, 1), r.ph.PHCELL(3, 1, 1), r.ph.PHCELL(4, 1, 1),
         r.ph.PHCELL(5, 1, 1), r.ph.PHCELL(6, 1, 1)});
  write(TextBuf(l[4]), "(A,1X,G10.4,4(1X,F9.5))", {"PRO> ", par[3], par[4], par[7], par[8], par[9]});
  write(TextBuf(l[5]), "(A,1X,F9.5,2(1X,G11.4))", {"ETA> ", par[0], par[1], par[2]});
  write(TextBuf(l[6]), "(A,4(1X,F9.5))", {"ASY> ", par[19], par[20], par[21], par[22]});
  write(TextBuf(l[7]), "(A,2(1X,F9.5),3(1X,F8.3))",
        {"PRE> ", par[5], par[6], r.ph.POVEC(1, 1, 1), r.ph.POVEC(2, 1, 1), r.ph.POVEC(3, 1, 1)});
  write(TextBuf(l[8]), "(A,A4,1X,A4,1X,I7,5(1X,F8.5),A)",
        {"ATO> ", r.at.ATNAME(1), r.at.ATSCAT(1, 1), 4, at[0], at[1], at[2], at[3], at[4], " \\"});
  write(TextBuf(l[9]), "(4X,6(1X,F8.5),A)", {at[5], at[6], at[7], at[8], at[9], at[10], " \\"});
  write(TextBuf(l[10]), "(4X,3(1X,F8.5))", {at[11], at[12], at[13]});
  const std::string file = read_file(run.inp);
  for (const FText<132>& line : l) {
    if (line.blank()) continue;
    EXPECT_NE(file.find(std::string(line.trim()) + "\n"), std::string::npos) << line.trim() << "\n" << file;
  }
}

// Values nothing moved keep the text they were read from; a value too wide
// for its field is written wider, never as asterisks, with one warning for
// the file.
TEST(NewInputFile, KeepsWhatWasReadAndWidensWhatDoesNotFit) {
  const Rewritten run = rewrite("one_set", [](Rewritten& run) {
    run.r->ph.PHCELL(1, 1, 1) = 1234.5f;  // F9.5 holds up to 999.99999
    run.r->at.ATPAR(4, 2) = -150.25f;     // F8.5 holds down to -9.99999
    run.r->ds.TTHMIN(1) = 20.01f;         // the measured range
  }, "wide");
  ASSERT_FALSE(run.stopped) << run.stop_text;
  const std::string file = read_file(run.inp);
  EXPECT_EQ(file.find('*'), std::string::npos) << file;
  for (const char* line : {"BAC>      120.5       -1.2       0.01          0          0          0\n",
                           "WVL>   1.540560   1.544390       0.5\n",
                           "THE>   20.01000        80      0.02     0.012            0           0\n",
                           "MET>     1234.5    4.9134    5.4052        90        90       120\n",
                           "ATO> Si1  Si         3   0.4697        0        0      0.6        1 \\\n",
                           "ATO> O1   O          6   0.4135   0.2669   0.1191  -150.25        1 \\\n"})
    EXPECT_NE(file.find(line), std::string::npos) << line << file;
  EXPECT_EQ(run.report, "\n  Creating a new INPUT file.\n  WARNING: " + run.inp.string() +
                            ": values written wider than their fields, with the digits that read back exactly:    2\n");
  expect_read_back(run);
}

// The old INPUT file stays when the new one cannot be completed: a value
// that is no number, or a line the save copy lacks (the file was edited
// during the run). No temporary file is left.
TEST(NewInputFile, OldFileStaysWhenTheNewOneFails) {
  const struct {
    const char* name;
    std::function<void(Rewritten&)> change;
    std::string report_tail;
  } cases[] = {
      {"not a number", [](Rewritten& run) { run.r->ph.PHPAR(4, 1, 1) = std::numeric_limits<float>::quiet_NaN(); },
       "  Error: new INPUT file not written, a value of line \"PRO> ...\" is not a number, data set  1\n"},
  };
  for (const auto& c : cases) {
    std::string before;
    const Rewritten run = rewrite("one_set", [&](Rewritten& run) {
      c.change(run);
      before = read_file(run.inp);
    }, "fails");
    EXPECT_TRUE(run.stopped) << c.name;
    EXPECT_EQ(read_file(run.inp), before) << c.name;
    ASSERT_GE(run.report.size(), c.report_tail.size()) << c.name;
    EXPECT_EQ(run.report.substr(run.report.size() - c.report_tail.size()), c.report_tail) << c.name;
    int files = 0;
    for (const auto& e : fs::directory_iterator(run.dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1) << c.name;  // the old file alone: no save copy without a new file
  }
}

// A new file that cannot be written (a full disk) ends the run with its
// message and leaves the old INPUT file beside its save copy.
TEST(NewInputFile, MessageWhenTheNewFileFails) {
  const struct {
    const char* name;
    std::function<void(Rewritten&)> between;
    const char* stop;
    int files;  // left in the folder: the old file alone (no save copy without a new file)
  } cases[] = {
      {"full disk", [](Rewritten&) { fail_writes_after(0); }, " Cannot open OUPUT file", 1},
  };
  for (const auto& c : cases) {
    std::string before;
    const Rewritten run = rewrite("one_set", [&](Rewritten& run) { before = read_file(run.inp); }, "messages",
                                  c.between);
    fail_writes_after(-1);
    EXPECT_TRUE(run.stopped) << c.name;
    // The message, then the file and the system's reason.
    EXPECT_EQ(run.stop_text.substr(0, run.stop_text.find('\n')), c.stop) << c.name;
    EXPECT_NE(run.stop_text.find("one_set.inp: No space left on device"), std::string::npos) << run.stop_text;
    EXPECT_EQ(run.report, "\n  Creating a new INPUT file.\n") << c.name;
    EXPECT_EQ(read_file(run.inp), before) << c.name;
    int files = 0;
    for (const auto& e : fs::directory_iterator(run.dir)) files += e.is_regular_file();
    EXPECT_EQ(files, c.files) << c.name;
  }
}

// An INPUT file edited while the run went on is left as it is: the new one,
// made from the lines the run read, goes beside it, and no save copy is
// taken of a file that is not replaced.
TEST(NewInputFile, EditedDuringTheRunStaysAndTheNewOneGoesBeside) {
  std::string edited;
  const Rewritten run = rewrite("one_set", [&](Rewritten& run) {
    edited = read_file(run.inp);
    edited.erase(edited.find("ASY>"), edited.find("PRE>") - edited.find("ASY>"));
    // Saved as editors and other runs save: a new file renamed over the name.
    std::ofstream(run.dir / "edited.tmp", std::ios::binary) << edited;
    fs::rename(run.dir / "edited.tmp", run.inp);
  }, "edited");
  ASSERT_FALSE(run.stopped) << run.stop_text << run.report;
  EXPECT_EQ(read_file(run.inp), edited);
  EXPECT_FALSE(fs::exists(run.dir / "one_set.bak"));
  const fs::path beside = run.dir / "one_set.new.inp";
  const Rewritten plain = rewrite("one_set", [](Rewritten&) {}, "plain");
  EXPECT_EQ(read_file(beside), read_file(plain.inp));
  EXPECT_EQ(run.report, "\n  Creating a new INPUT file.\n  WARNING: " + run.inp.string() +
                            " changed on disk since this run read it: left as it is, the new file is " +
                            beside.string() + "\n");
}

}  // namespace
}  // namespace zorvel
