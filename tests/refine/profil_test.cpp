#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"
#include "profil_ref.h"
#include "refine/profil.h"

namespace zorvel {
namespace {

// f(x) and df/dx of a symmetric shape through its own routine.
float shape(int code, float x, float p1, float p2, float& dfdx) {
  float d1, d2;
  switch (code) {
    case 1: return GAUSPF(x, dfdx);
    case 2: return LORENF(x, dfdx);
    case 3: return ILORNF(x, dfdx);
    case 4: return MLORNF(x, dfdx);
    case 5: return EDGEWF(x, p1, p2, dfdx, d1, d2);
    case 6: return PSVOIF(x, p1, dfdx, d1);
    case 7: return PEARSF(x, p1, dfdx, d1);
    default: return DGAUSF(x, dfdx);
  }
}

double simpson(int code, float p1, float p2, double a, double b, int n) {
  const double step = (b - a) / n;
  double sum = 0.0, d;
  for (int i = 0; i <= n; ++i) {
    const double wgt = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
    float dd;
    d = shape(code, static_cast<float>(a + i * step), p1, p2, dd);
    sum += wgt * d;
  }
  return sum * step / 3.0;
}

// Area over [-x, x] of the four Lorentzian-type shapes (integrals of
// (1 + k t^2)^-m in closed form, m = 1, 3/2, 2).
double lorentz_area(double x) { return 2.0 / M_PI * std::atan(2.0 * x); }
double ilorentz_area(double x) {
  const double k = ILORFC;
  return std::sqrt(k) * x / std::sqrt(1.0 + k * x * x);
}
double mlorentz_area(double x) {
  const double k = MLORFC, n = MLORNM;
  return n * (x / (1.0 + k * x * x) + std::atan(std::sqrt(k) * x) / std::sqrt(k));
}

struct ShapeCase {
  const char* name;
  int code;
  float p1, p2;
  double reach;  // integration range [-reach, reach] in x
  double area;   // expected area over that range
  bool fwhm1;    // half height at x = +-1/2
};

std::vector<ShapeCase> shape_cases() {
  const double far = 2000.0;
  return {
      {"gauss", 1, 0, 0, 10, 1.0, true},
      {"lorentz", 2, 0, 0, far, lorentz_area(far), true},
      {"ilorentz", 3, 0, 0, far, ilorentz_area(far), true},
      {"mlorentz", 4, 0, 0, far, mlorentz_area(far), true},
      {"edgeworth_zero", 5, 0, 0, 10, 1.0, true},
      {"edgeworth_skew", 5, 0.08f, 0.05f, 10, 1.0, false},
      {"edgeworth_excess", 5, -0.05f, -0.04f, 10, 1.0, false},
      {"pvoigt_0", 6, 0, 0, 10, 1.0, true},
      {"pvoigt_03", 6, 0.3f, 0, far, 0.3 * lorentz_area(far) + 0.7, true},
      {"pvoigt_1", 6, 1, 0, far, lorentz_area(far), true},
      {"pearson_1", 7, 1, 0, far, lorentz_area(far), true},
      {"pearson_15", 7, 1.5f, 0, far, ilorentz_area(far), true},
      {"pearson_2", 7, 2, 0, far, mlorentz_area(far), true},
      {"pearson_7", 7, 7.3f, 0, 200, 1.0, true},
      {"pearson_40", 7, 40, 0, 50, 1.0, true},
      {"dgauss", 8, 0, 0, 10, 1.0, true},
  };
}

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

// Unit area (less the analytic tail beyond the range) and FWHM 1.
TEST_P(Shapes, UnitAreaAndHalfHeight) {
  const ShapeCase& c = GetParam();
  const double inner = std::min(c.reach, 6.0);
  double area = simpson(c.code, c.p1, c.p2, -inner, inner, 24000);
  if (c.reach > inner) area += 2.0 * simpson(c.code, c.p1, c.p2, inner, c.reach, 400000);
  EXPECT_NEAR(area, c.area, 2e-6) << c.name;
  if (c.fwhm1) {
    float d0, dm, dp;
    const float f0 = shape(c.code, 0.0f, c.p1, c.p2, d0);
    EXPECT_NEAR(shape(c.code, -0.5f, c.p1, c.p2, dm) / f0, 0.5, 2e-6) << c.name;
    EXPECT_NEAR(shape(c.code, 0.5f, c.p1, c.p2, dp) / f0, 0.5, 2e-6) << c.name;
    EXPECT_EQ(d0, 0.0f) << c.name;
  }
}

// The fast single-precision shape against the double-precision reference.
TEST_P(Shapes, MatchesReference) {
  const ShapeCase& c = GetParam();
  float d;
  const double peak = ref::shape(c.code, 0.0, c.p1, c.p2);
  for (double x = -4.0; x <= 4.0; x += 0.0625)
    EXPECT_NEAR(shape(c.code, static_cast<float>(x), c.p1, c.p2, d), ref::shape(c.code, x, c.p1, c.p2),
                2e-6 * peak)
        << c.name << " x=" << x;
}

INSTANTIATE_TEST_SUITE_P(AllSymmetric, Shapes, ::testing::ValuesIn(shape_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Shapes, WorkedValues) {
  float d;
  EXPECT_FLOAT_EQ(GAUSPF(0.0f, d), 0.93943727f);
  EXPECT_FLOAT_EQ(LORENF(0.0f, d), 0.63661975f);
  // x = 3: the exponent 24.95 is held at 23; the derivative keeps its form.
  const float g3 = GAUSPF(3.0f, d);
  EXPECT_FLOAT_EQ(g3, 0.93943727f * std::exp(-23.0f));
  EXPECT_FLOAT_EQ(d, -2.0f * 2.7725887f * 3.0f * g3);
  EXPECT_FLOAT_EQ(GAUSPF(-7.0f, d), g3);
}

// The shapes that reduce to others do so at every x.
TEST(Shapes, SpecialCasesReduce) {
  for (float x = -3.5f; x <= 3.5f; x += 0.125f) {
    float dg, dl, dv, dk3, dk4, de, dp, dpm;
    const float g = GAUSPF(x, dg);
    const float l = LORENF(x, dl);
    float v = PSVOIF(x, 0.0f, dv, de);
    EXPECT_EQ(v, g);
    EXPECT_EQ(dv, dg);
    EXPECT_EQ(de, l - g);
    v = PSVOIF(x, 1.0f, dv, de);
    EXPECT_EQ(v, l);
    EXPECT_EQ(dv, dl);
    const float e = EDGEWF(x, 0.0f, 0.0f, dv, dk3, dk4);
    EXPECT_EQ(e, g) << x;
    EXPECT_TRUE(std::isfinite(dk3) && std::isfinite(dk4));
    const float w = 2.0f * 2.7725887f, z = w * x * x;
    if (z < 46.0f) {
      EXPECT_NEAR(dk3, g * (w * w / 6.0f) * x * (z - 3.0f), 1e-5f) << x;
    }
    const float p = PEARSF(x, 1.0f, dp, dpm);
    EXPECT_NEAR(p, l, 1e-6f * 0.63661975f) << x;
    EXPECT_NEAR(dp, dl, 1e-6f) << x;
  }
}

TEST(Shapes, LngamaAgreesWithLibrary) {
  for (double v : {0.5, 0.75, 1.0, 1.5, 2.0, 3.7, 10.0, 33.3, 171.5}) {
    EXPECT_NEAR(LNGAMA(v), std::lgamma(v), 3e-10 * std::fmax(1.0, std::fabs(std::lgamma(v)))) << v;
  }
}

TEST(Shapes, ShapeParametersByCode) {
  const float ph[3] = {0.5f, 0.01f, 2e-4f};
  const float tk = 40.0f;
  struct Row {
    int code;
    float p1, p2;
  } rows[] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0.5f, 0.01f}, {6, 0.5f + 0.4f + 0.32f, 0},
              {7, 0.5f + 0.01f / 40 + 2e-4f / 1600, 0}, {8, 0, 0}, {9, 0.5f + 0.4f + 0.32f, 0}};
  for (const Row& r : rows) {
    float p1 = -1, p2 = -1;
    PKPARS(r.code, ph, tk, p1, p2);
    EXPECT_FLOAT_EQ(p1, r.p1) << r.code;
    EXPECT_FLOAT_EQ(p2, r.p2) << r.code;
  }
}

TEST(Shapes, NamesFitTheirField) {
  EXPECT_STREQ(PKNAME[4], "Edgeworth serie");
  EXPECT_STREQ(PKNAME[8], "asymmetric pseudo-Voigt");
  for (const char* n : PKNAME) EXPECT_LE(std::strlen(n), 23u);
}

// ---------------------------------------------------------------------------
// PROFIL: every derivative of codes 1-8 against central differences of the
// reference, with and without asymmetry.

struct DerivCase {
  const char* name;
  int code;
  float p1, p2;
  float asym[4];
  float tk, h, asylim;
};

std::vector<DerivCase> deriv_cases() {
  const float a[4] = {0.03f, -0.02f, 0.01f, 0.015f};
  const float none[4] = {0, 0, 0, 0};
  std::vector<DerivCase> v;
  struct Shape {
    const char* name;
    int code;
    float p1, p2;
  } shapes[] = {{"gauss", 1, 0, 0},        {"lorentz", 2, 0, 0},      {"ilorentz", 3, 0, 0},
                {"mlorentz", 4, 0, 0},     {"edgeworth", 5, 0.06f, -0.03f}, {"pvoigt", 6, 0.35f, 0},
                {"pearson_13", 7, 1.3f, 0}, {"pearson_6", 7, 6.0f, 0}, {"dgauss", 8, 0, 0}};
  for (const Shape& s : shapes) {
    DerivCase plain{s.name, s.code, s.p1, s.p2, {}, 52.0f, 0.21f, 40.0f};
    for (int j = 0; j < 4; ++j) plain.asym[j] = a[j];  // above the limit: no correction
    v.push_back(plain);
    DerivCase corr{s.name, s.code, s.p1, s.p2, {}, 23.5f, 0.13f, 40.0f};
    for (int j = 0; j < 4; ++j) corr.asym[j] = a[j];
    v.push_back(corr);
    DerivCase zero{s.name, s.code, s.p1, s.p2, {}, 33.0f, 0.08f, 40.0f};
    for (int j = 0; j < 4; ++j) zero.asym[j] = none[j];
    v.push_back(zero);
  }
  return v;
}

void PrintTo(const DerivCase& c, std::ostream* os) { *os << c.name << " at " << c.tk; }

class ProfilDerivs : public ::testing::TestWithParam<DerivCase> {};

TEST_P(ProfilDerivs, MatchCentralDifferences) {
  const DerivCase& c = GetParam();
  const double asym[4] = {c.asym[0], c.asym[1], c.asym[2], c.asym[3]};
  // x within the Gaussian's exponent limit, where its derivative is exact.
  const double xs[] = {-2.2, -1.1, -0.45, -0.2, 0.0, 0.15, 0.5, 0.9, 1.7, 2.5};
  auto y = [&](double ti, double tk, double p1, double p2, const double* as, double h, double tantk) {
    return ref::profile(c.code, ti, tk, p1, p2, as, h, c.asylim, tantk);
  };
  for (double x : xs) {
    const float ti = c.tk + static_cast<float>(x) * c.h;
    float dtk, dh, dp1, dp2, da[4];
    const float val = PROFIL(c.code, ti, c.tk, c.p1, c.p2, c.asym, c.h, c.asylim, dtk, dh, dp1, dp2, da);
    const double t = ti, k = c.tk, h = c.h, p1 = c.p1, p2 = c.p2;
    const double y0 = y(t, k, p1, p2, asym, h, k);
    EXPECT_NEAR(val, y0, 3e-6 * (1.0 / h)) << c.name << " x=" << x;
    const double e = 1e-6;
    const double scale = 1.0 / (h * h);  // size of a derivative by a position or width
    EXPECT_NEAR(dtk, (y(t, k + e, p1, p2, asym, h, k) - y(t, k - e, p1, p2, asym, h, k)) / (2 * e), 2e-5 * scale)
        << c.name << " d/dtk x=" << x;
    EXPECT_NEAR(dh, (y(t, k, p1, p2, asym, h + e, k) - y(t, k, p1, p2, asym, h - e, k)) / (2 * e), 2e-5 * scale)
        << c.name << " d/dH x=" << x;
    const double dp1_ref = (c.code == 5 || c.code == 6 || c.code == 7)
                               ? (y(t, k, p1 + e, p2, asym, h, k) - y(t, k, p1 - e, p2, asym, h, k)) / (2 * e)
                               : 0.0;
    EXPECT_NEAR(dp1, dp1_ref, 2e-5 / h) << c.name << " d/dp1 x=" << x;
    const double dp2_ref =
        c.code == 5 ? (y(t, k, p1, p2 + e, asym, h, k) - y(t, k, p1, p2 - e, asym, h, k)) / (2 * e) : 0.0;
    EXPECT_NEAR(dp2, dp2_ref, 2e-5 / h) << c.name << " d/dp2 x=" << x;
    for (int j = 0; j < 4; ++j) {
      double ap[4] = {asym[0], asym[1], asym[2], asym[3]}, am[4] = {asym[0], asym[1], asym[2], asym[3]};
      ap[j] += e;
      am[j] -= e;
      const double ref = (y(t, k, p1, p2, ap, h, k) - y(t, k, p1, p2, am, h, k)) / (2 * e);
      if (c.tk > c.asylim) {
        EXPECT_EQ(da[j], 0.0f);
      } else {
        EXPECT_NEAR(da[j], ref, 2e-5 / h) << c.name << " d/dA" << j << " x=" << x;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CodesOneToEight, ProfilDerivs, ::testing::ValuesIn(deriv_cases()), [](const auto& info) {
  return std::string(info.param.name) + "_" + std::to_string(info.index);
});

// The Pearson VII derivative by m carries the m dependence of C and N: the
// form -ln(u) f alone is off by f (d ln N/dm - m x^2 C'/u).
TEST(Pearson, DerivativeByExponentIsExact) {
  for (float m : {0.75f, 1.0f, 2.5f, 11.0f, 60.0f}) {
    for (float x : {0.0f, 0.3f, 1.2f, 4.0f}) {
      float dx, dm;
      PEARSF(x, m, dx, dm);
      const double e = 1e-6 * m;
      const double cd = (ref::shape(7, x, m + e, 0) - ref::shape(7, x, m - e, 0)) / (2 * e);
      EXPECT_NEAR(dm, cd, 1e-5 * ref::shape(7, 0, m, 0)) << "m=" << m << " x=" << x;
    }
  }
}

// The asymmetry correction is odd in x: over a range symmetric about the
// peak, an even shape keeps its area.
TEST(Asymmetry, KeepsArea) {
  const float asym[4] = {0.05f, 0.02f, -0.03f, 0.01f};
  const float none[4] = {0, 0, 0, 0};
  for (int code : {1, 2, 3, 4, 5, 6, 7, 8}) {
    const float tk = 15.0f, h = 0.1f, p1 = code == 7 ? 1.8f : (code == 6 ? 0.3f : 0.0f), p2 = 0.03f;
    double area = 0.0, plain = 0.0;
    const int n = 40000;
    const double a = tk - 8 * h, b = tk + 8 * h, step = (b - a) / n;
    for (int i = 0; i <= n; ++i) {
      float dtk, dh, d1, d2, da[4];
      const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
      const float ti = static_cast<float>(a + i * step);
      area += w * PROFIL(code, ti, tk, p1, p2, asym, h, 30.0f, dtk, dh, d1, d2, da);
      plain += w * PROFIL(code, ti, tk, p1, p2, none, h, 30.0f, dtk, dh, d1, d2, da);
    }
    EXPECT_GT(plain * step / 3.0, 0.95) << code;
    EXPECT_NEAR(area * step / 3.0, plain * step / 3.0, 2e-5) << code;
  }
}

// The correction applies at the limit angle itself, not just above it, and
// vanishes at the peak centre.
TEST(Asymmetry, LimitAngleAndCentre) {
  const float asym[4] = {0.05f, 0.02f, -0.03f, 0.01f};
  const float tk = 30.0f, h = 0.1f;
  float dtk, dh, d1, d2, da[4], dtk0, dh0, d10, d20, da0[4];
  const float none[4] = {0, 0, 0, 0};
  const float ti = tk + 0.3f * h;
  const float sym = PROFIL(1, ti, tk, 0, 0, none, h, tk, dtk0, dh0, d10, d20, da0);
  const float at = PROFIL(1, ti, tk, 0, 0, asym, h, tk, dtk, dh, d1, d2, da);
  EXPECT_NE(at, sym);
  for (float v : da) EXPECT_NE(v, 0.0f);
  const float above = PROFIL(1, ti, tk, 0, 0, asym, h, std::nextafter(tk, 0.0f), dtk, dh, d1, d2, da);
  EXPECT_EQ(above, sym);
  EXPECT_EQ(dtk, dtk0);
  for (float v : da) EXPECT_EQ(v, 0.0f);
  const float centre = PROFIL(1, tk, tk, 0, 0, asym, h, 90.0f, dtk, dh, d1, d2, da);
  EXPECT_FLOAT_EQ(centre, 0.93943727f / h);
  for (float v : da) EXPECT_EQ(v, 0.0f);
}

// ---------------------------------------------------------------------------
// Per-reflection preparation: the same numbers as the whole call, and the
// pool refreshes whatever changed.

struct Refl {
  int code;
  float tk, p1, p2, asym[4], h, asylim;
};

const Refl kRefls[] = {
    {1, 20.0f, 0, 0, {0.02f, 0.01f, 0, 0}, 0.1f, 40.0f}, {2, 30.0f, 0, 0, {0, 0, 0, 0}, 0.2f, 40.0f},
    {3, 35.0f, 0, 0, {0.01f, 0, 0.02f, 0}, 0.15f, 40.0f}, {4, 70.0f, 0, 0, {0, 0, 0, 0}, 0.3f, 40.0f},
    {5, 25.0f, 0.05f, 0.02f, {0.02f, 0, 0, 0.01f}, 0.1f, 40.0f}, {6, 45.0f, 0.4f, 0, {0, 0, 0, 0}, 0.12f, 40.0f},
    {7, 12.0f, 2.2f, 0, {0.03f, 0.01f, 0.01f, 0}, 0.09f, 40.0f}, {8, 80.0f, 0, 0, {0, 0, 0, 0}, 0.25f, 40.0f},
    {9, 28.0f, 0.45f, 0, {0.021f, 0.012f, 0, 0}, 0.1f, 40.0f},  {9, 131.0f, 0.6f, 0, {0.02f, 0.03f, 0, 0}, 0.3f, 40.0f},
};

void expect_same(float y, const PRFOUT& d, float y2, float dtk, float dh, float dp1, float dp2, const float* da) {
  EXPECT_EQ(y, y2);
  EXPECT_EQ(d.dtk, dtk);
  EXPECT_EQ(d.dh, dh);
  EXPECT_EQ(d.dp1, dp1);
  EXPECT_EQ(d.dp2, dp2);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(d.da[j], da[j]);
}

TEST(ProfileCache, PreparedEqualsWholeCall) {
  auto s = std::make_unique<PRFSHP>();
  for (const Refl& r : kRefls) {
    PRFSET(*s, r.code, r.tk, r.p1, r.p2, r.asym, r.h, r.asylim);
    for (int i = -30; i <= 30; ++i) {
      const float ti = r.tk + 0.1f * i * r.h;
      PRFOUT d;
      const float y = PRFVAL(*s, ti, d);
      float dtk, dh, dp1, dp2, da[4];
      const float y2 = PROFIL(r.code, ti, r.tk, r.p1, r.p2, r.asym, r.h, r.asylim, dtk, dh, dp1, dp2, da);
      expect_same(y, d, y2, dtk, dh, dp1, dp2, da);
    }
  }
}

// A row over many points (past one pass of PRFMXN, out to where every exp
// underflows) gives each point's PRFVAL bit for bit, with or without the
// derivatives.
TEST(ProfileCache, RowsEqualPointByPoint) {
  auto s = std::make_unique<PRFSHP>();
  constexpr int N = 2 * PRFMXN + 13;
  std::vector<float> ti(N), v(9 * N);
  for (const Refl& r : kRefls) {
    PRFSET(*s, r.code, r.tk, r.p1, r.p2, r.asym, r.h, r.asylim);
    for (int j = 0; j < N; ++j) ti[j] = r.tk + (0.6f * static_cast<float>(j - N / 2) + 0.013f) * r.h;
    for (bool deriv : {false, true}) {
      float* q = v.data();
      const PRFROW o{q, q + N, q + 2 * N, q + 3 * N, q + 4 * N, {q + 5 * N, q + 6 * N, q + 7 * N, q + 8 * N}};
      PRFRWS(*s, ti.data(), N, o, deriv);
      for (int j = 0; j < N; ++j) {
        PRFOUT d;
        const float y = PRFVAL(*s, ti[j], d);
        ASSERT_EQ(o.p[j], y) << "code " << r.code << " point " << j;
        if (!deriv) continue;
        EXPECT_EQ(o.dtk[j], d.dtk);
        EXPECT_EQ(o.dh[j], d.dh);
        EXPECT_EQ(o.dp1[j], d.dp1);
        EXPECT_EQ(o.dp2[j], d.dp2);
        for (int a = 0; a < 4; ++a) EXPECT_EQ(o.da[a][j], d.da[a]) << "code " << r.code << " point " << j;
      }
    }
  }
}

TEST(ProfileCache, PoolRefreshesChangedInputs) {
  PRFPOL pool;
  pool.size(128);
  const int nrefl = static_cast<int>(std::size(kRefls));
  // Reflection numbers r and r + nslot share a slot; a window wider than the
  // pool thrashes but stays right.
  for (int pass = 0; pass < 3; ++pass) {
    for (int r = 1; r <= 3 * pool.nslot; r += 7) {
      Refl rf = kRefls[r % nrefl];
      rf.h *= 1.0f + 0.01f * pass;  // a new cycle: widths moved
      if (pass == 2) rf.asym[0] += 0.001f;
      const PRFSHP& s = PRFGET(pool, r, rf.code, rf.tk, rf.p1, rf.p2, rf.asym, rf.h, rf.asylim);
      const float ti = rf.tk + 0.7f * rf.h;
      PRFOUT d;
      const float y = PRFVAL(s, ti, d);
      float dtk, dh, dp1, dp2, da[4];
      const float y2 = PROFIL(rf.code, ti, rf.tk, rf.p1, rf.p2, rf.asym, rf.h, rf.asylim, dtk, dh, dp1, dp2, da);
      expect_same(y, d, y2, dtk, dh, dp1, dp2, da);
    }
  }
  // Unchanged inputs keep the slot as it is.
  const Refl& rf = kRefls[8];
  const PRFSHP& a = PRFGET(pool, 5, rf.code, rf.tk, rf.p1, rf.p2, rf.asym, rf.h, rf.asylim);
  const int nodes = a.ax.nnode;
  const PRFSHP& b = PRFGET(pool, 5, rf.code, rf.tk, rf.p1, rf.p2, rf.asym, rf.h, rf.asylim);
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(b.ax.nnode, nodes);
}

// Code 9 from a pool holds the rows it calculated: asked again, in part,
// without derivatives, then with them, and after an input moved, every row
// is that of a fresh calculation, bit for bit.
TEST(ProfileCache, HeldAxialRowsEqualAFreshCalculation) {
  PRFPOL pool;
  pool.size(4);
  auto fresh = std::make_unique<PRFSHP>();
  constexpr int N = PRFMXN + 9;
  std::vector<double> ti(N);
  std::vector<float> v(9 * N), w(9 * N);
  auto rows = [](std::vector<float>& q) {
    float* b = q.data();
    return PRFROW{b, b + N, b + 2 * N, b + 3 * N, b + 4 * N, {b + 5 * N, b + 6 * N, b + 7 * N, b + 8 * N}};
  };
  struct Ask {
    double from;  // first point, in FWHM from the peak
    bool deriv;
    float grow;   // of the FWHM
  };
  const Ask asks[] = {{-4.0, true, 1.0f}, {-2.5, false, 1.0f}, {-2.5, true, 1.0f}, {-4.0, false, 1.0f},
                      {-4.0, true, 1.0f}, {-4.0, true, 1.01f}, {-4.0, false, 1.0f}};
  for (const Refl& base : kRefls) {
    if (base.code != 9) continue;
    for (const Ask& a : asks) {
      Refl rf = base;
      rf.h *= a.grow;
      const PRFSHP& s = PRFGET(pool, 3, rf.code, rf.tk, rf.p1, rf.p2, rf.asym, rf.h, rf.asylim);
      PRFSET(*fresh, rf.code, rf.tk, rf.p1, rf.p2, rf.asym, rf.h, rf.asylim);
      for (int j = 0; j < N; ++j) ti[j] = rf.tk + (a.from + 0.125 * j) * rf.h;
      const PRFROW o = rows(v), e = rows(w);
      PRFRWS(s, ti.data(), N, o, a.deriv);
      PRFRWS(*fresh, ti.data(), N, e, a.deriv);
      for (int j = 0; j < N; ++j) {
        ASSERT_EQ(o.p[j], e.p[j]) << rf.tk << " from " << a.from << " point " << j;
        if (!a.deriv) continue;
        const float* got[8] = {o.dtk, o.dh, o.dp1, o.dp2, o.da[0], o.da[1], o.da[2], o.da[3]};
        const float* want[8] = {e.dtk, e.dh, e.dp1, e.dp2, e.da[0], e.da[1], e.da[2], e.da[3]};
        for (int q = 0; q < 8; ++q) ASSERT_EQ(got[q][j], want[q][j]) << rf.tk << " point " << j << " row " << q;
      }
    }
  }
  EXPECT_GT(pool.held, 0);
  EXPECT_LE(pool.held, PRFMHD);
  // Only the points move, pass after pass (a zero point refined alone): the
  // rows of the old points are let go rather than piled up.
  const Refl& rf = kRefls[8];
  ASSERT_EQ(rf.code, 9);
  const PRFSHP& s = PRFGET(pool, 3, rf.code, rf.tk, rf.p1, rf.p2, rf.asym, rf.h, rf.asylim);
  PRFSET(*fresh, rf.code, rf.tk, rf.p1, rf.p2, rf.asym, rf.h, rf.asylim);
  for (int pass = 0; pass < 40; ++pass) {
    for (int j = 0; j < N; ++j) ti[j] = rf.tk + (-4.0 + 0.125 * j + 0.001 * pass) * rf.h;
    const PRFROW o = rows(v), e = rows(w);
    PRFRWS(s, ti.data(), N, o, true);
    PRFRWS(*fresh, ti.data(), N, e, true);
    for (int j = 0; j < N; ++j) ASSERT_EQ(o.dh[j], e.dh[j]) << "pass " << pass << " point " << j;
  }
  EXPECT_LE(pool.memo[2].t.size(), static_cast<size_t>(N));
}

// An exponent m <= 1/2 has no Pearson VII normalisation: the run ends
// with a message instead of passing on a value that is not a number.
TEST(Pearson, ExponentNotAboveOneHalfStops) {
  for (const float m : {0.5f, 0.3f, -1.0f}) {
    std::string rep;
    attach_report(&rep);
    const float asym[4] = {0, 0, 0, 0};
    float dtk, dh, dp1, dp2, da[4];
    try {
      PROFIL(7, 30.1f, 30.0f, m, 0.0f, asym, 0.1f, 0.0f, dtk, dh, dp1, dp2, da);
      ADD_FAILURE() << m;
    } catch (const Stop& s) {
      EXPECT_EQ(s.status, 1);
    }
    attach_report(nullptr);
    EXPECT_NE(rep.find("ERROR: Pearson VII exponent m ="), std::string::npos) << rep;
  }
}

}  // namespace
}  // namespace zorvel
