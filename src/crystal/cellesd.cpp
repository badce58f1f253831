// Direct cell of a refined phase with the e.s.d.s of its values.

#include "crystal/cellesd.h"

#include <cmath>

#include "crystal/reccel.h"

namespace zorvel {

namespace {

constexpr double RAD2DEG = 57.295779513082321;

// Inverts by cofactors over the determinant; a metric of a real cell has det > 0, so zero,
// negative or NaN det is refused.
bool inverse3(const double a[3][3], double b[3][3]) {
  const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  if (!(det > 0.0)) return false;
  b[0][0] = c00 / det;
  b[1][0] = c01 / det;
  b[2][0] = c02 / det;
  b[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
  b[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
  b[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
  b[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
  b[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
  b[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
  return true;
}

// A parameter counts as refined only when its variable number lies in 1..NVAR; code 0 leaves it
// fixed.
bool refined(const Records& r, int j, int p, int k) {
  const int n = r.pc.PHVAR(j, p, k);
  return n >= 1 && n <= r.pc.NVAR;
}

}  // namespace

bool DIRJAC(const float rec[6], double jac[7][6]) {
  const double as = rec[0], bs = rec[1], cs = rec[2], ca = rec[3], cb = rec[4], cg = rec[5];
  const double gs[3][3] = {{as * as, as * bs * cg, as * cs * cb},
                           {as * bs * cg, bs * bs, bs * cs * ca},
                           {as * cs * cb, bs * cs * ca, cs * cs}};
  double g[3][3];
  if (!inverse3(gs, g)) return false;
  // The direct edge lengths are the square roots of G's diagonal, and the direct volume is
  // 1/sqrt(det G*).
  const double len[3] = {std::sqrt(g[0][0]), std::sqrt(g[1][1]), std::sqrt(g[2][2])};
  const double vol = 1.0 / std::sqrt(gs[0][0] * (gs[1][1] * gs[2][2] - gs[1][2] * gs[2][1]) -
                                     gs[0][1] * (gs[1][0] * gs[2][2] - gs[1][2] * gs[2][0]) +
                                     gs[0][2] * (gs[1][0] * gs[2][1] - gs[1][1] * gs[2][0]));
  // Angle i lies between the axes i1 and i2.
  const int ax[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  for (int j = 0; j < 6; ++j) {
    double d[3][3] = {};  // dG*/d rec(j)
    switch (j) {
      case 0: d[0][0] = 2 * as; d[0][1] = d[1][0] = bs * cg; d[0][2] = d[2][0] = cs * cb; break;
      case 1: d[1][1] = 2 * bs; d[0][1] = d[1][0] = as * cg; d[1][2] = d[2][1] = cs * ca; break;
      case 2: d[2][2] = 2 * cs; d[0][2] = d[2][0] = as * cb; d[1][2] = d[2][1] = bs * ca; break;
      case 3: d[1][2] = d[2][1] = bs * cs; break;
      case 4: d[0][2] = d[2][0] = as * cs; break;
      default: d[0][1] = d[1][0] = as * bs; break;
    }
    double t[3][3] = {}, dg[3][3] = {};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 3; ++c) t[a][b] += d[a][c] * g[c][b];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 3; ++c) dg[a][b] -= g[a][c] * t[c][b];
    // Since G_ii = a_i squared, d a_i = dG_ii / (2 a_i).
    for (int i = 0; i < 3; ++i) jac[i][j] = dg[i][i] / (2.0 * len[i]);
    for (int i = 0; i < 3; ++i) {
      const int m = ax[i][0], n = ax[i][1];
      const double c = g[m][n] / (len[m] * len[n]);
      // The cosine of direct angle i is G_mn / (a_m a_n); dc is its quotient-rule derivative,
      // using d a / a = dG_mm / (2 G_mm).
      const double dc = dg[m][n] / (len[m] * len[n]) - c * (dg[m][m] / (2.0 * g[m][m]) + dg[n][n] / (2.0 * g[n][n]));
      const double s = std::sqrt(std::fmax(1.0 - c * c, 0.0));
      // d(angle) = -dc / sin, in degrees; at sin 0 (angle 0 or 180) the row is set to 0 instead of
      // infinite.
      jac[3 + i][j] = s > 0.0 ? -dc / s * RAD2DEG : 0.0;
    }
    // d ln det G* = tr(G dG*) and V = det(G*)^(-1/2).
    jac[6][j] = -0.5 * vol * (t[0][0] + t[1][1] + t[2][2]);
  }
  return true;
}

PhaseCell phase_cell(const Records& r, int p, int k, const Covar& cv) {
  PhaseCell out{};
  float rec[6], zero[6] = {}, sy[6], sv;
  for (int j = 0; j < 6; ++j) rec[j] = r.ph.PHPAR(14 + j, p, k);
  float y[6];
  // RECESD supplies the direct values y and the volume from the reciprocal cell; the e.s.d.s come
  // from the covariance below instead.
  RECESD(rec, zero, y, sy, out.vol, sv);
  double jac[7][6] = {};
  const bool ok = DIRJAC(rec, jac);
  // Angle i moves with its own reciprocal cosine, and with cosine j unless
  // the third direct angle is 90 degrees (the derivative is then 0).
  bool moves[6];
  for (int i = 0; i < 3; ++i) {
    moves[3 + i] = refined(r, 17 + i, p, k);
    for (int j = 0; j < 3; ++j)
      if (j != i && refined(r, 17 + j, p, k) && r.ph.PHCELL(4 + (3 - i - j), p, k) != 90.0f) moves[3 + i] = true;
  }
  const bool angles = moves[3] || moves[4] || moves[5];
  // A length moves when any angle moves or when its own reciprocal length is refined.
  for (int i = 0; i < 3; ++i) moves[i] = angles || refined(r, 14 + i, p, k);
  for (int i = 0; i < 6; ++i) {
    // A value nothing moves keeps its PHCELL value exactly, not the round trip through the
    // reciprocal cell.
    out.cell[i] = moves[i] ? y[i] : r.ph.PHCELL(i + 1, p, k);
    EsdGrad g;
    if (moves[i] && ok)
      for (int j = 0; j < 6; ++j) g.add(r.pc.PHVAR(14 + j, p, k), r.pc.PHCOEF(14 + j, p, k), jac[i][j]);
    out.esd[i] = g.esd(cv);
  }
  // Lengths and angles tied by their codes stay equal.
  for (int i = 1; i < 6; ++i)
    for (int j = i < 3 ? 0 : 3; j < i; ++j) {
      const int vi = r.pc.PHVAR(14 + i, p, k);
      // For example, b (i 1) with the same nonzero variable, coefficient and old value as a (j 0)
      // copies a's value and e.s.d. Lengths are matched only with lengths and angles with angles,
      // and the first match wins.
      if (vi != 0 && vi == r.pc.PHVAR(14 + j, p, k) && r.pc.PHCOEF(14 + i, p, k) == r.pc.PHCOEF(14 + j, p, k) &&
          r.ph.PHCELL(i + 1, p, k) == r.ph.PHCELL(j + 1, p, k)) {
        out.cell[i] = out.cell[j];
        out.esd[i] = out.esd[j];
        break;
      }
    }
  EsdGrad gv;
  for (int j = 0; j < 6; ++j) {
    // When DIRJAC fails, the volume derivatives are 0, so dvol and svol carry no gradient.
    out.dvol[j] = ok ? jac[6][j] : 0.0;
    gv.add(r.pc.PHVAR(14 + j, p, k), r.pc.PHCOEF(14 + j, p, k), out.dvol[j]);
  }
  out.svol = gv.esd(cv);
  return out;
}

}  // namespace zorvel
