/*
 * Computes one data set's pattern without refinement. It fixes the 2-theta grid and has REFPNT
 * assign reflections to points. PNTVAR and PNTSET then prepare the static plan and work area. The
 * profiles are evaluated in blocks of PNTNBL points by PNTBLK and PNTSUM, and the background is
 * added. Profiles and background are taken at the shifted position (grid value plus POLVAL of the
 * first three data-set parameters), while TTH keeps the unshifted grid.
 */
#include "refine/calpat.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/bounds.h"
#include "common/formatter.h"
#include "common/stop.h"
#include "common/zeroed.h"
#include "refine/pntcal.h"
#include "refine/posfwh.h"

namespace zorvel {

void CALPAT(Records& r, int k) {
  DSETS& ds = r.ds;
  POINTS& pt = r.pt;
  // Nearest whole number of steps, halves away from zero; counted in double
  // so that a range of far too many steps is caught before any conversion.
  const double steps = (static_cast<double>(ds.TTHMAX(k)) - ds.TTHMIN(k)) / ds.STEP(k);
  const double npts = std::round(steps) + 1.0;
  // Written as a negation so that a NaN count, as from a zero step over a zero range, also stops
  // the run. TTHMIN 10, TTHMAX 20 and STEP 0.02 give 500 steps and 501 points.
  if (!(npts <= MAXPTS)) {
    write(unit(6), "(/,2X,A,I6,A)", {"Too many points in the 2-theta grid. Only ", MAXPTS, " are allowed."});
    stop();
  }
  const int n = static_cast<int>(npts);
  ds.NPTS(k) = n;
  const float* dspar = ds.DSPAR.at(1, k);
  const float tmin = ds.TTHMIN(k);
  const float tmax = ds.TTHMAX(k);
  const float lo = tmin + POLVAL(tmin, dspar, 3);
  const float hi = tmax + POLVAL(tmax, dspar, 3);
  // Each point is computed from its index rather than by adding steps, so rounding does not build
  // up along the grid.
  for (int i = 1; i <= n; ++i) pt.TTH(i) = static_cast<float>(i - 1) * ds.STEP(k) + tmin;

  REFPNT(pt.TTH.at(1), pt.PTREFL.at(1, 1, 1), pt.PTFLAG.at(1), n, MAXPTS, MAXPH, dspar, ds.PKBASE(k),
         ds.NPHASE(k), lo, hi, ds.EXCL.at(1, 1, k), ds.NEXCL(k), MAXEXC, r.rf.RFTHET.at(1, k),
         r.rf.RFFWHM.at(1, k), r.rf.NREFPH.at(1, k), MAXREF, r.ph.PHPAR.at(1, 1, k));

  // Working values of the profile sum; nothing is refined here.
  static const auto work = std::make_unique<PNTWRK>();
  static const auto plan = make_zeroed<PNTPLN>();
  const PARCOD& pc = r.pc;
  PNTVAR(*plan, 0, ds.PKSHAP(k), ds.NPHASE(k), r.ph.NATOM.at(1), pc.DSVAR.at(1, k), pc.PHVAR.at(1, 1, k),
         pc.ATVAR.at(1, 1), pc.WVVAR.at(1, 1, 1), r.mw.NWAVE.at(1));
  const float* phpar = r.ph.PHPAR.at(1, 1, k);
  PNTSET(*work, ds.PKSHAP(k), ds.NPHASE(k), phpar, r.rf.RFTHET.at(1, k), r.rf.NREFPH.at(1, k), pt.PTREFL.at(1, 1, 1),
         pt.PTFLAG.at(1), n, MAXPH);

  // The last block takes what is left: 10 points with a PNTNBL of 4 would give blocks of 4, 4 and
  // 2.
  for (int i0 = 1; i0 <= n; i0 += PNTNBL) {
    const int nb = std::min(PNTNBL, n - i0 + 1);
    float tc[PNTNBL];
    for (int j = 0; j < nb; ++j) {
      const float tth = pt.TTH(i0 + j);
      tc[j] = tth + POLVAL(tth, dspar, 3);
    }
    PNTBLK(*work, *plan, 0, tc, pt.PTREFL.at(1, 1, i0), pt.PTFLAG.at(i0), nb, MAXPH, ds.NPHASE(k), ds.ASYLIM(k),
           phpar, r.rf.RFFWHM.at(1, k));
    float ys[PNTNBL];
    PNTSUM(*work, pt.PTREFL.at(1, 1, i0), pt.PTFLAG.at(i0), nb, MAXPH, ds.NPHASE(k), r.rf.RFICAL.at(1, k), ys);
    for (int j = 0; j < nb; ++j) {
      const int i = i0 + j;
      const float t = tc[j];
      if (ds.BKGCOD(k) == 0)
        pt.YBKG(i) = BKGPOL(t, lo, hi, dspar, pc.DSVAR.at(1, k), pc.DSCOEF.at(1, k), r.lsq.DYDA.at(1), 0);
      else
        pt.YBKG(i) = ds.CONBKG(k);
      pt.YCALC(i) = ys[j] + pt.YBKG(i);
      pt.YOBS(i) = pt.YCALC(i);
    }
  }
}

}  // namespace zorvel
