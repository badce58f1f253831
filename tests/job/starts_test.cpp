// The shipped refinements from several starts: the shipped INPUT file, a
// restart from the run's own new INPUT file, every cell 0.3 % too small and
// too large, every scale 3 times too large and too small. Each start must
// end converged with status 0 on the shipped start's fit: Rwp within 0.005 %
// absolute, every refined value within 0.5 e.s.d.; the restart within 3
// cycles, with its INPUT file rewritten.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
#include "fixture.h"
#include "../common/test_dir.h"
#include "job/runjob.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;
using testing_job::read_file;

const fs::path kExamples = fs::path(ZORVEL_SOURCE_DIR) / "examples";

struct Example {
  const char* name;
  fs::path dir;                    // the example's folder
  const char* inp;                 // INPUT file in it
  std::vector<std::string> files;  // copied with it (relative to dir)
  // Starts that do not yet reach the fit (see the table): they must still
  // end with one of the legal verdicts.
  std::vector<std::string> pending = {};
};

// One refined value with its e.s.d.
struct Value {
  std::string name;
  float v, esd;
};

struct Outcome {
  int status = 0;
  std::string report, err;
  int cycles = 0;
  double rwp = 0.0;
  std::vector<Value> values;
};

// Every value a variable refines, as the records hold it after the run.
std::vector<Value> refined(const Records& r) {
  std::vector<Value> out;
  auto add = [&](const std::string& name, float v, int n, float c) {
    if (n >= 1 && n <= r.pc.NVAR) out.push_back({name, v, std::fabs(c) * r.lsq.ESD(n)});
  };
  for (int k = 1; k <= r.job.NDSET; ++k) {
    const std::string ds = "data set " + std::to_string(k);
    for (int j = 1; j <= 10; ++j) add(ds + " DSPAR " + std::to_string(j), r.ds.DSPAR(j, k), r.pc.DSVAR(j, k), r.pc.DSCOEF(j, k));
    for (int p = 1; p <= r.ds.NPHASE(k); ++p)
      for (int j = 1; j <= 23; ++j)
        add(ds + " phase " + std::to_string(p) + " PHPAR " + std::to_string(j), r.ph.PHPAR(j, p, k),
            r.pc.PHVAR(j, p, k), r.pc.PHCOEF(j, p, k));
  }
  for (int a = 1; a <= MAXAT; ++a)
    for (int j = 1; j <= 14; ++j)
      add("atom " + std::to_string(a) + " ATPAR " + std::to_string(j), r.at.ATPAR(j, a), r.pc.ATVAR(j, a),
          r.pc.ATCOEF(j, a));
  return out;
}

// Runs the INPUT file in dir in this process.
Outcome run_in(const fs::path& dir, const char* inp) {
  Outcome run;
  auto r = std::make_unique<Records>();
  const testing_job::JobRun j = testing_job::run_job_in(dir, inp, *r);
  run.report = j.report;
  run.err = j.err;
  run.status = j.status;
  run.cycles = r->lsq.ICYCLE;
  run.rwp = 100.0 * std::sqrt(double(r->fit.RESID) / r->fit.SUMWY2);
  run.values = refined(*r);
  return run;
}

// The INPUT text with `edit` applied to the numbers of every line with tag.
std::string edited(const std::string& text, const std::string& tag, const std::function<void(std::vector<double>&)>& edit) {
  std::istringstream in(text);
  std::ostringstream out;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind(tag, 0) == 0) {
      std::istringstream f(l.substr(tag.size()));
      std::vector<double> v;
      for (double x; f >> x;) v.push_back(x);
      edit(v);
      std::ostringstream o;
      o.precision(9);
      o << tag;
      for (double x : v) o << ' ' << x;
      l = o.str();
    }
    out << l << '\n';
  }
  return out.str();
}

// The new INPUT file asked for ("INI>" field 6).
std::string with_new_input(const std::string& text) {
  return edited(text, "INI>", [](std::vector<double>& v) { v.at(5) = 1; });
}

struct Start {
  const char* name;
  std::function<std::string(const std::string&)> inp;
};

const Start kStarts[] = {
    {"cell 0.3 % too small",
     [](const std::string& t) { return edited(t, "MET>", [](auto& v) { for (int i = 0; i < 3; ++i) v.at(i) *= 0.997; }); }},
    {"cell 0.3 % too large",
     [](const std::string& t) { return edited(t, "MET>", [](auto& v) { for (int i = 0; i < 3; ++i) v.at(i) *= 1.003; }); }},
    {"scale 3 times too large", [](const std::string& t) { return edited(t, "PRO>", [](auto& v) { v.at(0) *= 3.0; }); }},
    {"scale 3 times too small", [](const std::string& t) { return edited(t, "PRO>", [](auto& v) { v.at(0) /= 3.0; }); }},
};

