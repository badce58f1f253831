// The final listing on hand-filled records: golden listings of whole runs'
// final states, the e.s.d. rules by hand, and the undefined quantities.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "crystal/reccel.h"
#include "report/outres.h"
#include "symmetry/sgtab.h"

namespace zorvel {
namespace {

// Records of a finished refinement, filled by hand.
struct State {
  std::unique_ptr<Records> rec = std::make_unique<Records>();
  Records& r = *rec;
  int natom = 0;

  State(int job, int nds) {
    r.job.JOBTYP = job;
    r.job.NDSET = nds;
    for (int k = 1; k <= nds; ++k) r.ds.DSPAR(10, k) = 1.5406f;
  }
  // Phase p: name, kind, symmetry from the comma symbol, distance limit.
  void phase(int p, const char* name, int kind, const char* symbol, float dismax = 0.0f) {
    r.ph.PHNAME(p).set(name);
    r.ph.PHKIND(p) = kind;
    r.ph.DISMAX(p) = dismax;
    SYMOPS& s = r.sym;
    SGTAB(symbol, s.LATTIC(p), s.LAUE(p), s.CENTRO(p), phase_cards(s, p), s.NSYM(p));
    for (int c = 1; c <= s.NSYM(p); ++c) s.TIMREV(c, p) = 1;
  }
  // Cell and profile of phase p in data set k (the data set's phase count
  // follows the highest p given).
  void cell(int p, int k, std::vector<float> c, float scale) {
    if (r.ds.NPHASE(k) < p) r.ds.NPHASE(k) = p;
    float rm[13];
    RECCEL(c.data(), rm);
    for (int i = 0; i < 6; ++i) {
      r.ph.PHCELL(i + 1, p, k) = c[i];
      r.ph.PHPAR(14 + i, p, k) = rm[i];
    }
    r.ph.PHPAR(4, p, k) = scale;
    r.ph.PHPAR(8, p, k) = 0.02f;
    r.ph.PHPAR(9, p, k) = -0.015f;
    r.ph.PHPAR(10, p, k) = 0.008f;
  }
  // Atom of phase p with its multiplicity in the cell (held divided by NSYM).
  int atom(int p, const char* name, const char* scat, float mult, float x, float y, float z, float b) {
    ++natom;
    ++r.ph.NATOM(p);
    r.at.ATNAME(natom).set(name);
    r.at.ATSCAT(natom, 1).set(scat);
    r.at.ATMULT(natom) = mult / static_cast<float>(r.sym.NSYM(p));
    const float v[5] = {x, y, z, b, 1.0f};
    for (int i = 0; i < 5; ++i) r.at.ATPAR(i + 1, natom) = v[i];
    return natom;
  }
  // Variable v with its e.s.d.; the covariance holds its variance.
  void var(int v, float esd) {
    r.lsq.ESD(v) = esd;
    r.lsq.COVMAT(v, v) = esd * esd;
    if (r.pc.NVAR < v) r.pc.NVAR = v;
  }
  // Correlation rho of variables v and w (both given by var).
  void corr(int v, int w, float rho) {
    r.lsq.COVMAT(v, w) = r.lsq.COVMAT(w, v) = rho * r.lsq.ESD(v) * r.lsq.ESD(w);
  }
  void code_ph(int i, int p, int k, int v, float coef = 1.0f) {
    r.pc.PHVAR(i, p, k) = v;
    r.pc.PHCOEF(i, p, k) = coef;
  }
  void code_at(int c, int a, int v, float coef = 1.0f) {
    r.pc.ATVAR(c, a) = v;
    r.pc.ATCOEF(c, a) = coef;
  }
  void code_ds(int i, int k, int v, float coef = 1.0f) {
    r.pc.DSVAR(i, k) = v;
    r.pc.DSCOEF(i, k) = coef;
  }
  void sums(int nobs, float yd, float yo, float yc, float wy2, float resid) {
    r.fit.NOBS = nobs;
    r.fit.SUMYD = yd;
    r.fit.SUMYO = yo;
    r.fit.SUMYC = yc;
    r.fit.SUMWY2 = wy2;
    r.fit.RESID = resid;
  }
  std::string listing() {
    std::string rep;
    attach_report(&rep);
    OUTRES(6, r);
    attach_report(nullptr);
    return rep;
  }
};

// One phase with anisotropic atoms and distances, pseudo-Voigt, refined
// polynomial background.
void rutile(State& run) {
  Records& r = run.r;
  run.phase(1, "Rut", 0, "P,42/M,21/N,2/M", 3.0f);
  run.cell(1, 1, {4.5937f, 4.5937f, 2.9587f, 90, 90, 90}, 1.234e-3f);
  r.ds.PKSHAP(1) = 6;
  r.ph.PHPAR(1, 1, 1) = 0.45f;
  r.ph.PHPAR(2, 1, 1) = 3.0e-3f;
  r.ph.PHPAR(3, 1, 1) = -1.0e-5f;
  r.ph.PHPAR(5, 1, 1) = 0.12f;
  r.ph.PHPAR(20, 1, 1) = 0.021f;
  const int ti = run.atom(1, "Ti", "TI+4", 2, 0, 0, 0, 0.45f);
  const int o = run.atom(1, "O", "O-2", 4, 0.3048f, 0.3048f, 0, 0.6f);
  r.at.ATPAR(6, o) = 0.0061f;
  r.at.ATPAR(7, o) = 0.0061f;
  r.at.ATPAR(8, o) = 0.0125f;
  r.at.ATPAR(9, o) = -0.0021f;
  run.code_ph(4, 1, 1, 1);
  run.var(1, 4.0e-6f);
  run.code_ph(14, 1, 1, 2);  // a* = b*
  run.code_ph(15, 1, 1, 2);
  run.var(2, 2.0e-6f);
  run.code_ph(16, 1, 1, 3);
  run.var(3, 5.0e-6f);
  run.code_at(1, o, 4);  // x = y
  run.code_at(2, o, 4);
  run.var(4, 2.5e-4f);
  run.code_at(4, ti, 5, -0.5f);  // a negative coefficient, a positive e.s.d.
  run.var(5, 0.04f);
  run.code_at(6, o, 6);
  run.code_at(7, o, 6);
  run.var(6, 3.0e-4f);
  run.code_ph(1, 1, 1, 7);
  run.var(7, 0.02f);
  run.code_ph(8, 1, 1, 8);
  run.code_ph(9, 1, 1, 9);
  run.code_ph(10, 1, 1, 10);
  run.var(8, 0.004f);
  run.var(9, 0.003f);
  run.var(10, 0.0005f);
  run.code_ph(20, 1, 1, 11);
  run.var(11, 0.002f);
  r.ds.DSPAR(1, 1) = -0.0312f;
  run.code_ds(1, 1, 12);
  run.var(12, 0.0011f);
  for (int i = 4; i <= 6; ++i) r.ds.DSPAR(i, 1) = 120.5f - 10.0f * static_cast<float>(i);
  run.code_ds(4, 1, 13);
  run.code_ds(5, 1, 14);
  run.var(13, 0.9f);
  run.var(14, 1.3f);
  run.sums(3201, 1.8231e4f, 4.2012e5f, 4.1967e5f, 2.1577e5f, 5120.3f);
}

// Two phases in two data sets with weight fractions: a valence name and ion
// names map to their elements; Pearson VII; a fixed background.
void two_phases(State& run) {
  Records& r = run.r;
  run.phase(1, "NaCl", 0, "F,4/M,3B,2/M");
  run.phase(2, "Si", 0, "F,41/D,3B,2/M,2");
  for (int k = 1; k <= 2; ++k) {
    run.cell(1, k, {5.6402f, 5.6402f, 5.6402f, 90, 90, 90}, k == 1 ? 0.75e-3f : 0.5e-3f);
    run.cell(2, k, {5.4309f, 5.4309f, 5.4309f, 90, 90, 90}, k == 1 ? 2.1e-3f : 1.4e-3f);
    r.ds.PKSHAP(k) = 7;
    r.ds.BKGCOD(k) = 1;
    for (int p = 1; p <= 2; ++p) {
      r.ph.PHPAR(1, p, k) = 1.6f;
      r.ph.PHPAR(2, p, k) = 12.0f;
      r.ph.PHPAR(3, p, k) = -150.0f;
    }
  }
  run.atom(1, "Na", "NA+1", 4, 0, 0, 0, 1.1f);
  run.atom(1, "Cl", "CL-1", 4, 0.5f, 0.5f, 0.5f, 0.9f);
  run.atom(2, "Si", "SIV", 8, 0.125f, 0.125f, 0.125f, 0.5f);
  run.code_ph(4, 1, 1, 1);
  run.code_ph(4, 2, 1, 2);
  run.code_ph(4, 1, 2, 3);
  run.code_ph(4, 2, 2, 4);
  run.var(1, 0.01e-3f);
  run.var(2, 0.03e-3f);
  run.var(3, 0.02e-3f);
  run.var(4, 0.01e-3f);
  run.code_ph(1, 1, 1, 5);
  run.code_ph(2, 1, 1, 6);
  run.var(5, 0.05f);
  run.var(6, 0.8f);
  run.sums(5400, 3.1e4f, 8.2e5f, 8.1e5f, 4.4e5f, 6012.0f);
}

// A centred cell with distances and its primitive cell; Edgeworth series.
void centred(State& run) {
  Records& r = run.r;
  run.phase(1, "Zirc", 0, "I,41/A,2/M,2/D,2", 3.7f);
  run.cell(1, 1, {6.607f, 6.607f, 5.982f, 90, 90, 90}, 4.2e-4f);
  r.ds.PKSHAP(1) = 5;
  r.ph.PHPAR(1, 1, 1) = 0.12f;
  r.ph.PHPAR(2, 1, 1) = -0.035f;
  run.atom(1, "Zr", "ZR", 4, 0, 0.75f, 0.125f, 0.3f);
  run.atom(1, "Si", "SI", 4, 0, 0.75f, 0.625f, 0.4f);
  const int o = run.atom(1, "O", "O", 16, 0, 0.0661f, 0.1953f, 0.5f);
  run.code_at(2, o, 1);
  run.code_at(3, o, 2);
  run.var(1, 3.0e-4f);
  run.var(2, 2.0e-4f);
  run.code_ph(1, 1, 1, 3);
  run.code_ph(2, 1, 1, 4);
  run.var(3, 0.01f);
  run.var(4, 0.004f);
  run.sums(2800, 1.2e4f, 3.3e5f, 3.29e5f, 1.9e5f, 3300.0f);
}

// Profile refinement (job type 5): no atom section, no scale or preferred
// orientation; two phases without atoms weigh nothing (no fractions), then a
// second data set of one phase; the axial-divergence shape.
void profile(State& run) {
  Records& r = run.r;
  run.phase(1, "Ph1", 0, "P,4/M,3B,2/M");
  run.phase(2, "Ph2", 0, "P,63/M,2/M,2/C");
  run.cell(1, 1, {4.01f, 4.01f, 4.01f, 90, 90, 90}, 1.0f);
  run.cell(2, 1, {3.21f, 3.21f, 5.21f, 90, 90, 120}, 1.0f);
  run.cell(1, 2, {4.02f, 4.02f, 4.02f, 90, 90, 90}, 1.0f);
  for (int k = 1; k <= 2; ++k) {
    r.ds.PKSHAP(k) = 9;
    r.ds.BKGCOD(k) = 2;
    r.ph.PHPAR(1, 1, k) = 0.3f;
    r.ph.PHPAR(20, 1, k) = 0.012f;
    r.ph.PHPAR(21, 1, k) = 0.008f;
  }
  run.code_ph(20, 1, 1, 1);
  run.code_ph(21, 1, 1, 2);
  run.var(1, 0.001f);
  run.var(2, 0.0015f);
  run.code_ph(14, 2, 1, 3);  // a* = b* of the hexagonal cell
  run.code_ph(15, 2, 1, 3);
  run.var(3, 1.0e-5f);
  run.sums(1900, 9.0e3f, 2.0e5f, 2.01e5f, 1.1e5f, 2100.0f);
}

// A magnetic phase (moments and their images; no distances, no weight) and a
// modulated one (waves, displacements, distances over modulated positions).
void magnetic_and_modulated(State& run) {
  Records& r = run.r;
  run.phase(1, "Mag", 2, "P,4/M,2/M,2/M", 5.0f);
  run.phase(2, "Mod", 1, "P,1", 3.2f);
  run.cell(1, 1, {4.2f, 4.2f, 6.1f, 90, 90, 90}, 0.9e-3f);
  run.cell(2, 1, {3.1f, 3.3f, 3.5f, 90, 95, 90}, 0.4e-3f);
  r.ds.PKSHAP(1) = 1;
  r.sym.TIMREV(2, 1) = -1;
  const int fe = run.atom(1, "Fe", "FE+3", 2, 0, 0, 0.25f, 0.3f);
  r.at.ATPAR(12, fe) = 1.5f;
  r.at.ATPAR(14, fe) = 2.0f;
  run.code_at(12, fe, 1);
  run.code_at(14, fe, 2);
  run.var(1, 0.08f);
  run.var(2, 0.05f);
  run.atom(1, "Ni", "NI+2", 1, 0.5f, 0.5f, 0.5f, 0.3f);  // zero moment
  r.ph.PHPAR(11, 2, 1) = 0.31f;
  r.ph.PHPAR(13, 2, 1) = 0.5f;
  run.code_ph(11, 2, 1, 3);
  run.var(3, 2.0e-4f);
  const int m = run.atom(2, "Cu", "CU", 1, 0, 0, 0, 0.5f);
  run.atom(2, "O", "O", 1, 0.5f, 0.0f, 0.0f, 0.7f);  // no file: not modulated
  MODWAV& mw = r.mw;
  mw.NPOS(m) = 2;
  mw.POSXYZ(1, 2, m) = 0.5f;
  mw.POSXYZ(2, 2, m) = 0.5f;
  mw.POSTV(1, 2, m) = 1.0f;
  mw.NWAVE(m) = 1;
  mw.WVLABL(1, m).set("disp1");
  mw.WVBVNO(1, m) = 3;
  mw.WVPAR(1, 1, m) = 0.04f;
  mw.WVPAR(2, 1, m) = 0.3f;
  for (int n = 1; n <= 2; ++n) {
    mw.WVVEC(1, n, 1, m) = 1.0f;
    mw.WVVEC(4, n, 1, m) = 0.1f * static_cast<float>(n);
  }
  r.pc.WVVAR(1, 1, m) = 4;
  r.pc.WVCOEF(1, 1, m) = 1.0f;
  run.var(4, 0.003f);
  run.sums(4100, 2.2e4f, 6.0e5f, 5.98e5f, 3.0e5f, 4300.0f);
}

struct Golden {
  const char* name;
  int job, nds;
  void (*fill)(State&);
};
const Golden GOLDEN[] = {
    {"rutile_anisotropic_distances", 1, 1, rutile},
    {"two_phases_weight_fractions", 1, 2, two_phases},
    {"centred_cell_edgeworth", 1, 1, centred},
    {"profile_two_data_sets", 5, 2, profile},
    {"magnetic_and_modulated", 1, 1, magnetic_and_modulated},
};

class OutresGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(OutresGolden, Listing) {
  const Golden& g = GetParam();
  State run(g.job, g.nds);
  g.fill(run);
  const std::string got = run.listing();
  const std::string path = std::string(ZORVEL_SOURCE_DIR) + "/tests/report/data/outres_" + g.name + ".txt";
  if (std::getenv("ZORVEL_REGEN_GOLDEN")) {
    std::ofstream(path) << got;
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(got, ss.str());
}

INSTANTIATE_TEST_SUITE_P(States, OutresGolden, ::testing::ValuesIn(GOLDEN),
                         [](const auto& info) { return std::string(info.param.name); });

bool has_line(const std::string& rep, const std::string& line) {
  std::istringstream in(rep);
  std::string s;
  while (std::getline(in, s))
    if (s == line) return true;
  return false;
}

// A cubic cell refined through one variable (a* = b* = c*): the reciprocal
// and direct cells, and the volume of one variable, V = a^3.
TEST(Outres, CubicCellThroughOneVariable) {
  State run(5, 1);
  run.phase(1, "Cub", 0, "P,4/M,3B,2/M");
  run.cell(1, 1, {5, 5, 5, 90, 90, 90}, 1.0f);
  for (int i = 14; i <= 16; ++i) run.code_ph(i, 1, 1, 1);
  run.var(1, 4.0e-4f);  // sigma(a*) = 0.0004, a = 1/a*: sigma(a) = 25 * 0.0004
  run.sums(100, 1, 10, 10, 10, 90);
  const std::string rep = run.listing();
  for (const char* line : {"  A*     =    0.200000 +- 0.400E-03", "  C*     =    0.200000 +- 0.400E-03",
                           "  Alpha* =   90.000000 +-  0.000000", "  A     =    5.000000 +-  0.010000",
                           "  C     =    5.000000 +-  0.010000", "  Gamma =   90.000000 +-  0.000000",
                           // sigma(V) = 3 a^2 sigma(a): a, b and c are one variable
                           "  Cell volume =   125.000 +-   0.750"})
    EXPECT_TRUE(has_line(rep, line)) << line << "\n" << rep;
}

// The fields of the listing line that starts with `head`.
std::vector<std::string> fields(const std::string& rep, const std::string& head) {
  std::istringstream in(rep);
  std::string s;
  while (std::getline(in, s))
    if (s.rfind(head, 0) == 0) {
      std::istringstream f(s);
      std::vector<std::string> out;
      for (std::string w; f >> w;) out.push_back(w);
      return out;
    }
  return {};
}

// Widths and weight fractions with correlated variables, against g C g' by
// hand: FWHM(T) = sqrt(U t^2 + V t + W), g = (t^2, t, 1) / (2 FWHM); the
// fraction w = W1 / (W1 + W2) of two scales, sigma(w) = w (1 - w)
// sqrt(r1^2 + r2^2 - 2 rho r1 r2), r the relative e.s.d.s of the scales.
TEST(Outres, WidthsAndWeightFractionsThroughTheCovariance) {
  State run(1, 1);
  run.phase(1, "NaCl", 0, "F,4/M,3B,2/M");
  run.phase(2, "Si", 0, "F,41/D,3B,2/M,2");
  run.cell(1, 1, {5.6402f, 5.6402f, 5.6402f, 90, 90, 90}, 0.75e-3f);
  run.cell(2, 1, {5.4309f, 5.4309f, 5.4309f, 90, 90, 90}, 2.1e-3f);
  run.atom(1, "Na", "NA", 4, 0, 0, 0, 1.1f);
  run.atom(1, "Cl", "CL", 4, 0.5f, 0.5f, 0.5f, 0.9f);
  run.atom(2, "Si", "SI", 8, 0.125f, 0.125f, 0.125f, 0.5f);
  run.code_ph(4, 1, 1, 1);
  run.code_ph(4, 2, 1, 2);
  run.var(1, 0.075e-3f);  // 10 %
  run.var(2, 0.105e-3f);  // 5 %
  run.corr(1, 2, -0.8f);
  for (int j = 8; j <= 10; ++j) run.code_ph(j, 1, 1, j - 5);
  const double esd[3] = {1e-3, 1e-3, 2e-4};
  const double rho[3][3] = {{1, -0.95, 0.9}, {-0.95, 1, -0.93}, {0.9, -0.93, 1}};
  for (int i = 0; i < 3; ++i) run.var(3 + i, static_cast<float>(esd[i]));
  run.corr(3, 4, -0.95f);
  run.corr(3, 5, 0.9f);
  run.corr(4, 5, -0.93f);
  run.sums(100, 1, 10, 10, 10, 90);
  const std::string rep = run.listing();

  const char* head[3] = {"  U = ", "  V = ", "  W = "};
  const double u = 0.02, v = -0.015, w = 0.008;
  for (int i = 0; i < 3; ++i) {
    const double t = std::tan(3.14159265358979 * (20.0 + 40.0 * i) / 360.0);
    const double f = std::sqrt(u * t * t + v * t + w);
    const double g[3] = {t * t / (2 * f), t / (2 * f), 1 / (2 * f)};
    double var = 0.0;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) var += g[a] * g[b] * rho[a][b] * esd[a] * esd[b];
    const std::vector<std::string> l = fields(rep, head[i]);
    ASSERT_EQ(l.size(), 8u) << rep;
    EXPECT_NEAR(std::stod(l[6]), f, 1e-6);
    EXPECT_NEAR(std::stod(l[7]), std::sqrt(var), 2e-6) << head[i];
  }

