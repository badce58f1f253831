#ifndef ZORVEL_REFINE_DURWAT_H
#define ZORVEL_REFINE_DURWAT_H

// The Durbin-Watson statistic of the weighted residuals.

namespace zorvel {

// One data set (point arrays from its first point): DWNUM = Σ (e_i - e_i-1)²
// over neighbouring counted points, DWDEN = Σ e_i² over the counted points,
// e = (yobs - ycalc) / sqrt(yvar); DWD and DWQ its own d and Q (0.0 where
// they are undefined). Counted points as in the agreement sums.
void DURWAT(float& DWD, float& DWQ, float& DWNUM, float& DWDEN, const float* YOBS, const float* YCALC,
            const float* YVAR, const int* PTFLAG, int NPTS, int NVAR, int BKGCOD);

// Q = 2 ((n - 1) / (n - p) - 3.0902 / sqrt(n + 2)) for n points and p
// variables, n > p.
float DWLIMQ(int n, int p);

// What the statistic over all data sets is: DEFINED with d = sumn / sumd and
// Q for nobs points and nvar variables, or why it is not.
enum class DWSTAT { DEFINED, FEW_POINTS, NO_RESIDUAL };
DWSTAT DWTOTL(float sumn, float sumd, int nobs, int nvar, float& d, float& q);

}  // namespace zorvel

#endif
