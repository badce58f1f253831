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

}  // namespace zorvel

#endif
