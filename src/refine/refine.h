#ifndef ZORVEL_REFINE_REFINE_H
#define ZORVEL_REFINE_REFINE_H

// The damped least-squares refinement of job types 1 and 5.

#include "common/records.h"

namespace zorvel {

// The per-cycle report, called once per cycle after the trial has been
// calculated (the report library sits above this one, so the driver hands
// it in).
using CycleReport = void (*)(Records&);

// Every cycle of the run's refinement, from decoded codes to the final
// e.s.d.s, reporting each cycle through `outcyc`.
void REFINE(Records& r, CycleReport outcyc);

// Adds shift s(n) (s 0-based) times the coefficient and the class's
// relaxation factor to every parameter coded with variable n, keeps WAVE(1, k)
// on the wavelength parameter and sets RECALC(k) = -1 where a position or
// width parameter moved by more than 0.001 relative (or became 0).
void SHIFTS(Records& r, const float* s);

}  // namespace zorvel

#endif
