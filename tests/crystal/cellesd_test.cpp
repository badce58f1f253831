// The direct cell of a refined phase: values the refinement does not move
// stay exact, and every e.s.d. is g C g' against closed forms of the cell.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/records.h"
#include "crystal/cellesd.h"
#include "crystal/reccel.h"

namespace zorvel {
namespace {

constexpr double DEG = 57.295779513082321;

struct Cell {
  std::unique_ptr<Records> rec = std::make_unique<Records>();
  Records& r = *rec;
  double C[4][4] = {};  // covariance of variables 1..4

  // Phase 1 of data set 1 with the direct cell c, its reciprocal cell in
  // PHPAR 14-19 with the lengths scaled by f (a refined state).
  Cell(const float c[6], float f) {
    float rm[13];
    RECCEL(c, rm);
    for (int i = 0; i < 6; ++i) {
      r.ph.PHCELL(i + 1, 1, 1) = c[i];
      r.ph.PHPAR(14 + i, 1, 1) = i < 3 ? rm[i] * f : rm[i];
    }
  }
  void code(int j, int v) {
    r.pc.PHVAR(j, 1, 1) = v;
    r.pc.PHCOEF(j, 1, 1) = 1.0f;
  }
  // Covariance from e.s.d.s and correlations (upper triangle, row by row).
  void covariance(int n, const double* esd, const double* rho) {
    r.pc.NVAR = n;
    int q = 0;
    for (int i = 0; i < n; ++i) {
      r.lsq.ESD(i + 1) = static_cast<float>(esd[i]);
      C[i][i] = esd[i] * esd[i];
      for (int j = i + 1; j < n; ++j) C[i][j] = C[j][i] = rho[q++] * esd[i] * esd[j];
    }
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) r.lsq.COVMAT(i + 1, j + 1) = static_cast<float>(C[i][j]);
  }
  double sigma(const double* g, int n) const {
    double s = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) s += g[i] * g[j] * C[i][j];
    return std::sqrt(s);
  }
  float par(int j) const { return r.ph.PHPAR(j, 1, 1); }
};

// Monoclinic (unique axis b): a*, b*, c*, cos beta* as four correlated
// variables. a = 1/(a* s), c = 1/(c* s), b = 1/b*, beta = 180 - beta*,
// V = 1/(a* b* c* s) with s = sin beta*, x = cos beta*.
TEST(PhaseCell, MonoclinicThroughTheCovariance) {
  const float c[6] = {5.1f, 6.2f, 7.3f, 90.0f, 104.5f, 90.0f};
  Cell t(c, 1.001f);
  for (int j = 14; j <= 16; ++j) t.code(j, j - 13);
  t.code(18, 4);
  const double esd[4] = {2e-5, 3e-5, 1.5e-5, 4e-5};
  const double rho[6] = {0.3, -0.5, 0.6, 0.2, -0.4, 0.7};  // 12 13 14 23 24 34
  t.covariance(4, esd, rho);
  const PhaseCell p = phase_cell(t.r, 1, 1, final_covar(t.r));

  const double as = t.par(14), bs = t.par(15), cs = t.par(16), x = t.par(18);
  const double s = std::sqrt(1.0 - x * x);
  const double a = 1.0 / (as * s), b = 1.0 / bs, cc = 1.0 / (cs * s), v = 1.0 / (as * bs * cs * s);
  EXPECT_NEAR(p.cell[0], a, 2e-6 * a);
  EXPECT_NEAR(p.cell[1], b, 2e-6 * b);
  EXPECT_NEAR(p.cell[2], cc, 2e-6 * cc);
  EXPECT_NEAR(p.cell[4], 180.0 - std::acos(x) * DEG, 1e-4);
  EXPECT_NEAR(p.vol, v, 2e-6 * v);
  // alpha and gamma do not move with cos beta*: they stay exact, e.s.d. 0.
  EXPECT_EQ(p.cell[3], 90.0f);
  EXPECT_EQ(p.cell[5], 90.0f);
  EXPECT_EQ(p.esd[3], 0.0f);
  EXPECT_EQ(p.esd[5], 0.0f);

  const double ga[4] = {-a / as, 0, 0, a * x / (s * s)};
  const double gb[4] = {0, -b / bs, 0, 0};
  const double gc[4] = {0, 0, -cc / cs, cc * x / (s * s)};
  const double gbeta[4] = {0, 0, 0, DEG / s};
  const double gv[4] = {-v / as, -v / bs, -v / cs, v * x / (s * s)};
  EXPECT_NEAR(p.esd[0], t.sigma(ga, 4), 1e-3 * t.sigma(ga, 4));
  EXPECT_NEAR(p.esd[1], t.sigma(gb, 4), 1e-3 * t.sigma(gb, 4));
  EXPECT_NEAR(p.esd[2], t.sigma(gc, 4), 1e-3 * t.sigma(gc, 4));
  EXPECT_NEAR(p.esd[4], t.sigma(gbeta, 4), 1e-3 * t.sigma(gbeta, 4));
  EXPECT_NEAR(p.svol, t.sigma(gv, 4), 1e-3 * t.sigma(gv, 4));
}

// Hexagonal, b* tied to a*: gamma keeps its 120 exactly (the reciprocal
// cosines give 120.00001), b equals a, and the volume sees a and b as one
// variable: V = 1/(a*^2 c* sin 60).
TEST(PhaseCell, HexagonalTiesAndFixedAngles) {
  const float c[6] = {4.9134f, 4.9134f, 5.4052f, 90.0f, 90.0f, 120.0f};
  Cell t(c, 0.9993f);
  t.code(14, 1);
  t.code(15, 1);
  t.code(16, 2);
  const double esd[2] = {3e-6, 5e-6};
  const double rho[1] = {-0.6};
  t.covariance(2, esd, rho);
  const PhaseCell p = phase_cell(t.r, 1, 1, final_covar(t.r));
  EXPECT_EQ(p.cell[5], 120.0f);
  EXPECT_EQ(p.cell[3], 90.0f);
  EXPECT_EQ(p.cell[1], p.cell[0]);
  EXPECT_NEAR(p.cell[0], 4.9134 / 0.9993, 1e-5);
  const double as = t.par(14), cs = t.par(16), v = p.vol;
  const double gv[2] = {-2.0 * v / as, -v / cs};
  EXPECT_NEAR(p.svol, t.sigma(gv, 2), 1e-3 * t.sigma(gv, 2));
  const double a = p.cell[0];
  const double ga[2] = {-a / as, 0};
  EXPECT_NEAR(p.esd[0], t.sigma(ga, 2), 1e-3 * t.sigma(ga, 2));
  EXPECT_EQ(p.esd[1], p.esd[0]);
  // Without the covariance (the cycle report) the variables count as
  // independent: the correlation drops out.
  const PhaseCell q = phase_cell(t.r, 1, 1, esd_covar(t.r));
  const double ind = v * std::hypot(2.0 * esd[0] / as, esd[1] / cs);
  EXPECT_NEAR(q.svol, ind, 1e-3 * ind);
}

// Nothing refined: the cell is PHCELL itself, every e.s.d. 0.
TEST(PhaseCell, UnrefinedCellIsKept) {
  const float c[6] = {7.1f, 7.3f, 7.7f, 81.0f, 95.0f, 101.0f};
  Cell t(c, 1.0002f);
  const PhaseCell p = phase_cell(t.r, 1, 1, final_covar(t.r));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(p.cell[i], c[i]);
    EXPECT_EQ(p.esd[i], 0.0f);
  }
  EXPECT_EQ(p.svol, 0.0f);
}

}  // namespace
}  // namespace zorvel
