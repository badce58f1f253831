#ifndef ZORVEL_TESTS_REFINE_PROFIL_REF_H
#define ZORVEL_TESTS_REFINE_PROFIL_REF_H

// Slow reference profiles for regression tests only: double precision, value
// only, no caches, every formula written out once more in its plain form.
// Derivatives of the fast routines are checked against central differences
// of these.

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

struct Axial {
  double y;
  int order;
};

// Code 9: the weight function of Finger, Cox and Jephcoat on the nodes of the
// table, normalised by its own quadrature sum.
inline Axial axial(double eta, double h, double s, double d, double ti, double tk, int opt) {
  const double rd = 57.29578;
  if ((opt & 1) == 0 || (s == 0.0 && d == 0.0)) return {pseudo_voigt(ti, tk, eta, h), 0};
  const double c2 = std::cos(tk / rd);
  const double ti_arg = std::sqrt(1.0 + (s - d) * (s - d)) * c2;
  double infl = std::fabs(ti_arg) <= 1.0 ? std::acos(ti_arg) * rd : std::acos(c2) * rd;
  if (s == 0.0 || d == 0.0) infl = tk;
  const double tp = std::sqrt(1.0 + (s + d) * (s + d)) * c2;
  const double dmin = std::fabs(tp) <= 1.0 ? std::acos(tp) * rd : (tp > 0.0 ? 0.0 : 180.0);
  const int rule = GLRULE(static_cast<int>(400.0 * std::fabs(tk - dmin)));
  const GLTAB& gl = GLTABL();
  double sg = 0.0, sgr = 0.0;
  for (int j = 0; j < GLORDR[rule] / 2; ++j) {
    const double x = gl.node[GLOFFS[rule] + j], w = gl.weight[GLOFFS[rule] + j];
    const double del = dmin + (tk - dmin) * x;
    double cd = std::cos(del / rd);
    if (std::fabs(cd) < 1e-15) cd = 1e-15;
    const double q = cd * cd - c2 * c2;
    const double f = q > 0.0 ? std::fabs(c2) / std::sqrt(q) : 0.0;
    double g;
    if (std::fabs(del - dmin) > std::fabs(infl - dmin))
      g = 2.0 * std::fmin(s, d) * f / cd;
    else
      g = ((s + d) * f - 1.0) / cd;
    sg += w * g;
    sgr += w * g * pseudo_voigt(ti - del + tk, tk, eta, h);
  }
  if (sg == 0.0) sg = 1.0;
  return {sgr / sg, GLORDR[rule]};
}

}  // namespace zorvel::ref

#endif