  const std::vector<std::string> na = fields(rep, "  Phase NaCl:");
  ASSERT_EQ(na.size(), 5u) << rep;
  const double wf = std::stod(na[2]);
  const double sw = wf * (1 - wf) * std::sqrt(0.01 + 0.0025 - 2 * -0.8 * 0.1 * 0.05);
  EXPECT_NEAR(std::stod(na[4]), sw, 0.006) << rep;
  EXPECT_GT(std::stod(na[4]), 0.02);  // the correlation adds: 0.035, not 0.027
}

// The scale factor carries the digits of its e.s.d., from 1e-6 to 1e8:
// the printed value within a tenth of the e.s.d., the e.s.d. within 10 %
// (an unrefined value with four significant digits).
TEST(Outres, ScaleFactorShowsItsEsd) {
  struct Case {
    float scale, esd;
  };
  const Case cases[] = {{0.0123456f, 3.4e-5f}, {2345.678f, 2.1f}, {1.53e-6f, 2.2e-9f}, {0.5f, 0.0f},
                        {1.2345678e8f, 5.2e3f}, {0.9876f, 0.00012f}, {3.7e-5f, 0.0f}};
  for (const Case& c : cases) {
    State run(1, 1);
    run.phase(1, "NaCl", 0, "F,4/M,3B,2/M");
    run.cell(1, 1, {5.6402f, 5.6402f, 5.6402f, 90, 90, 90}, c.scale);
    if (c.esd > 0.0f) {
      run.code_ph(4, 1, 1, 1);
      run.var(1, c.esd);
    }
    run.sums(100, 1, 10, 10, 10, 90);
    const std::string rep = run.listing();
    const std::vector<std::string> f = fields(rep, "  Overall scale factor = ");
    ASSERT_EQ(f.size(), 7u) << rep;
    const double v = std::stod(f[4]), e = std::stod(f[6]);
    if (c.esd > 0.0f) {
      EXPECT_NEAR(v, c.scale, 0.1 * c.esd) << f[4];
      EXPECT_NEAR(e, c.esd, 0.1 * c.esd) << f[6];
    } else {
      EXPECT_NEAR(v, c.scale, 5e-4 * c.scale) << f[4];
      EXPECT_EQ(e, 0.0) << f[6];
    }
  }
}

// Undefined quantities print deterministically: asterisks, or the -1.0 of a
// negative squared width, never a NaN text.
TEST(Outres, UndefinedQuantities) {
  State run(5, 1);
  run.phase(1, "Deg", 0, "P,1");
  run.cell(1, 1, {5, 5, 5, 90, 90, 90}, 1.0f);
  Records& r = run.r;
  r.ph.PHPAR(8, 1, 1) = 0.0f;  // U = V = W = 0: FWHM 0 at every angle
  r.ph.PHPAR(9, 1, 1) = 0.0f;
  r.ph.PHPAR(10, 1, 1) = 0.0f;
  r.ph.PHPAR(17, 1, 1) = 1.0f;  // cos(alpha*) = 1
  run.sums(10, 0, 0, 0, 0, 0);
  run.var(12, 1.0f);  // NVAR 12 > NOBS: N-P = -2
  std::string rep = run.listing();
  EXPECT_EQ(rep.find("nan"), std::string::npos) << rep;
  EXPECT_TRUE(has_line(rep, "  U =   0.000000 +-  0.000000         20.00   0.000000 *********")) << rep;
  EXPECT_TRUE(has_line(rep, "  Alpha* =    0.000000 +- *********")) << rep;
  EXPECT_TRUE(has_line(rep, "  Rp  = ********     Rwp = ********     Rexp = ********")) << rep;
  EXPECT_TRUE(has_line(rep, "  N-P =       -2     Gof = ********     Nsig = ********")) << rep;
  // A negative squared width at 20 degrees only; N-P = 0.
  r.ph.PHPAR(17, 1, 1) = 0.0f;
  r.ph.PHPAR(9, 1, 1) = -0.1f;
  r.ph.PHPAR(10, 1, 1) = 0.01f;
  run.sums(12, 5, 50, 45, 40, 4);
  rep = run.listing();
  EXPECT_TRUE(has_line(rep, "  U =   0.000000 +-  0.000000         20.00  -1.000000  0.000000")) << rep;
  EXPECT_TRUE(has_line(rep, "  Rp  =    10.00     Rwp =    31.62     Rexp =     0.00")) << rep;
  EXPECT_TRUE(has_line(rep, "  N-P =        0     Gof = ********     Nsig = ********")) << rep;
}

// A scattering name without an element, and phases whose weights sum to 0,
// leave the fractions out; the listing goes on to the end.
TEST(Outres, WeightFractionsLeftOut) {
  State run(1, 1);
  run.phase(1, "A", 0, "P,1");
  run.phase(2, "B", 0, "P,1");
  run.cell(1, 1, {5, 5, 5, 90, 90, 90}, 1.0f);
  run.cell(2, 1, {4, 4, 4, 90, 90, 90}, 1.0f);
  run.atom(1, "X", "T", 1, 0, 0, 0, 0);  // tritium: no mass in the table
  run.atom(2, "C", "CVAL", 1, 0, 0, 0, 0);
  run.sums(100, 1, 10, 10, 10, 90);
  std::string rep = run.listing();
  EXPECT_TRUE(has_line(rep, "  WARNING: No atomic mass for T: weight fractions left out.")) << rep;
  EXPECT_EQ(rep.find("Relative weight fractions:"), std::string::npos);
  EXPECT_NE(rep.find("R-Factors:"), std::string::npos);
  run.r.at.ATPAR(5, 1) = 0.0f;  // empty sites weigh nothing
  run.r.at.ATPAR(5, 2) = 0.0f;
  run.r.at.ATSCAT(1, 1).set("H");
  rep = run.listing();
  EXPECT_EQ(rep.find("Relative weight fractions:"), std::string::npos);
  EXPECT_EQ(rep.find("WARNING"), std::string::npos);
}

}  // namespace
}  // namespace zorvel
