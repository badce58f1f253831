#ifndef ZORVEL_CRYSTAL_ESD_H
#define ZORVEL_CRYSTAL_ESD_H

#include <cmath>

#include "common/bounds.h"

namespace zorvel {

// The e.s.d. of a refinable value coded with variable `var` and coefficient
// `coef`: |coef| times the variable's e.s.d., 0 when the value is not refined
// (var 0). ESD holds MAXPAR values, variable 1 first.
inline float value_esd(int var, float coef, const float* ESD) {
  if (var < 1 || var > MAXPAR) return 0.0f;
  return std::fabs(coef) * ESD[var - 1];
}

// The variances and covariances of the least-squares variables: C the
// inverse of the normal matrix (MAXPAR x MAXPAR, first index fastest), or
// null where only the e.s.d.s ESD are at hand, which are then taken as
// independent.
struct Covar {
  const float* C;
  const float* ESD;
  int NVAR;
};

// The gradient of a quantity derived from refinable values, by least-squares
// variable: each value's derivative enters times its code's coefficient, so
// values tied to one variable add up. Its e.s.d. is sqrt(|g C g'|).
class EsdGrad {
 public:
  // d: the derivative of the quantity by a value coded (var, coef); a value
  // that is not refined (var outside 1..MAXPAR) adds nothing.
  void add(int var, float coef, double d) {
    if (var < 1 || var > MAXPAR || d == 0.0) return;
    int i = 0;
    while (i < n_ && var_[i] != var) ++i;
    if (i == n_) {
      var_[n_] = var;
      g_[n_++] = 0.0;
    }
    g_[i] += double(coef) * d;
  }
  void clear() { n_ = 0; }
  float esd(const Covar& c) const {
    double s = 0.0;
    for (int i = 0; i < n_; ++i) {
      if (var_[i] > c.NVAR) continue;
      if (!c.C) {
        const double t = g_[i] * c.ESD[var_[i] - 1];
        s += t * t;
        continue;
      }
      for (int j = 0; j < n_; ++j)
        if (var_[j] <= c.NVAR) s += g_[i] * g_[j] * c.C[(var_[i] - 1) + MAXPAR * (var_[j] - 1)];
    }
    return static_cast<float>(std::sqrt(std::fabs(s)));
  }

 private:
  int n_ = 0;  // distinct variables, at most MAXPAR
  int var_[MAXPAR];
  double g_[MAXPAR];
};

}  // namespace zorvel

#endif
