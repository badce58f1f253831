// Positions and widths from the refined parameters, and their derivative
// factors checked against central differences of the same quantities.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/bounds.h"
#include "common/formatter.h"
#include "common/stop.h"
#include "refine/posfwh.h"

namespace zorvel {
namespace {

constexpr double kDeg = 180.0 / 3.14159265358979;

// Parameters as doubles: U V W, q(3), a* b* c* cos(alpha*) cos(beta*) cos(gamma*), lambda1, lambda2.
struct Par {
  double v[14] = {0.004, -0.003, 0.002, 0.12, -0.05, 0.31, 0.21, 0.17, 0.13, 0.08, -0.15, 0.11, 1.5406, 1.5444};
};

struct Refl {
  int h, k, l, m, comp;
};

// 2-theta in degrees of a reflection, straight from the definition.
double two_theta(const Par& p, const Refl& r) {
  const double H[3] = {r.h + r.m * p.v[3], r.k + r.m * p.v[4], r.l + r.m * p.v[5]};
  const double a = p.v[6], b = p.v[7], c = p.v[8], ca = p.v[9], cb = p.v[10], cg = p.v[11];
  const double s = H[0] * H[0] * a * a + H[1] * H[1] * b * b + H[2] * H[2] * c * c +
                   2 * H[0] * H[1] * a * b * cg + 2 * H[0] * H[2] * a * c * cb + 2 * H[1] * H[2] * b * c * ca;
  const double lam = r.comp == 2 ? p.v[13] : p.v[12];
  return 2.0 * std::asin(lam * std::sqrt(s) / 2.0) * kDeg;
}

double width(const Par& p, const Refl& r) {
  const double t = std::tan(two_theta(p, r) / 2.0 / kDeg);
  return std::sqrt(p.v[0] * t * t + p.v[1] * t + p.v[2]);
}

struct PhaseRefl {
  std::vector<int> hkl;
  std::vector<float> thet, fwhm, ical, ricoef;
  std::vector<int> rivar;
  std::vector<float> drv;
  float phcoef[23]{}, dscoef[10]{};
  int phvar[23]{}, dsvar[10]{};
  float wave[2], q[3], rc[6];
  float work[MAXPAR];
  Par p;

