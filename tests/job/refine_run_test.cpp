// Round trips of the refinement: a pattern calculated by job type 2 is
// written as a DAT data file (sigma = sqrt(y)), job type 1 refines from a
// perturbed start with a PARAMETER file, and must bring every refined value
// back; the same refinement is then repeated by a direct call.
// The model is pyrite (P a -3, S on x x x), so that a cubic cell, a
// constrained coordinate and two phases' worth of scattering types are in play.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "crystal/reccel.h"
#include "job_run.h"
#include "job/runjob.h"
#include "refine/durwat.h"
#include "refine/refine.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;

// The refinable values of one data set of the model.
struct Model {
  float zero = 0.01f, c0 = 40.0f, c1 = -8.0f;
  float scale = 0.01f, U = 0.02f, V = -0.01f, W = 0.01f, a = 5.417f;
  float x = 0.385f, B = 0.5f;
  float sl = 0.02f, hl = 0.01f;  // peak shape 9
};

struct DataSet {
  int geom = 3;  // 3 Bragg-Brentano X-ray, 5 Debye-Scherrer neutron
  int shape = 6;
  float wave = 1.5406f;
  float mur = 0.0f;  // absorption of a cylinder (geometry 5)
  std::string dat;
  Model m;
};

std::string data_set_lines(const DataSet& d, int job, bool first) {
  std::ostringstream s;
  s << "TIT> pyrite\n";
  s << "COD> " << d.geom << " 1 " << d.shape << " 0 0 0 0 0 0 0 0\n";
  if (job == 1) s << "DAT> " << d.dat << "\n";
  s << "BAC> " << d.m.c0 << " " << d.m.c1 << " 0 0 0 0\n";
  s << "WVL> " << d.wave << " 0 0\n";
  s << "THE> 20 100 0.02 " << d.m.zero << " 0 0\n";
  s << "COR> 0 12 0 " << d.mur << " " << (d.shape == 9 ? 60 : 0) << " 0 0 0\n";
  if (first) s << "PHS> FeS2 0 0 0 0 0 0\nSPG> P a 3b\n";
  s << "MET> " << d.m.a << " " << d.m.a << " " << d.m.a << " 90 90 90\n";
  s << "PRO> " << d.m.scale << " 0 " << d.m.U << " " << d.m.V << " " << d.m.W << "\n";
  s << "ETA> 0.4 0 0\n";
  s << "ASY> " << (d.shape == 9 ? d.m.sl : 0.0f) << " " << (d.shape == 9 ? d.m.hl : 0.0f) << " 0 0\n";
  s << "PRE> 0 0 0 0 1\n";
  if (first) {
    s << "ATO> Fe FE 4 0 0 0 0.3 1 0 0 0 0 0 0\n";
    s << "ATO> S S 8 " << d.m.x << " " << d.m.x << " " << d.m.x << " " << d.m.B << " 1 0 0 0 0 0 0\n";
  }
  return s.str();
}

// The PARAMETER file for the refined values (a variable per data set for
// zero, c0, c1, scale, U, V, W and the cell, shared x and B; S/L and H/L for
// shape 9).
std::string parameter_file(const DataSet* d, int n) {
  std::ostringstream s;
  for (int k = 0; k < n; ++k) {
    const bool s9 = d[k].shape == 9;
    s << "TIT> pyrite\n";
    s << "PAR> 1 4 5 14 18 19 20" << (s9 ? " 21 22" : "") << " 31 32 33" << (k == 0 ? " 61 62 63 64" : "") << "\n";
    s << "GLB> 1 0 0 1 1 0 0 0 0 0\n";
    s << "PRO> 0 0 0 1 0 0 0 1 1 1 " << (s9 ? "1 1" : "0 0") << " 0 0 0\n";
    s << "MET> 1 =31 =31 0 0 0 0 0 0\n";
    if (k == 0) s << "ATO> 0 0 0 0 0 0 0 0 0 0 0\nATO> 1 =61 =61 1 0 0 0 0 0 0 0\n";
  }
  return s.str();
}


