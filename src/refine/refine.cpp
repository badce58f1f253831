#include "refine/refine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"
#include "refine/gaussj.h"
#include "refine/lsqcof.h"

namespace zorvel {

namespace {

// Every value SHIFTS or the cycle report changes, as the last accepted state
// had it: a step back puts these back exactly.
struct Saved {
  FArray<float, 10, MAXDS> DSPAR;
  FArray<float, 2, MAXDS> WAVE;
  FArray<float, 23, MAXPH, MAXDS> PHPAR;
  FArray<float, 6, MAXPH, MAXDS> PHCELL;
  FArray<float, 14, MAXAT> ATPAR;
  FArray<float, 2, MAXBV, MAXAT> WVPAR;
  FArray<float, MAXREF, MAXDS> RFICAL;
};

void save(Saved& s, const Records& r) {
  s.DSPAR = r.ds.DSPAR;
  s.WAVE = r.ds.WAVE;
  s.PHPAR = r.ph.PHPAR;
  s.PHCELL = r.ph.PHCELL;
  s.ATPAR = r.at.ATPAR;
  s.WVPAR = r.mw.WVPAR;
  s.RFICAL = r.rf.RFICAL;
}

void restore(const Saved& s, Records& r) {
  r.ds.DSPAR = s.DSPAR;
  r.ds.WAVE = s.WAVE;
  r.ph.PHPAR = s.PHPAR;
  r.ph.PHCELL = s.PHCELL;
  r.at.ATPAR = s.ATPAR;
  r.mw.WVPAR = s.WVPAR;
  r.rf.RFICAL = s.RFICAL;
}

struct Work {
  LSQPLN plan;
  Saved saved;
};

Work& work() {
  static const auto w = std::make_unique<Work>();
  return *w;
}

// Relaxation class of phase parameter j (1..23).
int phase_class(int j) {
  if (j <= 3) return 6;
  if (j <= 7) return 4;
  if (j <= 10) return 3;
  if (j <= 19) return 5;
  return 6;
}

void esds(Records& r, int n) {
  for (int v = 1; v <= n; ++v) r.lsq.ESD(v) = std::sqrt(std::fabs(r.lsq.COVMAT(v, v)));
}

// COVMAT = NRMMAT (diagonal times damp + 1 when damped), SOLVEC = RHSVEC,
// both solved in place; the variable where the matrix showed singular, or 0.
int solve(Records& r, int n, float damp, bool damped) {
  LSQSTA& q = r.lsq;
  for (int m = 1; m <= n; ++m) {
    for (int l = 1; l <= n; ++l) q.COVMAT(l, m) = q.NRMMAT(l, m);
    if (damped) q.COVMAT(m, m) = (damp + 1.0f) * q.NRMMAT(m, m);
    q.SOLVEC(m) = q.RHSVEC(m);
  }
  return gaussj(q.COVMAT.at(1, 1), q.SOLVEC.at(1), q.GJWORK.at(1, 1), q.GJWORK.at(1, 2), q.GJWORK.at(1, 3), n,
                MAXPAR);
}

// The most correlated pair of the inverse in COVMAT, in double: true (and
// the pair in e) when it reaches MAXCOR.
bool dependent(const Records& r, int n, RFEND& e) {
  const LSQSTA& q = r.lsq;
  double worst = 0.0;
  int v1 = 0, v2 = 0;
  for (int j = 2; j <= n; ++j)
    for (int k = 1; k < j; ++k) {
      const double p = double(q.COVMAT(j, j)) * q.COVMAT(k, k);
      const double c = p > 0.0 ? q.COVMAT(j, k) / std::sqrt(p) : 0.0;
      if (std::fabs(c) > std::fabs(worst)) {
        worst = c;
        v1 = k;
        v2 = j;
      }
    }
  if (!(std::fabs(worst) >= MAXCOR)) return false;
  e.kind = RFEND::SINGULAR;
  e.var1 = v1;
  e.var2 = v2;
  e.r = static_cast<float>(worst > 1.0 ? 1.0 : worst < -1.0 ? -1.0 : worst);
  return true;
}

// The undamped inverse of NRMMAT into COVMAT with the e.s.d.s; false (and
// the verdict in e) when the matrix is singular or two variables dependent.
bool invert(Records& r, int n, RFEND& e) {
  const int bad = solve(r, n, 0.0f, false);
  if (bad != 0) {
    e.kind = RFEND::SINGULAR;
    e.var1 = bad;
    return false;
  }
  if (dependent(r, n, e)) return false;
  esds(r, n);
  return true;
}

// The data sets must hold something to fit, and more points than variables.
bool possible(const Records& r, int n, RFEND& e) {
  const FITSTA& f = r.fit;
  e.kind = RFEND::IMPOSSIBLE;
  for (int k = 1; k <= r.job.NDSET && k <= MAXDS; ++k) {
    e.k = k;
    if (f.NOBSDS(k) < 1) e.what = RFEND::NO_POINTS;
    else if (!(f.SWY2DS(k) > 0.0f)) e.what = RFEND::NO_WEIGHT;
    if (e.what != RFEND::NONE) return false;
  }
  e.k = 0;
  if (f.NOBS - n < 1) {
    e.what = RFEND::FEW_POINTS;
    return false;
  }
  e.kind = RFEND::CONVERGED;
  return true;
}

// The largest |shift| / e.s.d. of the cycle, and its variable.
void largest_shift(const Records& r, int n, RFEND& e) {
  e.ratio = -1.0f;
  for (int v = 1; v <= n; ++v) {
    const float esd = r.lsq.ESD(v);
    if (!(esd > 0.0f)) continue;
    const float x = std::fabs(r.lsq.SHFVEC(v)) / esd;
    if (std::isfinite(x) && x > e.ratio) {
      e.ratio = x;
      e.var1 = v;
    }
  }
}


// Nearest integer of a percentage, halves away from zero; 0 where the
// correlation is undefined.
int percent(float x) {
  if (!std::isfinite(x) || std::fabs(x) > 1e6f) return 0;
  return static_cast<int>(std::lround(x));
}

void correlations(const Records& r, int n) {
  const LSQSTA& q = r.lsq;
  write(unit(6), "(/,/,2X,A)", {"Correlations among the variables: "});
  std::vector<WItem> items;
  items.reserve(13);
  for (int k0 = 1; k0 <= n; k0 += 12) {
    const int k1 = std::min(k0 + 11, n);
    items.clear();
    items.emplace_back("Va.");
    for (int k = k0; k <= k1; ++k) items.emplace_back(k);
    write(unit(6), "(/,2X,A,12I6)", items);
    for (int j = 1; j <= n; ++j) {
      items.clear();
      items.emplace_back(j);
      for (int k = k0; k <= k1; ++k) {
        const float p = q.COVMAT(j, j) * q.COVMAT(k, k);
        const float s = p < 0.0f ? -1.0f : 1.0f;
        items.emplace_back(percent(100.0f * q.COVMAT(j, k) / (s * std::sqrt(std::fabs(p)))));
      }
      write(unit(6), "(I5,12I6)", items);
    }
  }
}

// The report line of a trial that could not be calculated.
void failed_trial(const Records& r, const LSQFLT& f) {
  if (f.kind == LSQFLT::WIDTH && f.beyond)
    write(unit(6), "(/,2X,A,I3,A,F9.4,A)",
          {"WARNING: Cycle ", r.lsq.ICYCLE, ": the reflection at 2theta = ", f.tth,
           " degrees moves beyond 180 degrees, fwhm**2 <= 0 there; shifts taken back."});
  else if (f.kind == LSQFLT::WIDTH)
    write(unit(6), "(/,2X,A,I3,A,F9.4,A)",
          {"WARNING: Cycle ", r.lsq.ICYCLE, ": fwhm**2 <= 0 at 2theta = ", f.tth, " degrees; shifts taken back."});
  else
    write(unit(6), "(/,2X,A,I3,A,I2,A)",
          {"WARNING: Cycle ", r.lsq.ICYCLE, ": data set ", f.k, " not finite; shifts taken back."});
}

}  // namespace

void SHIFTS(Records& r, const float* s) {
  const int nvar = std::min(r.pc.NVAR, MAXPAR);
  const FArray<float, 8>& relax = r.job.RELAX;
  auto shift = [&](float& value, int n, float c, int cls) -> float {
    if (n < 1 || n > nvar) return 0.0f;
    const float d = s[n - 1] * c * relax(cls);
    value = value + d;
    return d;
  };
  auto moved = [](float value, float d) { return value == 0.0f || std::fabs(d / value) > 0.001f; };
  for (int k = 1; k <= r.job.NDSET; ++k) {
    r.ds.RECALC(k) = 0;
    for (int j = 1; j <= 10; ++j) {
      const int n = r.pc.DSVAR(j, k);
      if (n < 1 || n > nvar) continue;
      float& value = r.ds.DSPAR(j, k);
      const float d = shift(value, n, r.pc.DSCOEF(j, k), j >= 4 && j <= 9 ? 8 : 7);
      if ((j <= 3 || j == 10) && moved(value, d)) r.ds.RECALC(k) = -1;
    }
    r.ds.WAVE(1, k) = r.ds.DSPAR(10, k);
    int a0 = 0, r0 = 0;
    for (int p = 1; p <= r.ds.NPHASE(k); ++p) {
      for (int j = 1; j <= 23; ++j) {
        const int n = r.pc.PHVAR(j, p, k);
        if (n < 1 || n > nvar) continue;
        float& value = r.ph.PHPAR(j, p, k);
        const float d = shift(value, n, r.pc.PHCOEF(j, p, k), phase_class(j));
        if (j >= 8 && j <= 19 && moved(value, d)) r.ds.RECALC(k) = -1;
      }
      if (k == 1 && r.job.JOBTYP == 1) {
        for (int a = a0 + 1; a <= a0 + r.ph.NATOM(p) && a <= MAXAT; ++a) {
          for (int j = 1; j <= 14; ++j) shift(r.at.ATPAR(j, a), r.pc.ATVAR(j, a), r.pc.ATCOEF(j, a), j <= 5 ? 1 : 2);
          if (r.ph.PHKIND(p) != 1) continue;
          for (int w = 1; w <= std::min(r.mw.NWAVE(a), MAXBV); ++w)
            for (int j = 1; j <= 2; ++j) shift(r.mw.WVPAR(j, w, a), r.pc.WVVAR(j, w, a), r.pc.WVCOEF(j, w, a), 2);
        }
      } else if (k == 1) {
        for (int i = r0 + 1; i <= r0 + r.rf.NREFPH(p, k) && i <= MAXREF; ++i)
          shift(r.rf.RFICAL(i, 1), r.pc.RIVAR(i), r.pc.RICOEF(i), 4);
      }
      a0 += r.ph.NATOM(p);
      r0 += r.rf.NREFPH(p, k);
    }
  }
}

RFEND REFINE(Records& r, CycleReport outcyc) {
  Work& w = work();
  LSQSTA& q = r.lsq;
  const int ndset = r.job.NDSET;
  LSQPLAN(w.plan, r);
  const int n = w.plan.NVAR;
  RFEND end;

  end.var1 = SITNUL(r);
  if (end.var1 != 0) {
    end.kind = RFEND::SINGULAR;
    end.site = true;
    return end;
  }
  for (int v = 1; v <= n; ++v) q.SHFVEC(v) = 0.0f;
  for (int k = 1; k <= ndset; ++k) r.ds.RECALC(k) = -1;
  float damp = 0.001f;
  LSQCOF(r, w.plan, q.NRMMAT.at(1, 1), q.RHSVEC.at(1), false);
  if (!possible(r, n, end)) return end;
  const float startres = r.fit.RESID;
  float oldres = r.fit.RESID;
  int kept = 0;
  bool converged = false;

  // The records hold the calculation of the last accepted state; windows a
  // step back left describing the rejected positions are reassigned at the
  // next calculation.
  bool current = true;
  bool pending[MAXDS] = {};
  q.ICYCLE = 1;
  while (q.ICYCLE <= r.job.NCYCLE) {
    const int bad = solve(r, n, damp, true);
    if (bad != 0) {
      end.kind = RFEND::SINGULAR;
      end.var1 = bad;
      return end;
    }
    for (int v = 1; v <= n; ++v) q.SHFVEC(v) = q.SOLVEC(v);
    if (!invert(r, n, end)) return end;

    save(w.saved, r);
    SHIFTS(r, q.SHFVEC.at(1));
    for (int k = 1; k <= ndset; ++k) {
      if (pending[k - 1]) r.ds.RECALC(k) = -1;
      pending[k - 1] = r.ds.RECALC(k) % 2 != 0;
    }
    const LSQFLT f = LSQCOF(r, w.plan, q.COVMAT.at(1, 1), q.SOLVEC.at(1), true);
    const bool failed = f.kind != LSQFLT::NONE;
    if (failed) {
      // Nothing of the trial is usable: the cycle reports the accepted state.
      failed_trial(r, f);
      restore(w.saved, r);
      for (int k = 1; k <= ndset; ++k) r.ds.RECALC(k) = pending[k - 1] ? -1 : 0;
      LSQCOF(r, w.plan, q.COVMAT.at(1, 1), q.SOLVEC.at(1), false);
      for (bool& p : pending) p = false;
    }
    if (failed) {
      // The row of a trial never calculated shows the shift applied: none.
      FArray<float, MAXPAR> tried = q.SHFVEC;
      for (int v = 1; v <= n; ++v) q.SHFVEC(v) = 0.0f;
      outcyc(r);
      q.SHFVEC = tried;
    } else {
      outcyc(r);
    }

    if (!failed && r.fit.RESID < oldres) {
      oldres = r.fit.RESID;
      damp *= 0.1f;
      q.NRMMAT = q.COVMAT;
      q.RHSVEC = q.SOLVEC;
      // The next trial is judged on the windows, lists and rules of the
      // accepted positions.
      LSQNEW(r, w.plan);
      oldres = r.fit.RESID;
      for (bool& p : pending) p = false;
      current = true;
      ++kept;
    } else {
      damp *= 10.0f;
      for (int v = 1; v <= n; ++v) q.SHFVEC(v) = -q.SHFVEC(v);
      if (!failed) restore(w.saved, r);
      current = failed;
    }

    largest_shift(r, n, end);
    converged = true;
    for (int v = 1; v <= n && converged; ++v) converged = std::fabs(q.SHFVEC(v)) <= r.job.EPS * q.ESD(v);
    if (converged) break;
    ++q.ICYCLE;
  }

  // A refinement that kept no step has refined nothing: its last shifts
  // are small only because the damping grew. One that starts at its minimum
  // meets the test with the shifts of its first cycle.
  const bool ran = r.job.NCYCLE >= 1;
  end.none_kept = ran && kept == 0 && !(converged && q.ICYCLE == 1);
  if (!ran) end.kind = RFEND::NO_CYCLES;
  else if (end.none_kept) end.kind = RFEND::DIVERGED;
  else if (!converged) end.kind = RFEND::NOT_CONVERGED;
  if (q.ICYCLE > r.job.NCYCLE) {
    q.ICYCLE = r.job.NCYCLE;
  } else if (q.ICYCLE < r.job.NCYCLE && end.kind == RFEND::CONVERGED) {
    write(unit(6), "(/,2X,A,/,2X,A)", {"Forced termination", "=================="});
  }
  write(unit(6), "(/,2X,A,I4)", {"Cycle number = ", q.ICYCLE});

  // After a rejected last cycle the listings and files must describe the
  // accepted state, not the trial.
  if (!current) {
    for (int k = 1; k <= ndset; ++k) r.ds.RECALC(k) = pending[k - 1] ? -1 : 0;
    LSQCOF(r, w.plan, q.COVMAT.at(1, 1), q.SOLVEC.at(1), false);
  }

  if (ran && r.fit.RESID > startres) end.kind = RFEND::DIVERGED;
  RFEND last = end;
  if (!invert(r, n, last)) return last;
  if (r.job.LCORRM == 1) correlations(r, n);
  return end;
}

}  // namespace zorvel
