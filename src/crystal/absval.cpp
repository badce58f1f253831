/*
 * Computes a vector's length in the cell metric: mode 0 first scales fractional components by the
 * edge lengths a, b, c. The cosines of the three angles then add the cross terms.
 */
#include "crystal/absval.h"

#include <cmath>

#include "common/formatter.h"
#include "common/stop.h"

namespace zorvel {

float ABSVAL(const float v[3], const float cell[6], int mode) {
  float x[3];
  if (mode == 0) {
    for (int i = 0; i < 3; ++i) x[i] = v[i] * cell[i];
  } else if (mode == 1) {
    for (int i = 0; i < 3; ++i) x[i] = v[i];
  } else {
    write(unit(6), "(/,2X,A)", {"Error in function ABSVAL: unknown parameter."});
    stop();
  }
  const float ca = std::cos(cell[3] * 0.017453292f);
  const float cb = std::cos(cell[4] * 0.017453292f);
  const float cg = std::cos(cell[5] * 0.017453292f);
  // For example, x = (1, 1, 0) with gamma 90 gives l2 = 2 and length 1.414; a rounding-negative or
  // NaN l2 returns 0.
  const float l2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] +
                   2.0f * (x[0] * x[1] * cg + x[0] * x[2] * cb + x[1] * x[2] * ca);
  return l2 > 0.0f ? std::sqrt(l2) : 0.0f;
}

}  // namespace zorvel