// Transmission of a cylinder of absorption mu R at 2-theta: the mean of
// exp(-mu (path in + path out)) over the cross-section, by Gauss-Legendre
// points (y = sin u, x = v cos u on the unit disk).
double cylinder_transmission(double mur, double tth) {
  constexpr int n = 24;
  static double node[n], weight[n];
  if (weight[0] == 0.0)
    for (int i = 0; i < n; ++i) {
      double x = std::cos(M_PI * (i + 0.75) / (n + 0.5)), p1 = 0, p0 = 0, dp = 0;
      for (int it = 0; it < 50; ++it) {
        p0 = 1.0;
        p1 = x;
        for (int k = 2; k <= n; ++k) {
          const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
          p0 = p1;
          p1 = p2;
        }
        dp = n * (x * p1 - p0) / (x * x - 1);
        x -= p1 / dp;
      }
      node[i] = x;
      weight[i] = 2 / ((1 - x * x) * dp * dp);
    }
  const double t = tth * M_PI / 180.0, ox = std::cos(t), oy = std::sin(t);
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double u = node[i] * M_PI / 2, y = std::sin(u), c = std::cos(u);
    for (int j = 0; j < n; ++j) {
      const double x = c * node[j], b = x * ox + y * oy;
      const double out = -b + std::sqrt(std::fmax(b * b - (x * x + y * y - 1), 0.0));
      sum += weight[i] * weight[j] * c * c * std::exp(-mur * (x + c + out));
    }
  }
  return sum / 2;  // the disk's area pi against the substitution's pi/2
}

// Job type 2 of the true model, written as a DAT file; Poisson noise on
// request. Sigma is the root of the calculated count: weights from the noisy
// counts would pull every level down by about one count.
void measure(const fs::path& dir, DataSet& d, const std::string& name, std::mt19937* noise) {
  JobRun calc;
  run_job(calc, dir, "INI> 2 1 0 0 0 0 0 0 0\n" + data_set_lines(d, 2, true));
  ASSERT_FALSE(calc.stopped) << calc.report;
  std::ofstream out(dir / name);
  out << "calculated pattern\nDAT 0 20 0.02 100 295 0 0\n";
  const Records& r = *calc.r;
  char line[96];
  for (int i = 1; i <= r.ds.NPTS(1); ++i) {
    const float mean = static_cast<float>(r.pt.YCALC(i) * (d.mur > 0 ? cylinder_transmission(d.mur, r.pt.TTH(i)) : 1.0));
    const float y = noise ? static_cast<float>(std::poisson_distribution<int>(mean)(*noise)) : mean;
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g 0\n", r.pt.TTH(i), y, std::sqrt(mean));
    out << line;
  }
  d.dat = name;
}

// The refinement codes by hand, as the PARAMETER file gives them, and the
// start values; then REFINE on the prepared records. Returns the variable
// number of each refined value: [k][0..9] zero c0 c1 scale U V W a* S/L H/L,
// and x, B after them.
struct Vars {
  int ds[MAXDS][10] = {};
  int x = 0, B = 0;
};

