#ifndef ZORVEL_JOB_DATCOR_H
#define ZORVEL_JOB_DATCOR_H

// Corrections of the measured points of one data set, applied by the driver
// right after the data (and background) file: offset, count variances,
// absorption. The slices start at the data set's first point; n is its NPTS.

#include "common/farray.h"

namespace zorvel {

// Subtracts the constant offset from YOBS and YBKG of the n points.
void SUBOFF(float offset, Slice<float> yobs, Slice<float> ybkg, int n);

// Transmission A of a cylindrical sample of absorption mu R at 2-theta
// (degrees).
float CYLTRN(float mur, float tth);

// Absorption of a cylindrical sample (geometry 5 only; otherwise nothing):
// divides YOBS and YBKG of the n points by the transmission at their
// 2-theta, YVAR by its square. False, with the points from the failing one on
// unchanged, when mu R lies so far outside the formula's range that a
// transmission is not in (0, 1].
bool CYLABS(int geom, float mur, Slice<float> tth, Slice<float> yobs, Slice<float> ybkg, Slice<float> yvar,
            int n);

// Variances of the n points from the counts and the angular uncertainty sigma
// (degrees 2-theta) through the five-point derivative; an exact 0 becomes 1.
void CNTVAR(int n, Slice<float> yobs, float step, float sigma, Slice<float> yvar);

}  // namespace zorvel

#endif
