// Lorentz-polarisation factors of the six geometries and the Caglioti width.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/formatter.h"
#include "common/stop.h"
#include "crystal/lpfact.h"

namespace zorvel {
namespace {

constexpr double kPi = 3.14159265358979;

struct LpRow {
  int geom;
  float mon, ana, tt;  // 2-theta in degrees
  double want;         // hand formula (double), see the comment of each row
};

double th(float tt) { return tt * kPi / 360.0; }
double guinier(double t, double x, double c2m, int xpow) {
  const double c = std::cos(2 * t) * std::cos(2 * t);
  return std::exp(-0.0633 * x) * (1 + c * c2m) / (2 * (1 + c2m) * std::sin(t) * std::sin(2 * t) * std::pow(x, xpow));
}
const double cm27 = std::pow(std::cos(27.2 * kPi / 180), 2);
const double cm28 = std::pow(std::cos(28.06 * kPi / 180), 2);

const LpRow kLp[] = {
    // Guinier transmission: X = sin(2 theta + pi/4), X squared
    {1, 27.2f, 0, 40.0f, guinier(th(40), std::sin(2 * th(40) + kPi / 4), cm27, 2)},
    // Guinier film: X to the first power
    {2, 27.2f, 0, 40.0f, guinier(th(40), std::sin(2 * th(40) + kPi / 4), cm27, 1)},
    // Bragg-Brentano with a monochromator
    {3, 28.06f, 0, 60.0f, (1 + std::pow(std::cos(2 * th(60)), 2) * cm28) /
                              (2 * (1 + cm28) * std::sin(th(60)) * std::sin(2 * th(60)))},
    // no monochromator: (1 + cos^2 2theta) / (4 sin theta sin 2theta)
    {3, 0.0f, 0, 60.0f, (1 + std::pow(std::cos(2 * th(60)), 2)) / (4 * std::sin(th(60)) * std::sin(2 * th(60)))},
    // synchrotron, K = 0.9, analysator 30 degrees
    {4, 0.9f, 30.0f, 50.0f, (0.1 + 0.9 * std::pow(std::cos(2 * th(50)), 2) * std::cos(30 * kPi / 180)) /
                                (2 * std::sin(th(50)) * std::sin(2 * th(50)))},
    // K = 0 is the neutron factor; an analysator of 90 degrees drops the K term
    {4, 0.0f, 30.0f, 50.0f, 1 / (2 * std::sin(th(50)) * std::sin(2 * th(50)))},
    {4, 0.5f, 90.0f, 50.0f, 0.5 / (2 * std::sin(th(50)) * std::sin(2 * th(50)))},
    {5, 0.0f, 0, 50.0f, 1 / (2 * std::sin(th(50)) * std::sin(2 * th(50)))},
    // Guinier reflection: X = sin(pi - 2 theta + pi/4), near its zero at 45
    // degrees, so with the single-precision pi and pi/4 of the program
    {6, 27.2f, 0, 40.0f, guinier(th(40), std::sin(3.1415927 - 2 * th(40) + 0.7853982), cm27, 2)},
    {6, 27.2f, 0, 70.0f, guinier(th(70), std::sin(3.1415927 - 2 * th(70) + 0.7853982), cm27, 2)},
    {7, 0.0f, 0, 50.0f, 1.0},
    // 2-theta of 2 degrees or less (theta <= 1 degree): 0 for every geometry
    {1, 27.2f, 0, 1.0f, 0.0}, {3, 28.06f, 0, 2.0f, 0.0}, {5, 0, 0, 1.0f, 0.0}, {7, 0, 0, 1.0f, 0.0},
};

TEST(LPFACT, Geometries) {
  for (const LpRow& r : kLp) {
    const float t = float(r.tt * kPi / 360.0);
    EXPECT_NEAR(LPFACT(r.geom, r.mon, r.ana, t), r.want, 2e-6 * std::fabs(r.want) + 1e-7)
        << "geometry " << r.geom << " 2theta " << r.tt;
  }
}

// The polarisation factors from the beam's two linear polarisations carried
// through each scattering in one plane (x-z): a wave of polarisation e
// scattered into direction k keeps 1 - (e.k)^2 of its intensity (kinematic:
// the monochromator and the sample), the amplitude ratio sqrt of it for the
// perfect analyser crystal; Lorentz factor 1 / (4 sin^2 theta cos theta).
struct Vec { double x, z; };
Vec turn(Vec v, double a) { return {v.x * std::cos(a) + v.z * std::sin(a), -v.x * std::sin(a) + v.z * std::cos(a)}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.z * b.z; }
double lorentz(double t) { return 1.0 / (4.0 * std::sin(t) * std::sin(t) * std::cos(t)); }

// Bragg-Brentano behind a monochromator of scattering angle m (degrees),
// unpolarised source.
double lp_monochromator(double m, double t) {
  const Vec k0{0, 1}, pi0{1, 0};
  const double am = m * kPi / 180.0;
  const Vec k1 = turn(k0, am), pi1 = turn(pi0, am);
  const double ipi = 1 - dot(pi0, k1) * dot(pi0, k1), isig = 1;  // after the monochromator
  const Vec k2 = turn(k1, 2 * t);
  const double pol = (isig + ipi * (1 - dot(pi1, k2) * dot(pi1, k2))) / (isig + ipi);
  return pol * lorentz(t);
}

// Synchrotron: the fraction K polarised in the diffraction plane, the rest
// perpendicular to it; an analyser crystal of scattering angle a (degrees).
double lp_synchrotron(double K, double a, double t) {
  const Vec k0{0, 1}, pi0{1, 0};
  const Vec k1 = turn(k0, 2 * t), pi1 = turn(pi0, 2 * t);
  const double ipi = K * (1 - dot(pi0, k1) * dot(pi0, k1));
  const Vec k2 = turn(k1, a * kPi / 180.0);
  const double pol = (1 - K) + ipi * std::sqrt(1 - dot(pi1, k2) * dot(pi1, k2));
  return pol * lorentz(t);
}

TEST(LPFACT, AgainstThePolarisationOfTheBeam) {
  for (float tt : {12.0f, 45.0f, 90.0f, 133.0f, 165.0f}) {
    const float t = float(tt * kPi / 360.0);
    for (float m : {28.06f, 26.57f, 45.0f, 180.0f}) {
      const double want = lp_monochromator(m, t);
      EXPECT_NEAR(LPFACT(3, m, 0, t), want, 2e-6 * want) << "monochromator " << m << " at " << tt;
    }
    for (float K : {0.0f, 0.01f, 0.05f, 0.5f, 1.0f})
      for (float a : {0.0f, 27.4f, 90.0f, 120.0f}) {
        const double want = lp_synchrotron(K, a, t);
        EXPECT_NEAR(LPFACT(4, K, a, t), want, 2e-6 * lorentz(t)) << "K " << K << " analyser " << a << " at " << tt;
      }
    // 180 degrees: an unpolarised beam, (1 + cos^2 2theta) / 2.
    const double c = std::cos(2.0 * t);
    EXPECT_NEAR(LPFACT(3, 180.0f, 0, t), (1 + c * c) / 2 * lorentz(t), 2e-6 * lorentz(t));
  }
}

// d ln LP / d theta against central differences of LPFACT for every
// geometry, at low, middle and high angles and near 180 degrees.
TEST(LPDLOG, EveryGeometryAgainstDifferences) {
  for (int geom : {1, 2, 3, 4, 5, 6, 7}) {
    const float mon = geom == 4 ? 0.3f : 27.2f;  // K for geometry 4
    for (float tt : {12.0f, 47.0f, 101.0f, 150.0f, 178.0f}) {
      SCOPED_TRACE(testing::Message() << "geometry " << geom << ", 2theta " << tt);
      const float t = float(th(tt));
      const float h = 2e-4f;
      const double up = LPFACT(geom, mon, 30.0f, t + h), down = LPFACT(geom, mon, 30.0f, t - h);
      // ln |LP|: the Guinier factors change sign where X does.
      const double fd = (std::log(std::fabs(up)) - std::log(std::fabs(down))) / (double(t + h) - double(t - h));
      EXPECT_NEAR(LPDLOG(geom, mon, 30.0f, t), fd, 2e-3 * (1.0 + std::fabs(fd)));
    }
  }
  EXPECT_EQ(LPDLOG(3, 27.2f, 0.0f, float(th(1.5f))), 0.0);  // LP 0 at 1 degree of theta or less
}

// Half the window: own width inside the data, the width at the nearer end
// outside it, and never more than the way to 0 or 180 degrees.
TEST(PKREACH, BoundedOutsideTheData) {
  const float W = 0.25f;  // width 0.5 everywhere: a reach of 5 with PKBASE 10
  struct Row {
    float tt, fwhm, want;
  };
  const Row rows[] = {
      {100.0f, 2.0f, 20.0f},  // inside: its own width
      {163.0f, 40.0f, 5.0f},  // above: the width at 160, not its own
      {177.0f, 40.0f, 3.0f},  // 3 from 180
      {180.5f, 1.0f, -1.0f},  // past 180: none
      {8.0f, 3.0f, 5.0f},     // below: the width at 10
      {2.0f, 3.0f, 2.0f},     // 2 from 0
  };
  for (const Row& r : rows) EXPECT_FLOAT_EQ(PKREACH(10.0f, 0.0f, 0.0f, W, r.fwhm, r.tt, 10.0f, 160.0f), r.want) << r.tt;
  EXPECT_EQ(PKREACH(10.0f, 0.0f, 0.0f, -1.0f, 1.0f, 163.0f, 10.0f, 160.0f), -1.0f);  // no width at the end
}

TEST(FWHMTH, CagliotiWidth) {
  const float t = float(30.0 * kPi / 180.0);
  const double tn = std::tan(30.0 * kPi / 180.0);
  EXPECT_NEAR(FWHMTH(0, 0, 0.01f, t), 0.1, 1e-7);
  EXPECT_NEAR(FWHMTH(0, 0, 0.01f, 1.2f), 0.1, 1e-7);
  EXPECT_NEAR(FWHMTH(0.02f, -0.01f, 0.005f, t), std::sqrt(0.02 * tn * tn - 0.01 * tn + 0.005), 1e-6);
}

TEST(FWHMTH, NonPositiveSquareStops) {
  std::string rep;
  attach_report(&rep);
  const float t = float(20.0 * kPi / 180.0);
  for (float w : {0.0f, -0.01f}) {
    rep.clear();
    try {
      FWHMTH(0, 0, w, t);
      ADD_FAILURE() << "no stop for W = " << w;
    } catch (const Stop& s) {
      EXPECT_EQ(s.status, 1);
      EXPECT_EQ(s.text, "");
    }
    EXPECT_EQ(rep, "\n  ERROR: Fwhm at 2theta =  40.000 degree lower or equal zero.\n");
  }
  attach_report(nullptr);
}

}  // namespace
}  // namespace zorvel
