// How a refinement ends, run on variants of the garnet example: converged,
// not converged (status 0, a warning), diverged (status 1, the user's files
// left alone), singular and impossible (status 1 before any output file).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "../common/real_data.h"
#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "fixture.h"
#include "../common/test_dir.h"
#include "job/runjob.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;
using testing_job::read_file;

const std::string kExamples = std::string(ZORVEL_SOURCE_DIR) + "/examples/";

struct Ending {
  std::string report, err;
  int status = 0;  // of the stop, 0 without one
  fs::path dir;
  std::set<std::string> before;  // the folder's files before the run
  std::string inp_before;
};

// One line of text replaced by another (the first line starting with `from`).
std::string replace_line(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.rfind("\n" + from) + 1;
  EXPECT_NE(at, 0u) << from;
  const size_t end = text.find('\n', at);
  return text.replace(at, end - at, to);
}

std::set<std::string> files_of(const fs::path& dir) {
  std::set<std::string> s;
  for (const auto& e : fs::directory_iterator(dir)) s.insert(e.path().filename().string());
  return s;
}

// The garnet example with its INPUT and PARAMETER texts edited, in a fresh
// temporary folder; the data file as given or replaced.
void run_garnet(Ending& run, const std::string& name, const std::string& inp, const std::string& par,
                const std::string& dat = garnet_dat().text) {
  run.dir = test_dir() / name;
  fs::remove_all(run.dir);
  fs::create_directories(run.dir);
  { std::ofstream(run.dir / "garnet.inp") << inp; }
  { std::ofstream(run.dir / "garnet.par") << par; }
  { std::ofstream(run.dir / "garnet.dat") << dat; }
  run.before = files_of(run.dir);
  run.inp_before = inp;
  auto r = std::make_unique<Records>();
  const testing_job::JobRun j = testing_job::run_job_in(run.dir, "garnet.inp", *r);
  run.report = j.report;
  run.err = j.err;
  run.status = j.status;
}

const std::string kInp = read_file(kExamples + "garnet.inp");
const std::string kPar = read_file(kExamples + "garnet.par");
// The new INPUT file asked for (INI> field 6).
const std::string kInpNew = replace_line(kInp, "INI>", "INI> 1 1 0 0 0 1 0 0 0");

bool has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

// A field of asterisks (the text has single ones, and "fwhm**2").
bool stars(const std::string& s) { return has(s, "***"); }

// No asterisks where the report's agreement lines put a number.
void expect_no_stars_in_agreement(const std::string& rep) {
  std::istringstream in(rep);
  for (std::string l; std::getline(in, l);)
    if (has(l, "Rp ") || has(l, "Gof") || has(l, "Rwp")) {
      EXPECT_FALSE(stars(l)) << l;
    }
}

TEST(Verdict, NotConvergedWarnsAndEndsNormally) {
  ZORVEL_NEED(garnet_dat());
  Ending run;
  run_garnet(run, "ncycle", replace_line(kInp, "FIT>", "FIT> 2 0.1 1 1 1 1 1 1 1 1"), kPar);
  EXPECT_EQ(run.status, 0) << run.report;
  // The warning line: the figure above the limit it states, then the
  // variable named as the cycle report names it.
  auto warns = [](const std::string& text) {
    const std::string head = "WARNING: Refinement not converged in 2 cycles; largest shift ";
    const std::size_t at = text.find(head);
    if (at == std::string::npos) return false;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    const std::size_t of = line.find(" e.s.d. (limit 0.10) of variable ");
    return of != std::string::npos && of > head.size() && std::stod(line.substr(head.size())) > 0.1 &&
           line.find(" (", of + 20) != std::string::npos && line.back() == ')';
  };
  EXPECT_TRUE(warns(run.report)) << run.report;
  EXPECT_TRUE(warns(run.err)) << run.err;
  EXPECT_FALSE(has(run.report, "Forced termination"));
  EXPECT_FALSE(has(run.report, "Converged in the last allowed cycle."));
  EXPECT_FALSE(has(read_file((run.dir / "garnet.cyc").string()), "Forced termination"));
  EXPECT_FALSE(stars(run.report));
}

