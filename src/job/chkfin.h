#ifndef ZORVEL_JOB_CHKFIN_H
#define ZORVEL_JOB_CHKFIN_H

// Values of the calculation that overflow single precision never reach a
// listing or a file: these checks end the run with a message naming the
// quantity and where it arose.

#include "common/records.h"

namespace zorvel {

// Reflections first..first+n-1 of phase p in data set k: their angle, width
// and Lorentz-polarisation factor, and with `intensities` also A, B, F*F and
// the calculated intensity.
void check_reflections(const Records& r, int k, int p, int first, int n, bool intensities);

// The points of data set k: background, calculated intensity and the
// difference to the observed one.
void check_points(const Records& r, int k);

}  // namespace zorvel

#endif
