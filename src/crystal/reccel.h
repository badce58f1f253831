#ifndef ZORVEL_CRYSTAL_RECCEL_H
#define ZORVEL_CRYSTAL_RECCEL_H

// Cell routines shared by every subsystem: direct cell to reciprocal metric,
// 1/d^2, satellite positions, reciprocal cell with propagated e.s.d.s.
//
// Reciprocal metric `rmet` (13 values): a*, b*, c*, cos alpha*, cos beta*,
// cos gamma*, a*^2, b*^2, c*^2, 2b*c*cos alpha*, 2c*a*cos beta*,
// 2a*b*cos gamma*, 1/V.

namespace zorvel {

// Reciprocal metric of the direct cell a, b, c, alpha, beta, gamma (degrees).
// The cell must be a proper one (edges > 0, Gram determinant > 0).
void RECCEL(const float cell[6], float rmet[13]);

// 1/d^2 of the real indices hr from the reciprocal metric.
inline float DSTAR2(const float hr[3], const float rmet[13]) {
  const double h = hr[0], k = hr[1], l = hr[2];
  return static_cast<float>(h * h * rmet[6] + k * k * rmet[7] + l * l * rmet[8] + h * k * rmet[11] +
                            h * l * rmet[10] + k * l * rmet[9]);
}

// Real indices (h, k, l) + m*q of the satellite of order m.
inline void SATPOS(int h, int k, int l, int m, const float q[3], float hr[3]) {
  hr[0] = static_cast<float>(h + static_cast<double>(m) * q[0]);
  hr[1] = static_cast<float>(k + static_cast<double>(m) * q[1]);
  hr[2] = static_cast<float>(l + static_cast<double>(m) * q[2]);
}

// The reciprocal of the cell x (three lengths, three cosines) with the e.s.d.s
// sx (of the lengths and of the cosines): y receives the three reciprocal
// lengths and the three angles in degrees, sy their e.s.d.s, v the volume of
// the cell y and sv its e.s.d. Symmetric: fed the reciprocal cell it gives
// the direct one.
void RECESD(const float x[6], const float sx[6], float y[6], float sy[6], float& v, float& sv);

}  // namespace zorvel

#endif
