#include "job/datcor.h"

#include <cmath>
#include <initializer_list>

namespace zorvel {

namespace {
// A count of exactly 0 would give an infinite weight.
float count_variance(float y) { return y == 0.0f ? 1.0f : y; }
}  // namespace

void SUBOFF(float offset, Slice<float> yobs, Slice<float> ybkg, int n) {
  for (int i = 1; i <= n; ++i) {
    yobs(i) = static_cast<float>(static_cast<double>(yobs(i)) - offset);
    ybkg(i) = static_cast<float>(static_cast<double>(ybkg(i)) - offset);
  }
}

// Transmission of a cylinder for small mu R, a quadratic fit in mu R with
// coefficients linear in sin^2(theta); within 0.4 % of the exact integral up
// to mu R 0.75, 1.2 % at 1.
float CYLTRN(float mur, float tth) {
  constexpr float pi = 3.141593f;  // the single-precision constant, not M_PI
  const double m = mur;
  const double theta = (pi / 360.0) * tth;
  const float s = static_cast<float>(std::sin(theta) * std::sin(theta));
  return static_cast<float>(std::exp(-(1.7133 - 0.0368 * s) * m + (0.0927 + 0.375 * s) * m * m));
}

// The counts were measured through the sample: the true intensity is the
// count over the transmission, its variance the count's over its square.
bool CYLABS(int geom, float mur, Slice<float> tth, Slice<float> yobs, Slice<float> ybkg, Slice<float> yvar,
            int n) {
  if (geom != 5) return true;
  for (int i = 1; i <= n; ++i) {
    const double t = CYLTRN(mur, tth(i));
    if (!(t > 0.0 && t <= 1.0)) return false;
    yobs(i) = static_cast<float>(yobs(i) / t);
    ybkg(i) = static_cast<float>(ybkg(i) / t);
    yvar(i) = static_cast<float>(yvar(i) / (t * t));
  }
  return true;
}

void CNTVAR(int n, Slice<float> yobs, float step, float sigma, Slice<float> yvar) {
  const double s2 = static_cast<double>(sigma) * sigma;
  const double h12 = 12.0 * step;
  for (int i = 3; i <= n - 2; ++i) {
    const float d = static_cast<float>(
        (static_cast<double>(yobs(i - 2)) - 8.0 * yobs(i - 1) + 8.0 * yobs(i + 1) - yobs(i + 2)) / h12);
    const float v = static_cast<float>(static_cast<double>(d) * d * s2 + yobs(i));
    yvar(i) = v == 0.0f ? 1.0f : v;
  }
  // The two points at either end have no five-point derivative. A data set of
  // fewer than five points has no inner point; each of its points takes its
  // count once, and none outside it is touched.
  for (int i : {1, 2, n - 1, n})
    if (i >= 1 && i <= n) yvar(i) = count_variance(yobs(i));
}

}  // namespace zorvel
