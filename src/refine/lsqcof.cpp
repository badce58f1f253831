#include "refine/lsqcof.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "common/formatter.h"
#include "common/stop.h"
#include "crystal/cellesd.h"
#include "crystal/genref.h"
#include "crystal/lpfact.h"
#include "crystal/strfac.h"
#include "refine/axdivp.h"
#include "refine/posfwh.h"

namespace zorvel {

namespace {

// Working storage of LSQCOF, allocated once for the run.
struct LsqWork {
  PNTWRK pnt;
  // The normal matrix of the variables acting on the data set being summed,
  // row j holding columns 0..j (its lower triangle) contiguously; the
  // right-hand side (both summed in double, from float sums over a few
  // points at a time); POSFWH's scratch.
  double a[MAXPAR * MAXPAR];
  double b[MAXPAR];
  float fa[MAXPAR * MAXPAR];
  float fb[MAXPAR];
  int held;
  // The derivatives by those variables, variance and difference of up to two
  // counted points not yet added (npend of them): added in pairs, each
  // element of the sums is loaded and stored once for both.
  float d[2][MAXPAR];
  float var[2], diff[2];
  int npend;
  float posfwh[MAXPAR];
  // The windows at the accepted positions, before they replace PTREFL.
  int ptrefl[2 * MAXPH * MAXPTS];
  int ptflag[MAXPTS];
  // A reflection list generated anew.
  REFLS lists;
  // Set while the records already hold every reflection's position, width
  // and intensity at the current values (LSQCOF then takes them as they are).
  bool given;
  // The values of a list being replaced, and the reflections new to it
  // calculated on their own.
  uint64_t okey[MAXREF];
  int oidx[MAXREF];
  struct Calc {
    float thet;
    double ttd;
    float fwhm, lp, a, b, ical;
  } old[MAXREF];
  int nidx[MAXREF];
  int nhkl[7 * MAXREF], nsat[NSATSL * MAXREF];
  float nthet[MAXREF], nfwhm[MAXREF], nlp[MAXREF], na[MAXREF], nb[MAXREF], nical[MAXREF];
  double nttd[MAXREF];
  float sa[MAXREF], sb[MAXREF], sical[MAXREF];
};

LsqWork& work() {
  static const auto w = std::make_unique<LsqWork>();
  return *w;
}

// alpha(l, m), l >= m: the lower triangle the sums run in.
inline float& lower(float* alpha, int l, int m) {
  return alpha[(l - 1) + static_cast<long>(MAXPAR) * (m - 1)];
}

// The reflections of phase p of data set k: positions, widths, intensities
// and their DRVREF rows. False when a trial gave a squared width of 0 or below.
bool phase_reflections(Records& r, int k, int p, int ia1, int ir1, bool trial, TRIFLT& fault, const DRVROW* drow) {
  if (r.rf.NREFPH(p, k) <= 0) return true;
  fault = TRIFLT{};
  TRIFLT* flt = trial ? &fault : nullptr;
  if (r.job.JOBTYP == 1) {
    SFARGS a = sfargs(r, k, p, ia1, ir1);
    a.FWHFLT = flt;
    a.DROW = drow;
    SFKIND(a);
  } else {
    const float* ph = r.ph.PHPAR.at(1, p, k);
    POSFWH(r.pc.NVAR, r.lsq.DRVREF.at(1, ir1), work().posfwh, r.ds.WAVE.at(1, k), ph[7], ph[8], ph[9], ph + 10,
           ph + 13, r.pc.PHCOEF.at(1, p, k), r.pc.PHVAR.at(1, p, k), r.pc.DSCOEF.at(1, k), r.pc.DSVAR.at(1, k),
           r.pc.RICOEF.at(ir1), r.pc.RIVAR.at(ir1), r.rf.RFHKL.at(1, ir1, k), r.rf.RFTHET.at(ir1, k),
           r.rf.RFFWHM.at(ir1, k), r.rf.RFICAL.at(ir1, k), r.rf.NREFPH(p, k), MAXREF - ir1 + 1, MAXPAR, flt, drow,
           r.rf.RFTTD.at(ir1, k));
    // The intensity file carries the factor of the final angles.
    const int n = std::min(r.rf.NREFPH(p, k), MAXREF - ir1 + 1);
    for (int i = ir1; i < ir1 + n; ++i)
      r.rf.RFLP(i, k) = LPFACT(r.ds.GEOM(k), r.ds.MONANG(k), r.ds.ANAANG(k), r.rf.RFTHET(i, k));
  }
  return !(fault.tth >= 0.0f);
}

// The rank-one updates of the counted points held in d (one or two):
// a(j, i) += g_j d_i for the variables i <= j acting on the data set,
// beta_j += g_j diff, the second point's terms after the first's in every
// element. Rows whose derivative is exactly 0 add nothing and are skipped,
// and so are columns left of the first nonzero derivative of both points: a
// sum that starts at +0 is never -0, so adding a product of 0 leaves it as
// it is.
void add_points(LsqWork& w, int n) {
  auto first = [&](const float* d) {
    int lo = 0;
    while (lo < n && d[lo] == 0.0f) ++lo;
    return lo;
  };
  auto one = [&](int q, int lo) {
    const float* __restrict d = w.d[q];
    for (int j = lo; j < n; ++j) {
      if (d[j] == 0.0f) continue;
      const float g = d[j] / w.var[q];
      w.fb[j] += g * w.diff[q];
      float* __restrict row = w.fa + static_cast<long>(j) * n;
      for (int i = lo; i <= j; ++i) row[i] += g * d[i];
    }
  };
  const int lo0 = first(w.d[0]);
  if (w.npend == 1) {
    one(0, lo0);
    w.npend = 0;
    return;
  }
  const int lo1 = first(w.d[1]);
  if (lo0 >= n || lo1 >= n) {
    if (lo0 < n) one(0, lo0);
    if (lo1 < n) one(1, lo1);
    w.npend = 0;
    return;
  }
  const int lo = std::min(lo0, lo1);
  const float* __restrict d0 = w.d[0];
  const float* __restrict d1 = w.d[1];
  for (int j = lo; j < n; ++j) {
    const bool z0 = d0[j] == 0.0f, z1 = d1[j] == 0.0f;
    if (z0 && z1) continue;
    float* __restrict row = w.fa + static_cast<long>(j) * n;
    if (z0 || z1) {
      const int q = z0 ? 1 : 0;
      const float* __restrict d = w.d[q];
      const float g = d[j] / w.var[q];
      w.fb[j] += g * w.diff[q];
      for (int i = q == 0 ? lo0 : lo1; i <= j; ++i) row[i] += g * d[i];
      continue;
    }
    const float g0 = d0[j] / w.var[0], g1 = d1[j] / w.var[1];
    w.fb[j] += g0 * w.diff[0];
    w.fb[j] += g1 * w.diff[1];
    for (int i = lo; i <= j; ++i) row[i] = (row[i] + g0 * d0[i]) + g1 * d1[i];
  }
  w.npend = 0;
}

// The float sums of the last points into the double ones (every PNTFLS
// points: a float sum of so few terms loses nothing that matters).
constexpr int PNTFLS = 32;
void flush(LsqWork& w, int n) {
  if (w.npend > 0) add_points(w, n);
  for (int j = 0; j < n; ++j) {
    w.b[j] += w.fb[j];
    w.fb[j] = 0.0f;
    double* __restrict row = w.a + static_cast<long>(j) * n;
    float* __restrict f = w.fa + static_cast<long>(j) * n;
    for (int i = 0; i <= j; ++i) {
      row[i] += f[i];
      f[i] = 0.0f;
    }
  }
  w.held = 0;
}

bool finite_sums(const LsqWork& w, int n, float res) {
  if (!std::isfinite(res)) return false;
  for (int j = 0; j < n; ++j) {
    if (!std::isfinite(w.b[j])) return false;
    const double* row = w.a + static_cast<long>(j) * n;
    for (int i = 0; i <= j; ++i)
      if (!std::isfinite(row[i])) return false;
  }
  return true;
}

// The corrected first and last 2-theta of data set k from point i0.
void data_range(const Records& r, int k, int i0, int npts, float& lo, float& hi) {
  const float* dspar = r.ds.DSPAR.at(1, k);
  const int ilast = i0 + npts - 1;
  lo = r.pt.TTH(i0) + POLVAL(r.pt.TTH(i0), dspar, 3);
  hi = r.pt.TTH(ilast) + POLVAL(r.pt.TTH(ilast), dspar, 3);
}

// The reflection record of reflection i of data set k as one sortable key
// (indices of a list stay within +-kMaxIndex, orders within 0..MAXSAT).
uint64_t record_key(const REFLS& rf, int i, int k) {
  uint64_t key = 0;
  for (int j = 1; j <= 3; ++j) key = key * 4096 + static_cast<uint64_t>(rf.RFHKL(j, i, k) + 2048);
  key = key * 16 + static_cast<uint64_t>(rf.RFHKL(4, i, k) + 8);
  return key * 4 + static_cast<uint64_t>(rf.RFHKL(5, i, k) & 3);
}

// Whether the na reflections of data set k in a from ia0 are all among the
// nb in b from ib0, in whatever order (reflections of one angle come in the
// order float rounding gives them).
bool covered(const REFLS& a, int ia0, int na, const REFLS& b, int ib0, int nb, int k) {
  static uint64_t ka[MAXREF], kb[MAXREF];
  if (na > nb) return false;
  for (int i = 0; i < na; ++i) ka[i] = record_key(a, ia0 + i, k);
  for (int i = 0; i < nb; ++i) kb[i] = record_key(b, ib0 + i, k);
  std::sort(ka, ka + na);
  std::sort(kb, kb + nb);
  return std::includes(kb, kb + nb, ka, ka + na);
}

// Whether the n reflections of data set k in a from ia0 and in b from ib0
// are the same ones in the same order.
bool ordered_alike(const REFLS& a, int ia0, const REFLS& b, int ib0, int n, int k) {
  for (int i = 0; i < n; ++i)
    if (record_key(a, ia0 + i, k) != record_key(b, ib0 + i, k)) return false;
  return true;
}

// The calculated values of reflection i of data set k.
void put(REFLS& rf, int i, int k, const LsqWork::Calc& c) {
  rf.RFTHET(i, k) = c.thet;
  rf.RFTTD(i, k) = c.ttd;
  rf.RFFWHM(i, k) = c.fwhm;
  rf.RFLP(i, k) = c.lp;
  rf.RFA(i, k) = c.a;
  rf.RFB(i, k) = c.b;
  rf.RFICAL(i, k) = c.ical;
}

// The lists of data set k generated anew from the refined values; true when
// they differ from the lists held (as sets), which they then replace (the
// calculated values are to be recalculated). A list that cannot be
// generated (empty, full, a width of 0) leaves every list as it is.
bool new_lists(Records& r, int k, int i0, int npts, bool sorted) {
  LsqWork& w = work();
  REFLS& t = w.lists;
  if (npts <= 0) return false;
  float lo, hi;
  data_range(r, k, i0, npts, lo, hi);
  bool same = true;
  int ir0 = 1, ih0 = 1;
  for (int p = 1; p <= r.ds.NPHASE(k); ++p) {
    const float* ph = r.ph.PHPAR.at(1, p, k);
    // The direct cell the new INPUT file would hold, from which a run of it
    // generates its list.
    const PhaseCell c = phase_cell(r, p, k, esd_covar(r));
    if (!cell_valid(c.cell)) return false;
    bool full = false;
    RefBlock b = ref_block(t, k, ir0, p);
    b.full = &full;
    const int laue = r.ph.PHKIND(p) == 1 ? r.ph.PHLAUE(p) : r.sym.LAUE(p);
    int n = 0;
    if (!GENQUI(r.ph.PHKIND(p), phase_sym(r.sym, p), laue, r.ds.GEOM(k), r.ph.SATORD(p), ph + 7, ph + 10, c.cell,
                r.ds.WAVE.at(1, k), r.ds.MONANG(k), r.ds.ANAANG(k), lo, hi, r.ds.PKBASE(k), b, n))
      return false;
    t.NREFPH(p, k) = n;
    // The same reflections, and with sorted in the same order: the windows
    // of a list out of order by angle are not those of the sorted one.
    same = same && n == r.rf.NREFPH(p, k) && (sorted ? ordered_alike(t, ir0, r.rf, ih0, n, k)
                                                      : covered(t, ir0, n, r.rf, ih0, n, k));
    ir0 += n;
    ih0 += r.rf.NREFPH(p, k);
  }
  if (same) return false;
  // What a calculation that leaves a value unwritten would find there.
  std::copy(r.rf.RFA.at(1, k), r.rf.RFA.at(1, k) + MAXREF, w.sa);
  std::copy(r.rf.RFB.at(1, k), r.rf.RFB.at(1, k) + MAXREF, w.sb);
  std::copy(r.rf.RFICAL.at(1, k), r.rf.RFICAL.at(1, k) + MAXREF, w.sical);
  ir0 = 1;
  ih0 = 1;
  int ia1 = 1;
  for (int p = 1; p <= r.ds.NPHASE(k); ++p) {
    const int n = t.NREFPH(p, k);
    const int nold = r.rf.NREFPH(p, k);
    // The records hold the calculation of the values the list is made from:
    // a reflection it already held keeps what was calculated for it.
    for (int i = 0; i < nold; ++i) {
      const int o = ih0 + i;
      w.okey[i] = record_key(r.rf, o, k);
      w.oidx[i] = i;
      w.old[i] = {r.rf.RFTHET(o, k), r.rf.RFTTD(o, k), r.rf.RFFWHM(o, k), r.rf.RFLP(o, k),
                  r.rf.RFA(o, k),    r.rf.RFB(o, k),   r.rf.RFICAL(o, k)};
    }
    std::sort(w.oidx, w.oidx + nold, [&](int a, int b) { return w.okey[a] < w.okey[b]; });
    int nnew = 0;
    for (int i = ir0; i < ir0 + n; ++i) {
      for (int j = 1; j <= 6; ++j) r.rf.RFHKL(j, i, k) = t.RFHKL(j, i, k);
      r.rf.RFHKL(7, i, k) = p;
      for (int j = 1; j <= NSATSL; ++j) r.rf.RFSAT(j, i, k) = t.RFSAT(j, i, k);
      const uint64_t key = record_key(t, i, k);
      const int* at = std::lower_bound(w.oidx, w.oidx + nold, key, [&](int a, uint64_t x) { return w.okey[a] < x; });
      if (at != w.oidx + nold && w.okey[*at] == key) {
        put(r.rf, i, k, w.old[*at]);
        continue;
      }
      w.nidx[nnew] = i;
      w.nthet[nnew] = t.RFTHET(i, k);
      w.nttd[nnew] = t.RFTHET(i, k) * (360.0 / 3.14159265358979323846);
      w.nfwhm[nnew] = t.RFFWHM(i, k);
      w.nlp[nnew] = t.RFLP(i, k);
      w.na[nnew] = w.sa[i - 1];
      w.nb[nnew] = w.sb[i - 1];
      w.nical[nnew] = w.sical[i - 1];
      for (int j = 1; j <= 7; ++j) w.nhkl[7 * nnew + j - 1] = r.rf.RFHKL(j, i, k);
      for (int j = 1; j <= NSATSL; ++j) w.nsat[NSATSL * nnew + j - 1] = t.RFSAT(j, i, k);
      ++nnew;
    }
    r.rf.NREFPH(p, k) = n;
    if (nnew > 0) {
      // The new reflections alone, without derivatives.
      static const DRVROW none{};
      SFARGS a = sfargs(r, k, p, ia1, ir0);
      a.RFHKL = {w.nhkl, nnew};
      a.RFTHET = {w.nthet, nnew};
      a.RFTTD = {w.nttd, nnew};
      a.RFFWHM = {w.nfwhm, nnew};
      a.RFLP = {w.nlp, nnew};
      a.RFA = {w.na, nnew};
      a.RFB = {w.nb, nnew};
      a.RFICAL = {w.nical, nnew};
      a.RFSAT = {w.nsat, nnew};
      a.NREFPH = nnew;
      a.DROW = &none;
      a.FWHFLT = nullptr;
      SFKIND(a);
      for (int m = 0; m < nnew; ++m)
        put(r.rf, w.nidx[m], k, {w.nthet[m], w.nttd[m], w.nfwhm[m], w.nlp[m], w.na[m], w.nb[m], w.nical[m]});
    }
    ir0 += n;
    ih0 += nold;
    ia1 += r.ph.NATOM(p);
  }
  return true;
}

// Data set k's sums into the totals of the run.
void add_totals(FITSTA& f, int k, float sumc, float sumo, float sumd) {
  f.NOBS += f.NOBSDS(k);
  f.SUMYC += sumc;
  f.SUMYO += sumo;
  f.SUMYD += sumd;
  f.SUMWY2 += f.SWY2DS(k);
  f.RESID += f.RESDS(k);
}

}  // namespace

void LSQPLAN(LSQPLN& pl, const Records& r) {
  const PARCOD& pc = r.pc;
  pl.NVAR = std::clamp(pc.NVAR, 0, MAXPAR);
  for (int k = 1; k <= MAXDS; ++k) {
    PNTPLN& p = pl.pnt[k - 1];
    pl.nact[k - 1] = 0;
    if (k > r.job.NDSET) {
      p.NVAR = 0;
      for (int ph = 0; ph < MAXPH; ++ph) p.nrun[ph] = 0;
      continue;
    }
    PNTVAR(p, pl.NVAR, r.ds.PKSHAP(k), r.ds.NPHASE(k), r.ph.NATOM.at(1), pc.DSVAR.at(1, k), pc.PHVAR.at(1, 1, k),
           pc.ATVAR.at(1, 1), pc.WVVAR.at(1, 1, 1), r.mw.NWAVE.at(1));
    for (int l = 1; l <= pl.NVAR; ++l)
      if (pc.VARMAP(l, k) == l) pl.act[k - 1][pl.nact[k - 1]++] = static_cast<short>(l);
  }
}

void RFACTS(int BKGCOD, const float* YOBS, const float* YCALC, const float* YVAR, const float* YBKG,
            const int* PTFLAG, int NPTS, float& SUMC, float& SUMO, float& SUMD, float& SWY2, float& RES, float& RP,
            float& RWP, int& NOBS) {
  // Summed in double and stored in float: a float sum of some thousand
  // terms steps with its last digit as the terms move, which no trial may
  // be judged by.
  double sumc = 0.0, sumo = 0.0, sumd = 0.0, swy2 = 0.0, res = 0.0;
  NOBS = 0;
  for (int i = 0; i < NPTS; ++i) {
    if (!counted(BKGCOD, PTFLAG[i])) continue;
    const float w = 1.0f / YVAR[i];
    const float bkg = BKGCOD == 0 ? 0.0f : YBKG[i];
    const float yo = BKGCOD == 0 ? YOBS[i] : YOBS[i] - bkg;
    const float yc = BKGCOD == 0 ? YCALC[i] : YCALC[i] - bkg;
    const float diff = YOBS[i] - YCALC[i];
    ++NOBS;
    sumc += std::fabs(yc);
    sumo += std::fabs(yo);
    sumd += std::fabs(diff);
    swy2 += double(w) * (double(yo) * yo);
    res += double(w) * (double(diff) * diff);
  }
  SUMC = static_cast<float>(sumc);
  SUMO = static_cast<float>(sumo);
  SUMD = static_cast<float>(sumd);
  SWY2 = static_cast<float>(swy2);
  RES = static_cast<float>(res);
  // No counted point, or nothing observed: no factor to form.
  RP = SUMO != 0.0f ? 100.0f * SUMD / SUMO : 0.0f;
  RWP = SWY2 != 0.0f ? 100.0f * std::sqrt(RES / SWY2) : 0.0f;
}

LSQFLT LSQCOF(Records& r, const LSQPLN& pl, float* alpha, float* beta, bool trial) {
  LsqWork& w = work();
  const int nvar = pl.NVAR;
  FITSTA& f = r.fit;
  POINTS& pt = r.pt;
  DSETS& ds = r.ds;
  for (int m = 1; m <= nvar; ++m) {
    for (int l = 1; l <= nvar; ++l) lower(alpha, l, m) = 0.0f;
    beta[m - 1] = 0.0f;
  }
  f.SUMYC = f.SUMYO = f.SUMYD = f.SUMWY2 = f.RESID = 0.0f;
  f.NOBS = 0;
  const int* rivar = r.job.JOBTYP == 1 ? nullptr : r.pc.RIVAR.at(1);
  float* dyda = r.lsq.DYDA.at(1);

  int i0 = 1;
  for (int k = 1; k <= r.job.NDSET; ++k) {
    const int npts = std::clamp(ds.NPTS(k), 0, MAXPTS - i0 + 1);
    int ia1 = 1, ir1 = 1;
    for (int p = 1; p <= ds.NPHASE(k) && !w.given; ++p) {
      TRIFLT fault;
      if (!phase_reflections(r, k, p, ia1, ir1, trial, fault, &pl.pnt[k - 1].row[p - 1]))
        return {LSQFLT::WIDTH, k, fault.tth, fault.beyond};
      ia1 += r.ph.NATOM(p);
      ir1 += r.rf.NREFPH(p, k);
    }
    const float* dspar = ds.DSPAR.at(1, k);
    const float* phpar = r.ph.PHPAR.at(1, 1, k);
    const int n = pl.nact[k - 1];
    const short* act = pl.act[k - 1];
    if (npts > 0) {
      const int ilast = i0 + npts - 1;
      const float lo = pt.TTH(i0) + POLVAL(pt.TTH(i0), dspar, 3);
      const float hi = pt.TTH(ilast) + POLVAL(pt.TTH(ilast), dspar, 3);
      if (ds.RECALC(k) % 2 != 0 && !trial) {
        REFPNT(pt.TTH.at(i0), pt.PTREFL.at(1, 1, i0), pt.PTFLAG.at(i0), npts, MAXPTS, MAXPH, dspar, ds.PKBASE(k),
               ds.NPHASE(k), lo, hi, ds.EXCL.at(1, 1, k), ds.NEXCL(k), MAXEXC, r.rf.RFTHET.at(1, k),
               r.rf.RFFWHM.at(1, k), r.rf.NREFPH.at(1, k), MAXREF, phpar);
      }
      const PNTLPG lpg{ds.GEOM(k), ds.MONANG(k), ds.ANAANG(k)};
      PNTSET(w.pnt, ds.PKSHAP(k), ds.NPHASE(k), phpar, r.rf.RFTTD.at(1, k), r.rf.NREFPH.at(1, k),
             pt.PTREFL.at(1, 1, i0), pt.PTFLAG.at(i0), npts, MAXPH, r.job.JOBTYP == 1 ? &lpg : nullptr);

      // The data set's share of the sums goes on from alpha's values, term
      // by term in point order as if summed in place.
      for (int j = 0; j < n; ++j) {
        w.b[j] = beta[act[j] - 1];
        for (int i = 0; i <= j; ++i) w.a[static_cast<long>(j) * n + i] = lower(alpha, act[j], act[i]);
        w.fb[j] = 0.0f;
        for (int i = 0; i <= j; ++i) w.fa[static_cast<long>(j) * n + i] = 0.0f;
      }
      w.held = 0;
      w.npend = 0;
      const int bkg = ds.BKGCOD(k);
      const int* dsvar = r.pc.DSVAR.at(1, k);
      const float* dscoef = r.pc.DSCOEF.at(1, k);
      for (int b0 = i0; b0 <= ilast; b0 += PNTNBL) {
        const int nb = std::min(PNTNBL, ilast - b0 + 1);
        double tcs[PNTNBL];
        for (int j = 0; j < nb; ++j) tcs[j] = PNTPOS(pt.TTH(b0 + j), dspar);
        PNTBLK(w.pnt, pl.pnt[k - 1], nvar, tcs, pt.PTREFL.at(1, 1, b0), pt.PTFLAG.at(b0), nb, MAXPH, ds.NPHASE(k),
               ds.ASYLIM(k), phpar, r.rf.RFFWHM.at(1, k));
        for (int j = 0; j < nb; ++j) {
          const int i = b0 + j;
          for (int v = 0; v < nvar; ++v) dyda[v] = 0.0f;
          const float tth = pt.TTH(i);
          const float tc = static_cast<float>(tcs[j]);
          const int flag = pt.PTFLAG(i);
          if (flag < 0) {
            pt.YCALC(i) = 0.0f;
            continue;
          }
          if (bkg == 0) pt.YBKG(i) = BKGPOL(tc, lo, hi, dspar, dsvar, dscoef, dyda, nvar);
          float y = 0.0f;
          if (flag == 1)
            y = PNTCAL(j, tth, pt.PTREFL.at(1, 1, i), w.pnt, pl.pnt[k - 1], ds.NPHASE(k), r.lsq.DRVREF.at(1, 1),
                       MAXPAR, dyda, nvar, r.rf.RFICAL.at(1, k), rivar);
          pt.YCALC(i) = y + pt.YBKG(i);
          if (!counted(bkg, flag)) continue;
          if (!(pt.YVAR(i) > 0.0f)) {
            write(unit(6), "(/,2X,A,I2,A,F9.4)",
                  {"ERROR: Count variance 0 or below in data set ", k, " at 2theta = ", tth});
            stop();
          }
          float* d = w.d[w.npend];
          for (int j2 = 0; j2 < n; ++j2) d[j2] = dyda[act[j2] - 1];
          w.var[w.npend] = pt.YVAR(i);
          w.diff[w.npend] = pt.YOBS(i) - pt.YCALC(i);
          if (++w.npend == 2) add_points(w, n);
          if (++w.held == PNTFLS) flush(w, n);
        }
      }
      flush(w, n);
      for (int j = 0; j < n; ++j) {
        beta[act[j] - 1] = static_cast<float>(w.b[j]);
        for (int i = 0; i <= j; ++i) lower(alpha, act[j], act[i]) = static_cast<float>(w.a[static_cast<long>(j) * n + i]);
      }
    }

    float sumc, sumo, sumd;
    RFACTS(ds.BKGCOD(k), pt.YOBS.at(i0), pt.YCALC.at(i0), pt.YVAR.at(i0), pt.YBKG.at(i0), pt.PTFLAG.at(i0), npts,
           sumc, sumo, sumd, f.SWY2DS(k), f.RESDS(k), f.RPDS(k), f.RWPDS(k), f.NOBSDS(k));
    if (!finite_sums(w, npts > 0 ? n : 0, f.RESDS(k)) || !std::isfinite(f.SWY2DS(k))) {
      if (trial) return {LSQFLT::NONFIN, k, 0.0f};
      write(unit(6), "(/,2X,A,I2,A)",
            {"ERROR: Data set ", k, ": calculated pattern, residual or normal equations not finite."});
      stop();
    }
    add_totals(f, k, sumc, sumo, sumd);
    i0 += npts;
  }
  for (int l = 2; l <= nvar; ++l)
    for (int m = 1; m < l; ++m) lower(alpha, m, l) = lower(alpha, l, m);
  return {};
}

void LSQNEW(Records& r, const LSQPLN& pl, float* alpha, float* beta, bool sorted) {
  LsqWork& w = work();
  if (!alpha) alpha = r.lsq.NRMMAT.at(1, 1);
  if (!beta) beta = r.lsq.RHSVEC.at(1);
  DSETS& ds = r.ds;
  POINTS& pt = r.pt;
  bool again = false;
  int i0 = 1;
  for (int k = 1; k <= r.job.NDSET; ++k) {
    const int npts = std::clamp(ds.NPTS(k), 0, MAXPTS - i0 + 1);
    // Positions that moved may take reflections into the windows' reach or
    // out of it.
    if (r.job.JOBTYP == 1 && ds.RECALC(k) % 2 != 0 && new_lists(r, k, i0, npts, sorted)) again = true;
    i0 += npts;
  }
  if (again) {
    // The pattern and sums only (a plan without variables writes no
    // equations): those in alpha and beta stay as the trial left them, good
    // enough to propose the next step from.
    static const auto plain = std::make_unique<LSQPLN>();
    for (int k = 1; k <= r.job.NDSET; ++k) ds.RECALC(k) = -1;
    w.given = true;
    LSQCOF(r, *plain, alpha, beta, false);
    w.given = false;
    return;
  }

  FITSTA& f = r.fit;
  f.SUMYC = f.SUMYO = f.SUMYD = f.SUMWY2 = f.RESID = 0.0f;
  f.NOBS = 0;
  i0 = 1;
  for (int k = 1; k <= r.job.NDSET; ++k) {
    const int npts = std::clamp(ds.NPTS(k), 0, MAXPTS - i0 + 1);
    const float* dspar = ds.DSPAR.at(1, k);
    const int width = 2 * MAXPH;
    if (npts > 0) {
      float lo, hi;
      data_range(r, k, i0, npts, lo, hi);
      REFPNT(pt.TTH.at(i0), w.ptrefl, w.ptflag, npts, MAXPTS, MAXPH, dspar, ds.PKBASE(k), ds.NPHASE(k), lo, hi,
             ds.EXCL.at(1, 1, k), ds.NEXCL(k), MAXEXC, r.rf.RFTHET.at(1, k), r.rf.RFFWHM.at(1, k),
             r.rf.NREFPH.at(1, k), MAXREF, r.ph.PHPAR.at(1, 1, k));
      int* ref = pt.PTREFL.at(1, 1, i0);
      int* flag = pt.PTFLAG.at(i0);
      // The blocks of points whose windows changed.
      static bool moved[MAXPTS / PNTNBL + 1];
      bool any = false;
      for (int b0 = 0; b0 < npts; b0 += PNTNBL) {
        const int nb = std::min(PNTNBL, npts - b0);
        bool m = false;
        for (int j = b0; j < b0 + nb && !m; ++j) {
          m = w.ptflag[j] != flag[j];
          for (int e = 0; e < width && !m; ++e) m = w.ptrefl[width * j + e] != ref[e + width * j];
        }
        moved[b0 / PNTNBL] = m;
        any = any || m;
      }
      if (any) {
        std::copy(w.ptrefl, w.ptrefl + static_cast<long>(width) * npts, ref);
        std::copy(w.ptflag, w.ptflag + npts, flag);
        // The calculated points of the accepted state under the new windows:
        // its profile sums, block by block where a window changed.
        const float* phpar = r.ph.PHPAR.at(1, 1, k);
        PNTSET(w.pnt, ds.PKSHAP(k), ds.NPHASE(k), phpar, r.rf.RFTTD.at(1, k), r.rf.NREFPH.at(1, k), ref, flag, npts,
               MAXPH);
        for (int b0 = 0; b0 < npts; b0 += PNTNBL) {
          if (!moved[b0 / PNTNBL]) continue;
          const int nb = std::min(PNTNBL, npts - b0);
          double tcs[PNTNBL];
          for (int j = 0; j < nb; ++j) tcs[j] = PNTPOS(pt.TTH(i0 + b0 + j), dspar);
          PNTBLK(w.pnt, pl.pnt[k - 1], 0, tcs, ref + width * b0, flag + b0, nb, MAXPH, ds.NPHASE(k), ds.ASYLIM(k),
                 phpar, r.rf.RFFWHM.at(1, k));
          float ys[PNTNBL];
          PNTSUM(w.pnt, ref + width * b0, flag + b0, nb, MAXPH, ds.NPHASE(k), r.rf.RFICAL.at(1, k), ys);
          for (int j = 0; j < nb; ++j) {
            const int i = i0 + b0 + j;
            pt.YCALC(i) = flag[b0 + j] < 0 ? 0.0f : (flag[b0 + j] == 1 ? ys[j] : 0.0f) + pt.YBKG(i);
          }
        }
      }
    }
    float sumc, sumo, sumd;
    RFACTS(ds.BKGCOD(k), pt.YOBS.at(i0), pt.YCALC.at(i0), pt.YVAR.at(i0), pt.YBKG.at(i0), pt.PTFLAG.at(i0), npts,
           sumc, sumo, sumd, f.SWY2DS(k), f.RESDS(k), f.RPDS(k), f.RWPDS(k), f.NOBSDS(k));
    add_totals(f, k, sumc, sumo, sumd);
    i0 += npts;
  }
}

}  // namespace zorvel
