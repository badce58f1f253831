// Restart: a refinement that writes its new INPUT file, then a run on that
// file, starts where the first one ended and has nothing left to do.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../common/real_data.h"
#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "job/runjob.h"
#include "fixture.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;
using testing_job::read_file;

// CsCl in P 1 (one card: the multiplicities are never divided), Cu K-alpha1.
std::string input(int job, const char* scale, const char* zero, const char* b1, const char* b2, int cycles) {
  std::ostringstream s;
  s << "INI> " << job << " 1 0 0 0 1 0 0 0\n"
    << "FIT> " << cycles << " 0.1 1 1 1 1 1 1 1 1\n"
    << "PAR> cscl.par\n"
    << "TIT> CsCl in P 1\n"
    << "COD> 3 1 6 0 0 0 0 0 0 0 0\n"
    << "DAT> cscl.dat\n"
    << "BAC> 50 0 0 0 0 0\n"
    << "WVL> 1.5406 0 0\n"
    << "THE> 15 90 0.02 " << zero << " 0 0\n"
    << "COR> 0 10 0 0 0 0 0 0\n"
    << "PHS> CsCl 0 0 0 0 0 0\n"
    << "SPG> P 1\n"
    << "MET> 4.123 4.123 4.123 90 90 90\n"
    << "PRO> " << scale << " 0 0.01 -0.005 0.004\n"
    << "ETA> 0.5 0 0\n"
    << "ASY> 0 0 0 0\n"
    << "PRE> 0 0 0 0 1\n"
    << "ATO> Cs CS 1 0 0 0 " << b1 << " 1 0 0 0 0 0 0\n"
    << "ATO> Cl CL 1 0.5 0.5 0.5 " << b2 << " 1 0 0 0 0 0 0\n";
  return s.str();
}

// Scale, zero point, background c0 and both B values refined.
const char* kPar =
    "TIT> CsCl\n"
    "PAR> 1 4 14 44 64\n"
    "GLB> 1 0 0 1 0 0 0 0 0 0\n"
    "PRO> 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0\n"
    "MET> 0 0 0 0 0 0 0 0 0\n"
    "ATO> 0 0 0 1 0 0 0 0 0 0 0\n"
    "ATO> 0 0 0 1 0 0 0 0 0 0 0\n";

struct Outcome {
  std::unique_ptr<Records> r = std::make_unique<Records>();
  std::string report;
  std::string stop_text;
  bool stopped = false;
  double rwp() const { return 100.0 * std::sqrt(double(r->fit.RESID) / double(r->fit.SUMWY2)); }
};

Outcome run(const std::string& inp) {
  forget_files();
  Outcome o;
  o.r->job.INPFIL.set(inp);
  attach_report(&o.report);
  try {
    RUNJOB(*o.r);
  } catch (const Stop& s) {
    o.stopped = true;
    o.stop_text = s.text;
    close(unit(1));
    abandon_outputs();
  }
  attach_report(nullptr);
  return o;
}

// Runs in a folder of its own: the INPUT file names its files relative to
// the current directory.
struct InFolder {
  fs::path old = fs::current_path();
  explicit InFolder(const fs::path& d) {
    fs::remove_all(d);
    fs::create_directories(d);
    fs::current_path(d);
  }
  ~InFolder() { fs::current_path(old); }
};

// The measurement: the pattern the job type 2 file `calc` calculates, 20
// times, with a deterministic noise of about one count-statistics sigma,
// as the data file `dat` after its two header lines `head`.
void measure(const char* calc, const char* head, const char* dat) {
  const Outcome o = run(calc);
  ASSERT_FALSE(o.stopped) << o.stop_text << o.report;
  std::istringstream pat(read_file("pattern.dat"));
  std::string line;
  std::getline(pat, line);
  std::getline(pat, line);
  std::ostringstream out;
  out << head;
  unsigned seed = 12345;
  for (double t, y, a, b, c; pat >> t >> y >> a >> b >> c;) {
    seed = seed * 1103515245u + 12345u;
    const double u = ((seed >> 8) & 0xffff) / 65535.0 - 0.5;  // uniform, sd 0.29
    const double yc = 20.0 * a;  // the calculated column
    out << t << " " << yc + 3.4 * u * std::sqrt(yc) << " " << std::sqrt(yc) << " 0\n";
  }
  std::ofstream(dat) << out.str();
}