// Converged before the last allowed cycle, or in it: one verdict each, on
// the report and in the CYCLE file; nothing on standard error.
TEST(Verdict, ConvergedSaysSo) {
  ZORVEL_NEED(garnet_dat());
  Ending early;
  run_garnet(early, "converged", kInp, kPar);
  EXPECT_EQ(early.status, 0);
  EXPECT_TRUE(has(early.report, "\n  Forced termination\n"));
  EXPECT_FALSE(has(early.report, "Converged in the last allowed cycle."));
  EXPECT_EQ(early.err, "");
  EXPECT_FALSE(stars(early.report));
  const std::size_t at = early.report.find("Cycle number = ");
  ASSERT_NE(at, std::string::npos);
  const int cycles = std::stoi(early.report.substr(at + 15));
  ASSERT_GT(cycles, 1);

  Ending last;
  run_garnet(last, "converged_last",
             replace_line(kInp, "FIT>", "FIT> " + std::to_string(cycles) + " 0.1 1 1 1 1 1 1 1 1"), kPar);
  EXPECT_EQ(last.status, 0);
  EXPECT_TRUE(has(last.report, "\n  Converged in the last allowed cycle.\n\n  Cycle number = ")) << last.report;
  EXPECT_FALSE(has(last.report, "Forced termination"));
  EXPECT_FALSE(has(last.report, "WARNING"));
  EXPECT_EQ(last.err, "");
  const std::string cyc = read_file((last.dir / "garnet.cyc").string());
  EXPECT_TRUE(has(cyc, "\n Converged in the last allowed cycle.\n")) << cyc;
  EXPECT_FALSE(has(cyc, "Forced termination"));
}

