#include "refine/refine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"
#include "crystal/cellesd.h"
#include "crystal/reccel.h"
#include "refine/gaussj.h"
#include "refine/lsqcof.h"
#include "refine/stepctl.h"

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

template <class A>
bool same(const A& a, const A& b) {
  return std::memcmp(a.v, b.v, sizeof a.v) == 0;
}

// Whether a step changed any value at all: one lost to float rounding in
// every parameter leaves nothing a further step could gain.
bool unchanged(const Saved& s, const Records& r) {
  return same(s.DSPAR, r.ds.DSPAR) && same(s.WAVE, r.ds.WAVE) && same(s.PHPAR, r.ph.PHPAR) &&
         same(s.ATPAR, r.at.ATPAR) && same(s.WVPAR, r.mw.WVPAR) && same(s.RFICAL, r.rf.RFICAL);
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

// COVMAT = NRMMAT with every diagonal element times 1 + damp, SOLVEC =
// RHSVEC, both solved in place; the variables v where held[v] is set held
// (their rows and columns those of the unit matrix, their shifts 0). The
// variable where the matrix showed singular, or 0.
int solve(Records& r, int n, double damp, const char* held = nullptr) {
  LSQSTA& q = r.lsq;
  auto is_held = [held](int v) { return held != nullptr && held[v] != 0; };
  for (int m = 1; m <= n; ++m) {
    for (int l = 1; l <= n; ++l) q.COVMAT(l, m) = is_held(l) || is_held(m) ? 0.0f : q.NRMMAT(l, m);
    q.COVMAT(m, m) = is_held(m) ? 1.0f : static_cast<float>((1.0 + damp) * q.NRMMAT(m, m));
    q.SOLVEC(m) = is_held(m) ? 0.0f : q.RHSVEC(m);
  }
  return gaussj(q.COVMAT.at(1, 1), q.SOLVEC.at(1), q.GJWORK.at(1, 1), q.GJWORK.at(1, 2), q.GJWORK.at(1, 3), n,
                MAXPAR);
}

}  // namespace

void DEPEND(const Records& r, int n, RFEND& e) {
  const LSQSTA& q = r.lsq;
  e.npair = 0;
  for (int j = 2; j <= n; ++j)
    for (int k = 1; k < j; ++k) {
      const double p = double(q.COVMAT(j, j)) * q.COVMAT(k, k);
      const double c = p > 0.0 ? q.COVMAT(j, k) / std::sqrt(p) : 0.0;
      if (!(std::fabs(c) >= MAXCOR) || e.npair >= MAXDEP) continue;
      RFEND::Pair& d = e.pair[e.npair++];
      d.var1 = k;
      d.var2 = j;
      d.r = static_cast<float>(std::clamp(c, -1.0, 1.0));
    }
}

