#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "profil_ref.h"
#include "refine/axdivp.h"

namespace zorvel {
namespace {

// ---------------------------------------------------------------------------
// Gauss-Legendre table.

TEST(GaussLegendre, LayoutOfTheHalves) {
  int at = 0;
  for (int i = 0; i < GLNORD; ++i) {
    EXPECT_EQ(GLOFFS[i], at) << GLORDR[i];
    at += GLORDR[i] / 2;
  }
  EXPECT_EQ(at, 1883);
  const GLTAB& t = GLTABL();
  for (int i = 0; i < GLNORD; ++i) {
    const float* x = t.node + GLOFFS[i];
    for (int j = 0; j < GLORDR[i] / 2; ++j) {
      EXPECT_GT(x[j], j == 0 ? 0.0f : x[j - 1]) << GLORDR[i] << " node " << j;
      EXPECT_LT(x[j], 1.0f);
      EXPECT_GT(t.weight[GLOFFS[i] + j], 0.0f);
    }
  }
}

TEST(GaussLegendre, SampleNodesAndWeights) {
  const GLTAB& t = GLTABL();
  const float n6[] = {0.2386192f, 0.6612094f, 0.9324695f}, w6[] = {0.4679139f, 0.3607616f, 0.1713245f};
  const float n10[] = {0.1488743f, 0.4333954f, 0.6794096f, 0.8650634f, 0.9739065f};
  const float w10[] = {0.2955242f, 0.2692667f, 0.2190864f, 0.1494513f, 0.0666713f};
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(t.node[j], n6[j], 6e-8);
    EXPECT_NEAR(t.weight[j], w6[j], 6e-8);
  }
  for (int j = 0; j < 5; ++j) {
    EXPECT_NEAR(t.node[3 + j], n10[j], 6e-8);
    EXPECT_NEAR(t.weight[3 + j], w10[j], 6e-8);
  }
}

// The N-point rule integrates x^(2k) exactly for 2k <= 2N - 1; on the
// positive half the sum is 1/(2k + 1).
TEST(GaussLegendre, ExactOnEvenPolynomials) {
  const GLTAB& t = GLTABL();
  for (int i = 0; i < GLNORD; ++i) {
    const int n = GLORDR[i];
    for (int k = 0; 2 * k <= 2 * n - 1; k += (k < 12 ? 1 : n / 7 + 1)) {
      double s = 0.0;
      for (int j = 0; j < n / 2; ++j)
        s += static_cast<double>(t.weight[GLOFFS[i] + j]) * std::pow(static_cast<double>(t.node[GLOFFS[i] + j]), 2 * k);
      EXPECT_NEAR(s, 1.0 / (2 * k + 1), 4e-7 / (2 * k + 1) + 2e-7) << "N=" << n << " k=" << k;
    }
  }
}

TEST(GaussLegendre, OrderFromPointCount) {
  const struct {
    int k, order;
  } rows[] = {{-40, 6}, {0, 6}, {4, 6}, {6, 6}, {7, 10}, {150, 150}, {151, 200}, {401, 600}, {1000, 1000}, {1001, 1000},
              {72000, 1000}};
  for (const auto& r : rows) EXPECT_EQ(GLORDR[GLRULE(r.k)], r.order) << r.k;
}

// ---------------------------------------------------------------------------
// The profile.

// S = S/L and D = H/L giving the lower limit 2phi_min = tk - range, with
// S/D = ratio.
void divergence_for_range(double tk, double range, double ratio, float& s, float& d) {
  const double c2 = std::cos(tk / 57.29578), cm = std::cos((tk - range) / 57.29578);
  const double apb = std::sqrt((cm / c2) * (cm / c2) - 1.0);
  d = static_cast<float>(apb / (1.0 + ratio));
  s = static_cast<float>(apb - d);
}

TEST(Axial, OrderGrowsWithTheRange) {
  const struct {
    double tk, range;
    int order;
  } rows[] = {
      {30.0, 0.0125, 6},   // K = 5
      {30.0, 0.0235, 10},  // K = 9
      {60.0, 1.0025, 600},  // K = 401
      {20.0, 2.6, 1000},   // K = 1040
      // Above 90 degrees the limit lies above the reflection; the order
      // follows the width of the range all the same.
      {120.0, -0.3, 150},  // K = 120
      {150.0, -1.2, 600},  // K = 480
  };
  auto a = std::make_unique<AXDREF>();
  for (const auto& r : rows) {
    float s, d;
    divergence_for_range(r.tk, r.range, 1.3, s, d);
    AXDSET(*a, s, d, static_cast<float>(r.tk), -1);
    EXPECT_EQ(a->order, r.order) << r.tk << " " << r.range;
    EXPECT_EQ(a->nnode, r.order / 2);
  }
}

// Without divergence, or with the convolution switched off, the profile is
// the plain pseudo-Voigt.
TEST(Axial, PlainCases) {
  const float tk = 40.0f, h = 0.12f, eta = 0.4f;
  for (float ti : {39.7f, 40.0f, 40.05f, 41.0f}) {
    float pc, ph, pe;
    const float pv = PVKERN(ti, tk, eta, h, pc, ph, pe);
    EXPECT_NEAR(pv, ref::pseudo_voigt(ti, tk, eta, h), 2e-6 / h);
    const struct {
      float s, d;
      int opt;
    } rows[] = {{0, 0, -1}, {0.02f, 0.01f, 0}, {0.02f, 0.01f, 2}, {0, 0, 0}};
    for (const auto& r : rows) {
      float dtk, dh, de, ds = 1, dd = 1;
      EXPECT_EQ(AXDIVP(eta, h, r.s, r.d, ti, tk, dtk, dh, de, ds, dd, r.opt), pv);
      EXPECT_EQ(dtk, pc);
      EXPECT_EQ(dh, ph);
      EXPECT_EQ(de, pe);
      EXPECT_EQ(ds, 0.0f);
      EXPECT_EQ(dd, 0.0f);
    }
  }
}

TEST(Axial, KernelDerivatives) {
  const double e = 1e-6;
  for (float eta : {0.0f, 0.35f, 1.0f}) {
    for (float h : {0.05f, 0.3f}) {
      const float c = 50.0f;
      for (float x : {-2.4f, -0.7f, 0.0f, 0.2f, 1.1f}) {
        const float t = c + x * h;
        float dc, dh, de;
        PVKERN(t, c, eta, h, dc, dh, de);
        auto v = [&](double cc, double ee, double hh) { return ref::pseudo_voigt(t, cc, ee, hh); };
        const double scale = 1.0 / (h * h);
        EXPECT_NEAR(dc, (v(c + e, eta, h) - v(c - e, eta, h)) / (2 * e), 2e-5 * scale) << eta << " " << x;
        EXPECT_NEAR(dh, (v(c, eta, h + e) - v(c, eta, h - e)) / (2 * e), 2e-5 * scale) << eta << " " << x;
        EXPECT_NEAR(de, (v(c, eta + e, h) - v(c, eta - e, h)) / (2 * e), 2e-5 / h) << eta << " " << x;
      }
    }
  }
}

struct AxCase {
  const char* name;
  float tk, s, d, eta, h;
};

void PrintTo(const AxCase& c, std::ostream* os) { *os << c.name; }

const AxCase kAxCases[] = {
    {"low_s_gt_d", 12.0f, 0.023f, 0.011f, 0.3f, 0.08f},
    {"low_s_lt_d", 25.0f, 0.012f, 0.027f, 0.6f, 0.1f},
    {"s_zero", 18.0f, 0.0f, 0.02f, 0.5f, 0.09f},
    {"d_zero", 33.0f, 0.025f, 0.0f, 0.2f, 0.1f},
    {"mid", 65.0f, 0.03f, 0.02f, 0.7f, 0.15f},
    {"above_90", 118.0f, 0.02f, 0.015f, 0.5f, 0.25f},
    {"back", 152.0f, 0.018f, 0.03f, 0.4f, 0.4f},
};

class AxialProfile : public ::testing::TestWithParam<AxCase> {};

// Unit area over 2-theta(i), less the Lorentzian tails beyond the range.
TEST_P(AxialProfile, UnitArea) {
  const AxCase& c = GetParam();
  auto a = std::make_unique<AXDREF>();
  AXDSET(*a, c.s, c.d, c.tk, -1);
  const double reach = 400.0 * c.h;  // beyond the lower limit and beyond 2theta(k)
  const double lo = std::fmin(c.tk, a->delta[0]) - reach, hi = std::fmax(c.tk, a->delta[0]) + reach;
  const int n = 400000;
  const double step = (hi - lo) / n;
  double area = 0.0;
  for (int i = 0; i <= n; ++i) {
    float dtk, dh, de, ds, dd;
    const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
    area += w * AXDVAL(*a, static_cast<float>(lo + i * step), c.eta, c.h, dtk, dh, de, ds, dd);
  }
  area *= step / 3.0;
  const double tail = c.eta * (1.0 - 2.0 / M_PI * std::atan(2.0 * 400.0));
  EXPECT_NEAR(area, 1.0 - tail, 2e-4) << c.name;
}

// Value against the reference; every derivative against central differences
// of it at a fixed order. The derivative by 2theta(k) holds the integration
// limits fixed: it is the shift of the whole profile, -dY/d2theta(i).
TEST_P(AxialProfile, DerivativesMatchCentralDifferences) {
  const AxCase& c = GetParam();
  auto a = std::make_unique<AXDREF>();
  AXDSET(*a, c.s, c.d, c.tk, -1);
  const double tk = c.tk, s = c.s, d = c.d, eta = c.eta, h = c.h;
  const double lo = std::fmin(tk, a->delta[0]) - 3 * h, hi = std::fmax(tk, a->delta[0]) + 3 * h;
  auto y = [&](double ti, double ss, double dd_, double ee, double hh) {
    return ref::axial(ee, hh, ss, dd_, ti, tk, -1);
  };
  const int order = y(tk, s, d, eta, h).order;
  ASSERT_EQ(order, a->order);
  for (int i = 0; i <= 16; ++i) {
    const float ti = static_cast<float>(lo + (hi - lo) * i / 16);
    float dtk, dh, de, ds, dd;
    const float val = AXDVAL(*a, ti, c.eta, c.h, dtk, dh, de, ds, dd);
    const double y0 = y(ti, s, d, eta, h).y;
    const double peak = 1.0 / h;
    EXPECT_NEAR(val, y0, 2e-6 * peak) << c.name << " ti=" << ti;
    const double e = 1e-6;
    const double scale = peak / h;  // size of a derivative by a position or width
    EXPECT_NEAR(dtk, -(y(ti + e, s, d, eta, h).y - y(ti - e, s, d, eta, h).y) / (2 * e), 1e-5 * scale)
        << c.name << " d/dtk ti=" << ti;
    EXPECT_NEAR(dh, (y(ti, s, d, eta, h + e).y - y(ti, s, d, eta, h - e).y) / (2 * e), 1e-5 * scale)
        << c.name << " d/dH ti=" << ti;
    EXPECT_NEAR(de, (y(ti, s, d, eta + e, h).y - y(ti, s, d, eta - e, h).y) / (2 * e), 1e-5 * peak)
        << c.name << " d/deta ti=" << ti;
    // By S and D the range moves with the lower limit: a derivative of the
    // size of a position derivative times d(2phi_min)/dS. A parameter at 0
    // is skipped: leaving 0 moves the inflection point from 2theta(k) and
    // with it the branch of the weight function at the nodes.
    const double es = 1e-7;
    const double dscale = 50.0 * scale;
    if (s > 0) {
      const auto sp = y(ti, s + es, d, eta, h), sm = y(ti, s - es, d, eta, h);
      ASSERT_EQ(sp.order, order);
      ASSERT_EQ(sm.order, order);
      EXPECT_NEAR(ds, (sp.y - sm.y) / (2 * es), 1e-5 * dscale) << c.name << " d/dS ti=" << ti;
    }
    if (d > 0) {
      const auto dp = y(ti, s, d + es, eta, h), dm = y(ti, s, d - es, eta, h);
      ASSERT_EQ(dp.order, order);
      ASSERT_EQ(dm.order, order);
      EXPECT_NEAR(dd, (dp.y - dm.y) / (2 * es), 1e-5 * dscale) << c.name << " d/dD ti=" << ti;
    }
  }
}

// The prepared reflection gives the numbers of the whole call.
TEST_P(AxialProfile, PreparedEqualsWholeCall) {
  const AxCase& c = GetParam();
  auto a = std::make_unique<AXDREF>();
  AXDSET(*a, c.s, c.d, c.tk, -1);
  for (int i = -20; i <= 20; ++i) {
    const float ti = c.tk + 0.2f * i * c.h;
    float d1[5], d2[5];
    const float y1 = AXDVAL(*a, ti, c.eta, c.h, d1[0], d1[1], d1[2], d1[3], d1[4]);
    const float y2 = AXDIVP(c.eta, c.h, c.s, c.d, ti, c.tk, d2[0], d2[1], d2[2], d2[3], d2[4], -1);
    EXPECT_EQ(y1, y2);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(d1[j], d2[j]);
  }
}

// Points two at a time give the numbers of one at a time, to the bit, with
// and without derivatives, for an even and an odd count and a large
// asymmetry (the most nodes).
TEST_P(AxialProfile, RowEqualsOnePointAtATime) {
  AxCase c = GetParam();
  for (const float grow : {1.0f, 4.0f}) {
    auto a = std::make_unique<AXDREF>();
    AXDSET(*a, c.s * grow, c.d * grow, c.tk, -1);
    for (const int n : {41, 40}) {
      std::vector<double> ti(n);
      for (int i = 0; i < n; ++i) ti[i] = c.tk - 0.37 * i * c.h + 0.001 * i * i;
      std::vector<float> v[6], p0(n);
      for (auto& row : v) row.assign(n, -1.0f);
      AXDROW(*a, ti.data(), n, c.eta, c.h,
             AXDOUT{v[0].data(), v[1].data(), v[2].data(), v[3].data(), v[4].data(), v[5].data()});
      AXDROW(*a, ti.data(), n, c.eta, c.h, AXDOUT{p0.data(), nullptr, nullptr, nullptr, nullptr, nullptr});
      for (int i = 0; i < n; ++i) {
        float d[5];
        const float y = AXDVAL(*a, ti[i], c.eta, c.h, d[0], d[1], d[2], d[3], d[4]);
        EXPECT_EQ(y, v[0][i]) << grow << " " << n << " " << i;
        EXPECT_EQ(y, p0[i]) << grow << " " << n << " " << i;
        for (int j = 0; j < 5; ++j) EXPECT_EQ(d[j], v[j + 1][i]) << grow << " " << n << " " << i << " " << j;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BelowAndAbove90, AxialProfile, ::testing::ValuesIn(kAxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Through PROFIL: code 9 hands S/L and H/L over, ignores the limit angle and
// has no derivative by p2 or by the last two asymmetry parameters.
TEST(Axial, ThroughProfil) {
  const float asym[4] = {0.02f, 0.01f, 0.5f, 0.5f};
  for (float asylim : {0.0f, 180.0f}) {
    float dtk, dh, d1, d2, da[4];
    const float y = PROFIL(9, 20.03f, 20.0f, 0.4f, 0.7f, asym, 0.1f, asylim, dtk, dh, d1, d2, da);
    float e[5];
    EXPECT_EQ(y, AXDIVP(0.4f, 0.1f, 0.02f, 0.01f, 20.03f, 20.0f, e[0], e[1], e[2], e[3], e[4], -1));
    EXPECT_EQ(dtk, e[0]);
    EXPECT_EQ(dh, e[1]);
    EXPECT_EQ(d1, e[2]);
    EXPECT_EQ(da[0], e[3]);
    EXPECT_EQ(da[1], e[4]);
    EXPECT_EQ(d2, 0.0f);
    EXPECT_EQ(da[2], 0.0f);
    EXPECT_EQ(da[3], 0.0f);
  }
}

}  // namespace
}  // namespace zorvel