Vars set_codes(Records& r, const DataSet* d, int n) {
  r.pc = PARCOD{};
  Vars v;
  int nv = 0;
  for (int k = 1; k <= n; ++k) {
    int* dv = v.ds[k - 1];
    auto code = [&](int& var, float& coef, int id) {
      var = dv[id] ? dv[id] : (dv[id] = ++nv);
      coef = 1.0f;
    };
    code(r.pc.DSVAR(1, k), r.pc.DSCOEF(1, k), 0);
    code(r.pc.DSVAR(4, k), r.pc.DSCOEF(4, k), 1);
    code(r.pc.DSVAR(5, k), r.pc.DSCOEF(5, k), 2);
    code(r.pc.PHVAR(4, 1, k), r.pc.PHCOEF(4, 1, k), 3);
    for (int j = 0; j < 3; ++j) code(r.pc.PHVAR(8 + j, 1, k), r.pc.PHCOEF(8 + j, 1, k), 4 + j);
    if (d[k - 1].shape == 9) {
      code(r.pc.PHVAR(20, 1, k), r.pc.PHCOEF(20, 1, k), 8);
      code(r.pc.PHVAR(21, 1, k), r.pc.PHCOEF(21, 1, k), 9);
    }
    for (int j = 0; j < 3; ++j) code(r.pc.PHVAR(14 + j, 1, k), r.pc.PHCOEF(14 + j, 1, k), 7);
    if (k == 1) {
      v.x = ++nv;
      v.B = ++nv;
    }
  }
  for (int j = 1; j <= 3; ++j) {
    r.pc.ATVAR(j, 2) = v.x;
    r.pc.ATCOEF(j, 2) = 1.0f;
  }
  r.pc.ATVAR(4, 2) = v.B;
  r.pc.ATCOEF(4, 2) = 1.0f;
  r.pc.NVAR = nv;
  for (int k = 1; k <= n; ++k) {
    for (int j = 0; j < 10; ++j)
      if (v.ds[k - 1][j]) r.pc.VARMAP(v.ds[k - 1][j], k) = v.ds[k - 1][j];
    r.pc.VARMAP(v.x, k) = v.x;
    r.pc.VARMAP(v.B, k) = v.B;
  }
  return v;
}

// The start values of data set k (the refinement inside RUNJOB, when it
// already runs from a PARAMETER file, has moved them) and the multiplicities
// divided by the cards, as the structure factors take them.
void set_start(Records& r, int k, const Model& m, float wave) {
  r.ds.DSPAR(1, k) = m.zero;
  r.ds.DSPAR(4, k) = m.c0;
  r.ds.DSPAR(5, k) = m.c1;
  r.ds.DSPAR(10, k) = wave;
  r.ds.WAVE(1, k) = wave;
  r.ph.PHPAR(4, 1, k) = m.scale;
  r.ph.PHPAR(8, 1, k) = m.U;
  r.ph.PHPAR(9, 1, k) = m.V;
  r.ph.PHPAR(10, 1, k) = m.W;
  r.ph.PHPAR(20, 1, k) = m.sl;
  r.ph.PHPAR(21, 1, k) = m.hl;
  float cell[6] = {m.a, m.a, m.a, 90, 90, 90}, rc[13];
  RECCEL(cell, rc);
  for (int i = 0; i < 6; ++i) {
    r.ph.PHCELL(i + 1, 1, k) = cell[i];
    r.ph.PHPAR(14 + i, 1, k) = rc[i];
  }
  if (k == 1) {
    for (int j = 1; j <= 3; ++j) r.at.ATPAR(j, 2) = m.x;
    r.at.ATPAR(4, 2) = m.B;
    r.at.ATMULT(1) = 4.0f / static_cast<float>(r.sym.NSYM(1));
    r.at.ATMULT(2) = 8.0f / static_cast<float>(r.sym.NSYM(1));
  }
}

Model perturbed(Model m) {
  m.zero += 0.02f;
  m.c0 *= 1.2f;
  m.c1 += 3.0f;
  m.scale *= 1.15f;
  m.U *= 1.3f;
  m.V *= 0.8f;
  m.W *= 1.2f;
  m.a += 0.002f;
  m.x -= 0.004f;
  m.B += 0.3f;
  m.sl *= 1.3f;
  m.hl *= 0.7f;
  return m;
}

struct Outcome {
  JobRun run;
  std::unique_ptr<Records> job;    // as RUNJOB left them, refined from the PARAMETER file
  int job_nobs = 0, job_nvar = 0;  // of the last calculation inside RUNJOB
  Vars v;
  std::string refine_report;
  int cycles_reported = 0;
};

int g_cycles = 0;
void count_cycle(Records&) { ++g_cycles; }