TEST(Restart, SecondRunStartsWhereTheFirstEnded) {
  const InFolder folder(test_dir() / "restart_test");

  std::ofstream("calc.inp") << input(2, "1.0", "0.02", "1.1", "1.4", 0);
  measure("calc.inp", "CsCl, simulated\nDAT 0 15 0.02 90 295 0 0\n", "cscl.dat");
  std::ofstream("cscl.par") << kPar;

  // First run from a model off in scale (the data are 20 times the
  // calculated pattern), zero point and B.
  std::ofstream("cscl.inp") << input(1, "18", "0.015", "1.5", "1.0", 20);
  const Outcome first = run("cscl.inp");
  ASSERT_FALSE(first.stopped) << first.stop_text << first.report;
  const std::string rewritten = read_file("cscl.inp");
  EXPECT_EQ(read_file("cscl.bak"), input(1, "18", "0.015", "1.5", "1.0", 20));

  // The rewritten file, calculated once without a cycle: the first run's
  // final residual.
  std::string once = rewritten;
  once.replace(once.find("FIT> 20"), 7, "FIT> 0 ");
  std::ofstream("once.inp") << once;
  const Outcome start = run("once.inp");
  ASSERT_FALSE(start.stopped) << start.stop_text << start.report;
  EXPECT_NEAR(start.rwp(), first.rwp(), 1e-4) << "first run " << first.rwp() << ", restart " << start.rwp();

  // And refined again: at the same residual, in one cycle whose shifts are
  // all below EPS times their e.s.d.
  const Outcome second = run("cscl.inp");
  ASSERT_FALSE(second.stopped) << second.stop_text << second.report;
  EXPECT_LE(second.r->lsq.ICYCLE, 1) << second.report;
  EXPECT_NEAR(second.rwp(), first.rwp(), 1e-4);
}

// ---- a refinement, then its new INPUT file with zero cycles ----

const fs::path kSource = ZORVEL_SOURCE_DIR;

// Sets one field (from 1) of the first line tagged `tag`.
std::string with_field(std::string text, const std::string& tag, int field, const std::string& value) {
  const std::size_t at = text.find("\n" + tag + "> ");
  const std::size_t start = at == std::string::npos ? 0 : at + 1;
  EXPECT_EQ(text.compare(start, tag.size() + 2, tag + "> "), 0) << tag;
  const std::size_t eol = text.find('\n', start);
  std::istringstream in(text.substr(start + tag.size() + 2, eol - start - tag.size() - 2));
  std::string line = tag + ">", f;
  for (int i = 1; in >> f; ++i) line += " " + (i == field ? value : f);
  return text.replace(start, eol - start, line);
}

// ZnO (P 63 m c): both atoms on (1/3, 2/3, z), given as 0.333333 and
// 0.666667; O's z, the B values, the cell, the scale and c0 refined. Zn's
// multiplicity 1.58 does not come back to its last bit from its division by
// the cards.
std::string zno_input(int job, int cycles, const char* scale, const char* a, const char* c, const char* z,
                      const char* b) {
  std::ostringstream s;
  s << "INI> " << job << " 1 0 0 0 1 0 0 0\n"
    << "FIT> " << cycles << " 0.1 1 1 1 1 1 1 1 1\n"
    << "PAR> zno.par\n"
    << "TIT> ZnO wurtzite, Cu K-alpha1\n"
    << "COD> 3 1 6 0 0 0 0 0 0 0 0\n"
    << "DAT> zno.dat\n"
    << "BAC> 40 0 0 0 0 0\n"
    << "WVL> 1.5406 0 0\n"
    << "THE> 20 100 0.02 0 0 0\n"
    << "COR> 0 10 0 0 0 0 0 0\n"
    << "PHS> ZnO 0 0 0 0 2.5 0\n"
    << "SPG> P 63 m c\n"
    << "MET> " << a << " " << a << " " << c << " 90 90 120\n"
    << "PRO> " << scale << " 0 0.01 -0.005 0.004\n"
    << "ETA> 0.5 0 0\n"
    << "ASY> 0 0 0 0\n"
    << "PRE> 0 0 0 0 1\n"
    << "ATO> Zn ZN 1.58 0.333333 0.666667 0 " << b << " 1 0 0 0 0 0 0\n"
    << "ATO> O O 2 0.333333 0.666667 " << z << " " << b << " 1 0 0 0 0 0 0\n";
  return s.str();
}

