#include "refine/stepctl.h"

#include <algorithm>
#include <cmath>

namespace zorvel {

double GAINRT(double actual, double predicted) {
  if (predicted > 0.0 && std::isfinite(predicted)) return actual / predicted;
  return actual > 0.0 ? 1.0 : -1.0;
}

void STPACC(STEPCT& s, double rho) {
  const double t = 2.0 * rho - 1.0;
  s.damp = std::clamp(s.damp * std::max(1.0 / 3.0, 1.0 - t * t * t), DMPMIN, DMPMAX);
  s.nu = 2.0;
}

void STPREJ(STEPCT& s) {
  s.damp = std::clamp(std::max(s.damp * s.nu, DMPREJ), DMPMIN, DMPMAX);
  // Past the ceiling the factor means nothing; keep it finite.
  s.nu = std::min(2.0 * s.nu, 1e30);
}

void STPSHT(STEPCT& s, int h, double rho) {
  // Where the damping dominates, the step's length goes as 1/damp.
  if (h > 0 && rho < 0.25) s.damp = std::clamp(s.damp * std::ldexp(1.0, std::min(h, 60)), DMPMIN, DMPMAX);
}

void STPHLV(float* shift, int n) {
  for (int v = 0; v < n; ++v) shift[v] *= 0.5f;
}

}  // namespace zorvel
