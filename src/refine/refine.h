#ifndef ZORVEL_REFINE_REFINE_H
#define ZORVEL_REFINE_REFINE_H

// The damped least-squares refinement of job types 1 and 5.

#include "common/records.h"

namespace zorvel {

// The per-cycle report, called once per cycle after the trial has been
// calculated (the report library sits above this one, so the driver hands
// it in).
using CycleReport = void (*)(Records&);

// How a refinement ended. Only CONVERGED, NO_CYCLES and NOT_CONVERGED leave
// a refined state; the driver says which and ends the others.
struct RFEND {
  enum Kind {
    CONVERGED,      // every shift within EPS e.s.d.s
    NO_CYCLES,      // NCYCLE 0: the start state with its e.s.d.s
    NOT_CONVERGED,  // the cycles used up
    DIVERGED,       // no trial kept (`none_kept`), or a residual above the start's
    SINGULAR,       // before any output: var1 (and var2) dependent, r their correlation
    IMPOSSIBLE,     // before the first cycle: data set k (0 all), `what` fails
  } kind = CONVERGED;
  int var1 = 0, var2 = 0;
  float ratio = 0.0f;  // largest |shift| / e.s.d. of the last cycle (at var1); -1 none
  float r = 0.0f;      // SINGULAR by correlation; 0 by the pivot
  bool none_kept = false;
  bool site = false;   // SINGULAR: var1 moves atoms only where their site holds them
  enum What { NONE, NO_POINTS, NO_WEIGHT, FEW_POINTS } what = NONE;
  int k = 0;
};

// The least |correlation| that counts as a dependence of two variables.
inline constexpr float MAXCOR = 0.9999f;

// Warnings for cell codes that let a phase's refined cell break the
// relations of its Laue class (a b not tied to a in a cubic cell, a refined
// right angle).
void CELCOD(const Records& r);

// Warnings for a refined cell that breaks its Laue class by more than 3
// e.s.d.s (the direct cell from the reciprocal one, e.s.d.s as listed).
void CELFIN(const Records& r);

// The first variable that codes only atom coordinates its atoms' site
// symmetry holds (a variable of derivative 0, ordinary phases), or 0.
int SITNUL(const Records& r);

// Every cycle of the run's refinement, from decoded codes to the final
// e.s.d.s, reporting each cycle through `outcyc`. Writes no verdict itself.
RFEND REFINE(Records& r, CycleReport outcyc);

// Adds shift s(n) (s 0-based) times the coefficient and the class's
// relaxation factor to every parameter coded with variable n, keeps WAVE(1, k)
// on the wavelength parameter and sets RECALC(k) = -1 where a position or
// width parameter moved by more than 0.001 relative (or became 0).
void SHIFTS(Records& r, const float* s);

}  // namespace zorvel

#endif
