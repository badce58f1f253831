#include "refine/lsqcof.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/formatter.h"
#include "common/stop.h"
#include "crystal/lpfact.h"
#include "crystal/strfac.h"
#include "refine/posfwh.h"

namespace zorvel {

namespace {

// Working storage of LSQCOF, allocated once for the run.
struct LsqWork {
  PNTWRK pnt;
  // The normal matrix of the variables acting on the data set being summed,
  // row j holding columns 0..j (its lower triangle) contiguously; the
  // right-hand side (both summed in double, from float sums over a few
  // points at a time); one point's derivatives by those variables; POSFWH's
  // scratch.
  double a[MAXPAR * MAXPAR];
  double b[MAXPAR];
  float fa[MAXPAR * MAXPAR];
  float fb[MAXPAR];
  int held;
  float d[MAXPAR];
  float posfwh[MAXPAR];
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
bool phase_reflections(Records& r, int k, int p, int ia1, int ir1, bool trial, TRIFLT& fault) {
  if (r.rf.NREFPH(p, k) <= 0) return true;
  fault = TRIFLT{};
  TRIFLT* flt = trial ? &fault : nullptr;
  if (r.job.JOBTYP == 1) {
    SFARGS a = sfargs(r, k, p, ia1, ir1);
    a.FWHFLT = flt;
    SFKIND(a);
  } else {
    const float* ph = r.ph.PHPAR.at(1, p, k);
    POSFWH(r.pc.NVAR, r.lsq.DRVREF.at(1, ir1), work().posfwh, r.ds.WAVE.at(1, k), ph[7], ph[8], ph[9], ph + 10,
           ph + 13, r.pc.PHCOEF.at(1, p, k), r.pc.PHVAR.at(1, p, k), r.pc.DSCOEF.at(1, k), r.pc.DSVAR.at(1, k),
           r.pc.RICOEF.at(ir1), r.pc.RIVAR.at(ir1), r.rf.RFHKL.at(1, ir1, k), r.rf.RFTHET.at(ir1, k),
           r.rf.RFFWHM.at(ir1, k), r.rf.RFICAL.at(ir1, k), r.rf.NREFPH(p, k), MAXREF - ir1 + 1, MAXPAR, flt);
    // The intensity file carries the factor of the final angles.
    const int n = std::min(r.rf.NREFPH(p, k), MAXREF - ir1 + 1);
    for (int i = ir1; i < ir1 + n; ++i)
      r.rf.RFLP(i, k) = LPFACT(r.ds.GEOM(k), r.ds.MONANG(k), r.ds.ANAANG(k), r.rf.RFTHET(i, k));
  }
  return !(fault.tth >= 0.0f);
}

// The rank-one update of one counted point: a(j, i) += g_j d_i for the
// variables i <= j acting on the data set, beta_j += g_j diff. Rows and
// leading columns whose derivative is exactly 0 add nothing and are skipped.
void add_point(LsqWork& w, int n, float var, float diff) {
  int lo = 0;
  while (lo < n && w.d[lo] == 0.0f) ++lo;
  for (int j = lo; j < n; ++j) {
    if (w.d[j] == 0.0f) continue;
    const float g = w.d[j] / var;
    w.fb[j] += g * diff;
    float* __restrict row = w.fa + static_cast<long>(j) * n;
    const float* __restrict d = w.d;
    for (int i = lo; i <= j; ++i) row[i] += g * d[i];
  }
}

// The float sums of the last points into the double ones (every PNTFLS
// points: a float sum of so few terms loses nothing that matters).
constexpr int PNTFLS = 32;
void flush(LsqWork& w, int n) {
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
  SUMC = SUMO = SUMD = SWY2 = RES = 0.0f;
  NOBS = 0;
  for (int i = 0; i < NPTS; ++i) {
    if (!counted(BKGCOD, PTFLAG[i])) continue;
    const float w = 1.0f / YVAR[i];
    const float bkg = BKGCOD == 0 ? 0.0f : YBKG[i];
    const float yo = BKGCOD == 0 ? YOBS[i] : YOBS[i] - bkg;
    const float yc = BKGCOD == 0 ? YCALC[i] : YCALC[i] - bkg;
    const float diff = YOBS[i] - YCALC[i];
    ++NOBS;
    SUMC += std::fabs(yc);
    SUMO += std::fabs(yo);
    SUMD += std::fabs(diff);
    SWY2 += w * (yo * yo);
    RES += w * (diff * diff);
  }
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
    for (int p = 1; p <= ds.NPHASE(k); ++p) {
      TRIFLT fault;
      if (!phase_reflections(r, k, p, ia1, ir1, trial, fault)) return {LSQFLT::WIDTH, k, fault.tth, fault.beyond};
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
      if (ds.RECALC(k) % 2 != 0)
        REFPNT(pt.TTH.at(i0), pt.PTREFL.at(1, 1, i0), pt.PTFLAG.at(i0), npts, MAXPTS, MAXPH, dspar, ds.PKBASE(k),
               ds.NPHASE(k), lo, hi, ds.EXCL.at(1, 1, k), ds.NEXCL(k), MAXEXC, r.rf.RFTHET.at(1, k),
               r.rf.RFFWHM.at(1, k), r.rf.NREFPH.at(1, k), MAXREF);
      PNTSET(w.pnt, ds.PKSHAP(k), ds.NPHASE(k), phpar, r.rf.RFTHET.at(1, k), r.rf.NREFPH.at(1, k),
             pt.PTREFL.at(1, 1, i0), pt.PTFLAG.at(i0), npts, MAXPH);

      // The data set's share of the sums goes on from alpha's values, term
      // by term in point order as if summed in place.
      for (int j = 0; j < n; ++j) {
        w.b[j] = beta[act[j] - 1];
        for (int i = 0; i <= j; ++i) w.a[static_cast<long>(j) * n + i] = lower(alpha, act[j], act[i]);
        w.fb[j] = 0.0f;
        for (int i = 0; i <= j; ++i) w.fa[static_cast<long>(j) * n + i] = 0.0f;
      }
      w.held = 0;
      const int bkg = ds.BKGCOD(k);
      const int* dsvar = r.pc.DSVAR.at(1, k);
      const float* dscoef = r.pc.DSCOEF.at(1, k);
      for (int b0 = i0; b0 <= ilast; b0 += PNTNBL) {
        const int nb = std::min(PNTNBL, ilast - b0 + 1);
        float tcs[PNTNBL];
        for (int j = 0; j < nb; ++j) {
          const float tth = pt.TTH(b0 + j);
          tcs[j] = tth + POLVAL(tth, dspar, 3);
        }
        PNTBLK(w.pnt, pl.pnt[k - 1], nvar, tcs, pt.PTREFL.at(1, 1, b0), pt.PTFLAG.at(b0), nb, MAXPH, ds.NPHASE(k),
               ds.ASYLIM(k), phpar, r.rf.RFFWHM.at(1, k));
        for (int j = 0; j < nb; ++j) {
          const int i = b0 + j;
          for (int v = 0; v < nvar; ++v) dyda[v] = 0.0f;
          const float tth = pt.TTH(i);
          const float tc = tcs[j];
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
          for (int j2 = 0; j2 < n; ++j2) w.d[j2] = dyda[act[j2] - 1];
          add_point(w, n, pt.YVAR(i), pt.YOBS(i) - pt.YCALC(i));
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
    f.NOBS += f.NOBSDS(k);
    f.SUMYC += sumc;
    f.SUMYO += sumo;
    f.SUMYD += sumd;
    f.SUMWY2 += f.SWY2DS(k);
    f.RESID += f.RESDS(k);
    i0 += npts;
  }
  for (int l = 2; l <= nvar; ++l)
    for (int m = 1; m < l; ++m) lower(alpha, m, l) = lower(alpha, l, m);
  return {};
}

}  // namespace zorvel
