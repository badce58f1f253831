#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "profil_ref.h"
#include "refine/axdivp.h"

namespace zorvel {
namespace {

// ---------------------------------------------------------------------------
// Gauss-Legendre rules.

// The n-point rule integrates x^k exactly for k <= 2n - 1: 2/(k + 1) for
// even k, 0 for odd; nodes ascending inside (-1, 1).
TEST(GaussLegendre, ExactOnPolynomials) {
  for (int n = 1; n <= GLMAXN; ++n) {
    const GLRULE& g = GLRULN(n);
    ASSERT_EQ(g.n, n);
    for (int j = 0; j < n; ++j) {
      EXPECT_GT(g.x[j], j == 0 ? -1.0 : g.x[j - 1]) << n;
      EXPECT_LT(g.x[j], 1.0);
    }
    for (int k = 0; k <= 2 * n - 1; ++k) {
      double sum = 0.0;
      for (int j = 0; j < n; ++j) sum += g.w[j] * std::pow(g.x[j], k);
      EXPECT_NEAR(sum, k % 2 ? 0.0 : 2.0 / (k + 1), 1e-14) << "n=" << n << " k=" << k;
    }
  }
  // The sample values of the 6- and 10-point rules (positive halves).
  const double n6[] = {0.2386192, 0.6612094, 0.9324695}, w6[] = {0.4679139, 0.3607616, 0.1713245};
  const double n10[] = {0.1488743, 0.4333954, 0.6794096, 0.8650634, 0.9739065};
  const double w10[] = {0.2955242, 0.2692667, 0.2190864, 0.1494513, 0.0666713};
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(GLRULN(6).x[3 + j], n6[j], 6e-8);
    EXPECT_NEAR(GLRULN(6).w[3 + j], w6[j], 6e-8);
  }
  for (int j = 0; j < 5; ++j) {
    EXPECT_NEAR(GLRULN(10).x[5 + j], n10[j], 6e-8);
    EXPECT_NEAR(GLRULN(10).w[5 + j], w10[j], 6e-8);
  }
}

// ---------------------------------------------------------------------------
// The profile.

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
    {"s_far_above_d", 30.0f, 0.026f, 0.002f, 0.4f, 0.1f},
    {"synchrotron", 9.0f, 0.002f, 0.0015f, 0.3f, 0.005f},
    {"mid", 65.0f, 0.03f, 0.02f, 0.7f, 0.15f},
    {"above_90", 118.0f, 0.02f, 0.015f, 0.5f, 0.25f},
    {"back", 152.0f, 0.018f, 0.03f, 0.4f, 0.4f},
};

class AxialProfile : public ::testing::TestWithParam<AxCase> {};

// Unit area over 2-theta(i), less the Lorentzian tails beyond the range.
TEST_P(AxialProfile, UnitArea) {
  const AxCase& c = GetParam();
  auto a = std::make_unique<AXDREF>();
  AXDSET(*a, c.s, c.d, c.tk, c.h, -1);
  const double reach = 400.0 * c.h;  // beyond the lower limit and beyond 2theta(k)
  const double lo = std::fmin(c.tk, a->delta[0]) - reach, hi = std::fmax(c.tk, a->delta[0]) + reach;
  const int n = 400000;
  const double step = (hi - lo) / n;
  double area = 0.0;
  for (int i = 0; i <= n; ++i) {
    float dtk, dh, de, ds, dd;
    const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
    area += w * AXDVAL(*a, lo + i * step, c.eta, c.h, dtk, dh, de, ds, dd);
  }
  area *= step / 3.0;
  const double tail = c.eta * (1.0 - 2.0 / M_PI * std::atan(2.0 * 400.0));
  EXPECT_NEAR(area, 1.0 - tail, 2e-4) << c.name;
}