// The ZnO files: the data are the calculated pattern of the true model with
// a deterministic noise; the start is off in scale, cell, z and B.
void make_zno() {
  std::ofstream("calc.inp") << zno_input(2, 0, "1.0", "3.2498", "5.2066", "0.382", "0.6");
  measure("calc.inp", "ZnO, simulated\nDAT 0 20 0.02 100 295 0 0\n", "zno.dat");
  std::ofstream("zno.par") << "TIT> ZnO\n"
                              "PAR> 4 14 31 32 33 44 63 64\n"
                              "GLB> 0 0 0 1 0 0 0 0 0 0\n"
                              "PRO> 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0\n"
                              "MET> 1 =31 1 0 0 0 0 0 0\n"
                              "ATO> 0 0 0 1 0 0 0 0 0 0 0\n"
                              "ATO> 0 0 1 1 0 0 0 0 0 0 0\n";
  std::ofstream("zno.inp") << zno_input(1, 20, "18", "3.252", "5.21", "0.380", "0.8");
}

// The distance listings of a report, and whether one lists an atom next to
// its own image (a contact shorter than 0.01 A).
std::string distances(const std::string& report) {
  std::string out;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 30 && line.compare(7, 6, "  -   ") == 0) out += line + "\n";
  return out;
}
bool contact_to_itself(const std::string& list) {
  std::istringstream in(list);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line.substr(16));
    double d = 1.0;
    if (f >> d && d < 0.01) return true;
  }
  return false;
}

// Every value the new INPUT file carries, as the first run held it at its
// end, is the value the restart read.
void expect_held(const Records& a, const Records& b, const std::string& name) {
  auto same = [&](float want, float got, const std::string& what) { EXPECT_EQ(got, want) << name << ": " << what; };
  for (int k = 1; k <= a.job.NDSET; ++k) {
    const std::string ds = " data set " + std::to_string(k);
    for (int i = 1; i <= 10; ++i) same(a.ds.DSPAR(i, k), b.ds.DSPAR(i, k), "DSPAR " + std::to_string(i) + ds);
    for (int i = 1; i <= 2; ++i) same(a.ds.WAVE(i, k), b.ds.WAVE(i, k), "WAVE" + ds);
    same(a.ds.WRATIO(2, k), b.ds.WRATIO(2, k), "WRATIO" + ds);
    for (int p = 1; p <= a.ds.NPHASE(k); ++p) {
      const std::string ph = " phase " + std::to_string(p) + ds;
      for (int i = 1; i <= 6; ++i) same(a.ph.PHCELL(i, p, k), b.ph.PHCELL(i, p, k), "cell " + std::to_string(i) + ph);
      for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20, 21, 22, 23})
        same(a.ph.PHPAR(i, p, k), b.ph.PHPAR(i, p, k), "PHPAR " + std::to_string(i) + ph);
      // The reciprocal cell comes again from the direct one.
      for (int i = 14; i <= 19; ++i)
        EXPECT_NEAR(b.ph.PHPAR(i, p, k), a.ph.PHPAR(i, p, k), 2e-7 * std::fabs(a.ph.PHPAR(i, p, k)))
            << name << ": PHPAR " << i << ph;
      for (int i = 1; i <= 3; ++i) same(a.ph.POVEC(i, p, k), b.ph.POVEC(i, p, k), "POVEC" + ph);
    }
  }
  for (int p = 1, at = 1; p <= a.ds.NPHASE(1); ++p)
    for (int n = 1; n <= a.ph.NATOM(p); ++n, ++at) {
      same(a.at.ATMULT(at), b.at.ATMULT(at), "multiplicity of atom " + std::to_string(at));
      for (int i = 1; i <= 14; ++i)
        same(a.at.ATPAR(i, at), b.at.ATPAR(i, at), "atom " + std::to_string(at) + " value " + std::to_string(i));
    }
}