// The whole round trip for n data sets: measure, prepare by job type 1 from
// the perturbed start, refine.
void round_trip(Outcome& o, const std::string& name, DataSet* d, int n, bool noisy, int ncycle = 30,
                const std::function<void(Records&)>& tweak = {}) {
  const fs::path dir = test_dir() / "refine_run" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::mt19937 rng(12345);
  for (int k = 0; k < n; ++k) measure(dir, d[k], "set" + std::to_string(k + 1) + ".dat", noisy ? &rng : nullptr);
  std::ostringstream inp;
  inp << "INI> 1 " << n << " 0 0 0 0 0 0 0\nFIT> " << ncycle << " 0.05 1 1 1 1 1 1 1 1\nPAR> run.par\n";
  for (int k = 0; k < n; ++k) {
    DataSet start = d[k];
    start.m = perturbed(d[k].m);
    inp << data_set_lines(start, 1, k == 0);
  }
  { std::ofstream(dir / "run.par") << parameter_file(d, n); }
  run_job(o.run, dir, inp.str());
  ASSERT_FALSE(o.run.stopped) << o.run.report;
  Records& r = *o.run.r;
  o.job = std::make_unique<Records>(r);
  o.job_nobs = r.fit.NOBS;
  o.job_nvar = r.pc.NVAR;
  // The PARAMETER file decodes into the codes set by hand below.
  const PARCOD decoded = r.pc;
  o.v = set_codes(r, d, n);
  EXPECT_EQ(decoded.NVAR, r.pc.NVAR);
  EXPECT_EQ(std::memcmp(&decoded.DSVAR, &r.pc.DSVAR, sizeof decoded.DSVAR), 0);
  EXPECT_EQ(std::memcmp(&decoded.PHVAR, &r.pc.PHVAR, sizeof decoded.PHVAR), 0);
  EXPECT_EQ(std::memcmp(&decoded.ATVAR, &r.pc.ATVAR, sizeof decoded.ATVAR), 0);
  EXPECT_EQ(std::memcmp(&decoded.VARMAP, &r.pc.VARMAP, sizeof decoded.VARMAP), 0);
  // The same refinement again by a direct call from the start, every cycle
  // counted.
  for (int k = 1; k <= n; ++k) set_start(r, k, perturbed(d[k - 1].m), d[k - 1].wave);
  r.job.NCYCLE = ncycle;
  if (tweak) tweak(r);
  g_cycles = 0;
  attach_report(&o.refine_report);
  try {
    REFINE(r, count_cycle);
  } catch (const Stop&) {
    ADD_FAILURE() << "refinement stopped";
  }
  attach_report(nullptr);
  o.cycles_reported = g_cycles;
}

// |refined - true| within `within` e.s.d.s (and the e.s.d. a real one).
void expect_close(const Records& r, float got, float want, int var, float within, const char* what) {
  const float esd = r.lsq.ESD(var);
  EXPECT_GT(esd, 0.0f) << what;
  EXPECT_LE(std::fabs(got - want), within * esd) << what << ": " << got << " against " << want << ", esd " << esd;
}

void expect_model(const Records& r, const Vars& v, const DataSet* d, int n, float within) {
  for (int k = 1; k <= n; ++k) {
    const Model& m = d[k - 1].m;
    const int* dv = v.ds[k - 1];
    SCOPED_TRACE("data set " + std::to_string(k));
    expect_close(r, r.ds.DSPAR(1, k), m.zero, dv[0], within, "zero");
    expect_close(r, r.ds.DSPAR(4, k), m.c0, dv[1], within, "c0");
    expect_close(r, r.ds.DSPAR(5, k), m.c1, dv[2], within, "c1");
    expect_close(r, r.ph.PHPAR(4, 1, k), m.scale, dv[3], within, "scale");
    expect_close(r, r.ph.PHPAR(8, 1, k), m.U, dv[4], within, "U");
    expect_close(r, r.ph.PHPAR(9, 1, k), m.V, dv[5], within, "V");
    expect_close(r, r.ph.PHPAR(10, 1, k), m.W, dv[6], within, "W");
    expect_close(r, r.ph.PHPAR(14, 1, k), 1.0f / m.a, dv[7], within, "a*");
    EXPECT_EQ(r.ph.PHPAR(14, 1, k), r.ph.PHPAR(16, 1, k));
    if (d[k - 1].shape == 9) {
      expect_close(r, r.ph.PHPAR(20, 1, k), m.sl, dv[8], within, "S/L");
      expect_close(r, r.ph.PHPAR(21, 1, k), m.hl, dv[9], within, "H/L");
    }
  }
  expect_close(r, r.at.ATPAR(1, 2), d[0].m.x, v.x, within, "x");
  EXPECT_EQ(r.at.ATPAR(1, 2), r.at.ATPAR(3, 2));
  expect_close(r, r.at.ATPAR(4, 2), d[0].m.B, v.B, within, "B");
}

