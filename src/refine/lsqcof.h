#ifndef ZORVEL_REFINE_LSQCOF_H
#define ZORVEL_REFINE_LSQCOF_H

// One evaluation of the whole model for the refinement: reflections,
// calculated patterns with derivatives, normal equations and agreement sums.

#include "common/bounds.h"
#include "common/records.h"
#include "refine/pntcal.h"

namespace zorvel {

// What the refinement works with per data set, built once from the decoded
// codes: the point loop's variable plan, and the variables acting on the
// data set (VARMAP(l, k) = l), ascending, as the normal-matrix loop takes
// them.
struct LSQPLN {
  int NVAR;
  PNTPLN pnt[MAXDS];
  int nact[MAXDS];
  short act[MAXDS][MAXPAR];
};

// The plans of every data set from PARCOD and the peak shapes.
void LSQPLAN(LSQPLN& pl, const Records& r);

// How a calculation ended: normally, at a squared width of 0 or below (kind
// WIDTH, 2-theta in tth; `beyond` as in TRIFLT), or with a residual or normal
// equations that are not finite (kind NONFIN); k the data set.
struct LSQFLT {
  enum Kind { NONE, WIDTH, NONFIN, DOMAIN } kind = NONE;
  int k = 0;
  float tth = 0.0f;
  bool beyond = false;
  int p = 0;        // DOMAIN: the phase, and whether H/L (else S/L) left it
  bool hl = false;
};

// Every data set once: structure factors (job type 1) or positions and
// widths (job type 5), reflection windows where RECALC(k) is odd outside a
// trial (a trial keeps the windows of the state it is judged against, so
// that both sum over the same points and reflections), the points,
// the normal matrix alpha (leading dimension MAXPAR, symmetric on return)
// and right-hand side beta over the counted points, and the FITSTA sums.
// A trial reports a width or finiteness fault and returns at once; outside a
// trial both end the run with a message. A counted point whose variance is 0
// or below ends the run either way.
LSQFLT LSQCOF(Records& r, const LSQPLN& pl, float* alpha, float* beta, bool trial);

// After a trial has been calculated (the records hold its calculation,
// RECALC as SHIFTS set it for the step): brings the state to the footing it
// is judged on, the one a run from its values would calculate. The windows
// are reassigned at its positions and the calculated points and FITSTA sums
// follow at the points whose windows changed; the normal equations in alpha
// and beta are kept. Where the positions moved (job type 1) each reflection
// list is generated anew from the refined cell, wavelength, zero point and
// wave vector, so that every reflection whose window reaches the data takes
// part; where a list changed the pattern and sums are calculated again
// without derivatives, a reflection the list held before keeping the
// position, width and intensity calculated for it. The residual of the
// state is then r.fit.RESID. No alpha and beta: NRMMAT and RHSVEC. With
// sorted, a list that holds the same reflections in another order is
// replaced too: the lists are then those a run started from the values
// generates, sorted by angle as it sorts them. (During the cycles a list
// keeps its order while its reflections stay: windows change with the
// order where two reflections cross, and chi**2 jumps with them.)
void LSQNEW(Records& r, const LSQPLN& pl, float* alpha = nullptr, float* beta = nullptr, bool sorted = false);

// The agreement sums of one data set (point arrays from its first point):
// Σ|ycalc|, Σ|yobs|, Σ|yobs - ycalc| (background taken off with a fixed
// background), Σw yobs², the residual Σw (yobs - ycalc)², Rp, Rwp and the
// count of points.
void RFACTS(int BKGCOD, const float* YOBS, const float* YCALC, const float* YVAR, const float* YBKG,
            const int* PTFLAG, int NPTS, float& SUMC, float& SUMO, float& SUMD, float& SWY2, float& RES, float& RP,
            float& RWP, int& NOBS);

// Whether point flag f counts under background code bkgcod.
inline bool counted(int bkgcod, int f) { return bkgcod == 0 ? f >= 0 : f == 1; }

}  // namespace zorvel

#endif