namespace {

// The undamped inverse of NRMMAT into COVMAT with the e.s.d.s; false (and
// the verdict in e) when the matrix cannot be inverted in single precision.
// Near-dependent variables still have an inverse: the driver warns of them.
bool invert(Records& r, int n, RFEND& e) {
  const int bad = solve(r, n, 0.0);
  if (bad != 0) {
    e.kind = RFEND::SINGULAR;
    e.var1 = bad;
    return false;
  }
  esds(r, n);
  return true;
}

// In place: the inverse of the n x n matrix a (row-major) by Gauss-Jordan
// with full pivoting; false when a pivot falls below floor (a holds a unit
// diagonal, so floor is relative).
bool invert_double(std::vector<double>& a, int n, double floor) {
  std::vector<int> done(n, 0), row(n), col(n);
  auto at = [&a, n](int j, int k) -> double& { return a[static_cast<size_t>(j) * n + k]; };
  for (int i = 0; i < n; ++i) {
    double big = -1.0;
    int pr = 0, pc = 0;
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        if (!done[j] && !done[k] && std::fabs(at(j, k)) > big) {
          big = std::fabs(at(j, k));
          pr = j;
          pc = k;
        }
    if (!(big >= floor)) return false;
    done[pc] = 1;
    if (pr != pc)
      for (int l = 0; l < n; ++l) std::swap(at(pr, l), at(pc, l));
    row[i] = pr;
    col[i] = pc;
    const double inv = 1.0 / at(pc, pc);
    at(pc, pc) = 1.0;
    for (int l = 0; l < n; ++l) at(pc, l) *= inv;
    for (int j = 0; j < n; ++j) {
      if (j == pc) continue;
      const double t = at(j, pc);
      at(j, pc) = 0.0;
      for (int l = 0; l < n; ++l) at(j, l) -= t * at(pc, l);
    }
  }
  for (int i = n - 1; i >= 0; --i)
    if (row[i] != col[i])
      for (int j = 0; j < n; ++j) std::swap(at(j, row[i]), at(j, col[i]));
  return true;
}

// The final inverse of a run ended at a bound where the matrix has none
// (a ratio at 0 acts through nothing): the others' with it held, its own
// e.s.d. 0.
bool invert_at_bound(Records& r, int n, int var) {
  if (var < 1 || var > n) return false;
  std::vector<char> held(n + 1, 0);
  held[var] = 1;
  if (solve(r, n, 0.0, held.data()) != 0) return false;
  r.lsq.COVMAT(var, var) = 0.0f;
  esds(r, n);
  return true;
}

// The inverse of a refined state's normal matrix that single precision
// cannot invert, when it fails only along pairs of variables correlated by
// MAXCOR or more (b and c through b = c): the inverse in double, whose
// large e.s.d.s of the pairs are undetermined, and the undamped step in
// SOLVEC with the second variable of each pair held. Any other dependence
// (more than two variables at once) still has no inverse.
bool near_pairs(Records& r, int n) {
  LSQSTA& q = r.lsq;
  std::vector<double> d(n), a(static_cast<size_t>(n) * n);
  for (int v = 1; v <= n; ++v) {
    if (!(q.NRMMAT(v, v) > 0.0f)) return false;
    d[v - 1] = 1.0 / std::sqrt(double(q.NRMMAT(v, v)));
  }
  for (int l = 1; l <= n; ++l)
    for (int m = 1; m <= n; ++m) a[size_t(l - 1) * n + (m - 1)] = q.NRMMAT(l, m) * d[l - 1] * d[m - 1];
  if (!invert_double(a, n, 1e-13)) return false;
  auto c = [&a, n](int j, int k) { return a[size_t(j - 1) * n + (k - 1)]; };
  std::vector<char> held(n + 1, 0);
  bool any = false;
  for (int j = 2; j <= n; ++j)
    for (int k = 1; k < j; ++k)
      if (!held[k] && std::fabs(c(j, k)) >= MAXCOR * std::sqrt(c(j, j) * c(k, k))) {
        held[j] = 1;
        any = true;
      }
  if (!any) return false;
  // Singular only along the pairs: with one of each held the rest inverts.
  if (solve(r, n, 0.0, held.data()) != 0) return false;
  for (int l = 1; l <= n; ++l)
    for (int m = 1; m <= n; ++m) {
      const float x = static_cast<float>(c(l, m) * d[l - 1] * d[m - 1]);
      if (!std::isfinite(x)) return false;
      q.COVMAT(l, m) = x;
    }
  esds(r, n);
  return true;
}

// invert(), and past the start the inverse of a state singular only along
// near-dependent pairs (e.undetermined set).
bool invert_near(Records& r, int n, RFEND& e, bool start) {
  e.undetermined = false;
  if (invert(r, n, e)) return true;
  if (start || !near_pairs(r, n)) return false;
  e.kind = RFEND::CONVERGED;
  e.var1 = 0;
  e.undetermined = true;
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

// The report line of a trial that could not be calculated as solved: the
// first fault, and how often the shifts were halved, or that they were taken
// back when no length could be calculated.
void failed_trial(const Records& r, const LSQFLT& f, int halved, bool back) {
  std::string what;
  if (f.kind == LSQFLT::WIDTH && f.beyond) what = " degrees moves beyond 180 degrees, fwhm**2 <= 0 there; ";
  else what = " degrees; ";
  std::vector<WItem> items;
  std::string form = "(/,2X,A,I3,A,";
  items.emplace_back("WARNING: Cycle ");
  items.emplace_back(r.lsq.ICYCLE);
  if (f.kind == LSQFLT::WIDTH) {
    items.emplace_back(f.beyond ? ": the reflection at 2theta = " : ": fwhm**2 <= 0 at 2theta = ");
    items.emplace_back(f.tth);
    form += "F9.4,A";
  } else {
    items.emplace_back(": data set ");
    items.emplace_back(f.k);
    what = f.kind == LSQFLT::DOMAIN ? ": S/L or H/L below 0; " : " not finite; ";
    form += "I2,A";
  }
  what += back ? "shifts taken back." : "shifts halved";
  items.emplace_back(what);
  if (back) {
    form += ")";
  } else {
    items.emplace_back(halved);
    items.emplace_back(halved == 1 ? " time." : " times.");
    form += ",I3,A)";
  }
  write(unit(6), form, items);
}

// The undamped solution of the accepted state's equations (in SOLVEC after
// invert()): the largest |shift| / e.s.d. with its variable, and the gain in
// chi**2 the quadratic model promises for it, beta . u.
struct Step {
  float ratio = -1.0f;
  int var = 0;
  double gain = 0.0;
};

Step undamped(const Records& r, int n) {
  const LSQSTA& q = r.lsq;
  Step s;
  for (int v = 1; v <= n; ++v) {
    s.gain += double(q.SOLVEC(v)) * q.RHSVEC(v);
    const float esd = q.ESD(v);
    if (!(esd > 0.0f)) continue;
    const float x = std::fabs(q.SOLVEC(v)) / esd;
    if (std::isfinite(x) && x > s.ratio) {
      s.ratio = x;
      s.var = v;
    }
  }
  return s;
}

bool within_eps(const Step& s, float eps) { return s.ratio <= eps; }

// Whether a state whose trials cannot lower chi**2 stands at its minimum:
// the undamped step moves no variable beyond SMLSTP e.s.d.s, or promises
// no more than the jumps of chi**2 the trials met (rough).
bool stands(const Step& s, double rough) { return s.ratio <= SMLSTP || s.gain <= std::max(MINGAN, rough); }

// The gain in chi**2 the quadratic model promises for step d:
// 2 d.beta - d.alpha.d.
double gain(const Records& r, int n, const float* d) {
  const LSQSTA& q = r.lsq;
  double g = 0.0;
  for (int l = 1; l <= n; ++l) {
    double ad = 0.0;
    for (int m = 1; m <= n; ++m) ad += double(q.NRMMAT(l, m)) * d[m - 1];
    g += d[l - 1] * (2.0 * q.RHSVEC(l) - ad);
  }
  return g;
}

// Outside a trial: the reflections assigned to the points of every data set
// at the positions the records hold.
void assign_all(Records& r) {
  for (int k = 1; k <= r.job.NDSET && k <= MAXDS; ++k) r.ds.RECALC(k) = -1;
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
    WAVSET(r.ds, k);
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

namespace {

// One trial from the saved state along SHFVEC, halved until it can be
// calculated, then brought to the footing it is judged on. False when no
// length up to NHALVE halvings could be calculated: the parameters are then
// the saved ones and the records hold no calculation of either state.
struct Trial {
  bool calculated = false;
  bool stuck = false;  // the step changed no value at all
  int halved = 0;
  LSQFLT first;        // why the full length could not be calculated
};

// The axial-divergence ratios are lengths over a length: a trial that takes
// one below 0 has left the profile's domain (there the two act only as
// their sum and become one variable). A start already below 0 is the user's.
LSQFLT outside(const Records& r, const Saved& s) {
  for (int k = 1; k <= r.job.NDSET && k <= MAXDS; ++k) {
    if (r.ds.PKSHAP(k) != 9) continue;
    for (int p = 1; p <= r.ds.NPHASE(k) && p <= MAXPH; ++p) {
      const float sl = r.ph.PHPAR(20, p, k), hl = r.ph.PHPAR(21, p, k);
      const float sl0 = s.PHPAR(20, p, k), hl0 = s.PHPAR(21, p, k);
      if (sl < 0.0f && sl0 >= 0.0f) return {LSQFLT::DOMAIN, k, 0.0f, false, p, false};
      if (hl < 0.0f && hl0 >= 0.0f) return {LSQFLT::DOMAIN, k, 0.0f, false, p, true};
    }
  }
  return {};
}

// halve: up to NHALVE halvings, reported; otherwise one length, silently
// (a trial the cycle can fall back from).
Trial attempt(Records& r, Work& w, int n, bool halve = true) {
  LSQSTA& q = r.lsq;
  Trial t;
  for (int h = 0;; ++h) {
    SHIFTS(r, q.SHFVEC.at(1));
    t.stuck = unchanged(w.saved, r);
    LSQFLT f = outside(r, w.saved);
    if (f.kind == LSQFLT::NONE) f = LSQCOF(r, w.plan, q.COVMAT.at(1, 1), q.SOLVEC.at(1), true);
    if (f.kind == LSQFLT::NONE) {
      if (h > 0) failed_trial(r, t.first, h, false);
      t.halved = h;
      break;
    }
    if (h == 0) t.first = f;
    restore(w.saved, r);
    t.halved = h;
    if (!halve) return t;
    if (h == NHALVE) {
      failed_trial(r, t.first, h, true);
      return t;
    }
    STPHLV(q.SHFVEC.at(1), n);
  }
  LSQNEW(r, w.plan, q.COVMAT.at(1, 1), q.SOLVEC.at(1));
  t.calculated = true;
  return t;
}

// The accepted state after a calculated trial was taken back: calculated
// anew as the start was, on the footing a trial is judged on. The lists,
// windows and values a rejected trial leaves behind are not the state's,
// and a trial judged on them is judged against another chi**2. Returns
// its chi**2.
double recalculate(Records& r, Work& w) {
  LSQSTA& q = r.lsq;
  restore(w.saved, r);
  assign_all(r);
  LSQCOF(r, w.plan, q.NRMMAT.at(1, 1), q.RHSVEC.at(1), false);
  LSQNEW(r, w.plan, q.NRMMAT.at(1, 1), q.RHSVEC.at(1));
  return CHISQ(r);
}

// The refined reciprocal cells as the new INPUT file gives them back: the
// direct cell it writes, turned into a reciprocal one as a reader does. A
// float round trip is off by a unit in the last place, and at peaks a few
// thousandths of a degree wide that moves the calculated counts. True when
// a value changed (the state is then to be calculated anew).
bool cells_as_written(Records& r) {
  bool changed = false;
  for (int k = 1; k <= r.job.NDSET && k <= MAXDS; ++k)
    for (int p = 1; p <= r.ds.NPHASE(k) && p <= MAXPH; ++p) {
      bool refined = false;
      for (int j = 14; j <= 19; ++j) refined = refined || (r.pc.PHVAR(j, p, k) >= 1 && r.pc.PHVAR(j, p, k) <= r.pc.NVAR);
      if (!refined) continue;
      // The written cell's reciprocal may give another direct cell again: a
      // few rounds settle on values that read back as they are.
      for (int round = 0; round < 4; ++round) {
        const PhaseCell c = phase_cell(r, p, k, esd_covar(r));
        if (!cell_valid(c.cell)) break;
        float rmet[13];
        RECCEL(c.cell, rmet);
        if (!std::all_of(rmet, rmet + 6, [](float x) { return std::isfinite(x); })) break;
        bool same = true;
        for (int i = 1; i <= 6; ++i) {
          r.ph.PHCELL(i, p, k) = c.cell[i - 1];
          same = same && r.ph.PHPAR(13 + i, p, k) == rmet[i - 1];
          r.ph.PHPAR(13 + i, p, k) = rmet[i - 1];
        }
        if (same) break;
        changed = true;
      }
    }
  return changed;
}

}  // namespace

RFEND REFINE(Records& r, CycleReport outcyc) {
  Work& w = work();
  LSQSTA& q = r.lsq;
  const int ndset = r.job.NDSET;
  const float eps = r.job.EPS;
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
  for (int c = 1; c <= MAXPAR; ++c) r.cyc.CYCBAK(c) = 0;
  LSQCOF(r, w.plan, q.NRMMAT.at(1, 1), q.RHSVEC.at(1), false);
  if (!possible(r, n, end)) return end;
  // The start on the footing every trial is judged on.
  if (r.job.NCYCLE >= 1) LSQNEW(r, w.plan, q.NRMMAT.at(1, 1), q.RHSVEC.at(1));
  double chi = CHISQ(r);  // of the last accepted state
  STEPCT ctl = STPNEW();
  int kept = 0, calculated = 0;
  bool converged = false;
  // Whether the undamped step is tried first; taken back in a row; the
  // bound the last trials were halved at, and how often in a row.
  bool longok = true;
  int back = 0, pushed = 0;
  LSQFLT bound;
  bool stalled = false, at_bound = false;
  int held = 0;  // the variable held at its bound from then on
  std::vector<char> held_mask(static_cast<std::size_t>(n) + 1, 0);
  double rough = 0.0;  // chi**2 of the trials taken back above the model's, at most
  double lastpred = 0.0, lastmiss = 0.0;  // of the last trial, when taken back
  FArray<float, MAXPAR> step;
  q.ICYCLE = 1;
  while (q.ICYCLE <= r.job.NCYCLE) {
    // Solve: the undamped step from the accepted state decides convergence,
    // its inverse gives the e.s.d.s of that state; the damped one is tried.
    // A state on the way that cannot be inverted (widths near 0 somewhere
    // make U V W degenerate) decides nothing yet: the damped step still
    // leads on, and only the refined state's inverse can end the run
    // singular. A dependence that holds at the start holds everywhere.
    Step full;
    const bool inverse = held != 0 ? invert_at_bound(r, n, held) : invert_near(r, n, end, q.ICYCLE == 1);
    if (!inverse) {
      if (q.ICYCLE == 1) return end;
      full.ratio = std::numeric_limits<float>::infinity();
      full.gain = std::numeric_limits<double>::infinity();
    } else {
      full = undamped(r, n);
      step = q.SOLVEC;
    }
    const bool small = within_eps(full, eps);
    end.ratio = full.ratio;
    end.var1 = full.var;

    // Near the answer (no variable more than RATLNG e.s.d.s from where the
    // undamped step puts it) that step is the answer, and the damping only
    // shortens it: it is tried first, and kept where chi**2 fell by at least
    // RHOLNG of what the quadratic model promised; otherwise the cycle falls
    // back to the damped step. Far from it the damped step leads: a long
    // step there lowers chi**2 into a valley or a false minimum.
    Trial t;
    double trial = chi, rho = -1.0, pred = 0.0;
    bool accept = false, longstep = false;
    if (inverse && longok && full.ratio <= RATLNG) {
      for (int v = 1; v <= n; ++v) q.SHFVEC(v) = step(v);
      save(w.saved, r);
      t = attempt(r, w, n, false);
      if (t.calculated) {
        trial = CHISQ(r);
        pred = gain(r, n, q.SHFVEC.at(1));
        rho = GAINRT(chi - trial, pred);
        longstep = trial < chi && rho >= RHOLNG;
      }
      if (!longstep) chi = recalculate(r, w);
      longok = longstep;
    }
    if (!longstep) {
      const int bad = solve(r, n, ctl.damp, held_mask.data());
      if (bad != 0) {
        end.kind = RFEND::SINGULAR;
        end.var1 = bad;
        return end;
      }
      for (int v = 1; v <= n; ++v) q.SHFVEC(v) = q.SOLVEC(v);
      save(w.saved, r);
      t = attempt(r, w, n);
    }
    if (!t.calculated) {
      // The cycle reports the accepted state.
      assign_all(r);
      LSQCOF(r, w.plan, q.NRMMAT.at(1, 1), q.RHSVEC.at(1), false);
    } else {
      ++calculated;
    }

    // Judge, on the shift applied: the gain the model promised for it
    // against the gain the trial delivered.
    if (!longstep) {
      trial = t.calculated ? CHISQ(r) : chi;
      pred = gain(r, n, q.SHFVEC.at(1));
      rho = GAINRT(chi - trial, pred);
      STPSHT(ctl, t.halved, rho);
    }
    accept = t.calculated && trial < chi;
    // A damped step that kept the model's promise well makes the undamped
    // one worth a try again.
    if (!longstep && accept && rho >= RHOGUD) longok = true;
    r.cyc.CYCBAK(std::min(q.ICYCLE, MAXPAR)) = accept ? 0 : t.calculated ? 1 : 2;
    if (!t.calculated) {
      // The row of a trial never calculated shows the shift applied: none.
      FArray<float, MAXPAR> tried = q.SHFVEC;
      for (int v = 1; v <= n; ++v) q.SHFVEC(v) = 0.0f;
      outcyc(r);
      q.SHFVEC = tried;
    } else {
      outcyc(r);
    }

    // A trial too short to matter: one that changed no value at all, or a
    // calculated one whose promised fall of chi**2 is a small part of one
    // unit, that of a variable moved by one e.s.d. (One that could not be
    // calculated says nothing of the lengths a higher damping may give.)
    const bool tiny = t.stuck || (t.calculated && pred < MINPRD);
    // The same bound crossed by the trials of cycles in a row.
    const bool crossed = t.halved > 0 && t.first.kind == LSQFLT::DOMAIN;
    const bool same_bound = crossed && pushed > 0 && bound.k == t.first.k && bound.p == t.first.p &&
                            bound.hl == t.first.hl;
    pushed = crossed ? (same_bound ? pushed + 1 : 1) : 0;
    if (crossed) bound = t.first;

    // Update.
    if (accept) {
      STPACC(ctl, rho);
      q.NRMMAT = q.COVMAT;
      q.RHSVEC = q.SOLVEC;
      chi = trial;
      ++kept;
      back = 0;
    } else {
      STPREJ(ctl);
      for (int v = 1; v <= n; ++v) q.SHFVEC(v) = -q.SHFVEC(v);
      // The lists, windows and values a rejected trial or its halvings
      // left behind are not the state's.
      chi = recalculate(r, w);
      ++back;
    }

    // How far chi**2 missed the model in the trials taken back since the
    // last kept one: at lengths too short for the model to be wrong, the
    // jumps of chi**2 itself (reflections entering and leaving the
    // windows), which no smaller promise can beat.
    if (accept) rough = 0.0;
    else if (t.calculated) rough = std::max(rough, trial - (chi - pred));
    // A jump of chi**2 rather than a model wrong at its length: a trial
    // taken back missed the model by as much as the longer one before it.
    const double miss = trial - (chi - pred);
    const bool jump = !accept && t.calculated && lastpred > 0.0 && pred <= JMPLEN * lastpred &&
                      miss >= JMPMIS * lastmiss;
    lastpred = !accept && t.calculated ? pred : 0.0;
    lastmiss = miss;
    // No trial can realise what the model still promises: the accepted
    // state is the minimum as far as chi**2 resolves it. So also where the
    // trials met a jump of chi**2 above all the model still promises, from
    // a state within JMPSTP e.s.d.s of the model's minimum: every trial
    // towards it meets the jump first.
    const bool resolved = !accept && (full.gain < MINGAN || (jump && full.ratio <= JMPSTP && full.gain <= rough));
    converged = small || resolved;
    if (converged) break;
    // Trials that cannot lower chi**2 while their length shrinks to nothing:
    // the state stands at its minimum as far as chi**2 resolves it, and a
    // further cycle only shrinks them more.
    if (!accept && tiny) {
      stalled = true;
      converged = stands(full, rough);
      break;
    }
    // A variable the trials keep pushing against its bound holds the others
    // at one chi**2, every further cycle taken back like the last: it is
    // held where it stands, and the others refine on without it. (The fit
    // wants it below 0, or does not care: a ratio at 0 acts through
    // nothing.) A second one pushed so ends the run.
    if (!accept && pushed >= 2) {
      at_bound = true;
      const int v = r.pc.PHVAR(bound.hl ? 21 : 20, bound.p, bound.k);
      if (held != 0 || v < 1 || v > n) break;
      held = v;
      held_mask[static_cast<std::size_t>(v)] = 1;
      pushed = 0;
    }
    ++q.ICYCLE;
  }

  // The state as the new INPUT file holds it, and its figures those a run
  // of that file calculates: with the lists generated from the refined
  // values (small steps do not flag a new list), sorted as that run sorts
  // them.
  if (r.job.NCYCLE >= 1 && cells_as_written(r)) {
    assign_all(r);
    LSQCOF(r, w.plan, q.NRMMAT.at(1, 1), q.RHSVEC.at(1), false);
  }
  if (r.job.JOBTYP == 1 && r.job.NCYCLE >= 1) {
    assign_all(r);
    LSQNEW(r, w.plan, q.NRMMAT.at(1, 1), q.RHSVEC.at(1), true);
  }
  // The cycle count as it ends, whatever the verdict.
  if (q.ICYCLE > r.job.NCYCLE) q.ICYCLE = std::max(r.job.NCYCLE, 0);
  RFEND last_inverse = end;
  const bool held_inverse = held != 0 && invert_at_bound(r, n, held);
  if (!held_inverse && !invert_near(r, n, last_inverse, kept == 0) &&
      !(at_bound && invert_at_bound(r, n, r.pc.PHVAR(bound.hl ? 21 : 20, bound.p, bound.k))))
    return last_inverse;
  end.undetermined = last_inverse.undetermined;
  DEPEND(r, n, end);
  const bool ran = r.job.NCYCLE >= 1;
  if (ran && !converged) {
    // The cycles ran out or stalled: the state they left may still meet the
    // test (the others', with a ratio held at its bound); one pushed at a
    // bound it could not be held at does not.
    const Step full = undamped(r, n);
    end.ratio = full.ratio;
    end.var1 = full.var;
    converged = (!at_bound || held != 0) && (within_eps(full, eps) || (stalled && stands(full, rough)));
  }
  if (!ran) end.kind = RFEND::NO_CYCLES;
  else if (converged) end.kind = RFEND::CONVERGED;
  else if (calculated == 0) end.kind = RFEND::DIVERGED;
  else end.kind = RFEND::NOT_CONVERGED;
  if ((end.kind == RFEND::NOT_CONVERGED || end.kind == RFEND::CONVERGED) && at_bound) {
    end.why = RFEND::BOUND;
    end.bound_k = bound.k;
    end.bound_p = bound.p;
    end.bound_hl = bound.hl;
  } else if (end.kind == RFEND::NOT_CONVERGED && stalled && q.ICYCLE < r.job.NCYCLE) {
    end.why = RFEND::STALLED;
    end.stall = back;
  }
  end.none_kept = end.kind == RFEND::DIVERGED;
  end.last_cycle = end.kind == RFEND::CONVERGED && q.ICYCLE == r.job.NCYCLE;
  if (end.kind == RFEND::CONVERGED && !end.last_cycle)
    write(unit(6), "(/,2X,A,/,2X,A)", {"Forced termination", "=================="});
  else if (end.last_cycle)
    write(unit(6), "(/,2X,A)", {"Converged in the last allowed cycle."});
  write(unit(6), "(/,2X,A,I4)", {"Cycle number = ", q.ICYCLE});

  if (r.job.LCORRM == 1) correlations(r, n);
  return end;
}

double CHISQ(const Records& r) {
  double sum = 0.0;
  int i0 = 1;
  for (int k = 1; k <= r.job.NDSET && k <= MAXDS; ++k) {
    const int npts = std::clamp(r.ds.NPTS(k), 0, MAXPTS - i0 + 1);
    const int bkg = r.ds.BKGCOD(k);
    for (int i = i0; i < i0 + npts; ++i) {
      if (!counted(bkg, r.pt.PTFLAG(i))) continue;
      const double d = double(r.pt.YOBS(i)) - double(r.pt.YCALC(i));
      sum += d * d / double(r.pt.YVAR(i));
    }
    i0 += npts;
  }
  return sum;
}

}  // namespace zorvel