void expect_forced_end(const Outcome& o) {
  EXPECT_NE(o.run.report.find("Forced termination\n  =================="), std::string::npos);
  const Records& r = *o.run.r;
  EXPECT_NE(o.refine_report.find("Forced termination\n  =================="), std::string::npos) << o.refine_report;
  EXPECT_EQ(o.cycles_reported, r.lsq.ICYCLE);
  EXPECT_LT(r.lsq.ICYCLE, r.job.NCYCLE);
}

TEST(RefineRoundTrip, NoiseFreePseudoVoigt) {
  DataSet d[1];
  Outcome o;
  round_trip(o, "pv", d, 1, false);
  expect_model(*o.job, o.v, d, 1, 1.0f);
  expect_model(*o.run.r, o.v, d, 1, 1.0f);
  expect_forced_end(o);
}

// The driver's Durbin-Watson lines: d over all data sets and Q from the real
// ratio (N - 1) / (N - P) of the run's last calculation.
TEST(RefineRoundTrip, DurbinWatsonLines) {
  DataSet d[2];
  d[1].geom = 5;
  d[1].wave = 1.5f;
  d[1].m.scale = 2.0f;
  Outcome o;
  round_trip(o, "dw", d, 2, false, 0);
  const std::string& rep = o.run.report;
  const size_t at = rep.find("\n  Durbin-Watson statistic:\n  d = ");
  ASSERT_NE(at, std::string::npos) << rep;
  float dw = 0, q = 0, q4 = 0;
  ASSERT_EQ(std::sscanf(rep.c_str() + at, "\n  Durbin-Watson statistic:\n  d = %f    Q = %f    4-Q = %f", &dw, &q, &q4),
            3);
  EXPECT_GT(dw, 0.0f);
  EXPECT_NEAR(q, DWLIMQ(o.job_nobs, o.job_nvar), 1e-4);
  EXPECT_NEAR(q4, 4.0f - q, 1e-4);
}

TEST(RefineRoundTrip, NoiseFreeAxialDivergenceWithSL_HL) {
  DataSet d[1];
  d[0].shape = 9;
  d[0].geom = 5;
  d[0].wave = 1.8f;
  Outcome o;
  // Near S/L = H/L the profile depends on their sum alone (no node lies
  // beyond the inflection), and the two are one variable there. With H/L
  // half of S/L, the damped steps from the common start (S/L x 1.3, H/L x
  // 0.7) lead into that valley, whose fits are as good (Rwp 0.006 %) and
  // singular: here H/L is a quarter of S/L, and the data decide the side.
  d[0].m.hl = 0.005f;
  round_trip(o, "axial", d, 1, false);
  expect_model(*o.job, o.v, d, 1, 1.0f);
  expect_model(*o.run.r, o.v, d, 1, 1.0f);
  expect_forced_end(o);
}

// A trial that would take H/L below 0 has left the profile's domain: it is
// halved like one without a width, and the ratio stays at 0 or above.
TEST(RefineRoundTrip, AxialRatioBelowZeroInATrialIsHalved) {
  DataSet d[1];
  d[0].shape = 9;
  d[0].geom = 5;
  d[0].wave = 1.8f;
  d[0].m.hl = 0.005f;
  Outcome o;
  round_trip(o, "axial_domain", d, 1, false, 8, [](Records& r) { r.ph.PHPAR(21, 1, 1) = 0.002f; });
  EXPECT_NE(o.refine_report.find(": data set  1: S/L or H/L below 0; shifts halved "), std::string::npos)
      << o.refine_report;
  const Records& r = *o.run.r;
  EXPECT_GE(r.ph.PHPAR(21, 1, 1), 0.0f);
  EXPECT_GE(r.ph.PHPAR(20, 1, 1), 0.0f);
  EXPECT_EQ(o.cycles_reported, r.lsq.ICYCLE);
}

