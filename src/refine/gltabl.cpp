// Gauss-Legendre nodes and weights of the axial-divergence quadrature.

#include <cmath>

#include "refine/axdivp.h"

namespace zorvel {
namespace {

// P_n(x) by the three-term recurrence, with P_(n-1)(x) beside it.
void legendre(int n, double x, double& pn, double& pn1) {
  double p0 = 1.0;
  double p1 = x;
  for (int k = 2; k <= n; ++k) {
    const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
    p0 = p1;
    p1 = p2;
  }
  pn = p1;
  pn1 = p0;
}

// Positive half of the n-point rule (n even), ascending. Newton iteration
// from the asymptotic root cos(pi (i - 1/4) / (n + 1/2)); the weight is
// 2 / ((1 - x^2) P_n'(x)^2) (Abramowitz and Stegun 25.4.29).
void half_rule(int n, float* node, float* weight) {
  const double pi = 3.14159265358979323846;
  const int h = n / 2;
  for (int i = 1; i <= h; ++i) {
    double x = std::cos(pi * (i - 0.25) / (n + 0.5));
    double dp = 0.0;
    for (int it = 0; it < 100; ++it) {
      double pn, pn1;
      legendre(n, x, pn, pn1);
      dp = n * (x * pn - pn1) / (x * x - 1.0);
      const double dx = pn / dp;
      x -= dx;
      if (std::fabs(dx) <= 1e-16 * std::fabs(x)) break;
    }
    double pn, pn1;
    legendre(n, x, pn, pn1);
    dp = n * (x * pn - pn1) / (x * x - 1.0);
    // Root i is the i-th largest; the table holds them ascending.
    node[h - i] = static_cast<float>(x);
    weight[h - i] = static_cast<float>(2.0 / ((1.0 - x * x) * dp * dp));
  }
}

GLTAB build_table() {
  GLTAB t{};
  for (int i = 0; i < GLNORD; ++i) half_rule(GLORDR[i], t.node + GLOFFS[i], t.weight + GLOFFS[i]);
  return t;
}

}  // namespace

const GLTAB& GLTABL() {
  static const GLTAB table = build_table();
  return table;
}

int GLRULE(int k) {
  for (int i = 0; i < GLNORD; ++i)
    if (GLORDR[i] >= k) return i;
  return GLNORD - 1;
}

}  // namespace zorvel
