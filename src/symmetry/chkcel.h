#ifndef ZORVEL_SYMMETRY_CHKCEL_H
#define ZORVEL_SYMMETRY_CHKCEL_H

// The cell check against the Laue class, and the determinant of a rotation.

#include "common/farray.h"
#include "symmetry/sgtab.h"

namespace zorvel {

// DET3X3: determinant of the integer 3x3 matrix m.
int DET3X3(const Mat3& m);

// CHKCEL: writes one error line for every relation of the cell
// (a, b, c, alpha, beta, gamma) that Laue class `laue` demands and the cell
// violates; returns their number (0 when the cell fits). Changes nothing else.
int CHKCEL(const float* cell, int laue);

}  // namespace zorvel

#endif