fs::path fresh(const Example& e, const std::string& start) {
  std::string tag = start;
  for (char& c : tag)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  const fs::path dir = test_dir() / tag;
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const std::string& f : e.files) {
    if (f == "garnet.dat")
      put_real(garnet_dat(), dir / f);
    else
      fs::copy_file(e.dir / f, dir / fs::path(f).filename());
  }
  return dir;
}

bool has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

void expect_converged(const Outcome& run) {
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(run.report, "\n  Forced termination\n") || has(run.report, "\n  Converged in the last allowed cycle.\n"))
      << run.err;
  EXPECT_EQ(run.err, "");
}

void expect_same_fit(const Outcome& got, const Outcome& want) {
  EXPECT_NEAR(got.rwp, want.rwp, 0.005);
  ASSERT_EQ(got.values.size(), want.values.size());
  for (size_t i = 0; i < want.values.size(); ++i) {
    const Value& g = got.values[i];
    const Value& w = want.values[i];
    EXPECT_LE(std::fabs(g.v - w.v), 0.5f * w.esd) << w.name << ": " << g.v << " against " << w.v << " +- " << w.esd;
  }
}

class Starts : public ::testing::TestWithParam<Example> {};

TEST_P(Starts, EndOnOneFit) {
  const Example& e = GetParam();
  if (std::find(e.files.begin(), e.files.end(), "garnet.dat") != e.files.end()) ZORVEL_NEED(garnet_dat());
  const std::string inp = read_file((e.dir / e.inp).string());
  ASSERT_FALSE(inp.empty());

  const fs::path dir = fresh(e, "shipped");
  { std::ofstream(dir / e.inp) << with_new_input(inp); }
  const Outcome shipped = run_in(dir, e.inp);
  {
    SCOPED_TRACE("shipped start");
    expect_converged(shipped);
    ASSERT_FALSE(shipped.values.empty());
  }
  std::printf("%-10s %-24s cycles %2d  Rwp %.4f\n", e.name, "shipped", shipped.cycles, shipped.rwp);
  {
    SCOPED_TRACE("restart from the new INPUT file");
    const std::string written = read_file((dir / e.inp).string());
    EXPECT_NE(written, with_new_input(inp));
    fs::remove(dir / e.inp);
    { std::ofstream(dir / e.inp) << written; }
    const Outcome restart = run_in(dir, e.inp);
    expect_converged(restart);
    EXPECT_LE(restart.cycles, 3);
    EXPECT_TRUE(fs::exists(dir / (fs::path(e.inp).stem().string() + ".bak")));
    EXPECT_EQ(read_file((dir / (fs::path(e.inp).stem().string() + ".bak")).string()), written);
    expect_same_fit(restart, shipped);
    std::printf("%-10s %-24s cycles %2d  Rwp %.4f\n", e.name, "restart", restart.cycles, restart.rwp);
  }
  for (const Start& s : kStarts) {
    SCOPED_TRACE(s.name);
    const fs::path d = fresh(e, s.name);
    { std::ofstream(d / e.inp) << s.inp(inp); }
    const Outcome run = run_in(d, e.inp);
    const bool pending = std::find(e.pending.begin(), e.pending.end(), s.name) != e.pending.end();
    if (pending) {
      EXPECT_TRUE(run.status == 0 || run.status == 1);
      const int verdicts = has(run.report, "\n  Forced termination\n") + has(run.report, "Converged in the last") +
                           has(run.report, "WARNING: Refinement not converged") + has(run.report, "WARNING: Every trial");
      EXPECT_EQ(verdicts, 1);
    } else {
      expect_converged(run);
      expect_same_fit(run, shipped);
    }
    double worst = 0.0;
    for (size_t i = 0; i < run.values.size() && i < shipped.values.size(); ++i)
      if (shipped.values[i].esd > 0.0f)
        worst = std::max(worst, double(std::fabs(run.values[i].v - shipped.values[i].v) / shipped.values[i].esd));
    std::printf("%-10s %-24s cycles %2d  Rwp %.4f  largest difference %.3f e.s.d.%s\n", e.name, s.name, run.cycles,
                run.rwp, worst, pending ? " (pending)" : "");
    fs::remove_all(d);
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Starts,
    // From the two data sets' cell 0.3 % too large the first trials jump far
    // and are taken back; it reaches the fit in 23 of its 30 cycles.
    ::testing::Values(Example{"garnet", kExamples, "garnet.inp", {"garnet.inp", "garnet.par", "garnet.dat"}},
                      Example{"two_sets", kExamples / "two_sets", "two.inp", {"two.inp", "two.par", "xray.dat", "neutron.dat"}},
                      Example{"series", kExamples / "series", "nacl.inp", {"nacl.inp", "nacl.par", "T300/nacl.dat"}}),
    [](const ::testing::TestParamInfo<Example>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zorvel
