// Satellite and magnetic reflections.

#include "crystal/gensat.h"

#include <cmath>

#include "common/formatter.h"
#include "common/stop.h"
#include "crystal/reccel.h"

namespace zorvel {

namespace {

constexpr float kSame = 1e-5f;  // positions closer than this in every component coincide

// 1/d^2 of every position listed in the current call, beside RFHMAG: an
// equivalent position has the same 1/d^2, so only those near it are compared.
float g_dst2[MAXREF];

bool agree(const float* a, const float* b) {
  return std::fabs(a[0] - b[0]) < kSame && std::fabs(a[1] - b[1]) < kSame && std::fabs(a[2] - b[2]) < kSame;
}

// Image H R_j (row vector times the rotation).
void image(const LaueOps& ops, int j, const float* H, float* out) {
  for (int i = 1; i <= 3; ++i)
    out[i - 1] = float(ops.R(1, i, j)) * H[0] + float(ops.R(2, i, j)) * H[1] + float(ops.R(3, i, j)) * H[2];
}

// True when an image of H agrees with a position already listed. The
// tolerance on 1/d^2 is far wider than rounding and than the 1e-5 of the
// position test, so no equivalent is passed over.
bool listed(const LaueOps& ops, const float* H, float dst2, const GenWindow& win, const RefBlock& out, int n) {
  const float tol = 1e-3f * dst2 + 1e-4f * (win.rmet[6] + win.rmet[7] + win.rmet[8]);
  for (int r = 1; r <= n; ++r) {
    if (std::fabs(g_dst2[r - 1] - dst2) > tol) continue;
    const float P[3] = {out.RFHMAG(1, r), out.RFHMAG(2, r), out.RFHMAG(3, r)};
    for (int j = 1; j <= ops.n; ++j) {
      float e[3];
      image(ops, j, H, e);
      if (agree(e, P)) return true;
    }
  }
  return false;
}

bool in_window(const GenWindow& win, float dst2) {
  for (int c = 1; c <= win.ncomp; ++c)
    if (window_theta(win, dst2, c) >= 0.0f) return true;
  return false;
}

// Index range of one axis for order m: INT(+-d*max a - m q), truncated
// toward zero. A wave vector far beyond the cell's reciprocal lattice would
// put the box out of the integers' reach.
void box(float dedge, float mq, int& hi, int& lo) {
  if (!(std::fabs(mq) <= float(kMaxIndex))) {
    write(unit(6), "(/,2X,A,/,2X,A,I5,A)",
          {"ERROR: Wave vector too large for the reflection generation:", "components above ", kMaxIndex,
           " are not allowed."});
    stop();
  }
  hi = int(dedge - mq);
  lo = int(-dedge - mq);
}

// The sweep of one order m shared by both generators.
void sweep(const PhaseSym& sym, bool spgext, const LaueOps& ops, int m, const GenWindow& win,
           const float* q, const RefBlock& out, int& NREFPH) {
  int hhi, hlo, khi, klo, lhi, llo;
  const float fm = float(m);
  box(win.dstmax * win.cell[0], fm * q[0], hhi, hlo);
  box(win.dstmax * win.cell[1], fm * q[1], khi, klo);
  box(win.dstmax * win.cell[2], fm * q[2], lhi, llo);
  FArray<float, 3, 2 * MAXSYM> eqv;
  for (int h = hhi; h >= hlo; --h) {
    for (int k = khi; k >= klo; --k) {
      for (int l = lhi; l >= llo; --l) {
        float H[3];
        SATPOS(h, k, l, m, q, H);
        const float dst2 = DSTAR2(H, win.rmet);
        // The window and the extinctions only reject, like the search for a
        // listed equivalent: testing them first leaves the list unchanged.
        if (!in_window(win, dst2)) continue;
        if (CENEXT(h, k, l, sym.LATTIC) || (spgext && SPGEXT(h, k, l, sym))) continue;
        if (listed(ops, H, dst2, win, out, NREFPH)) continue;
        int neq = 0;
        EQVHKL(ops, H, eqv, neq);
        const int n0 = NREFPH;
        add_reflection(win, dst2, h, k, l, m, neq, out, NREFPH, H, true);
        for (int r = n0 + 1; r <= NREFPH; ++r) g_dst2[r - 1] = dst2;
      }
    }
  }
}

}  // namespace

void LAUOPS(int laue, LaueOps& ops) {
  static const char* const SYMBOL[15] = {"P, 1B,,",       "P,1,1,2/M", "P,2/M,2/M,2/M", "P,4/M,,",
                                         "P,4/M,2/M,2/M", "P,3B,,",    "P,3B,2/M,1",    "P,6/M,,",
                                         "P,6/M,2/M,2/M", "P,2/M,3B,", "P,4/M,3B,2/M",  "P,1,2/M,1",
                                         "R,3B,,,R",      "R,3B,,,R",  "P,3B,1,2/M"};
  CardSet set;
  FText<1> lattic;
  int lc = 0, centro = 0, n = 0;
  SGTAB(SYMBOL[laue - 1], lattic, lc, centro, set.cards(), n);
  ops.n = 2 * n;
  for (int j = 1; j <= n; ++j)
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b) {
        ops.R(a, b, j) = set.ROT(a, b, j);
        ops.R(a, b, n + j) = -set.ROT(a, b, j);
      }
}

void EQVHKL(const LaueOps& ops, const float* H, FArray<float, 3, 2 * MAXSYM>& eqv, int& neq) {
  neq = 0;
  for (int j = 1; j <= ops.n; ++j) {
    float e[3];
    image(ops, j, H, e);
    bool seen = false;
    for (int i = 1; i <= neq && !seen; ++i) {
      const float p[3] = {eqv(1, i), eqv(2, i), eqv(3, i)};
      seen = agree(e, p);
    }
    if (seen) continue;
    ++neq;
    for (int i = 1; i <= 3; ++i) eqv(i, neq) = e[i - 1];
  }
}

void GENSAT(const PhaseSym& sym, int LAUECU, int SATORD, const GenWindow& win, const float* q,
            const RefBlock& out, int& NREFPH) {
  LaueOps ops;
  LAUOPS(LAUECU, ops);
  NREFPH = 0;
  // Negative orders are the inversion images of positive ones.
  for (int m = 0; m <= SATORD; ++m) sweep(sym, true, ops, m, win, q, out, NREFPH);
}

void GENMAG(const PhaseSym& sym, int LAUECU, const GenWindow& win, const float* q, const RefBlock& out,
            int& NREFPH) {
  LaueOps ops;
  LAUOPS(LAUECU, ops);
  NREFPH = 0;
  sweep(sym, false, ops, 1, win, q, out, NREFPH);
}

void SATCOI(const int* rec, int SATORD, const float* q, const PhaseSym& sym, int* sat) {
  for (int i = 0; i < NSATSL; ++i) sat[i] = 999;
  float H[3];
  SATPOS(rec[0], rec[1], rec[2], rec[3], q, H);
  int n = 0;
  for (int j = -SATORD; j <= SATORD; ++j) {
    float x[3];
    int g[3];
    bool whole = true;
    for (int i = 0; i < 3; ++i) {
      x[i] = H[i] + float(j) * q[i];
      const float r = std::nearbyint(x[i]);
      whole = whole && std::fabs(x[i] - r) <= kSame;
      g[i] = whole ? int(r) : 0;
    }
    if (!whole) continue;
    if (CENEXT(g[0], g[1], g[2], sym.LATTIC) || SPGEXT(g[0], g[1], g[2], sym)) continue;
    if (n < NSATSL) sat[n++] = -j;
  }
}

}  // namespace zorvel
