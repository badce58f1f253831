// Centring translations and the lattice-vector test of the site symmetry.
#include "symmetry/site.h"

#include <cmath>

namespace zorvel {

int CENTRS(char letter, double t[4][3]) {
  // R holds the two obverse centrings on hexagonal axes, F holds three, and I, A, B and C hold one
  // each.
  static const double I[1][3] = {{0.5, 0.5, 0.5}};
  static const double F[3][3] = {{0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}, {0.5, 0.5, 0.0}};
  static const double A[1][3] = {{0.0, 0.5, 0.5}};
  static const double B[1][3] = {{0.5, 0.0, 0.5}};
  static const double C[1][3] = {{0.5, 0.5, 0.0}};
  static const double R[2][3] = {{2.0 / 3, 1.0 / 3, 1.0 / 3}, {1.0 / 3, 2.0 / 3, 2.0 / 3}};
  const double(*src)[3] = nullptr;
  int n = 0;
  switch (letter) {
    case 'I': src = I; n = 1; break;
    case 'F': src = F; n = 3; break;
    case 'A': src = A; n = 1; break;
    case 'B': src = B; n = 1; break;
    case 'C': src = C; n = 1; break;
    case 'R': src = R; n = 2; break;
    default: break;
  }
  for (int j = 0; j < 3; ++j) t[0][j] = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < 3; ++j) t[i + 1][j] = src[i][j];
  return n + 1;
}

bool LATVEC(const double d[3]) {
  for (int j = 0; j < 3; ++j)
    if (std::fabs(d[j] - std::round(d[j])) > 1e-5) return false;
  return true;
}

}  // namespace zorvel