// H/L truly 0 and refined from 0.003, S/L held at twice its true value:
// the fit wants less asymmetry than H/L = 0 gives, and the trials keep
// pushing H/L below its bound, each halved back to it. Once one is taken
// back there H/L is held where it stands (e.s.d. 0) and the others refine
// on to convergence, instead of taking back trial after trial at one
// chi**2; the run names the ratio.
TEST(RefineRoundTrip, AxialRatioPushedAtItsBoundIsHeld) {
  DataSet d;
  d.shape = 9;
  d.geom = 5;
  d.wave = 1.8f;
  d.m.hl = 0.0f;
  const fs::path dir = test_dir() / "refine_run" / "axial_bound";
  fs::remove_all(dir);
  fs::create_directories(dir);
  measure(dir, d, "set1.dat", nullptr);
  DataSet start = d;
  start.m = perturbed(d.m);
  start.m.sl = 2.0f * d.m.sl;
  start.m.hl = 0.003f;
  std::string par = parameter_file(&d, 1);
  par.replace(par.find(" 21 22"), 6, " 22");
  par.replace(par.find("1 1 1 1 1 0 0 0"), 15, "1 1 1 0 1 0 0 0");
  { std::ofstream(dir / "run.par") << par; }
  JobRun run;
  run_job(run, dir, "INI> 1 1 0 0 0 1 0 0 0\nFIT> 40 0.05 1 1 1 1 1 1 1 1\nPAR> run.par\n" + data_set_lines(start, 1, true));
  const std::string& rep = run.report;
  ASSERT_FALSE(run.stopped) << rep;
  EXPECT_NE(rep.find("\n  WARNING: Data set 1, phase 1: H/L reached its bound 0: hold it or start it elsewhere.\n"),
            std::string::npos)
      << rep;
  EXPECT_NE(rep.find("\n  Forced termination\n"), std::string::npos) << rep;
  EXPECT_EQ(rep.find("WARNING: Refinement not converged in "), std::string::npos) << rep;
  const Records& r = *run.r;
  EXPECT_LT(r.lsq.ICYCLE, 40);
  EXPECT_GE(r.ph.PHPAR(21, 1, 1), 0.0f);
  EXPECT_EQ(r.lsq.ESD(r.pc.PHVAR(21, 1, 1)), 0.0f);
  // The trials taken back at the bound: one ends it.
  size_t back = 0;
  for (size_t at = rep.find("Trial taken back"); at != std::string::npos; at = rep.find("Trial taken back", at + 1))
    ++back;
  size_t lost = 0;
  for (size_t at = rep.find("shifts taken back."); at != std::string::npos; at = rep.find("shifts taken back.", at + 1))
    ++lost;
  EXPECT_LE(back + lost, 2u) << rep;
  EXPECT_TRUE(fs::exists(dir / "run.bak"));
}

TEST(RefineRoundTrip, NoiseFreeXrayAndNeutronShareTheStructure) {
  DataSet d[2];
  d[1].geom = 5;
  d[1].wave = 1.5f;
  d[1].m.scale = 2.0f;
  d[1].m.zero = -0.02f;
  d[1].m.a = 5.4172f;  // each data set has its own cell
  Outcome o;
  round_trip(o, "xn", d, 2, false);
  expect_model(*o.job, o.v, d, 2, 1.0f);
  expect_model(*o.run.r, o.v, d, 2, 1.0f);
  expect_forced_end(o);
  const Records& r = *o.run.r;
  EXPECT_EQ(r.fit.NOBS, r.fit.NOBSDS(1) + r.fit.NOBSDS(2));
  EXPECT_EQ(r.fit.RESID, r.fit.RESDS(1) + r.fit.RESDS(2));
  // Variables of one data set meet those of the other nowhere; the shared
  // ones meet both; the matrix is symmetric.
  const LSQSTA& q = r.lsq;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) EXPECT_EQ(q.NRMMAT(o.v.ds[0][i], o.v.ds[1][j]), 0.0f) << i << " " << j;
  EXPECT_NE(q.NRMMAT(o.v.ds[0][0], o.v.x), 0.0f);
  EXPECT_NE(q.NRMMAT(o.v.ds[1][0], o.v.x), 0.0f);
  for (int l = 1; l <= r.pc.NVAR; ++l)
    for (int m = 1; m < l; ++m) EXPECT_EQ(q.NRMMAT(l, m), q.NRMMAT(m, l));
}