// Trials that cannot lower chi**2 however short they get (every relaxation
// factor 0: no trial moves a value) end the run where it stands: converged
// from the refined state (a restart at the minimum), with status 0 and its
// files written; from the shipped start not converged, saying why it
// stopped before its cycles. Status 1 is kept for runs with nothing
// calculated.
TEST(Verdict, TrialsThatCannotLowerChi2EndWhereTheyStand) {
  ZORVEL_NEED(garnet_dat());
  Ending first;
  run_garnet(first, "minimum_first", kInpNew, kPar);
  ASSERT_EQ(first.status, 0) << first.report;
  const std::string refined = read_file((first.dir / "garnet.inp").string());
  struct Case {
    const char* name;
    std::string inp;
    bool converged;
  };
  const char* frozen = "FIT> 20 0.1 0 0 0 0 0 0 0 0";
  const Case cases[] = {
      {"restart at the minimum", refined, true},
      {"restart at the minimum, frozen", replace_line(refined, "FIT>", frozen), true},
      {"shipped start, frozen", replace_line(kInpNew, "FIT>", frozen), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ending run;
    run_garnet(run, "minimum", c.inp, kPar);
    EXPECT_EQ(run.status, 0) << run.report;
    EXPECT_FALSE(has(run.report, "Every trial was taken back")) << run.report;
    EXPECT_EQ(has(run.report, "\n  Forced termination\n"), c.converged) << run.report;
    EXPECT_EQ(has(run.err, "WARNING: Stopped early: "), !c.converged) << run.err;
    EXPECT_EQ(has(run.err, "WARNING: Refinement not converged in "), !c.converged) << run.err;
    // The state is the user's and the refined one: the new INPUT file and
    // its save copy are written.
    EXPECT_TRUE(fs::exists(run.dir / "garnet.bak"));
    EXPECT_TRUE(fs::exists(run.dir / "garnet.cyc"));
    EXPECT_TRUE(fs::exists(run.dir / "garnet.plt"));
  }
}

// The tetragonal member of the synthetic series through b = c (truth b = c
// and O y = O z exactly), refined in P m m m and restarted from its result:
// the restart ends where b and c, O y and O z are dependent in single
// precision. It ends converged with its result, the correlation WARNINGs
// and their e.s.d.s named undetermined (finite, large), status 0; a run
// that starts at such a dependence still stops (tests above).
TEST(Verdict, DependentPairAtTheEndGivesItsResult) {
  const fs::path series = fs::path(ZORVEL_SOURCE_DIR) / "tests" / "corpus" / "transition";
  const fs::path dir = test_dir() / "dependent";
  fs::remove_all(dir);
  fs::create_directories(dir);
  { std::ofstream(dir / "ortho.inp") << replace_line(read_file((series / "ortho.inp").string()), "INI>",
                                                     "INI> 1 1 0 0 0 1 0 0 0"); }
  fs::copy_file(series / "ortho.par", dir / "ortho.par");
  fs::copy_file(series / "T350" / "ortho.dat", dir / "ortho.dat");
  auto r = std::make_unique<Records>();
  const testing_job::JobRun first = testing_job::run_job_in(dir, "ortho.inp", *r);
  ASSERT_EQ(first.status, 0) << first.report;
  fs::remove(dir / "ortho.bak");
  r = std::make_unique<Records>();
  const testing_job::JobRun run = testing_job::run_job_in(dir, "ortho.inp", *r);
  EXPECT_EQ(run.status, 0) << run.report;
  EXPECT_TRUE(has(run.report, "\n  Forced termination\n")) << run.report;
  for (const char* pair : {"of variable 8 (data set 1, phase 1, B) and variable 9 (data set 1, phase 1, C): tie "
                           "the two or hold one of them.\nWARNING: The e.s.d.s of variables 8 and 9 are undetermined",
                           "of variable 12 (phase 1, O y) and variable 13 (phase 1, O z): tie the two or hold one of "
                           "them.\nWARNING: The e.s.d.s of variables 12 and 13 are undetermined"})
    EXPECT_TRUE(has(run.err, std::string("WARNING: Correlation -1.0000 ") + pair)) << run.err;
  EXPECT_FALSE(has(run.report, "singular")) << run.report;
  // Finite and large (b* against a*, O y against its value), and b = c,
  // O y = O z within them.
  const LSQSTA& q = r->lsq;
  EXPECT_TRUE(std::isfinite(q.ESD(8)) && q.ESD(8) > 100.0f * q.ESD(7)) << q.ESD(8) << " " << q.ESD(7);
  EXPECT_TRUE(std::isfinite(q.ESD(12)) && q.ESD(12) > 0.1f) << q.ESD(12);
  EXPECT_NEAR(r->ph.PHPAR(15, 1, 1), r->ph.PHPAR(16, 1, 1), q.ESD(8));
  EXPECT_NEAR(r->at.ATPAR(2, 4), r->at.ATPAR(3, 4), q.ESD(12));
  EXPECT_FALSE(stars(run.report));
  EXPECT_TRUE(fs::exists(dir / "ortho.bak"));
  EXPECT_TRUE(fs::exists(dir / "ortho.cyc"));
}

// A scale of 1e-8, six cycles and U V W relaxed 1e20 times: no halving of
// any trial gives a width, so every trial is taken back; the run ends with
// status 1, one verdict, and the INPUT file keeps the user's values.
// Standard error holds the messages alone.
TEST(Verdict, EveryTrialTakenBackIsDiverged) {
  ZORVEL_NEED(garnet_dat());
  Ending run;
  const std::string inp = replace_line(replace_line(kInpNew, "PRO>", "PRO> 1e-8 0 0.196 -0.422 0.361"), "FIT>",
                                       "FIT> 6 0.1 1 1 1e20 1 1 1 1 1");
  run_garnet(run, "diverged", inp, kPar);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(has(run.report, "WARNING: Cycle   1: ")) << run.report;
  EXPECT_TRUE(has(run.report, "; shifts taken back.")) << run.report;
  EXPECT_FALSE(has(run.report, "shifts halved")) << run.report;
  const std::string verdict =
      "WARNING: Every trial was taken back; nothing is refined.\n"
      "WARNING: The INPUT file, intensity files and modulation files are left as they were.\n";
  EXPECT_TRUE(has(run.report, "\n  WARNING: Every trial was taken back; nothing is refined.\n"
                              "  WARNING: The INPUT file, intensity files and modulation files are left as they were.\n"))
      << run.report;
  EXPECT_EQ(run.err, verdict);
  EXPECT_FALSE(has(run.report, "WARNING: Refinement not converged"));
  EXPECT_FALSE(has(run.report, "Forced termination"));
  EXPECT_FALSE(has(read_file((run.dir / "garnet.cyc").string()), "Forced termination"));
  EXPECT_EQ(read_file((run.dir / "garnet.inp").string()), run.inp_before);
  EXPECT_FALSE(fs::exists(run.dir / "garnet.bak"));
  expect_no_stars_in_agreement(run.report);
  // The rows of the trials never calculated show no shift applied, and are
  // marked in the CYCLE file as taken back.
  EXPECT_TRUE(has(run.report, "  Scale                   1   1     0.00000   0.00000")) << run.report;
  EXPECT_TRUE(has(read_file((run.dir / "garnet.cyc").string()), "\n  6*|")) << read_file((run.dir / "garnet.cyc").string());
  // The program itself: status 1, and standard error ends with the verdict,
  // not with the report's closing date line.
  const std::string cmd = "cd '" + run.dir.string() + "' && '" + ZORVEL_EXE + "' garnet.inp >report 2>err";
  EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1);
  EXPECT_EQ(read_file((run.dir / "err").string()), verdict);
}

