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
    CONVERGED,      // the undamped step within EPS e.s.d.s, or below what chi**2 resolves
    NO_CYCLES,      // NCYCLE 0: the start state with its e.s.d.s
    NOT_CONVERGED,  // the cycles used up
    DIVERGED,       // every trial taken back while the undamped step was large
    SINGULAR,       // before any output: var1 (and var2) dependent, r their correlation
    IMPOSSIBLE,     // before the first cycle: data set k (0 all), `what` fails
  } kind = CONVERGED;
  int var1 = 0, var2 = 0;
  float ratio = 0.0f;  // largest |undamped shift| / e.s.d. of the end state (at var1); -1 none
  float r = 0.0f;      // SINGULAR by correlation; 0 by the pivot
  bool none_kept = false;
  bool last_cycle = false;  // CONVERGED in cycle NCYCLE
  bool site = false;   // SINGULAR: var1 moves atoms only where their site holds them
  enum What { NONE, NO_POINTS, NO_WEIGHT, FEW_POINTS } what = NONE;
  int k = 0;
};

// The least |correlation| that counts as a dependence of two variables.
inline constexpr float MAXCOR = 0.9999f;

// The damping factor starts at DMPSTA and falls tenfold with every kept
// step, but not below DMPMIN: strongly correlated variables (U, V, W) need
// it well below their correlation's smallest eigenvalue to move at the
// undamped pace, and a step taken back after many good cycles must not need
// more than a few tenfold rises to shrink. DMPMAX keeps the damped diagonal
// finite.
inline constexpr float DMPSTA = 0.001f;
inline constexpr float DMPMIN = 1e-6f;
inline constexpr float DMPMAX = 1e10f;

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

// The weighted residual of the last calculation over the counted points,
// summed in double: what a trial is judged by.
double CHISQ(const Records& r);

// Every cycle of the run's refinement, from decoded codes to the final
// e.s.d.s, reporting each cycle through `outcyc` (CYCBAK of the cycle set
// first). Writes the converged verdict and the cycle count; the driver
// writes the others.
RFEND REFINE(Records& r, CycleReport outcyc);

// Adds shift s(n) (s 0-based) times the coefficient and the class's
// relaxation factor to every parameter coded with variable n, keeps WAVE(1, k)
// on the wavelength parameter and sets RECALC(k) = -1 where a position or
// width parameter moved by more than 0.001 relative (or became 0).
void SHIFTS(Records& r, const float* s);

}  // namespace zorvel

#endif
