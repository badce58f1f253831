#ifndef ZORVEL_JOB_RDBKG_H
#define ZORVEL_JOB_RDBKG_H

// Background data file (background points, then optionally excluded regions
// after a marker line) and the interpolation of the background onto the
// measured points.

#include <string_view>

#include "common/farray.h"
#include "common/formatter.h"

namespace zorvel {

// Reads the background data file on unit u: up to bgcap points into
// bgtth/bgint (count nbgpt) and, after an "EXC"/"exc" marker, up to exccap
// regions into excl (count nexcl, left alone without a marker). Stops on a
// missing or unreadable file, on too many points or regions, and on a file
// without background points.
void RDBKG(Unit& u, std::string_view name, Slice<float> bgtth, Slice<float> bgint, int& nbgpt, int bgcap,
           Slice2<float, 2> excl, int& nexcl, int exccap);

// Sets YBKG of the n points by linear interpolation between the nbgpt
// background points, held constant beyond the outer ones.
void BKGLIN(Slice<float> bgtth, Slice<float> bgint, int nbgpt, Slice<float> tth, Slice<float> ybkg, int n);

}  // namespace zorvel

#endif
