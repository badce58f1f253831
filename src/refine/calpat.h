#ifndef ZORVEL_REFINE_CALPAT_H
#define ZORVEL_REFINE_CALPAT_H

// Pattern calculation without refinement (job type 2).

#include "common/records.h"

namespace zorvel {

// The pattern of data set k (the run's only data set, whose points start at
// point 1) on the grid TTHMIN, TTHMIN + STEP, ... of NINT((TTHMAX - TTHMIN) /
// STEP) + 1 points: sets NPTS(k) and fills TTH, PTFLAG, PTREFL, YBKG, YCALC
// and YOBS (= YCALC) from the reflections' positions, widths and intensities.
// A grid of more than MAXPTS points ends the run with a message naming the
// limit.
void CALPAT(Records& r, int k);

}  // namespace zorvel

#endif
