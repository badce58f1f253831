// Cost of the calculated pattern with its derivatives at the bounds: 20000
// points, 2500 reflections of one phase, 200 variables, peak shapes 6 and 9.
// Printed in ns per point and contributing reflection, and as a ratio to a
// plain pseudo-Voigt sum (value only) over the same windows in the same run.
// Each pass is what one calculation of a refinement does for the points:
// PNTSET, then per block of points PNTBLK, per point DYDA cleared and PNTCAL.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "common/records.h"
#include "refine/pntcal.h"
#include "refine/posfwh.h"

namespace {

using namespace zorvel;
using Clock = std::chrono::steady_clock;

constexpr int NPT = MAXPTS;
constexpr int NREF = MAXREF;
constexpr int NVAR = MAXPAR;
volatile float sink;

// Reflections evenly from 10.5 to 109.5 degrees, Caglioti widths (0.07 to
// 0.3 degrees), window +-8 FWHM; the grid 10 to 110 by 0.005.
void fill(Records& r, int code) {
  r.ds.NPHASE(1) = 1;
  r.ds.PKSHAP(1) = code;
  r.ds.PKBASE(1) = 8.0f;
  r.ds.ASYLIM(1) = 0.0f;
  r.rf.NREFPH(1, 1) = NREF;
  float* ph = r.ph.PHPAR.at(1, 1, 1);
  ph[0] = 0.5f;
  ph[1] = 0.002f;
  ph[19] = 0.02f;  // S/L, H/L for code 9
  ph[20] = 0.02f;
  for (int i = 1; i <= NREF; ++i) {
    const float tt = 10.5f + 99.0f * static_cast<float>(i - 1) / (NREF - 1);
    const float t = std::tan(tt * 3.1415927f / 360.0f);
    r.rf.RFTHET(i, 1) = tt / TTHDEG;
    r.rf.RFFWHM(i, 1) = std::sqrt(0.01f * t * t - 0.005f * t + 0.005f);
    r.rf.RFICAL(i, 1) = 100.0f + static_cast<float>(i % 17);
    for (int v = 1; v <= NVAR; ++v) r.lsq.DRVREF(v, i) = 1e-3f * static_cast<float>((v * 7 + i) % 13 + 1);
  }
  for (int i = 1; i <= NPT; ++i) r.pt.TTH(i) = 10.0f + 0.005f * static_cast<float>(i - 1);
  // 200 variables: zero point, t1, t2, wavelength; eta (3), scale, overall
  // B, U, V, W, a*, b*, c*, S/L, H/L; x, y, z of 61 atoms and one occupancy.
  r.pc.NVAR = NVAR;
  const int ds[4] = {1, 2, 3, 10};
  int v = 0;
  for (int n : ds) r.pc.DSVAR(n, 1) = ++v;
  const int phn[14] = {1, 2, 3, 4, 5, 8, 9, 10, 14, 15, 16, 20, 21, 22};
  for (int n : phn) r.pc.PHVAR(n, 1, 1) = ++v;
  r.ph.NATOM(1) = MAXAT;
  for (int a = 1; a <= MAXAT && v < NVAR; ++a)
    for (int n = 1; n <= 3 && v < NVAR; ++n) r.pc.ATVAR(n, a) = ++v;
  r.pc.ATVAR(5, 1) = ++v;
}

struct Pass {
  Records& r;
  PNTWRK& w;
  PNTPLN& pl;
  float lo, hi;
  void prepare() {
    const float* dspar = r.ds.DSPAR.at(1, 1);
    lo = r.pt.TTH(1);
    hi = r.pt.TTH(NPT);
    REFPNT(r.pt.TTH.at(1), r.pt.PTREFL.at(1, 1, 1), r.pt.PTFLAG.at(1), NPT, MAXPTS, MAXPH, dspar, r.ds.PKBASE(1), 1,
           lo, hi, r.ds.EXCL.at(1, 1, 1), 0, MAXEXC, r.rf.RFTHET.at(1, 1), r.rf.RFFWHM.at(1, 1),
           r.rf.NREFPH.at(1, 1), MAXREF);
    PNTVAR(pl, r.pc.NVAR, r.ds.PKSHAP(1), 1, r.ph.NATOM.at(1), r.pc.DSVAR.at(1, 1), r.pc.PHVAR.at(1, 1, 1),
           r.pc.ATVAR.at(1, 1), r.pc.WVVAR.at(1, 1, 1), r.mw.NWAVE.at(1));
  }
  long pairs() const {
    long n = 0;
    for (int i = 1; i <= NPT; ++i)
      if (r.pt.PTFLAG(i) > 0) n += r.pt.PTREFL(2, 1, i) - r.pt.PTREFL(1, 1, i) + 1;
    return n;
  }
  void pattern(int nvar) {
    PNTSET(w, r.ds.PKSHAP(1), 1, r.ph.PHPAR.at(1, 1, 1), r.rf.RFTHET.at(1, 1), r.rf.NREFPH.at(1, 1),
           r.pt.PTREFL.at(1, 1, 1), r.pt.PTFLAG.at(1), NPT, MAXPH);
    float acc = 0.0f;
    for (int i0 = 1; i0 <= NPT; i0 += PNTNBL) {
      const int nb = std::min(PNTNBL, NPT - i0 + 1);
      PNTBLK(w, pl, nvar, r.pt.TTH.at(i0), r.pt.PTREFL.at(1, 1, i0), r.pt.PTFLAG.at(i0), nb, MAXPH, 1,
             r.ds.ASYLIM(1), r.ph.PHPAR.at(1, 1, 1), r.rf.RFFWHM.at(1, 1));
      for (int j = 0; j < nb; ++j) {
        const int i = i0 + j;
        for (int v = 1; v <= nvar; ++v) r.lsq.DYDA(v) = 0.0f;
        if (r.pt.PTFLAG(i) <= 0) continue;
        acc += PNTCAL(j, r.pt.TTH(i), r.pt.PTREFL.at(1, 1, i), w, pl, 1, r.lsq.DRVREF.at(1, 1), MAXPAR,
                      r.lsq.DYDA.at(1), nvar, r.rf.RFICAL.at(1, 1), nullptr);
        acc += r.lsq.DYDA(1 + i % NVAR);
      }
    }
    r.pt.YCALC(1) = acc;
  }
  // The baseline: eta L + (1 - eta) G over the same windows, value only.
  void plain() {
    float acc = 0.0f;
    const float eta = 0.5f;
    for (int i = 1; i <= NPT; ++i) {
      if (r.pt.PTFLAG(i) <= 0) continue;
      const float t = r.pt.TTH(i);
      for (int k = r.pt.PTREFL(1, 1, i); k <= r.pt.PTREFL(2, 1, i); ++k) {
        const float rh = 1.0f / r.rf.RFFWHM(k, 1);
        const float x = (t - r.rf.RFTHET(k, 1) * TTHDEG) * rh;
        const float g = GAUSNM * std::exp(-GAUSEX * x * x);
        const float l = LORENM / (1.0f + 4.0f * x * x);
        acc += r.rf.RFICAL(k, 1) * (eta * l + (1.0f - eta) * g) * rh;
      }
    }
    r.pt.YCALC(1) = acc;
  }
};

// Seconds of one pass: the best of five, so that other load falls out.
template <class F>
double best_of(F&& pass) {
  double best = 1e30;
  for (int trial = 0; trial < 5; ++trial) {
    const auto t0 = Clock::now();
    pass();
    best = std::fmin(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  auto w = std::make_unique<PNTWRK>();
  auto pl = std::make_unique<PNTPLN>();
  std::printf("%d points, %d reflections, %d variables\n", NPT, NREF, NVAR);
  std::printf("%-26s %12s %14s %14s %10s\n", "code", "pairs", "ns/pair deriv", "ns/pair value", "ratio");
  for (int code : {6, 9}) {
    auto r = std::make_unique<Records>();
    fill(*r, code);
    Pass p{*r, *w, *pl, 0.0f, 0.0f};
    p.prepare();
    const long n = p.pairs();
    const double base = best_of([&] { p.plain(); });
    const double deriv = best_of([&] { p.pattern(NVAR); });
    const double value = best_of([&] { p.pattern(0); });
    sink = r->pt.YCALC(1);
    std::printf("%d %-24s %12ld %14.1f %14.1f %10.1f\n", code, PKNAME[code - 1], n, deriv / n * 1e9, value / n * 1e9,
                deriv / base);
    std::printf("  baseline (plain pseudo-Voigt value): %.1f ns per pair\n", base / n * 1e9);
  }
  return 0;
}