// Counts measured through an absorbing cylinder (the pattern times the
// transmission) refine back to the model once corrected for mu R.
TEST(RefineRoundTrip, AbsorbingCylinder) {
  DataSet d[1];
  d[0].geom = 5;
  d[0].wave = 1.909f;
  d[0].mur = 0.5f;
  d[0].m.scale = 2.0f;
  Outcome o;
  round_trip(o, "absorbing", d, 1, false);
  expect_model(*o.job, o.v, d, 1, 1.0f);
  expect_model(*o.run.r, o.v, d, 1, 1.0f);
  // Multiplying by the transmission instead gave B 0.361, no correction 0.433.
  EXPECT_NEAR(o.run.r->at.ATPAR(4, 2), 0.5f, 0.02f);
  EXPECT_NEAR(cylinder_transmission(0.5, 0.0), 0.43486, 1e-5) << "the tabulated 0.435";
}

// Steps that drive the widths below 0 (relaxation 200 on U, V, W) are halved
// with a warning until they can be calculated, instead of ending the run;
// every cycle is reported and the widths stay positive.
TEST(RefineRoundTrip, ImpossibleWidthInATrialIsHalved) {
  DataSet d[1];
  Outcome o;
  round_trip(o, "width", d, 1, false, 8, [](Records& r) {
    r.job.RELAX(3) = 200.0f;
    r.ph.PHPAR(10, 1, 1) = 0.03f;
  });
  // The first width of 0 falls at the first peak, where the step's length
  // puts it within the peak.
  const std::string first = "WARNING: Cycle   1: fwhm**2 <= 0 at 2theta =   28.5";
  const size_t at = o.refine_report.find(first);
  ASSERT_NE(at, std::string::npos) << o.refine_report;
  EXPECT_EQ(o.refine_report.compare(at + first.size() + 3, 23, " degrees; shifts halved"), 0) << o.refine_report;
  const Records& r = *o.run.r;
  EXPECT_EQ(o.cycles_reported, r.lsq.ICYCLE);
  EXPECT_EQ(r.cyc.CYCBAK(1), 0) << o.refine_report;
  for (int i = 1; i <= r.rf.NREFPH(1, 1); ++i) EXPECT_GT(r.rf.RFFWHM(i, 1), 0.0f);
}

TEST(RefineRoundTrip, PoissonNoise) {
  DataSet d[1];
  d[0].m.scale = 0.05f;
  d[0].m.c0 = 300.0f;
  Outcome o;
  round_trip(o, "poisson", d, 1, true);
  const Records& r = *o.run.r;
  expect_model(*o.job, o.v, d, 1, 3.0f);
  expect_model(r, o.v, d, 1, 3.0f);
  const float gof = std::sqrt(r.fit.RESID / static_cast<float>(r.fit.NOBS - r.pc.NVAR));
  EXPECT_NEAR(gof, 1.0f, 0.05f);
  float dd, q, num, den;
  DURWAT(dd, q, num, den, r.pt.YOBS.at(1), r.pt.YCALC.at(1), r.pt.YVAR.at(1), r.pt.PTFLAG.at(1), r.ds.NPTS(1),
         r.pc.NVAR, 0);
  EXPECT_NEAR(dd, 2.0f, 0.15f);
}

}  // namespace
}  // namespace zorvel
