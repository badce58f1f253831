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

// The 1/d^2 of every position the window can take, widened far beyond
// rounding: [lo, hi] from the lowest and highest 2-theta and the wavelengths.
struct Shell {
  double lo = 0, hi = 0;
};
Shell shell(const GenWindow& win) {
  const double rad = 3.141592653589793 / 360.0;  // 2-theta in degrees to theta in radians
  Shell sh;
  sh.lo = 1e300;
  for (int c = 1; c <= win.ncomp; ++c) {
    const double lam = win.wave[c - 1];
    const double dhi = 2.0 * std::sin(std::fmin(double(win.tthi), 180.0) * rad) / lam;
    const double dlo = 2.0 * std::sin(std::fmax(double(win.ttlo), 0.0) * rad) / lam;
    sh.hi = std::fmax(sh.hi, dhi * dhi);
    sh.lo = std::fmin(sh.lo, dlo * dlo);
  }
  sh.hi = sh.hi * (1.0 + 1e-3) + 1e-6;
  sh.lo = sh.lo * (1.0 - 1e-3) - 1e-6;
  return sh;
}

// The l that can fall into the shell for fixed h, k and order m: from `top`
// down to `bottom`, skipping `skip_hi` down to `skip_lo` (the inside of the
// shell), each with a margin of one. 1/d^2 is a L^2 + b L + c of L = l + m q3.
// Only positions outside the window are skipped, so the scan order and the
// list stay those of the whole box.
struct LRange {
  int top, bottom, skip_hi, skip_lo;
};
LRange l_range(const GenWindow& win, const Shell& sh, double H1, double H2, double mq3, int lhi, int llo) {
  LRange r{lhi, llo, llo - 1, llo};  // no skip
  const double a = win.rmet[8];
  if (!(a > 0.0)) return r;
  const double b = win.rmet[10] * H1 + win.rmet[9] * H2;
  const double c = win.rmet[6] * H1 * H1 + win.rmet[7] * H2 * H2 + win.rmet[11] * H1 * H2;
  const double outer = b * b - 4.0 * a * (c - sh.hi);
  if (outer < 0.0) return {llo, llo + 1, llo - 1, llo};  // empty
  const double w = std::sqrt(outer);
  r.top = int(std::fmin(double(lhi), std::floor((-b + w) / (2.0 * a) - mq3) + 1.0));
  r.bottom = int(std::fmax(double(llo), std::ceil((-b - w) / (2.0 * a) - mq3) - 1.0));
  const double inner = b * b - 4.0 * a * (c - sh.lo);
  if (sh.lo > 0.0 && inner > 0.0) {
    const double v = std::sqrt(inner);
    r.skip_hi = int(std::fmin(double(lhi), std::floor((-b + v) / (2.0 * a) - mq3) - 1.0));
    r.skip_lo = int(std::fmax(double(llo), std::ceil((-b - v) / (2.0 * a) - mq3) + 1.0));
  }
  return r;
}

// The sweep of one order m shared by both generators.
void sweep(const PhaseSym& sym, bool spgext, const LaueOps& ops, int m, const GenWindow& win,
           const float* q, const RefBlock& out, int& NREFPH) {
  int hhi, hlo, khi, klo, lhi, llo;
  const float fm = float(m);
  box(win.dstmax * win.cell[0], fm * q[0], hhi, hlo);
  box(win.dstmax * win.cell[1], fm * q[1], khi, klo);
  box(win.dstmax * win.cell[2], fm * q[2], lhi, llo);
  const Shell sh = shell(win);
  FArray<float, 3, 2 * MAXSYM> eqv;
  for (int h = hhi; h >= hlo; --h) {
    for (int k = khi; k >= klo; --k) {
      float H12[3];
      SATPOS(h, k, 0, m, q, H12);
      const LRange lr = l_range(win, sh, H12[0], H12[1], double(m) * q[2], lhi, llo);
      for (int l = lr.top; l >= lr.bottom; --l) {
        if (l <= lr.skip_hi && l >= lr.skip_lo) {
          l = lr.skip_lo;
          continue;
        }
        float H[3];
        SATPOS(h, k, l, m, q, H);
        const float dst2 = DSTAR2(H, win.rmet);
        // The window and the extinctions only reject, like the search for a
        // listed equivalent: testing them first leaves the list unchanged.
        if (!in_window(win, dst2)) continue;
        if (CENEXT(h, k, l, sym.LATTIC) || (spgext && SPGEXT(h, k, l, sym, m == 0 ? nullptr : q))) continue;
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
    // H is the satellite of order -j of g, which only the operations that
    // keep q can extinguish (g itself for j = 0).
    if (CENEXT(g[0], g[1], g[2], sym.LATTIC) || SPGEXT(g[0], g[1], g[2], sym, j == 0 ? nullptr : q)) continue;
    if (n < NSATSL) sat[n++] = -j;
  }
}

}  // namespace zorvel
