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

// The n-point rule, ascending. Newton iteration from the asymptotic root
// cos(pi (i - 1/4) / (n + 1/2)); the weight is 2 / ((1 - x^2) P_n'(x)^2)
// (Abramowitz and Stegun 25.4.29).
void full_rule(int n, double* node, double* weight) {
  const double pi = 3.14159265358979323846;
  for (int i = 1; i <= n; ++i) {
    double x = std::cos(pi * (i - 0.25) / (n + 0.5));
    double dp = 1.0;
    for (int it = 0; it < 100; ++it) {
      double pn, pn1;
      legendre(n, x, pn, pn1);
      dp = n * (x * pn - pn1) / (x * x - 1.0);
      const double dx = pn / dp;
      x -= dx;
      if (std::fabs(dx) <= 1e-16) break;
    }
    double pn, pn1;
    legendre(n, x, pn, pn1);
    dp = n * (x * pn - pn1) / (x * x - 1.0);
    // Root i is the i-th largest.
    node[n - i] = x;
    weight[n - i] = 2.0 / ((1.0 - x * x) * dp * dp);
  }
}

struct Rules {
  GLRULE rule[GLMAXN];
  Rules() {
    for (int n = 1; n <= GLMAXN; ++n) {
      rule[n - 1].n = n;
      full_rule(n, rule[n - 1].x, rule[n - 1].w);
    }
  }
};

}  // namespace

const GLRULE& GLRULN(int n) {
  static const Rules rules;
  return rules.rule[(n < 1 ? 1 : (n > GLMAXN ? GLMAXN : n)) - 1];
}

}  // namespace zorvel