  explicit PhaseRefl(const std::vector<Refl>& rs) {
    for (const Refl& r : rs) {
      for (int x : {r.h, r.k, r.l, r.m, r.comp, 2, 1}) hkl.push_back(x);
      ical.push_back(1.7f);
      ricoef.push_back(1.0f);
      rivar.push_back(15);
    }
    const int n = int(rs.size());
    thet.assign(n, 0);
    fwhm.assign(n, 0);
    drv.assign(std::size_t(MAXPAR) * n, -99.0f);
    // one variable per parameter kind: U V W (1-3), q (4-6), reciprocal cell (7-12), wavelength (13)
    for (int i = 0; i < 12; ++i) {
      phvar[7 + i] = i + 1;
      phcoef[7 + i] = 1.0f;
    }
    dsvar[9] = 13;
    dscoef[9] = 1.0f;
    // a shape parameter and the zero point on one variable: the entries add
    phvar[0] = 14;
    phcoef[0] = 1.0f;
    dsvar[0] = 14;
    dscoef[0] = 0.5f;
    for (int i = 0; i < 2; ++i) wave[i] = float(p.v[12 + i]);
    for (int i = 0; i < 3; ++i) q[i] = float(p.v[3 + i]);
    for (int i = 0; i < 6; ++i) rc[i] = float(p.v[6 + i]);
  }
  void run(int nvar) {
    POSFWH(nvar, drv.data(), work, wave, float(p.v[0]), float(p.v[1]), float(p.v[2]), q, rc, phcoef,
           phvar, dscoef, dsvar, ricoef.data(), rivar.data(), hkl.data(), thet.data(), fwhm.data(),
           ical.data(), int(ical.size()), MAXREF, MAXPAR);
  }
  float D(int v, int r) const { return drv[std::size_t(MAXPAR) * r + v - 1]; }
};

const std::vector<Refl> kRefl = {{1, 2, 3, 0, 1}, {2, -1, 4, 1, 1}, {-3, 2, 1, 2, 1}, {1, 1, -2, 1, 2}};

TEST(POSFWH, DerivativesMatchCentralDifferences) {
  PhaseRefl s(kRefl);
  s.run(15);
  for (int r = 0; r < int(kRefl.size()); ++r) {
    const Refl& R = kRefl[r];
    SCOPED_TRACE("reflection " + std::to_string(r + 1));
    EXPECT_NEAR(s.thet[r] * kDeg * 2, two_theta(s.p, R), 2e-4);
    EXPECT_NEAR(s.fwhm[r], width(s.p, R), 1e-6);
    const double I = 1.7;
    // parameter index in Par, variable number, quantity differentiated
    struct D { int par, var; bool w; };
    const D ds[] = {{0, 1, true}, {1, 2, true}, {2, 3, true}, {3, 4, false}, {4, 5, false},
                    {5, 6, false}, {6, 7, false}, {7, 8, false}, {8, 9, false}, {9, 10, false},
                    {10, 11, false}, {11, 12, false}};
    for (const D& d : ds) {
      Par lo = s.p, hi = s.p;
      const double h = 1e-6;
      lo.v[d.par] -= h;
      hi.v[d.par] += h;
      const double num = d.w ? (width(hi, R) - width(lo, R)) / (2 * h)
                             : (two_theta(hi, R) - two_theta(lo, R)) / (2 * h);
      EXPECT_NEAR(s.D(d.var, r), I * num, 2e-4 * std::fabs(I * num) + 1e-5) << "variable " << d.var;
    }
    // wavelength: the derivative of the first component's angle, by lambda1 also
    // for a second-component reflection
    Refl r1 = R;
    r1.comp = 1;
    Par lo = s.p, hi = s.p;
    lo.v[12] -= 1e-7;
    hi.v[12] += 1e-7;
    const double t = std::tan(s.thet[r]);
    const double want = R.comp == 1 ? I * (two_theta(hi, r1) - two_theta(lo, r1)) / 2e-7
                                    : I * 2 * kDeg * t / s.p.v[12];
    EXPECT_NEAR(s.D(13, r), want, 2e-4 * std::fabs(want));
    EXPECT_NEAR(s.D(14, r), 1.5 * I, 1e-6);
    EXPECT_FLOAT_EQ(s.D(15, r), 1.0f);
  }
}

TEST(POSFWH, NoVariablesStillUpdatesPositions) {
  PhaseRefl s(kRefl);
  s.run(0);
  for (int r = 0; r < int(kRefl.size()); ++r) {
    EXPECT_NEAR(s.thet[r] * kDeg * 2, two_theta(s.p, kRefl[r]), 2e-4);
    EXPECT_EQ(s.D(1, r), -99.0f);
  }
}

// Beyond the wavelength's reach, and exactly at 2-theta = 180 (where tan theta
// would be infinite): angle 0, t = 1e-4, finite entries.
TEST(POSFWH, BeyondTheWavelengthGivesZeroAngle) {
  for (bool on_sphere : {false, true}) {
    SCOPED_TRACE(on_sphere ? "sin theta = 1" : "sin theta > 1");
    PhaseRefl s({on_sphere ? Refl{1, 0, 0, 0, 1} : Refl{9, 9, 9, 0, 1}});
    if (on_sphere) {
      s.rc[0] = 1.0f;  // a* = 1, lambda = 2: lambda |H| / 2 = 1 exactly
      s.wave[0] = 2.0f;
    }
    s.run(13);
    EXPECT_EQ(s.thet[0], 0.0f);
    // t = 1e-4: H^2 = U t^2 + V t + W
    EXPECT_NEAR(s.fwhm[0], std::sqrt(0.004e-8 - 0.003e-4 + 0.002), 1e-6);
    for (int v = 1; v <= 13; ++v) EXPECT_TRUE(std::isfinite(s.D(v, 0))) << "variable " << v;
  }
}

// A squared width of 0 (which would divide by zero in the derivatives) or
// below ends the run with the width message.
TEST(POSFWH, NonPositiveWidthStops) {
  std::string rep;
  attach_report(&rep);
  for (double w : {0.0, -0.5}) {
    PhaseRefl s({{1, 0, 0, 0, 1}});
    s.p.v[0] = s.p.v[1] = 0;
    s.p.v[2] = w;
    s.q[0] = s.q[1] = s.q[2] = 0;
    s.rc[0] = s.rc[1] = s.rc[2] = 0.25f;
    s.rc[3] = s.rc[4] = s.rc[5] = 0;
    rep.clear();
    EXPECT_THROW(s.run(3), Stop);
    EXPECT_EQ(rep, "\n  Error: fwhm < 0 at 2theta =   22.2062 degrees\n");
  }
  attach_report(nullptr);
}

TEST(POLVAL, Polynomial) {
  const float zero[3] = {0.02f, 0, 0};
  const float t1[3] = {0, 0.001f, 0};
  const float all[3] = {0.5f, 0.25f, 0.125f};
  EXPECT_FLOAT_EQ(POLVAL(37.0f, zero, 3), 0.02f);
  EXPECT_FLOAT_EQ(POLVAL(100.0f, t1, 3), 0.1f);
  EXPECT_FLOAT_EQ(POLVAL(2.0f, all, 3), 0.5f + 0.5f + 0.5f);
  EXPECT_FLOAT_EQ(POLVAL(2.0f, all, 1), 0.5f);
  EXPECT_FLOAT_EQ(POLVAL(2.0f, all, 0), 0.5f);
}

}  // namespace
}  // namespace zorvel
