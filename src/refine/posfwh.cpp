/*
 * Recomputes each reflection's Bragg angle and peak width from the reciprocal cell, wave vector,
 * wavelength and the U, V, W width terms, and writes each refined variable's derivative factor
 * into DRVREF. The scattering vector H gives s = H G H through the reciprocal metric G. Theta
 * follows from sin theta = lambda sqrt(s)/2, and the FWHM from sqrt(U tan^2 + V tan + W). Factors
 * are summed into work by variable row, then copied to the reflection's DRVREF column.
 */
#include "refine/posfwh.h"

#include <cmath>

#include "common/formatter.h"
#include "common/stop.h"
#include "crystal/reccel.h"

namespace zorvel {

// Sums c[j-1] x^(j-1) with a running power; e.g. c = {1, 2, 3}, n = 3, x = 2 gives 1 + 4 + 12 =
// 17.
float POLVAL(float x, const float* c, int n) {
  float y = c[0];
  float p = 1.0f;
  for (int j = 2; j <= n; ++j) {
    p *= x;
    y += c[j - 1] * p;
  }
  return y;
}

// 2-theta = 2 arcsin(lambda sqrt(s) / 2), s = H G H: d(2-theta)/ds = tan(theta)/s,
// so with D = s/4, T = I (90/pi) t / D times half ds/dx is I d(2-theta)/dx in degrees.
void POSFWH(int NVAR, float* DRVREF, float* work, const float* WAVE, float U, float V, float W,
            const float* q, const float* rcell, const float* PHCOEF, const int* PHVAR,
            const float* DSCOEF, const int* DSVAR, const float* RICOEF, const int* RIVAR,
            const int* RFHKL, float* RFTHET, float* RFFWHM, const float* RFICAL, int NREFPH,
            int maxref, int maxpar, TRIFLT* fwhflt, const DRVROW* drow, double* RFTTD) {
  // With drow the rows run to drow->nrow, otherwise to NVAR.
  const int nrow = drow ? drow->nrow : NVAR;
  const float as = rcell[0], bs = rcell[1], cs = rcell[2];
  const float ca = rcell[3], cb = rcell[4], cg = rcell[5];
  // Reciprocal metric from the lengths and the cosines rcell[3..5]; the double copy Gd feeds the
  // angle, this float G the derivative factors.
  float G[3][3];
  G[0][0] = as * as;
  G[1][1] = bs * bs;
  G[2][2] = cs * cs;
  G[0][1] = G[1][0] = as * bs * cg;
  G[0][2] = G[2][0] = as * cs * cb;
  G[1][2] = G[2][1] = bs * cs * ca;
  const double ad = as, bd = bs, cd = cs;
  const double Gd[3][3] = {{ad * ad, ad * bd * cg, ad * cd * cb},
                           {ad * bd * cg, bd * bd, bd * cd * ca},
                           {ad * cd * cb, bd * cd * ca, cd * cd}};
  const int nref = NREFPH < maxref ? NREFPH : maxref;
  for (int r = 1; r <= nref; ++r) {
    const int* rec = RFHKL + 7 * (r - 1);
    const float m = float(rec[3]);
    float H[3];
    SATPOS(rec[0], rec[1], rec[2], rec[3], q, H);
    float GH[3];
    float s = 0.0f;
    for (int i = 0; i < 3; ++i) {
      GH[i] = G[i][0] * H[0] + G[i][1] * H[1] + G[i][2] * H[2];
      s += H[i] * GH[i];
    }
    // Record field 4 picks the second wavelength when it is 2, else the first.
    const float lam = WAVE[rec[4] == 2 ? 1 : 0];
    // The angle and width in double (stored in float), so that they follow
    // the cell and wavelength smoothly.
    double Hd[3];
    for (int i = 0; i < 3; ++i) Hd[i] = double(rec[i]) + double(rec[3]) * double(q[i]);
    double sd = 0.0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) sd += Hd[i] * Gd[i][j] * Hd[j];
    double sinth = lam * std::sqrt(sd) / 2.0;
    float D = s / 4.0f;
    // A zero s would make T divide by zero; the floor keeps it finite.
    if (D == 0.0f) D = 1e-4f;
    // Beyond the wavelength's reach; a reflection exactly at 2-theta = 180
    // (tan theta infinite) is taken the same way.
    const bool beyond = !(std::fabs(sinth) < 1.0);
    // Past 180 degrees in a trial: not calculable (see sf_angles).
    if (beyond && fwhflt) {
      *fwhflt = TRIFLT{RFTHET[r - 1] * 114.59155f, true};
      return;
    }
    if (beyond) sinth = 0.0;
    const double thd = std::asin(sinth);
    const float theta = static_cast<float>(thd);
    double td = sinth / std::sqrt(1.0 - sinth * sinth);
    if (td == 0.0) td = 1e-4;
    const float t = static_cast<float>(td);
    RFTHET[r - 1] = theta;
    if (RFTTD) RFTTD[r - 1] = thd * (360.0 / 3.14159265358979323846);
    // A NaN here also fails the positivity test below.
    const double h2 = double(U) * td * td + double(V) * td + double(W);
    if (!(h2 > 0.0f)) {
      if (fwhflt) {
        *fwhflt = TRIFLT{theta * 114.59155f, false};
        return;
      }
      write(unit(6), "(/,2X,A,F9.4,A)", {"Error: fwhm < 0 at 2theta = ", theta * 114.59155f, " degrees"});
      stop();
    }
    const float fw = static_cast<float>(std::sqrt(h2));
    RFFWHM[r - 1] = fw;
    // With no refined variables only angles and widths are updated.
    if (NVAR <= 0) continue;

    for (int v = 0; v < nrow; ++v) work[v] = 0.0f;
    const float I = RFICAL[r - 1];
    const float B = I / (2.0f * fw);
    const float T = I * 28.647888f * t / D;
    // Rows outside 1..nrow, including 0, are dropped, so unrefined parameters add nothing.
    auto add = [&](int v, float x) {
      if (v >= 1 && v <= nrow) work[v - 1] += x;
    };
    auto ph = [&](int n, float f) { add(drow ? drow->ph[n - 1] : PHVAR[n - 1], PHCOEF[n - 1] * f); };
    auto ds = [&](int n) { return drow ? int(drow->ds[n - 1]) : DSVAR[n - 1]; };
    const float H1 = H[0], H2 = H[1], H3 = H[2];
    for (int n = 1; n <= 3; ++n) ph(n, I);
    ph(8, B * t * t);
    ph(9, B * t);
    ph(10, B);
    // ds/dq_i is 2 m GH_i, and T already carries the half.
    for (int i = 0; i < 3; ++i) ph(11 + i, T * m * GH[i]);
    ph(14, T * (H1 * H1 * as + H1 * H2 * bs * cg + H1 * H3 * cs * cb));
    ph(15, T * (H2 * H2 * bs + H1 * H2 * as * cg + H2 * H3 * cs * ca));
    ph(16, T * (H3 * H3 * cs + H1 * H3 * as * cb + H2 * H3 * bs * ca));
    ph(17, T * H2 * H3 * bs * cs);
    ph(18, T * H1 * H3 * as * cs);
    ph(19, T * H1 * H2 * as * bs);
    for (int n = 20; n <= 23; ++n) ph(n, I);
    for (int n = 1; n <= 3; ++n) add(ds(n), DSCOEF[n - 1] * I);
    // d(2-theta)/d lambda = 2 tan theta / lambda in radians, converted to degrees as t/lambda
    // times 360/pi.
    add(ds(10), DSCOEF[9] * I * t / WAVE[0] * 360.0f / 3.1415927f);
    add(RIVAR[r - 1], RICOEF[r - 1]);
    // Reflection r's column starts maxpar floats further on; only its first nrow entries are
    // written.
    float* col = DRVREF + static_cast<long>(maxpar) * (r - 1);
    for (int v = 0; v < nrow; ++v) col[v] = work[v];
  }
}

}  // namespace zorvel