struct RestartCase {
  const char* name;
  std::vector<fs::path> files;  // copied into the folder
  const char* inp;
  std::function<void()> make;   // or made there
  // The reciprocal cell a restart derives from the direct one agrees to
  // about 2e-7: on noise-free data (quartz, Rwp 0.25 %) that alone moves
  // Rwp by about 1.4e-4.
  double rwp_tol = 1e-4;
};

// Run, then the new INPUT file with zero cycles: every value the first run
// ended with is read back exactly and the residual is the first run's.
TEST(Restart, ZeroCyclesFromTheNewFileHoldTheRun) {
  const fs::path ex = kSource / "examples", quartz = kSource / "tests/cases/shelx_kof_quartz";
  const RestartCase cases[] = {
      {"garnet", {ex / "garnet.inp", ex / "garnet.par"}, "garnet.inp", [] { put_real(garnet_dat(), "garnet.dat"); }},
      {"two_sets",
       {ex / "two_sets/two.inp", ex / "two_sets/two.par", ex / "two_sets/xray.dat", ex / "two_sets/neutron.dat"},
       "two.inp",
       {}},
      {"quartz", {quartz / "quartz.inp", quartz / "quartz.par", quartz / "quartz.dat"}, "quartz.inp", {}, 2e-4},
      {"zno", {}, "zno.inp", make_zno},
  };
  for (const RestartCase& c : cases) {
    // Without the real pattern the others still run; the test is then skipped.
    if (std::string(c.name) == "garnet" && !garnet_dat().missing.empty()) continue;
    const InFolder folder(test_dir() / "restart_test" / c.name);
    for (const fs::path& f : c.files) fs::copy_file(f, f.filename());
    if (c.make) c.make();
    std::ofstream(std::string(c.inp) + ".tmp") << with_field(read_file(c.inp), "INI", 6, "1");
    fs::rename(std::string(c.inp) + ".tmp", c.inp);
    const Outcome first = run(c.inp);
    ASSERT_FALSE(first.stopped) << c.name << ": " << first.stop_text << first.report;
    ASSERT_NE(first.report.find("Creating a new INPUT file."), std::string::npos) << c.name;
    EXPECT_EQ(first.report.find("*****"), std::string::npos) << c.name;
    std::ofstream("once.inp") << with_field(read_file(c.inp), "FIT", 1, "0");
    const Outcome start = run("once.inp");
    ASSERT_FALSE(start.stopped) << c.name << ": " << start.stop_text << start.report;
    expect_held(*first.r, *start.r, c.name);
    EXPECT_NEAR(start.rwp(), first.rwp(), c.rwp_tol) << c.name;
    // The same distances, and none from an atom on a special position to
    // its own image.
    const std::string d1 = distances(first.report), d2 = distances(start.report);
    EXPECT_EQ(d2, d1) << c.name;
    EXPECT_FALSE(contact_to_itself(d2)) << c.name << "\n" << d2;
    if (std::string(c.name) == "zno") {
      EXPECT_NE(d1.find("Zn    -   O          1.9"), std::string::npos) << d1;
      EXPECT_NE(read_file(c.inp).find("ATO> Zn   ZN      1.58 0.333333 0.666667 "), std::string::npos)
          << read_file(c.inp);
    }
  }
  ZORVEL_NEED(garnet_dat());
}

}  // namespace
}  // namespace zorvel