// Every derivative against central differences of the converged integral.
// The derivative by 2theta(k) holds the integration limits fixed: it is the
// shift of the whole profile, -dY/d2theta(i). By S and D the range moves
// with the lower limit; a parameter at 0 is skipped (leaving 0 moves the
// inflection point from 2theta(k), a kink of the profile in S and D).
TEST_P(AxialProfile, DerivativesMatchCentralDifferences) {
  const AxCase& c = GetParam();
  auto a = std::make_unique<AXDREF>();
  AXDSET(*a, c.s, c.d, c.tk, c.h, -1);
  const double tk = c.tk, s = c.s, d = c.d, eta = c.eta, h = c.h;
  auto y = [&](double ti, double ss, double dd_, double ee, double hh) { return ref::axial(ee, hh, ss, dd_, ti, tk).y; };
  const double lo = std::fmin(tk, ref::axial(eta, h, s, d, tk, tk).lo) - 3 * h;
  const double hi = std::fmax(tk, ref::axial(eta, h, s, d, tk, tk).lo) + 3 * h;
  const double peak = 1.0 / h;
  const double scale = peak / h;  // size of a derivative by a position or width
  for (int i = 0; i <= 16; ++i) {
    const double ti = lo + (hi - lo) * i / 16;
    float dtk, dh, de, ds, dd;
    AXDVAL(*a, ti, c.eta, c.h, dtk, dh, de, ds, dd);
    const double e = 1e-5 * h;
    EXPECT_NEAR(dtk, -(y(ti + e, s, d, eta, h) - y(ti - e, s, d, eta, h)) / (2 * e), 2e-4 * scale)
        << c.name << " d/dtk ti=" << ti;
    EXPECT_NEAR(dh, (y(ti, s, d, eta, h + e) - y(ti, s, d, eta, h - e)) / (2 * e), 2e-4 * scale)
        << c.name << " d/dH ti=" << ti;
    EXPECT_NEAR(de, (y(ti, s, d, eta + 1e-5, h) - y(ti, s, d, eta - 1e-5, h)) / 2e-5, 1e-4 * peak)
        << c.name << " d/deta ti=" << ti;
    // d(2phi_min)/dS is about (S + D) / tan 2theta radians: a derivative of
    // the size of a position derivative times that.
    const double dscale = scale * 57.3 * (s + d) / std::fabs(std::tan(tk / 57.3));
    if (s > 0) {
      const double es = 1e-4 * s;
      EXPECT_NEAR(ds, (y(ti, s + es, d, eta, h) - y(ti, s - es, d, eta, h)) / (2 * es), 5e-4 * dscale)
          << c.name << " d/dS ti=" << ti;
    }
    if (d > 0) {
      const double es = 1e-4 * d;
      EXPECT_NEAR(dd, (y(ti, s, d + es, eta, h) - y(ti, s, d - es, eta, h)) / (2 * es), 5e-4 * dscale)
          << c.name << " d/dD ti=" << ti;
    }
  }
}

// The prepared reflection gives the numbers of the whole call.
TEST_P(AxialProfile, PreparedEqualsWholeCall) {
  const AxCase& c = GetParam();
  auto a = std::make_unique<AXDREF>();
  AXDSET(*a, c.s, c.d, c.tk, c.h, -1);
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
    AXDSET(*a, c.s * grow, c.d * grow, c.tk, c.h, -1);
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

// The profile against the converged integral, within 1e-4 of its maximum,
// from synchrotron (FWHM 0.005 degree) to laboratory widths (0.1) and
// divergences S/L, H/L from 0.0005 to 0.05, below and above 90 degrees.
TEST(Axial, ConvergedAtEveryWidthAndDivergence) {
  const struct {
    float h, s, d;
  } shapes[] = {
      {0.005f, 0.002f, 0.002f},   {0.005f, 0.0005f, 0.0005f}, {0.005f, 0.004f, 0.001f}, {0.005f, 0.0005f, 0.003f},
      {0.005f, 0.002f, 0.0f},     {0.02f, 0.01f, 0.005f},     {0.02f, 0.002f, 0.02f},   {0.1f, 0.05f, 0.05f},
      {0.1f, 0.05f, 0.0005f},     {0.1f, 0.0005f, 0.0005f},   {0.1f, 0.02f, 0.01f},     {0.1f, 0.0f, 0.03f},
  };
  auto a = std::make_unique<AXDREF>();
  for (const auto& sh : shapes) {
    for (const double tk : {5.0, 14.0, 30.0, 75.0, 110.0, 150.0, 172.0}) {
      const double eta = 0.3;
      AXDSET(*a, sh.s, sh.d, tk, sh.h, -1);
      const double far = ref::axial(eta, sh.h, sh.s, sh.d, tk, tk).lo;
      // Skip what reaches beyond the nodes allowed: more than 200 FWHM.
      if (std::fabs(tk - far) > 200.0 * sh.h) continue;
      const double lo = std::fmin(tk, far) - 5.0 * sh.h, hi = std::fmax(tk, far) + 5.0 * sh.h;
      const int n = 150;
      std::vector<double> want(n + 1);
      double top = 0.0;
      for (int i = 0; i <= n; ++i) {
        want[i] = ref::axial(eta, sh.h, sh.s, sh.d, lo + (hi - lo) * i / n, tk).y;
        top = std::fmax(top, want[i]);
      }
      double worst = 0.0;
      for (int i = 0; i <= n; ++i) {
        float dtk, dh, de, ds, dd;
        const double got = AXDVAL(*a, lo + (hi - lo) * i / n, eta, sh.h, dtk, dh, de, ds, dd);
        worst = std::fmax(worst, std::fabs(got - want[i]) / top);
      }
      EXPECT_LT(worst, 1e-4) << "H " << sh.h << " S/L " << sh.s << " H/L " << sh.d << " at " << tk << ": "
                             << a->nnode << " nodes";
      if (std::getenv("AXIAL_WORST"))
        std::printf("H %.3f S %.4f D %.4f tk %5.1f range/H %7.2f nodes %4d worst %.2e\n", sh.h, sh.s, sh.d, tk,
                    std::fabs(tk - far) / sh.h, a->nnode, worst);
    }
  }
}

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
