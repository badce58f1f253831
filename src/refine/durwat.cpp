/*
 * Durbin-Watson d of the weighted residuals (YOBS - YCALC)/sqrt(YVAR) over counted points. DURWAT
 * sums squared neighbour differences and squared residuals, and DWTOTL forms d and the limit Q
 * when defined.
 */
#include "refine/durwat.h"

#include <cmath>

#include "refine/lsqcof.h"

namespace zorvel {

float DWLIMQ(int n, int p) {
  const float qr = static_cast<float>(n - 1) / static_cast<float>(n - p);
  // With n = 102 and p = 2: 101/100 = 1.01 and 3.0902/sqrt(104) ≈ 0.303, so Q ≈ 1.414.
  return 2.0f * (qr - 3.0902f / std::sqrt(static_cast<float>(n + 2)));
}

DWSTAT DWTOTL(float sumn, float sumd, int nobs, int nvar, float& d, float& q) {
  if (nobs <= nvar) return DWSTAT::FEW_POINTS;
  if (sumd == 0.0f) return DWSTAT::NO_RESIDUAL;
  d = sumn / sumd;
  q = DWLIMQ(nobs, nvar);
  return DWSTAT::DEFINED;
}

void DURWAT(float& DWD, float& DWQ, float& DWNUM, float& DWDEN, const float* YOBS, const float* YCALC,
            const float* YVAR, const int* PTFLAG, int NPTS, int NVAR, int BKGCOD) {
  auto e = [&](int i) { return (YOBS[i] - YCALC[i]) / std::sqrt(YVAR[i]); };
  DWNUM = 0.0f;
  DWDEN = 0.0f;
  int n = 0;
  for (int i = 1; i < NPTS; ++i) {
    // A difference needs both neighbours counted; a pair spanning a skipped point adds nothing.
    if (!counted(BKGCOD, PTFLAG[i]) || !counted(BKGCOD, PTFLAG[i - 1])) continue;
    const float d = e(i) - e(i - 1);
    DWNUM += d * d;
  }
  for (int i = 0; i < NPTS; ++i) {
    if (!counted(BKGCOD, PTFLAG[i])) continue;
    ++n;
    const float ei = e(i);
    DWDEN += ei * ei;
  }
  DWD = 0.0f;
  DWQ = 0.0f;
  // The status is not used here; d and Q stay 0 when undefined.
  DWTOTL(DWNUM, DWDEN, n, NVAR, DWD, DWQ);
}

}  // namespace zorvel
