#include "crystal/lpfact.h"

#include <cmath>

#include "common/formatter.h"
#include "common/stop.h"

namespace zorvel {

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kPi4 = 0.7853982f;   // pi/4 in single precision
constexpr float kAbsorb = 0.0633f;   // Guinier absorption term exp(-0.0633 X)
}  // namespace

// Guinier (1, 2, 6), Bragg-Brentano X-ray (3) with a monochromator,
// Bragg-Brentano synchrotron (4) with polarisation fraction K and an
// analysator, Debye-Scherrer neutron (5).
float LPFACT(int GEOM, float MONANG, float ANAANG, float theta) {
  if (theta * 57.29578f <= 1.0f) return 0.0f;
  const double th = theta;
  const double s1 = std::sin(th);
  const double s2 = std::sin(2.0 * th);
  const double c2 = std::cos(2.0 * th);
  const double c = c2 * c2;
  const double cm = std::cos(double(MONANG) * kPi / 180.0f);
  const double C = cm * cm;
  switch (GEOM) {
    case 1:
    case 6: {
      const double x = GEOM == 1 ? std::sin(2.0 * th + kPi4) : std::sin(kPi - 2.0 * th + kPi4);
      return float(std::exp(-kAbsorb * x) * (1.0 + c * C) / (2.0 * (1.0 + C) * s1 * s2 * x * x));
    }
    case 2: {
      const double x = std::sin(2.0 * th + kPi4);
      return float(std::exp(-kAbsorb * x) * (1.0 + c * C) / (2.0 * (1.0 + C) * s1 * s2 * x));
    }
    case 3:
      return float((1.0 + c * C) / (2.0 * (1.0 + C) * s1 * s2));
    case 4: {
      const double K = MONANG;
      const double ca = std::fabs(std::cos(double(ANAANG) * kPi / 180.0f));
      return float(((1.0 - K) + K * c * ca) / (2.0 * s1 * s2));
    }
    case 5:
      return float(1.0 / (2.0 * s1 * s2));
    default:
      return 1.0f;
  }
}

// Caglioti, Paoletti and Ricci (1958): H^2 = U tan^2 theta + V tan theta + W.
double FWHM2(float U, float V, float W, float theta) {
  const double t = std::tan(double(theta));
  return U * t * t + V * t + W;
}

double LPDLOG(int GEOM, float MONANG, float ANAANG, float theta) {
  if (theta * 57.29578f <= 1.0f) return 0.0;
  const double th = theta;
  // The common 1/(sin theta sin 2theta) and the polarisation term in cos^2 2theta.
  const double base = -1.0 / std::tan(th) - 2.0 / std::tan(2.0 * th);
  const double c2 = std::cos(2.0 * th);
  const double dc = -2.0 * std::sin(4.0 * th);  // d cos^2 2theta / d theta
  const double cm = std::cos(double(MONANG) * kPi / 180.0f);
  const double C = cm * cm;
  const double pol = C * dc / (1.0 + c2 * c2 * C);
  switch (GEOM) {
    case 1:
    case 2:
    case 6: {
      const double x = GEOM == 6 ? std::sin(kPi - 2.0 * th + kPi4) : std::sin(2.0 * th + kPi4);
      const double dx = GEOM == 6 ? -2.0 * std::cos(kPi - 2.0 * th + kPi4) : 2.0 * std::cos(2.0 * th + kPi4);
      const double n = GEOM == 2 ? 1.0 : 2.0;
      if (x == 0.0) return 0.0;
      return base + pol - kAbsorb * dx - n * dx / x;
    }
    case 3:
      return base + pol;
    case 4: {
      const double K = MONANG;
      const double ca = std::fabs(std::cos(double(ANAANG) * kPi / 180.0f));
      const double num = (1.0 - K) + K * c2 * c2 * ca;
      return num != 0.0 ? base + K * ca * dc / num : base;
    }
    case 5:
      return base;
    default:
      return 0.0;
  }
}

float PKREACH(float PKBASE, float U, float V, float W, float fwhm, float tt, float lo, float hi) {
  if (tt >= lo && tt <= hi) return PKBASE * fwhm;
  const double s = FWHM2(U, V, W, (tt < lo ? lo : hi) / 114.59155f);
  // No further than the reflection's distance from 0 or 180 degrees, where
  // LP and width diverge: a reflection on its way there leaves the data at
  // its window's edge, and one beyond half way does not reach the data.
  const float room = tt < lo ? tt : 180.0f - tt;
  if (!(s > 0.0) || !(room > 0.0f)) return -1.0f;
  return std::fmin(PKBASE * float(std::sqrt(s)), room);
}

float FWHMTH(float U, float V, float W, float theta) {
  const double s = FWHM2(U, V, W, theta);
  if (!(s > 0.0)) {
    write(unit(6), "(/,2X,A,F7.3,A)",
          {"ERROR: Fwhm at 2theta = ", theta * 360.0f / kPi, " degree lower or equal zero."});
    stop();
  }
  return float(std::sqrt(s));
}

}  // namespace zorvel
