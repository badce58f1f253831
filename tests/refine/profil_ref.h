#ifndef ZORVEL_TESTS_REFINE_PROFIL_REF_H
#define ZORVEL_TESTS_REFINE_PROFIL_REF_H

// Slow reference profiles for regression tests only: double precision, value
// only, no caches, every formula written out once more in its plain form.
// Derivatives of the fast routines are checked against central differences
// of these.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "refine/axdivp.h"
#include "refine/profil.h"

namespace zorvel::ref {

inline double gauss(double x) {
  double z = double{GAUSEX} * x * x;
  if (z > 23.0) z = 23.0;
  return double{GAUSNM} * std::exp(-z);
}

inline double lorentz(double x) { return double{LORENM} / (1.0 + 4.0 * x * x); }

// Shape f(x) of codes 1 to 8. Pearson VII takes its Gamma functions from the
// C library, independently of LNGAMA.
inline double shape(int code, double x, double p1, double p2) {
  switch (code) {
    case 1: return gauss(x);
    case 2: return lorentz(x);
    case 3: return double{ILORNM} / std::pow(1.0 + double{ILORFC} * x * x, 1.5);
    case 4: return double{MLORNM} / std::pow(1.0 + double{MLORFC} * x * x, 2.0);
    case 5: {
      const double w = 2.0 * double{GAUSEX};
      double z = w * x * x;
      if (z > 46.0) z = 46.0;
      const double a = w * w * p1 / 6.0, b = w * w * p2 / 24.0, d = w * w * w * p1 * p1 / 72.0;
      const double s = 1.0 + a * x * (z - 3.0) + b * (z * z - 6.0 * z + 3.0) +
                       d * (z * z * z - 15.0 * z * z + 45.0 * z - 15.0);
      return double{GAUSNM} * std::exp(-z / 2.0) * s;
    }
    case 6: return p1 * lorentz(x) + (1.0 - p1) * gauss(x);
    case 7: {
      const double c = 4.0 * (std::pow(2.0, 1.0 / p1) - 1.0);
      const double n = std::sqrt(c / M_PI) * std::exp(std::lgamma(p1) - std::lgamma(p1 - 0.5));
      return n / std::pow(1.0 + c * x * x, p1);
    }
    case 8: {
      const double k = DGAUSK;
      return 0.4 * k * (2.0 * gauss(k * x) + gauss(2.0 * k * x));
    }
  }
  std::abort();
}

// Profile of codes 1 to 8 with the asymmetry correction; the tangents are
// taken at tan_tk so that a derivative by tk can hold them fixed.
inline double profile(int code, double ti, double tk, double p1, double p2, const double* asym, double h,
                      double asylim, double tan_tk) {
  const double x = (ti - tk) / h;
  const double p = shape(code, x, p1, p2) / h;
  if (tk > asylim) return p;
  const double th = tan_tk * M_PI / 360.0;
  const double t1 = std::tan(th), t2 = std::tan(2.0 * th);
  const double e = std::exp(-x * x);
  const double fa = 2.0 * x * e, fb = (8.0 * x * x * x - 12.0 * x) * e;
  const double alpha = asym[0] / t1 + asym[2] / t2, beta = asym[1] / t1 + asym[3] / t2;
  return (1.0 + alpha * fa + beta * fb) * p;
}

inline double pseudo_voigt(double ti, double tk, double eta, double h) {
  const double x = (ti - tk) / h;
  return (eta * lorentz(x) + (1.0 - eta) * gauss(x)) / h;
}

// Code 9: the weight function of Finger, Cox and Jephcoat convolved with
// the pseudo-Voigt, both integrals to convergence by tanh-sinh quadrature
// (which takes the square-root singularity at tk in its stride) on pieces
// cut at the inflection point and around the kernel's centre. Written in
// the distance e = tk - delta from the reflection, so that no cosine
// difference cancels near tk.
struct Axial {
  double y;   // the profile
  double lo;  // 2phi_min, the far end of the range (degrees)
};

// Integral of f over [a, b] by tanh-sinh with step 1/64 on |t| <= 4; f
// takes the point and its distances from a and from b.
template <class F>
double tanh_sinh(double a, double b, F&& f) {
  const double hs = 1.0 / 64.0, len = b - a;
  double sum = 0.0;
  for (int k = -256; k <= 256; ++k) {
    const double t = k * hs, u = M_PI / 2.0 * std::sinh(t);
    const double from_a = len / (1.0 + std::exp(-2.0 * u)), from_b = len / (1.0 + std::exp(2.0 * u));
    const double w = len / 2.0 * (M_PI / 2.0) * std::cosh(t) / (std::cosh(u) * std::cosh(u)) * hs;
    if (w == 0.0 || from_a == 0.0 || from_b == 0.0) continue;
    sum += w * f(a + from_a, from_a, from_b);
  }
  return sum;
}

inline Axial axial(double eta, double h, double s, double d, double ti, double tk) {
  const double rd = 180.0 / M_PI;
  if (s == 0.0 && d == 0.0) return {pseudo_voigt(ti, tk, eta, h), tk};
  const double c2 = std::cos(tk / rd);
  const double ti_arg = std::sqrt(1.0 + (s - d) * (s - d)) * c2;
  double infl = std::fabs(ti_arg) <= 1.0 ? std::acos(ti_arg) * rd : tk;
  if (s == 0.0 || d == 0.0) infl = tk;
  const double tp = std::sqrt(1.0 + (s + d) * (s + d)) * c2;
  const double dmin = std::fabs(tp) <= 1.0 ? std::acos(tp) * rd : (tp > 0.0 ? 0.0 : 180.0);
  const double len = tk - dmin, einf = tk - infl;
  // Weight at distance e from tk (e and len of one sign).
  auto weight = [&](double e) {
    const double cd = std::cos((tk - e) / rd);
    const double q = std::sin((2.0 * tk - e) / rd) * std::sin(e / rd);
    const double f = q > 0.0 ? std::fabs(c2) / std::sqrt(q) : 0.0;
    if (std::fabs(e) < std::fabs(einf)) return 2.0 * std::fmin(s, d) * f / cd;
    return ((s + d) * f - 1.0) / cd;
  };
  // Pieces of [0, len] in e: the inflection point and the kernel's centre
  // tk - ti with 1 and 4 FWHM either side.
  double cut[16] = {0.0, len};
  int n = 2;
  const double centre = tk - ti;
  for (double e : {einf, centre, centre - h, centre + h, centre - 4 * h, centre + 4 * h})
    if (e / len > 0.0 && e / len < 1.0) cut[n++] = e;
  std::sort(cut, cut + n, [&](double x, double y) { return x / len < y / len; });
  double sg = 0.0, sgr = 0.0;
  for (int i = 0; i + 1 < n; ++i) {
    if (cut[i] == cut[i + 1]) continue;
    // The distance from tk of a point near the first end of the first
    // piece is the distance from that end itself, to the last bit.
    auto e_of = [&](double e, double from_a) { return i == 0 ? from_a : e; };
    sg += tanh_sinh(cut[i], cut[i + 1], [&](double e, double fa, double) { return weight(e_of(e, fa)); });
    sgr += tanh_sinh(cut[i], cut[i + 1], [&](double e, double fa, double) {
      const double ee = e_of(e, fa);
      return weight(ee) * pseudo_voigt(ti, tk - ee, eta, h);
    });
  }
  return {sgr / sg, dmin};
}

}  // namespace zorvel::ref

#endif
