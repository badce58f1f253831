#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "crystal/reccel.h"

namespace zorvel {
namespace {

struct CellCase {
  const char* name;
  float cell[6];
  float rmet[13];  // expected
  float tol;       // relative, on each value (absolute below 1e-6)
};
void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }


// Expected values from the inverse metric tensor G* = G^-1 (a different route
// than the formulas of RECCEL), computed in double by hand/script.
const std::vector<CellCase> kCells = {
    // cubic a = 4: a* = 1/4, 1/V = 1/64
    {"cubic", {4, 4, 4, 90, 90, 90}, {0.25f, 0.25f, 0.25f, 0, 0, 0, 0.0625f, 0.0625f, 0.0625f, 0, 0, 0, 1.0f / 64}, 1e-6f},
    // hexagonal a = 3, c = 5: a* = 2/(a sqrt 3), cos gamma* = 1/2, 2a*b*cos gamma* = a*^2,
    // V = a^2 c sqrt(3)/2
    {"hexagonal",
     {3, 3, 5, 90, 90, 120},
     {0.38490018f, 0.38490018f, 0.2f, 0, 0, 0.5f, 0.14814815f, 0.14814815f, 0.04f, 0, 0, 0.14814815f, 0.025660012f},
     2e-6f},
    // triclinic 5 6 7 80 95 100
    {"triclinic",
     {5, 6, 7, 80, 95, 100},
     {0.20343700f, 0.17149106f, 0.14531215f, -0.16157391f, 0.05877432f, 0.16157391f, 0.04138661f, 0.02940918f,
      0.02111562f, -0.00805276f, 0.00347496f, 0.01127386f, 0.004918461f},
     2e-6f},
};

class RecCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(RecCell, MatchesInverseMetric) {
  const CellCase& c = GetParam();
  float r[13];
  RECCEL(c.cell, r);
  for (int i = 0; i < 13; ++i) {
    const float bound = std::max(1e-6f, c.tol * std::fabs(c.rmet[i]));
    EXPECT_NEAR(r[i], c.rmet[i], bound) << "position " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, RecCell, ::testing::ValuesIn(kCells),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DStar2, CubicAndTriclinic) {
  float r[13];
  const float cubic[6] = {4, 4, 4, 90, 90, 90};
  RECCEL(cubic, r);
  const float h110[3] = {1, 1, 0};
  EXPECT_NEAR(DSTAR2(h110, r), 0.125f, 1e-7f);
  // triclinic: h G* h with the G* of the table above, h = (1, -2, 3)
  const float tri[6] = {5, 6, 7, 80, 95, 100};
  RECCEL(tri, r);
  const float h[3] = {1, -2, 3};
  const double g11 = 0.04138661492261363, g22 = 0.029409182216505753, g33 = 0.021115619858476348;
  const double g23 = -0.008052757480985261 / 2, g13 = 0.0034749570964393854 / 2, g12 = 0.011273860473379358 / 2;
  const double want = g11 * 1 + g22 * 4 + g33 * 9 + 2 * (g12 * -2 + g13 * 3 + g23 * -6);
  EXPECT_NEAR(DSTAR2(h, r), want, 1e-6 * want);
}

TEST(SatPos, OrderTimesWaveVector) {
  const float q[3] = {0.25f, 0.0f, -0.5f};
  float hr[3];
  SATPOS(1, 2, 3, 0, q, hr);
  EXPECT_EQ(hr[0], 1.0f);
  EXPECT_EQ(hr[1], 2.0f);
  EXPECT_EQ(hr[2], 3.0f);
  SATPOS(1, 2, 3, -2, q, hr);
  EXPECT_EQ(hr[0], 0.5f);
  EXPECT_EQ(hr[1], 2.0f);
  EXPECT_EQ(hr[2], 4.0f);
}

// RECESD fed RECCEL's lengths and cosines returns the direct cell; V = 1/(1/V).
TEST(RecEsd, RoundTripWithoutErrors) {
  for (const CellCase& c : kCells) {
    float r[13];
    RECCEL(c.cell, r);
    const float sx[6] = {};
    float y[6], sy[6], v, sv;
    RECESD(r, sx, y, sy, v, sv);
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(y[i], c.cell[i], 2e-5f * c.cell[i]) << c.name << " value " << i + 1;
      EXPECT_EQ(sy[i], 0.0f) << c.name;
    }
    EXPECT_NEAR(v, 1.0f / r[12], 2e-5f / r[12]) << c.name;
    EXPECT_EQ(sv, 0.0f) << c.name;
  }
}

// Orthorhombic by hand: y = 1/x, sy = sx/x^2; a cosine e.s.d. at cos = 0 is
// the angle e.s.d. in radians; sv/v = sqrt(sum (sy/y)^2).
TEST(RecEsd, OrthorhombicByHand) {
  const float x[6] = {0.25f, 0.2f, 0.125f, 0, 0, 0};
  const float sx[6] = {0.001f, 0.0005f, 0.0002f, 0.001f, 0.002f, 0.0f};
  float y[6], sy[6], v, sv;
  RECESD(x, sx, y, sy, v, sv);
  EXPECT_NEAR(y[0], 4.0f, 1e-5f);
  EXPECT_NEAR(y[1], 5.0f, 1e-5f);
  EXPECT_NEAR(y[2], 8.0f, 1e-5f);
  EXPECT_NEAR(sy[0], 0.001 / 0.0625, 1e-6);
  EXPECT_NEAR(sy[1], 0.0005 / 0.04, 1e-6);
  EXPECT_NEAR(sy[2], 0.0002 / 0.015625, 1e-6);
  EXPECT_NEAR(y[3], 90.0f, 1e-4f);
  EXPECT_NEAR(sy[3], 0.001 * 180.0 / M_PI, 1e-5);
  EXPECT_NEAR(sy[4], 0.002 * 180.0 / M_PI, 1e-5);
  EXPECT_EQ(sy[5], 0.0f);
  EXPECT_NEAR(v, 160.0f, 1e-3f);
  const double rel = std::sqrt(std::pow(0.016 / 4, 2) + std::pow(0.0125 / 5, 2) + std::pow(0.0128 / 8, 2));
  EXPECT_NEAR(sv, 160.0 * rel, 1e-4);
}

// Triclinic e.s.d.s against central differences of RECESD's own values.
TEST(RecEsd, TriclinicAgainstFiniteDifferences) {
  float r[13];
  const float cell[6] = {5, 6, 7, 80, 95, 100};
  RECCEL(cell, r);
  const float x0[6] = {r[0], r[1], r[2], r[3], r[4], r[5]};
  for (int j = 0; j < 6; ++j) {
    float sx[6] = {};
    sx[j] = 1e-4f;
    float y[6], sy[6], v, sv;
    RECESD(x0, sx, y, sy, v, sv);
    float xp[6], xm[6];
    for (int i = 0; i < 6; ++i) xp[i] = xm[i] = x0[i];
    const float h = 2e-3f * (j < 3 ? x0[j] : 1.0f);
    xp[j] += h;
    xm[j] -= h;
    const float zero[6] = {};
    float yp[6], ym[6], dummy[6], vp, vm, svd;
    RECESD(xp, zero, yp, dummy, vp, svd);
    RECESD(xm, zero, ym, dummy, vm, svd);
    const double step = static_cast<double>(xp[j]) - xm[j];
    for (int i = 0; i < 6; ++i) {
      const double deriv = (static_cast<double>(yp[i]) - ym[i]) / step;
      EXPECT_NEAR(sy[i], std::fabs(deriv) * 1e-4, 2e-2 * std::fabs(deriv) * 1e-4 + 1e-7)
          << "input " << j + 1 << " output " << i + 1;
    }
    // The volume e.s.d. treats the output lengths and angles as uncorrelated,
    // so it is the derivative only where the angles do not move.
    if (j >= 3) continue;
    const double dv = (static_cast<double>(vp) - vm) / step;
    EXPECT_NEAR(sv, std::fabs(dv) * 1e-4, 2e-2 * std::fabs(dv) * 1e-4 + 1e-6) << "input " << j + 1;
  }
}

}  // namespace
}  // namespace zorvel
