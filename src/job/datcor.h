#ifndef ZORVEL_JOB_DATCOR_H
#define ZORVEL_JOB_DATCOR_H

// Corrections of the measured points of one data set, applied by the driver
// right after the data (and background) file: offset, absorption, count
// variances. The slices start at the data set's first point; n is its NPTS.

#include "common/farray.h"

namespace zorvel {

// Subtracts the constant offset from YOBS and YBKG of the n points.
void SUBOFF(float offset, Slice<float> yobs, Slice<float> ybkg, int n);

// Absorption of a cylindrical sample (geometry 5 only; otherwise nothing):
// multiplies YOBS of the n points by the transmission at their 2-theta.
void CYLABS(int geom, float mur, Slice<float> tth, Slice<float> yobs, int n);

// Variances of the n points from the counts and the angular uncertainty sigma
// (degrees 2-theta) through the five-point derivative; an exact 0 becomes 1.
void CNTVAR(int n, Slice<float> yobs, float step, float sigma, Slice<float> yvar);

}  // namespace zorvel

#endif
