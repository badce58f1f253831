#ifndef ZORVEL_SYMMETRY_CHKCEL_H
#define ZORVEL_SYMMETRY_CHKCEL_H

// The cell check against the Laue class, and the determinant of a rotation.

#include <functional>

#include "common/farray.h"
#include "symmetry/sgtab.h"

namespace zorvel {

// DET3X3: determinant of the integer 3x3 matrix m.
int DET3X3(const Mat3& m);

// CHKCEL: writes one error line for every relation of the cell
// (a, b, c, alpha, beta, gamma) that Laue class `laue` demands and the cell
// violates; returns their number (0 when the cell fits). Changes nothing else.
int CHKCEL(const float* cell, int laue);

// The relations of CHKCEL that the cell breaks, each handed to out with its
// text ("ERROR: ..."); with esd (6 values, or null) two values count as
// different only beyond 3 e.s.d.s of their difference. Returns the count.
int CELREL(const float* cell, const float* esd, int laue, const std::function<void(const char*)>& out);

}  // namespace zorvel

#endif
