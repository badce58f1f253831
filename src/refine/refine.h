#ifndef ZORVEL_REFINE_REFINE_H
#define ZORVEL_REFINE_REFINE_H

// The damped least-squares refinement of job types 1 and 5.

#include "common/records.h"

namespace zorvel {

// The per-cycle report, called once per cycle after the trial has been
// calculated (the report library sits above this one, so the driver hands
// it in).
using CycleReport = void (*)(Records&);

// The least |correlation| that counts as a near-dependence of two
// variables, and how many such pairs an end keeps.
inline constexpr float MAXCOR = 0.9999f;
inline constexpr int MAXDEP = 20;

// How a refinement ended. Only CONVERGED, NO_CYCLES and NOT_CONVERGED leave
// a refined state; the driver says which and ends the others.
struct RFEND {
  enum Kind {
    CONVERGED,      // the undamped step within EPS e.s.d.s, or below what chi**2 resolves
    NO_CYCLES,      // NCYCLE 0: the start state with its e.s.d.s
    NOT_CONVERGED,  // the cycles used up
    DIVERGED,       // no trial could be calculated at all
    SINGULAR,       // before any output: var1 where the matrix cannot be inverted
    IMPOSSIBLE,     // before the first cycle: data set k (0 all), `what` fails
  } kind = CONVERGED;
  int var1 = 0;
  float ratio = 0.0f;  // largest |undamped shift| / e.s.d. of the end state (at var1); -1 none
  bool none_kept = false;
  bool last_cycle = false;  // CONVERGED in cycle NCYCLE
  bool site = false;   // SINGULAR: var1 moves atoms only where their site holds them
  // NOT_CONVERGED before its cycles ran out: why (BOUND also CONVERGED:
  // the others, with the ratio held at its bound).
  enum Why { RAN_OUT, STALLED, BOUND } why = RAN_OUT;
  int stall = 0;       // STALLED: trials taken back in a row at the end
  int bound_k = 0, bound_p = 0;  // BOUND: data set and phase whose S/L or H/L
  bool bound_hl = false;         //   (H/L when set) the trials push below 0
  // The final matrix had no inverse in single precision only along the
  // pairs below: their e.s.d.s are undetermined.
  bool undetermined = false;
  enum What { NONE, NO_POINTS, NO_WEIGHT, FEW_POINTS } what = NONE;
  int k = 0;
  // A refined state: the pairs correlated by MAXCOR or more (up to MAXDEP).
  struct Pair {
    int var1, var2;
    float r;
  } pair[MAXDEP] = {};
  int npair = 0;
};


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

// The number of positions of the site of x in the cell of phase p (its
// symmetry cards, centring and inversion), 0 without cards.
int SITMUL(const SYMOPS& sym, int p, const float* x);

// The weighted residual of the last calculation over the counted points,
// summed in double: what a trial is judged by.
double CHISQ(const Records& r);

// The pairs of the n variables whose correlation in the inverse in COVMAT
// reaches MAXCOR, computed in double, into e.pair (as many as it holds).
void DEPEND(const Records& r, int n, RFEND& e);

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
