#include "refine/pntcal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "common/farray.h"
#include "common/formatter.h"
#include "common/stop.h"
#include "crystal/lpfact.h"
#include "refine/posfwh.h"

namespace zorvel {

namespace {

// The formula through which PHPAR n (1..23) acts under peak-shape code, or
// NTRM when it adds nothing at a point.
int phase_term(int n, int code) {
  if (n <= 3) {
    if (code == 5) return n == 1 ? TRS1 : (n == 2 ? TRS2 : NTRM);
    if (code == 6 || code == 9) return n == 1 ? TRS1 : (n == 2 ? TRS1K : TRS1K2);
    if (code == 7) return n == 1 ? TRS1 : (n == 2 ? TRS1R : TRS1R2);
    return NTRM;
  }
  if (n <= 7) return TRP;
  if (n <= 10) return TRPH;
  if (n <= 19) return TRPK;
  return TRA1 + (n - 20);
}

// The data-set parameters that act at a point (the background is BKGPOL's).
int data_set_term(int n) {
  switch (n) {
    case 1: return TRZ0;
    case 2: return TRZ1;
    case 3: return TRZ2;
    case 10: return TRPK;
    default: return NTRM;
  }
}

}  // namespace

void REFPNT(const float* TTH, int* PTREFL, int* PTFLAG, int NPTS, int maxpts, int maxph, const float* DSPAR,
            float PKBASE, int NPHASE, float lo, float hi, const float* EXCL, int NEXCL, int maxexc,
            const float* RFTHET, const float* RFFWHM, const int* NREFPH, int maxref, const float* PHPAR) {
  const int npts = std::min(NPTS, maxpts);
  const int nph = std::min(NPHASE, maxph);
  const int nexc = std::min(NEXCL, maxexc);
  int start[MAXPH];
  int last[MAXPH];
  int n = 0;
  for (int p = 0; p < nph; ++p) {
    start[p] = n + 1;
    n = std::min(n + std::max(NREFPH[p], 0), std::min(maxref, MAXREF));
    last[p] = n;
  }
  // Each window once, not once per point it is compared with.
  float lower[MAXREF], upper[MAXREF];
  for (int p = 0; p < nph; ++p) {
    for (int r = start[p]; r <= last[p]; ++r) {
      const float c = RFTHET[r - 1] * TTHDEG;
      float reach = PKBASE * RFFWHM[r - 1];
      if (PHPAR) {
        const float* uvw = PHPAR + 23 * p + 7;
        reach = PKREACH(PKBASE, uvw[0], uvw[1], uvw[2], RFFWHM[r - 1], c, lo, hi);
      }
      // No reach: a window that holds no point and, below the range, does
      // not end the scan.
      lower[r - 1] = reach >= 0.0f ? std::max(c - reach, lo) : c;
      upper[r - 1] = reach >= 0.0f ? std::min(c + reach, hi) : lo - 1.0f;
    }
  }
  for (int i = 1; i <= npts; ++i) {
    int* ref = PTREFL + 2 * maxph * (i - 1);
    PTFLAG[i - 1] = 0;
    for (int j = 0; j < 2 * maxph; ++j) ref[j] = 0;
    const float tth = TTH[i - 1];
    bool excluded = false;
    for (int e = 0; e < nexc && !excluded; ++e) excluded = EXCL[2 * e] < tth && tth < EXCL[2 * e + 1];
    if (excluded) {
      PTFLAG[i - 1] = -1;
      continue;
    }
    const float t = tth + POLVAL(tth, DSPAR, 3);
    for (int p = 0; p < nph; ++p) {
      // The scan ends at the first window that begins above t; before it,
      // the first window holding t and the count of those that do (a plain
      // sum the compiler vectorises).
      int b = start[p];
      while (b <= last[p] && !(lower[b - 1] > t)) ++b;
      int f = start[p];
      while (f < b && !(lower[f - 1] <= t && t <= upper[f - 1])) ++f;
      int count = 0;
      for (int r = f; r < b; ++r) count += (lower[r - 1] <= t) & (t <= upper[r - 1]);
      if (count > 0) {
        PTFLAG[i - 1] = 1;
        ref[2 * p] = f;
        ref[2 * p + 1] = f + count - 1;
        start[p] = f;
      }
    }
  }
}

float BKGPOL(float t, float lo, float hi, const float* DSPAR, const int* DSVAR, const float* DSCOEF, float* DYDA,
             int NVAR) {
  // A range of no width (a one-point grid) is its own centre.
  const float x = hi != lo ? (2.0f * t - hi - lo) / (hi - lo) : 0.0f;
  float y = 0.0f;
  float xm = 1.0f;
  for (int m = 0; m <= 5; ++m) {
    y += DSPAR[3 + m] * xm;
    const int v = DSVAR[3 + m];
    if (v >= 1 && v <= NVAR) DYDA[v - 1] += DSCOEF[3 + m] * xm;
    xm *= x;
  }
  return y;
}

namespace {

// The rows of phase p's entries (DRVROW): every formula of a variable after
// its first gets a row of its own after NVAR, so that no entry is applied
// through a formula not its own. mask holds each row's formulas.
void tie_rows(PNTPLN& pln, int p, unsigned* mask, int PKSHAP, const int* DSVAR, const int* PHVAR) {
  DRVROW& dr = pln.row[p];
  auto own = [&](int v) { return v >= 1 && v <= pln.NVAR ? static_cast<short>(v) : short(0); };
  for (int n = 1; n <= 10; ++n) dr.ds[n - 1] = own(DSVAR[n - 1]);
  for (int n = 1; n <= 23; ++n) dr.ph[n - 1] = own(PHVAR[n - 1]);
  int nx = 0;
  for (int v = 1; v <= pln.NVAR; ++v) {
    const unsigned m = mask[v];
    if (std::popcount(m) < 2) continue;
    for (int term = std::countr_zero(m) + 1; term < NTRM; ++term) {
      if (!(m & (1u << term))) continue;
      const int row = pln.NVAR + nx + 1;
      if (row > MAXPAR) {
        write(unit(6), "(/,2X,A,I4,A)",
              {"ERROR: The variables and their ties between parameters of different kinds need more than", MAXPAR,
               " derivative rows."});
        stop("Too many parameters");
      }
      pln.xvar[p][nx++] = static_cast<short>(v);
      mask[v] &= ~(1u << term);
      mask[row] = 1u << term;
      for (int n = 1; n <= 10; ++n)
        if (dr.ds[n - 1] == v && data_set_term(n) == term) dr.ds[n - 1] = static_cast<short>(row);
      for (int n = 1; n <= 23; ++n)
        if (dr.ph[n - 1] == v && phase_term(n, PKSHAP) == term) dr.ph[n - 1] = static_cast<short>(row);
    }
  }
  pln.nx[p] = nx;
  dr.nrow = pln.NVAR + nx;
}

}  // namespace

void PNTVAR(PNTPLN& pln, int NVAR, int PKSHAP, int NPHASE, const int* NATOM, const int* DSVAR, const int* PHVAR,
            const int* ATVAR, const int* WVVAR, const int* NWAVE) {
  pln.NVAR = std::clamp(NVAR, 0, MAXPAR);
  const int nph = std::clamp(NPHASE, 0, MAXPH);
  unsigned mask[MAXPAR + 1];
  int a0 = 0;  // atoms before the phase
  for (int p = 0; p < MAXPH; ++p) {
    pln.nrun[p] = 0;
    pln.nx[p] = 0;
    pln.row[p] = DRVROW{pln.NVAR, {}, {}};
    for (bool& b : pln.intens[p]) b = false;
    if (p >= nph) continue;
    for (unsigned& m : mask) m = 0;
    auto use = [&](int v, int term) {
      if (v >= 1 && v <= pln.NVAR && term < NTRM) mask[v] |= 1u << term;
    };
    for (int n = 1; n <= 10; ++n) use(DSVAR[n - 1], data_set_term(n));
    for (int n = 1; n <= 23; ++n) use(PHVAR[23 * p + n - 1], phase_term(n, PKSHAP));
    const int na = std::clamp(NATOM[p], 0, MAXAT - a0);
    for (int a = a0; a < a0 + na; ++a) {
      for (int n = 0; n < 14; ++n) use(ATVAR[14 * a + n], TRP);
      const int nw = std::clamp(NWAVE[a], 0, MAXBV);
      for (int w = 0; w < nw; ++w)
        for (int j = 0; j < 2; ++j) use(WVVAR[2 * MAXBV * a + 2 * w + j], TRP);
    }
    a0 += na;
    tie_rows(pln, p, mask, PKSHAP, DSVAR, PHVAR + 23 * p);
    const int nrow = pln.row[p].nrow;
    // Runs by formula, rows ascending. Distinct pairs other than +P D come
    // from at most 27 parameters, +P D at most once per variable, so the runs
    // fit MAXTRM.
    int n = 0;
    for (int term = 0; term < NTRM; ++term) {
      for (int v = 1; v <= nrow; ++v) {
        if (!(mask[v] & (1u << term))) continue;
        if (n > 0 && pln.trm[p][n - 1] == term && pln.last[p][n - 1] == v - 1) {
          pln.last[p][n - 1] = static_cast<short>(v);
        } else if (n < MAXTRM) {
          pln.trm[p][n] = static_cast<unsigned char>(term);
          pln.first[p][n] = pln.last[p][n] = static_cast<short>(v);
          ++n;
        }
      }
    }
    for (int v = 1; v <= pln.NVAR; ++v) pln.intens[p][v] = (mask[v] & (1u << TRP)) != 0;
    pln.nrun[p] = n;
  }
}

namespace {

// The reflections lo..hi of phase p in the windows of npt points from
// PTREFL, PTFLAG; hi < lo when none.
void block_span(const int* PTREFL, const int* PTFLAG, int npt, int maxph, int p, int& lo, int& hi) {
  lo = MAXREF + 1;
  hi = 0;
  for (int j = 0; j < npt; ++j) {
    if (PTFLAG[j] <= 0) continue;
    const int r1 = PTREFL[2 * maxph * j + 2 * p];
    const int r2 = std::min(PTREFL[2 * maxph * j + 2 * p + 1], MAXREF);
    if (r1 <= 0 || r1 > r2) continue;
    lo = std::min(lo, r1);
    hi = std::max(hi, r2);
  }
  if (hi < lo) {
    lo = 1;
    hi = 0;
  }
}

void size_rows(PNTWRK& w, int n) {
  if (n <= w.nrow) return;
  // Not zeroed: a row is read only at the points PNTBLK filled.
  w.val.reset(new float[static_cast<size_t>(9) * n * PNTNBL]);
  w.rja.resize(static_cast<size_t>(n));
  w.rjb.resize(static_cast<size_t>(n));
  w.nrow = n;
}

}  // namespace

double PNTPOS(float tth, const float* DSPAR) {
  const double t = tth;
  return t + (double(DSPAR[0]) + double(DSPAR[1]) * t + double(DSPAR[2]) * (t * t));
}

namespace {

// The chain terms of PNTWRK for reflection r at 2theta(k) = tt: near 180
// degrees the width and the LP factor change faster with the position than
// the profile itself.
void follows(PNTWRK& w, int r, int PKSHAP, const float* ph, double tt, const PNTLPG* LPG) {
  constexpr double kRad = 3.14159265358979323846 / 360.0;  // d theta / d 2theta(k) (degrees)
  const double th = tt * kRad;
  const double t = std::tan(th);
  const double h2 = double(ph[7]) * t * t + double(ph[8]) * t + double(ph[9]);
  w.dhk[r] = h2 > 0.0 ? float((2.0 * ph[7] * t + ph[8]) * (1.0 + t * t) / (2.0 * std::sqrt(h2)) * kRad) : 0.0f;
  double de = 0.0;
  if (PKSHAP == 6 || PKSHAP == 9) de = ph[1] + 2.0 * ph[2] * tt;
  if (PKSHAP == 7 && tt != 0.0) de = -ph[1] / (tt * tt) - 2.0 * ph[2] / (tt * tt * tt);
  w.dek[r] = float(de);
  w.dlk[r] = LPG ? float(LPDLOG(LPG->GEOM, LPG->MONANG, LPG->ANAANG, float(th)) * kRad) : 0.0f;
  // alpha = A0 / t1 + A1 / t2 (beta with B0, B1); the asymmetry derivatives
  // are 0 wherever the correction does not apply.
  w.dak[r] = w.dbk[r] = 0.0f;
  if (PKSHAP != 9 && th > 0.0) {
    const double s1 = std::sin(th), s2 = std::sin(2.0 * th);
    if (s2 != 0.0) {
      const double a = -(ph[19] / (s1 * s1) + 2.0 * ph[21] / (s2 * s2)) * kRad;
      const double b = -(ph[20] / (s1 * s1) + 2.0 * ph[22] / (s2 * s2)) * kRad;
      w.dak[r] = float(t * a);
      w.dbk[r] = float(t * b);
    }
  }
}

}  // namespace

void PNTSET(PNTWRK& w, int PKSHAP, int NPHASE, const float* PHPAR, const float* RFTHET, const int* NREFPH,
            const int* PTREFL, const int* PTFLAG, int NPTS, int maxph) {
  static double ttk[MAXREF];
  int n = 0;
  for (int p = 0; p < std::clamp(NPHASE, 0, std::min(MAXPH, maxph)); ++p) n += std::max(NREFPH[p], 0);
  for (int r = 0; r < std::min(n, MAXREF); ++r) ttk[r] = RFTHET[r] * TTHDEG;
  PNTSET(w, PKSHAP, NPHASE, PHPAR, ttk, NREFPH, PTREFL, PTFLAG, NPTS, maxph);
}

void PNTSET(PNTWRK& w, int PKSHAP, int NPHASE, const float* PHPAR, const double* TTK, const int* NREFPH,
            const int* PTREFL, const int* PTFLAG, int NPTS, int maxph, const PNTLPG* LPG) {
  w.code = PKSHAP;
  int n = 0;
  const int nph = std::clamp(NPHASE, 0, std::min(MAXPH, maxph));
  for (int p = 0; p < nph; ++p) {
    w.first[p] = n + 1;
    const int last = std::min(n + std::max(NREFPH[p], 0), MAXREF);
    for (int r = n; r < last; ++r) {
      const float tk = static_cast<float>(TTK[r]);
      w.tkd[r] = TTK[r];
      w.tk[r] = tk;
      w.rtk[r] = tk != 0.0f ? 1.0f / tk : 0.0f;
      PKPARS(PKSHAP, PHPAR + 23 * p, tk, w.p1[r], w.p2[r]);
      follows(w, r, PKSHAP, PHPAR + 23 * p, TTK[r], LPG);
    }
    n = last;
  }
  // The widest block of each phase sizes its pool, the widest of all phases
  // together the rows.
  int need[MAXPH] = {};
  int rows = 0;
  for (int j0 = 0; j0 < NPTS; j0 += PNTNBL) {
    const int npt = std::min(PNTNBL, NPTS - j0);
    int tot = 0;
    for (int p = 0; p < nph; ++p) {
      int lo, hi;
      block_span(PTREFL + 2 * maxph * j0, PTFLAG + j0, npt, maxph, p, lo, hi);
      need[p] = std::max(need[p], hi - lo + 1);
      tot += hi - lo + 1;
    }
    rows = std::max(rows, tot);
  }
  for (int p = 0; p < nph; ++p) w.pool[p].size(need[p]);
  size_rows(w, rows);
}

void PNTBLK(PNTWRK& w, const PNTPLN& pln, int NVAR, const float* tc, const int* PTREFL, const int* PTFLAG, int npt,
            int maxph, int NPHASE, float ASYLIM, const float* PHPAR, const float* RFFWHM) {
  double td[PNTNBL];
  const int n = std::clamp(npt, 0, PNTNBL);
  for (int j = 0; j < n; ++j) td[j] = tc[j];
  PNTBLK(w, pln, NVAR, td, PTREFL, PTFLAG, n, maxph, NPHASE, ASYLIM, PHPAR, RFFWHM);
}

void PNTBLK(PNTWRK& w, const PNTPLN& pln, int NVAR, const double* tc, const int* PTREFL, const int* PTFLAG, int npt,
            int maxph, int NPHASE, float ASYLIM, const float* PHPAR, const float* RFFWHM) {
  const int n = std::clamp(npt, 0, PNTNBL);
  const int nph = std::clamp(NPHASE, 0, std::min(MAXPH, maxph));
  w.deriv = NVAR > 0 && pln.NVAR > 0;
  int rows = 0;
  for (int p = 0; p < nph; ++p) {
    block_span(PTREFL, PTFLAG, n, maxph, p, w.blo[p], w.bhi[p]);
    w.row0[p] = rows;
    rows += w.bhi[p] - w.blo[p] + 1;
    // Windows PNTSET did not see: grow by at least half.
    const int span = w.bhi[p] - w.blo[p] + 1;
    if (span > w.pool[p].nslot) w.pool[p].size(std::max(span, w.pool[p].nslot + w.pool[p].nslot / 2));
  }
  if (rows > w.nrow) size_rows(w, std::max(rows, w.nrow + w.nrow / 2));
  const long plane = static_cast<long>(w.nrow) * PNTNBL;
  float* val = w.val.get();
  for (int p = 0; p < nph; ++p) {
    // The first and last point whose window holds each reflection of the
    // block: values between them are not used.
    const int lo = w.blo[p];
    const int span = w.bhi[p] - lo + 1;
    if (span <= 0) continue;
    w.ja.assign(static_cast<size_t>(span), n);
    w.jb.assign(static_cast<size_t>(span), -1);
    for (int j = 0; j < n; ++j) {
      if (PTFLAG[j] <= 0) continue;
      const int r1 = PTREFL[2 * maxph * j + 2 * p];
      const int r2 = std::min(PTREFL[2 * maxph * j + 2 * p + 1], MAXREF);
      if (r1 <= 0) continue;
      for (int r = r1; r <= r2; ++r) {
        w.ja[r - lo] = std::min(w.ja[r - lo], j);
        w.jb[r - lo] = j;
      }
    }
    const float* asym = PHPAR + 23 * p + 19;
    const int base = w.first[p] - 1;
    for (int r = lo; r <= w.bhi[p]; ++r) {
      const int ja = w.ja[r - lo];
      const int jb = w.jb[r - lo];
      w.rja[w.row0[p] + r - lo] = ja;
      w.rjb[w.row0[p] + r - lo] = jb;
      if (jb < ja) continue;
      float* row = val + static_cast<long>(w.row0[p] + r - lo) * PNTNBL + ja;
      if (!(w.tkd[r - 1] > 0.0)) {
        // Moved beyond the wavelength's reach (its angle set to 0) while the
        // windows of the accepted state still hold it: no peak any more.
        for (int q = 0; q < (w.deriv ? 9 : 1); ++q)
          std::fill(row + q * plane, row + q * plane + (jb - ja + 1), 0.0f);
        continue;
      }
      const PRFSHP& s = PRFGET(w.pool[p], r - base, w.code, w.tkd[r - 1], w.p1[r - 1], w.p2[r - 1], asym,
                               RFFWHM[r - 1], ASYLIM);
      const PRFROW o{row,
                     row + plane,
                     row + 2 * plane,
                     row + 3 * plane,
                     row + 4 * plane,
                     {row + 5 * plane, row + 6 * plane, row + 7 * plane, row + 8 * plane}};
      PRFRWS(s, tc + ja, jb - ja + 1, o, w.deriv);
    }
  }
}

void PNTSUM(const PNTWRK& w, const int* PTREFL, const int* PTFLAG, int npt, int maxph, int NPHASE,
            const float* RFICAL, float* y) {
  const int n = std::clamp(npt, 0, PNTNBL);
  const int nph = std::clamp(NPHASE, 0, std::min(MAXPH, maxph));
  for (int j = 0; j < n; ++j) y[j] = 0.0f;
  for (int p = 0; p < nph; ++p) {
    int r1[PNTNBL], r2[PNTNBL];
    for (int j = 0; j < n; ++j) {
      const int f = PTREFL[2 * maxph * j + 2 * p];
      const bool on = PTFLAG[j] > 0 && f > 0;
      r1[j] = on ? f : MAXREF + 1;
      r2[j] = on ? std::min(PTREFL[2 * maxph * j + 2 * p + 1], MAXREF) : 0;
    }
    for (int r = w.blo[p]; r <= w.bhi[p]; ++r) {
      const int row = w.row0[p] + r - w.blo[p];
      const float* q = w.val.get() + static_cast<long>(row) * PNTNBL;
      const float c = RFICAL[r - 1];
      // Reflection by reflection, so each point's terms come in its order.
      // A point outside the window adds +0, which leaves its sum as it is
      // (a sum from +0 is never -0, and q may hold anything there).
      const int ja = w.rja[row], jb = w.rjb[row];
      float a[PNTNBL];
      for (int j = ja; j <= jb; ++j) a[j] = q[j] * c;
      for (int j = ja; j <= jb; ++j) {
        // +0 by its bits where r is outside the window: a select the
        // compiler vectorises.
        const uint32_t keep = 0u - static_cast<uint32_t>((r1[j] <= r) & (r <= r2[j]));
        y[j] += std::bit_cast<float>(std::bit_cast<uint32_t>(a[j]) & keep);
      }
    }
  }
}

float PNTCAL(int j, float tth, const int* PTREFL, const PNTWRK& w, const PNTPLN& pln, int NPHASE,
             const float* DRVREF, int maxpar, float* DYDA, int NVAR, const float* RFICAL, const int* RIVAR) {
  const bool deriv = NVAR > 0 && pln.NVAR > 0;
  index_check(!deriv || w.deriv, "PNTCAL block without derivatives", j, PNTNBL);
  index_check(j >= 0 && j < PNTNBL, "PNTCAL block point", j, PNTNBL);
  const int nph = std::clamp(NPHASE, 0, MAXPH);
  const long plane = static_cast<long>(w.nrow) * PNTNBL;
  float y = 0.0f;
  float g[NTRM];
  for (int p = 0; p < nph; ++p) {
    const int r1 = PTREFL[2 * p];
    const int r2 = std::min(PTREFL[2 * p + 1], MAXREF);
    if (r1 <= 0) continue;
    index_check(r1 >= w.blo[p] && (r2 < r1 || r2 <= w.bhi[p]), "PNTCAL reflection of the block", r1, w.bhi[p]);
    const float* v0 = w.val.get() + static_cast<long>(w.row0[p] - w.blo[p]) * PNTNBL + j;
    const int nrun = pln.nrun[p];
    const unsigned char* trm = pln.trm[p];
    const short* vfirst = pln.first[p];
    const short* vlast = pln.last[p];
    const bool* intens = pln.intens[p];
    const int nx = deriv ? pln.nx[p] : 0;
    float* xrow = DYDA + pln.NVAR;  // the phase's tie rows, cleared of any scratch
    for (int i = 0; i < nx; ++i) xrow[i] = 0.0f;
    // The shape terms of reflection r into gr.
    auto terms = [&](int r, float* gr) {
      const float* q = v0 + static_cast<long>(r) * PNTNBL;
      const float P = q[0];
      const float tk = w.tk[r - 1];
      const float rtk = w.rtk[r - 1];
      const float dtk = q[plane];
      const float dp1 = q[3 * plane];
      gr[TRP] = P;
      gr[TRPK] = dtk + q[2 * plane] * w.dhk[r - 1] + dp1 * w.dek[r - 1] + P * w.dlk[r - 1] +
                 q[5 * plane] * w.dak[r - 1] + q[6 * plane] * w.dbk[r - 1];
      gr[TRZ0] = -dtk;
      gr[TRZ1] = -dtk * tth;
      gr[TRZ2] = -dtk * tth * tth;
      gr[TRPH] = q[2 * plane];
      gr[TRS1] = dp1;
      gr[TRS2] = q[4 * plane];
      gr[TRS1K] = dp1 * tk;
      gr[TRS1K2] = dp1 * tk * tk;
      gr[TRS1R] = dp1 * rtk;
      gr[TRS1R2] = dp1 * rtk * rtk;
      gr[TRA1] = q[5 * plane];
      gr[TRA2] = q[6 * plane];
      gr[TRA3] = q[7 * plane];
      gr[TRA4] = q[8 * plane];
    };
    int r = r1;
    if (deriv && !RIVAR) {
      // Two reflections at a time: every row belongs to one run, so each
      // element still takes the first reflection's term, then the second's.
      float g2[NTRM];
      for (; r + 1 <= r2; r += 2) {
        y += v0[static_cast<long>(r) * PNTNBL] * RFICAL[r - 1];
        y += v0[static_cast<long>(r + 1) * PNTNBL] * RFICAL[r];
        terms(r, g);
        terms(r + 1, g2);
        const float* D = DRVREF + static_cast<long>(maxpar) * (r - 1) - 1;
        const float* D2 = D + maxpar;
        for (int e = 0; e < nrun; ++e) {
          const float ge = g[trm[e]], ge2 = g2[trm[e]];
          float* __restrict dy = DYDA - 1;
          const float* __restrict dv = D;
          const float* __restrict dv2 = D2;
          for (int v = vfirst[e]; v <= vlast[e]; ++v) dy[v] = (dy[v] + ge * dv[v]) + ge2 * dv2[v];
        }
      }
    }
    for (; r <= r2; ++r) {
      const float* q = v0 + static_cast<long>(r) * PNTNBL;
      const float P = q[0];
      y += P * RFICAL[r - 1];
      if (!deriv) continue;
      terms(r, g);
      const float* D = DRVREF + static_cast<long>(maxpar) * (r - 1) - 1;  // D[v], v from 1
      for (int e = 0; e < nrun; ++e) {
        const float ge = g[trm[e]];
        float* __restrict dy = DYDA - 1;
        const float* __restrict dv = D;
        for (int v = vfirst[e]; v <= vlast[e]; ++v) dy[v] += ge * dv[v];
      }
      if (RIVAR) {
        const int v = RIVAR[r - 1];
        if (v >= 1 && v <= pln.NVAR && !intens[v]) DYDA[v - 1] += P * D[v];
      }
    }
    for (int i = 0; i < nx; ++i) {
      DYDA[pln.xvar[p][i] - 1] += xrow[i];
      xrow[i] = 0.0f;
    }
  }
  return y;
}

}  // namespace zorvel
