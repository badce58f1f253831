#ifndef ZORVEL_REFINE_GAUSSJ_H
#define ZORVEL_REFINE_GAUSSJ_H

// Gauss-Jordan elimination with full pivoting.

namespace zorvel {

// Replaces the n x n matrix A (leading dimension ld, column after column) by
// its inverse and b by the solution of A x = b. indxc, indxr and ipiv hold at
// least n integers of work. A singular matrix (a column chosen twice, a zero
// pivot, no usable pivot at all as when every candidate is NaN, or a result
// that is not finite) ends the run with "ERROR: singular matrix in module
// gaussj".
void gaussj(float* A, float* b, int* indxc, int* indxr, int* ipiv, int n, int ld);

}  // namespace zorvel

#endif
