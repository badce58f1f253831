// Coordinates that a variable cannot move: an atom on a special position
// whose site symmetry holds every direction the variable's codes shift it.
#include <algorithm>
#include <cmath>

#include "refine/refine.h"
#include "symmetry/site.h"

namespace zorvel {

namespace {

// P = the mean of the rotations that keep x (with a lattice translation):
// the projector onto the shifts the site allows (intensities are invariant
// under these operations, so a gradient has no part outside that space).
// Returns the number of those operations (the order of the site group);
// `all` receives the number of every operation.
int site_projector(const SYMOPS& sym, int p, const float* x, double P[3][3], int* all = nullptr) {
  double t[4][3];
  const int nc = CENTRS(sym.LATTIC(p).c[0], t);
  const int halves = sym.CENTRO(p) == 2 ? 2 : 1;
  int m = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) P[i][j] = 0.0;
  for (int s = 1; s <= sym.NSYM(p) && s <= MAXSYM; ++s)
    for (int h = 0; h < halves; ++h) {
      const double sg = h == 0 ? 1.0 : -1.0;
      for (int c = 0; c < nc; ++c) {
        double d[3];
        for (int i = 0; i < 3; ++i) {
          double y = sym.TRANS(i + 1, s, p) + t[c][i];
          for (int j = 0; j < 3; ++j) y += sg * sym.ROT(i + 1, j + 1, s, p) * double(x[j]);
          d[i] = y - x[i];
        }
        if (!LATVEC(d)) continue;
        ++m;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) P[i][j] += sg * sym.ROT(i + 1, j + 1, s, p);
      }
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) P[i][j] = m > 0 ? P[i][j] / m : (i == j ? 1.0 : 0.0);
  if (all) *all = std::clamp(sym.NSYM(p), 0, MAXSYM) * halves * nc;
  return m;
}

}  // namespace

int SITMUL(const SYMOPS& sym, int p, const float* x) {
  double P[3][3];
  int all = 0;
  const int m = site_projector(sym, p, x, P, &all);
  return m > 0 ? all / m : 0;
}

int SITNUL(const Records& r) {
  if (r.job.JOBTYP != 1) return 0;
  const int nvar = std::min(r.pc.NVAR, MAXPAR);
  // Per variable: it codes a coordinate; it moves one somewhere; it codes
  // anything else.
  bool coord[MAXPAR + 1] = {}, moves[MAXPAR + 1] = {}, other[MAXPAR + 1] = {};
  auto note = [&](int n, bool* flag) {
    if (n >= 1 && n <= nvar) flag[n] = true;
  };
  const PARCOD& pc = r.pc;
  for (int k = 1; k <= r.job.NDSET && k <= MAXDS; ++k) {
    for (int j = 1; j <= 10; ++j) note(pc.DSVAR(j, k), other);
    for (int p = 1; p <= MAXPH; ++p)
      for (int j = 1; j <= 23; ++j) note(pc.PHVAR(j, p, k), other);
  }
  int a0 = 0;
  for (int p = 1; p <= r.ds.NPHASE(1) && p <= MAXPH; ++p) {
    for (int a = a0 + 1; a <= a0 + r.ph.NATOM(p) && a <= MAXAT; ++a) {
      for (int j = 4; j <= 14; ++j) note(pc.ATVAR(j, a), other);
      for (int w = 1; w <= MAXBV; ++w)
        for (int j = 1; j <= 2; ++j) note(pc.WVVAR(j, w, a), other);
      // Only an ordinary phase's intensities are invariant under its cards
      // whatever the other parameters; treat the rest as moved.
      const bool ordinary = r.ph.PHKIND(p) != 1 && r.ph.PHKIND(p) != 2;
      double P[3][3];
      if (ordinary) site_projector(r.sym, p, r.at.ATPAR.at(1, a), P);
      for (int j = 1; j <= 3; ++j) {
        const int n = pc.ATVAR(j, a);
        if (n < 1 || n > nvar) continue;
        coord[n] = true;
        if (!ordinary) {
          moves[n] = true;
          continue;
        }
        // The coefficients of n on this atom's x, y, z, projected.
        double g[3];
        for (int i = 1; i <= 3; ++i) g[i - 1] = pc.ATVAR(i, a) == n ? pc.ATCOEF(i, a) : 0.0;
        for (int i = 0; i < 3; ++i) {
          const double pg = P[i][0] * g[0] + P[i][1] * g[1] + P[i][2] * g[2];
          if (std::fabs(pg) > 1e-6) moves[n] = true;
        }
      }
    }
    a0 += r.ph.NATOM(p);
  }
  for (int n = 1; n <= nvar; ++n)
    if (coord[n] && !moves[n] && !other[n]) return n;
  return 0;
}

}  // namespace zorvel