// Dependent variables, where the matrix has no inverse in single precision,
// end the run with the singular-matrix message and the variable named,
// before any output file.
TEST(Verdict, SingularNamesTheVariables) {
  ZORVEL_NEED(garnet_dat());
  struct Case {
    const char* name;
    std::string par;
    const char* line;  // the start of the second line (rounding decides which of a dependent set shows)
  };
  const char* depends = " depends on the other variables\n";
  const Case cases[] = {
      {"occupancies of one site as two variables",
       replace_line(kPar, "ATO> 0 0 0 =64 =-65", "ATO> 0 0 0 =64 1 0 0 0 0 0 0"), "Variable 1"},
      {"overall B beside every atomic B",
       replace_line(replace_line(kPar, "PAR>", "PAR> 1 4_9 14 15 18_20 31_33 44 64 65 84 85 104 105 124 125 141_144"),
                    "PRO>", "PRO> 0 0 0 1 1 0 0 1 1 1 0 0 0 0 0"),
       "Variable "},
      {"x of Y on its special position 24c",
       replace_line(replace_line(kPar, "PAR>", "PAR> 1 4_9 14 18_20 31_33 41 44 64 65 84 85 104 105 124 125 141_144"),
                    "ATO> 0 0 0 1 0", "ATO> 1 0 0 1 0 0 0 0 0 0 0"),
       "Variable 13 (phase 1, Y x) moves its atom only where the site symmetry holds it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ending run;
    run_garnet(run, "singular", kInpNew, c.par);
    EXPECT_EQ(run.status, 1);
    const std::string& err = run.err;
    const std::string want = std::string("ERROR: singular matrix in module gaussj\n") + c.line;
    EXPECT_EQ(err.substr(0, want.size()), want) << err;
    if (want.back() != '\n') {
      EXPECT_TRUE(err.size() > 40 && err.substr(err.size() - 32) == depends) << err;
    }
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_FALSE(has(err, "WARNING")) << err;
    EXPECT_TRUE(has(run.report, "\n  ERROR: singular matrix in module gaussj\n  " + err.substr(40, 20))) << run.report;
    EXPECT_EQ(files_of(run.dir), run.before);
    EXPECT_EQ(read_file((run.dir / "garnet.inp").string()), run.inp_before);
  }
}

// A data set with nothing to fit, or fewer points than variables, ends the
// run before the first cycle; no file is written or replaced.
TEST(Verdict, ImpossibleFromTheStart) {
  ZORVEL_NEED(garnet_dat());
  // The data file (NEU: three header lines, then counter and count pairs,
  // ten of eight columns a line) with every count 0, or with two points.
  const std::string dat = garnet_dat().text;
  std::istringstream in(dat);
  std::string head, zero;
  int n = 0;
  for (std::string l; std::getline(in, l); ++n) {
    if (n < 3) {
      head += l + "\n";
      continue;
    }
    std::string z;
    for (size_t c = 0; c + 8 <= l.size(); c += 8) z += " 1     0";
    zero += z + "\n";
  }
  const std::string few = replace_line(head, "NEU", "NEU 0 25.57 0.03 25.60 295 0 0") + " 1   150 1   160\n";
  struct Case {
    const char* name;
    std::string dat;
    const char* message;
  };
  const Case cases[] = {
      {"all counts zero", head + zero, "ERROR: Data set 1: sum of w*yobs**2 = 0; nothing to refine against"},
      {"two points for 21 variables", few, "ERROR: N-P = -19: fewer counted points (2) than variables (21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ending run;
    run_garnet(run, "impossible", kInpNew, kPar, c.dat);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has(run.report, std::string("\n  ") + c.message + "\n")) << run.report;
    EXPECT_EQ(run.err, std::string(c.message) + "\n");
    EXPECT_FALSE(has(run.report, "Fit in cycle"));
    EXPECT_FALSE(stars(run.report));
    EXPECT_EQ(files_of(run.dir), run.before);
    EXPECT_EQ(read_file((run.dir / "garnet.inp").string()), run.inp_before);
  }
}

// Codes that cannot mean what they say are warned about when decoded, and
// the refined cell is checked against its Laue class.
TEST(Verdict, CodesThatRefineNothingOrBreakTheCell) {
  ZORVEL_NEED(garnet_dat());
  Ending run;
  std::string par = replace_line(kPar, "PAR>", "PAR> 1 4_9 14 18_20 31 44 64 65 84 85 104 105 124 125 141_144");
  par = replace_line(par, "MET>", "MET> 1 0 0 0 0 0 0 0 0");
  par = replace_line(par, "PRO>", "PRO> 0 0 0 1 1 0 0 1 1 1 0 0 0 0 0");
  run_garnet(run, "codes", kInp, par);
  EXPECT_EQ(run.status, 0) << run.report;
  for (const char* l :
       {"\n  WARNING: Parameter no. 15 (phase 1, data set 1) is coded in line \"PRO> ...\" but not listed in "
        "\"PAR> ...\": it is not refined.\n",
        "\n  WARNING: Phase 1, data set 1: B is not tied to A by its code; the refined cell can leave its Laue "
        "class m 3b m\n",
        "\n  WARNING: Phase 1, data set 1: C is not tied to A by its code; the refined cell can leave its Laue "
        "class m 3b m\n",
        "\n  WARNING: Phase 1, data set 1: the refined cell leaves its Laue class m 3b m: a, b and c are not equal\n"})
    EXPECT_TRUE(has(run.report, l)) << l << run.report;
}

}  // namespace
}  // namespace zorvel
