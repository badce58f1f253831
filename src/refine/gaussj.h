#ifndef ZORVEL_REFINE_GAUSSJ_H
#define ZORVEL_REFINE_GAUSSJ_H

// Gauss-Jordan elimination with full pivoting.

namespace zorvel {

// A pivot below this fraction of its column's diagonal on entry counts as 0:
// what is left of it is the rounding of single precision, and so would be
// the inverse. A pair correlated by 0.9999 leaves 2e-4, and is inverted.
inline constexpr float RELPIV = 1e-6f;

// Replaces the n x n matrix A (leading dimension ld, column after column) by
// its inverse and b by the solution of A x = b. indxc, indxr and ipiv hold at
// least n integers of work. Returns 0, or for a singular matrix (a column
// chosen twice, a pivot of 0 or below RELPIV of its diagonal, no usable pivot
// at all as when every candidate is NaN) the column (variable) where it
// showed, for a result that is not finite the column whose diagonal was the
// smallest on entry; A and b are then of no use. The caller ends the run.
int gaussj(float* A, float* b, int* indxc, int* indxr, int* ipiv, int n, int ld);

}  // namespace zorvel

#endif
