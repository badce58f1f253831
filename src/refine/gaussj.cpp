#include "refine/gaussj.h"

#include <cmath>
#include <utility>

#include "common/bounds.h"

namespace zorvel {

int gaussj(float* A, float* b, int* indxc, int* indxr, int* ipiv, int n, int ld) {
  // a(j, k): row j, column k, both 1-based. The loops run down the columns
  // (contiguous); each element still takes the same operations in the same
  // order, and the pivot is the one a row-by-row scan would take last among
  // equal magnitudes.
  auto a = [A, ld](int j, int k) -> float& { return A[(j - 1) + static_cast<long>(ld) * (k - 1)]; };
  if (n > MAXPAR) return n;
  float dum[MAXPAR];
  // The pivot of a column against its diagonal on entry: a float matrix
  // whose variables depend on each other leaves roundoff there, not 0.
  float diag0[MAXPAR];
  for (int j = 1; j <= n; ++j) diag0[j - 1] = std::fabs(a(j, j));
  for (int j = 0; j < n; ++j) ipiv[j] = 0;
  for (int i = 1; i <= n; ++i) {
    float big = 0.0f;
    int irow = 0, icol = 0;
    for (int k = 1; k <= n; ++k) {
      if (ipiv[k - 1] > 1) return k;
      if (ipiv[k - 1] != 0) continue;
      const float* col = &a(1, k);
      for (int j = 1; j <= n; ++j) {
        if (ipiv[j - 1] == 1) continue;
        const float v = std::fabs(col[j - 1]);
        if (v > big || (v == big && (j > irow || (j == irow && k > icol)))) {
          big = v;
          irow = j;
          icol = k;
        }
      }
    }
    if (icol == 0) {
      for (int k = 1; k <= n; ++k)
        if (ipiv[k - 1] == 0) return k;
      return 1;
    }
    ++ipiv[icol - 1];
    if (irow != icol) {
      for (int l = 1; l <= n; ++l) std::swap(a(irow, l), a(icol, l));
      std::swap(b[irow - 1], b[icol - 1]);
    }
    indxr[i - 1] = irow;
    indxc[i - 1] = icol;
    if (a(icol, icol) == 0.0f || std::fabs(a(icol, icol)) < RELPIV * diag0[icol - 1]) return icol;
    const float pivinv = 1.0f / a(icol, icol);
    a(icol, icol) = 1.0f;
    for (int l = 1; l <= n; ++l) a(icol, l) *= pivinv;
    b[icol - 1] *= pivinv;
    for (int ll = 1; ll <= n; ++ll) {
      dum[ll - 1] = a(ll, icol);
      if (ll != icol) a(ll, icol) = 0.0f;
    }
    for (int l = 1; l <= n; ++l) {
      const float p = a(icol, l);
      float* __restrict col = &a(1, l);
      for (int ll = 0; ll < icol - 1; ++ll) col[ll] -= p * dum[ll];
      for (int ll = icol; ll < n; ++ll) col[ll] -= p * dum[ll];
    }
    for (int ll = 1; ll <= n; ++ll)
      if (ll != icol) b[ll - 1] -= b[icol - 1] * dum[ll - 1];
  }
  for (int l = n; l >= 1; --l) {
    if (indxr[l - 1] == indxc[l - 1]) continue;
    float* c1 = &a(1, indxr[l - 1]);
    float* c2 = &a(1, indxc[l - 1]);
    for (int k = 0; k < n; ++k) std::swap(c1[k], c2[k]);
  }
  // An inverse or solution that overflowed is no usable one either. The
  // overflow spreads to every column it couples to; its cause is the
  // variable whose diagonal (nearly) vanished, the smallest one on entry.
  bool finite = true;
  for (int k = 1; k <= n && finite; ++k) {
    finite = std::isfinite(b[k - 1]);
    for (int j = 1; j <= n && finite; ++j) finite = std::isfinite(a(j, k));
  }
  if (finite) return 0;
  for (int k = 1; k <= n; ++k)
    if (!std::isfinite(diag0[k - 1])) return k;  // not finite on entry
  int small = 1;
  for (int k = 2; k <= n; ++k)
    if (diag0[k - 1] < diag0[small - 1]) small = k;
  return small;
}

}  // namespace zorvel
