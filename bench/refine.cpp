// Time per refinement cycle and where it goes, for (a) an X-ray plus neutron
// refinement of an orthorhombic structure (P n m a, about 8400 points, 620
// reflections, 43 variables) and (b) the bound case (20000 points, about 2450
// reflections, 200 variables, P -1). The data sets are prepared by the
// program itself from calculated patterns written as data files; the parts
// of a cycle are measured alone, and the ratio compares a cycle with one
// plain calculation of the same patterns without derivatives, in the same run.
//
// The cycle before the accepted state's refresh and the double-precision
// positions cannot run in this program any more (those paths are gone):
// given the path of this benchmark built from that state (same cases, same
// output lines), the two programs are run in turn, each cycle's smallest
// time kept, and the ratio after / before printed.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "crystal/strfac.h"
#include "job/runjob.h"
#include "refine/gaussj.h"
#include "refine/lsqcof.h"
#include "refine/refine.h"
#include "timing.h"

namespace {

using namespace zorvel;
namespace fs = std::filesystem;

struct Atom {
  std::string name, type;
  int mult;
  float x, y, z, b;
  const char* free;  // the refined coordinates of its site, and B
};

struct DataSet {
  int geom;
  float wave, tmin, tmax, step;
};

struct Case {
  const char* title;
  std::string spg;
  float cell[3];
  std::vector<Atom> atoms;
  std::vector<DataSet> sets;
};

std::string data_set(const Case& c, const DataSet& d, int job, const std::string& dat, bool first) {
  std::ostringstream s;
  s << "TIT> bench\nCOD> " << d.geom << " 1 6 0 0 0 0 0 0 0 0\n";
  if (job == 1) s << "DAT> " << dat << "\n";
  s << "BAC> 100 -10 5 0 0 0\nWVL> " << d.wave << " 0 0\n";
  s << "THE> " << d.tmin << " " << d.tmax << " " << d.step << " 0.01 0 0\n";
  s << "COR> 0 8 0 0 0 0 0 0\n";
  if (first) s << "PHS> bench 0 0 0 0 0 0\nSPG> " << c.spg << "\n";
  s << "MET> " << c.cell[0] << " " << c.cell[1] << " " << c.cell[2] << " 90 90 90\n";
  s << "PRO> 0.01 0 0.02 -0.01 0.01\nETA> 0.4 0 0\nASY> 0 0 0 0\nPRE> 0 0 0 0 1\n";
  if (first)
    for (const Atom& a : c.atoms)
      s << "ATO> " << a.name << " " << a.type << " " << a.mult << " " << a.x << " " << a.y << " " << a.z << " "
        << a.b << " 1 0 0 0 0 0 0\n";
  return s.str();
}

// A PARAMETER file that refines nothing: the codes are set below.
std::string empty_parameters(const Case& c) {
  std::string s;
  for (size_t k = 0; k < c.sets.size(); ++k) {
    s += "TIT> bench\nPAR>\nGLB> 0 0 0 0 0 0 0 0 0 0\nPRO> 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nMET> 0 0 0 0 0 0 0 0 0\n";
    if (k == 0)
      for (size_t a = 0; a < c.atoms.size(); ++a) s += "ATO> 0 0 0 0 0 0 0 0 0 0 0\n";
  }
  return s;
}

bool run_job(Records& r, const fs::path& dir, const std::string& inp) {
  std::ofstream(dir / "run.inp") << inp;
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  r.job.INPFIL.set("run.inp");
  std::string report;
  attach_report(&report);
  bool ok = true;
  try {
    RUNJOB(r);
  } catch (const Stop&) {
    ok = false;
    std::fputs(report.c_str(), stderr);
  }
  attach_report(nullptr);
  fs::current_path(here);
  return ok;
}

// Prepares the case: patterns of the model as data files, then job type 1
// with the cell slightly off.
std::unique_ptr<Records> prepare(Case c) {
  const fs::path dir = fs::temp_directory_path() / "zorvel_bench_refine";
  fs::create_directories(dir);
  std::ostringstream inp;
  inp << "INI> 1 " << c.sets.size() << " 0 0 0 0 0 0 0\nFIT> 5 0.05 1 1 1 1 1 1 1 1\nPAR> run.par\n";
  Case start = c;
  for (float& a : start.cell) a *= 1.0003f;
  for (size_t k = 0; k < c.sets.size(); ++k) {
    auto calc = std::make_unique<Records>();
    if (!run_job(*calc, dir, "INI> 2 1 0 0 0 0 0 0 0\n" + data_set(c, c.sets[k], 2, "", true))) return nullptr;
    const std::string dat = "set" + std::to_string(k + 1) + ".dat";
    std::ofstream out(dir / dat);
    out << "bench\nDAT 0 0 0 0 295 0 0\n";
    char line[96];
    for (int i = 1; i <= calc->ds.NPTS(1); ++i) {
      const float y = calc->pt.YCALC(i);
      std::snprintf(line, sizeof line, "%.9g %.9g %.9g 0\n", calc->pt.TTH(i), y, std::sqrt(y));
      out << line;
    }
    inp << data_set(start, c.sets[k], 1, dat, k == 0);
  }
  std::ofstream(dir / "run.par") << empty_parameters(c);
  auto r = std::make_unique<Records>();
  if (!run_job(*r, dir, inp.str())) return nullptr;
  for (size_t a = 0; a < c.atoms.size(); ++a)
    r->at.ATMULT(static_cast<int>(a) + 1) = static_cast<float>(c.atoms[a].mult) / static_cast<float>(r->sym.NSYM(1));
  return r;
}

// Per data set: zero, c0 c1 c2, scale, U V W, eta0, a b c (a*, b*, c*);
// then the free values of each atom; then eta1 of each data set, until nmax.
void code(Records& r, const Case& c, int nmax) {
  PARCOD& pc = r.pc;
  pc = PARCOD{};
  int n = 0;
  auto set = [&](int& var, float& coef) {
    if (n >= nmax) return;
    var = ++n;
    coef = 1.0f;
  };
  const int nds = static_cast<int>(c.sets.size());
  for (int k = 1; k <= nds; ++k) {
    for (int j : {1, 4, 5, 6}) set(pc.DSVAR(j, k), pc.DSCOEF(j, k));
    for (int j : {4, 8, 9, 10, 1, 14, 15, 16}) set(pc.PHVAR(j, 1, k), pc.PHCOEF(j, 1, k));
  }
  for (size_t a = 1; a <= c.atoms.size(); ++a)
    for (const char* f = c.atoms[a - 1].free; *f; ++f) {
      const int j = *f == 'x' ? 1 : *f == 'y' ? 2 : *f == 'z' ? 3 : 4;
      set(pc.ATVAR(j, static_cast<int>(a)), pc.ATCOEF(j, static_cast<int>(a)));
    }
  for (int k = 1; k <= nds; ++k) set(pc.PHVAR(2, 1, k), pc.PHCOEF(2, 1, k));
  pc.NVAR = n;
  for (int k = 1; k <= nds; ++k) {
    for (int j = 1; j <= 10; ++j)
      if (pc.DSVAR(j, k)) pc.VARMAP(pc.DSVAR(j, k), k) = pc.DSVAR(j, k);
    for (int j = 1; j <= 23; ++j)
      if (pc.PHVAR(j, 1, k)) pc.VARMAP(pc.PHVAR(j, 1, k), k) = pc.PHVAR(j, 1, k);
    for (size_t a = 1; a <= c.atoms.size(); ++a)
      for (int j = 1; j <= 4; ++j)
        if (const int v = pc.ATVAR(j, static_cast<int>(a))) pc.VARMAP(v, k) = v;
  }
}

void no_report(Records&) {}

// Seconds of one calculation of the records' state, windows reassigned.
double calculation(Records& r, LSQPLN& plan) {
  LSQPLAN(plan, r);
  return zorvel_bench::seconds_per_pass(
      [&] {
        for (int k = 1; k <= r.job.NDSET; ++k) r.ds.RECALC(k) = -1;
        LSQCOF(r, plan, r.lsq.COVMAT.at(1, 1), r.lsq.SOLVEC.at(1), false);
      },
      3, 0.3);
}

// Seconds per cycle of the case, or a negative value when it could not run.
double bench(const Case& c, int nvar) {
  const auto r0 = prepare(c);
  if (!r0) {
    std::printf("%s: preparation failed\n", c.title);
    return -1.0;
  }
  code(*r0, c, nvar);
  r0->job.EPS = -1.0f;  // never converged: every cycle runs
  int npts = 0, nref = 0;
  for (int k = 1; k <= r0->job.NDSET; ++k) {
    npts += r0->ds.NPTS(k);
    nref += r0->rf.NREFPH(1, k);
  }
  auto r = std::make_unique<Records>(*r0);
  std::string sink;
  attach_report(&sink);

  const int ncyc = 3;
  auto refine = [&](int n) {
    *r = *r0;
    r->job.NCYCLE = n;
    REFINE(*r, no_report);
    sink.clear();
  };
  const double t0 = zorvel_bench::seconds_per_pass([&] { refine(0); }, 3, 0.3);
  const double tn = zorvel_bench::seconds_per_pass([&] { refine(ncyc); }, 3, 0.3);
  const double cycle = (tn - t0) / ncyc;

  // The parts, each alone on the prepared state.
  *r = *r0;
  auto plan = std::make_unique<LSQPLN>();
  const double lsq = calculation(*r, *plan);
  const double sf = zorvel_bench::seconds_per_pass(
      [&] {
        for (int k = 1; k <= r->job.NDSET; ++k) SFKIND(sfargs(*r, k, 1, 1, 1));
      },
      3, 0.3);
  auto gj = std::make_unique<LSQSTA>();
  const double inv = zorvel_bench::seconds_per_pass(
      [&] {
        gj->COVMAT = r->lsq.COVMAT;
        for (int v = 1; v <= nvar; ++v) gj->SOLVEC(v) = r->lsq.SOLVEC(v);
        gaussj(gj->COVMAT.at(1, 1), gj->SOLVEC.at(1), gj->GJWORK.at(1, 1), gj->GJWORK.at(1, 2), gj->GJWORK.at(1, 3),
               r->pc.NVAR, MAXPAR);
      },
      3, 0.3);
  // The refresh after an accepted step, positions flagged as moved (new
  // lists generated and compared, windows reassigned).
  const double refresh = zorvel_bench::seconds_per_pass(
      [&] {
        for (int k = 1; k <= r->job.NDSET; ++k) r->ds.RECALC(k) = -1;
        LSQNEW(*r, *plan);
      },
      3, 0.3);
  // Without the normal matrix: no variable acts on any data set.
  auto nomat = std::make_unique<Records>(*r);
  nomat->pc.VARMAP = {};
  const double profile = calculation(*nomat, *plan);
  // The baseline: one plain calculation, nothing refined.
  auto plain = std::make_unique<Records>(*r0);
  plain->pc.NVAR = 0;
  const double base = calculation(*plain, *plan);
  attach_report(nullptr);

  std::printf("%s\n  %d data sets, %d points, %d reflections, %d variables\n", c.title, r0->job.NDSET, npts, nref,
              r0->pc.NVAR);
  std::printf("  cycle %.6f s: structure factors %.2f, profile %.2f, normal matrix %.2f, inversion %.2f, rest %.2f\n",
              cycle, sf / cycle, (profile - sf) / cycle, (lsq - profile) / cycle, 2.0 * inv / cycle,
              (cycle - lsq - 2.0 * inv) / cycle);
  std::printf("  refresh after an accepted step %.2f of a cycle\n", refresh / cycle);
  std::printf("  plain calculation %.4f s; cycle / plain calculation %.1f\n", base, cycle / base);
  std::fflush(stdout);
  return cycle;
}

Case orthorhombic() {
  Case c{"(a) X-ray + neutron, P n m a", "P n m a", {5.58f, 15.34f, 5.35f}, {}, {}};
  c.atoms = {{"Gd", "GD", 4, 0.0601f, 0.25f, 0.9847f, 0.4f, "xzB"},
             {"Fe", "FE", 4, 0.0f, 0.0f, 0.5f, 0.3f, "B"},
             {"O1", "O", 4, 0.4713f, 0.25f, 0.0958f, 0.6f, "xzB"},
             {"O2", "O", 8, 0.3006f, 0.0518f, 0.6966f, 0.6f, "xyzB"},
             {"Al", "AL", 4, 0.212f, 0.25f, 0.31f, 0.5f, "xzB"},
             {"O3", "O", 8, 0.113f, 0.161f, 0.271f, 0.7f, "xyzB"}};
  c.sets = {{3, 1.5406f, 10.0f, 110.0f, 0.02f}, {5, 1.8f, 10.0f, 150.0f, 0.0412f}};
  return c;
}

Case bound() {
  Case c{"(b) bound case, P -1", "P 1b", {10.1f, 11.3f, 12.2f}, {}, {}};
  const char* types[4] = {"C", "N", "O", "S"};
  for (int a = 0; a < 61; ++a) {
    const float f = static_cast<float>(a);
    const std::string number = std::to_string(a + 1);
    c.atoms.push_back({"A" + number, types[a % 4], 2, std::fmod(0.137f * f + 0.05f, 1.0f),
                       std::fmod(0.291f * f + 0.11f, 1.0f), std::fmod(0.417f * f + 0.23f, 1.0f), 1.0f, "xyzB"});
  }
  c.sets = {{3, 1.5406f, 8.0f, 92.0f, 0.00426f}};
  return c;
}


// The seconds per cycle the program at path prints (lines "  cycle X s"),
// in the order of its cases.
std::vector<double> cycles_of(const std::string& path) {
  std::vector<double> t;
  FILE* p = popen(path.c_str(), "r");
  if (!p) return t;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    double x = 0.0;
    if (std::sscanf(line, "  cycle %lf s", &x) == 1) t.push_back(x);
  }
  pclose(p);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string before = argc > 1 ? argv[1] : "";
  const char* names[2] = {"(a)", "(b)"};
  double after_min[2] = {1e30, 1e30}, before_min[2] = {1e30, 1e30};
  const int rounds = before.empty() ? 1 : 3;
  for (int round = 0; round < rounds; ++round) {
    const double t[2] = {bench(orthorhombic(), 43), bench(bound(), MAXPAR)};
    for (int c = 0; c < 2; ++c)
      if (t[c] > 0.0) after_min[c] = std::min(after_min[c], t[c]);
    if (before.empty()) break;
    const std::vector<double> b = cycles_of(before);
    for (int c = 0; c < 2 && c < static_cast<int>(b.size()); ++c) before_min[c] = std::min(before_min[c], b[c]);
  }
  if (!before.empty()) {
    std::printf("cycle after / before, smallest of %d runs of each, in turn:\n", rounds);
    for (int c = 0; c < 2; ++c) {
      if (before_min[c] >= 1e30 || after_min[c] >= 1e30) {
        std::printf("  %s no figure\n", names[c]);
        continue;
      }
      std::printf("  %s before %.6f s, after %.6f s, ratio %.3f\n", names[c], before_min[c], after_min[c],
                  after_min[c] / before_min[c]);
    }
  }
  return 0;
}
