#ifndef ZORVEL_REPORT_PLOTFL_H
#define ZORVEL_REPORT_PLOTFL_H

// Plot file: the observed and calculated pattern of one data set.

#include <string_view>

namespace zorvel {

// Writes the plotfile `name` on unit u (created or replaced): the title, the
// header with the corrected first and last angle, the step, temperature and
// point count, then one record per point (corrected angle, observed,
// calculated, difference, background; zeros for an excluded point). DSPAR:
// the data set's ten values; the point arrays start at its first point.
void PLOTFL(int u, std::string_view name, std::string_view title, float STEP, float TEMPER, const float* DSPAR,
            const float* YOBS, const float* YCALC, const float* YBKG, const float* TTH, const int* PTFLAG, int NPTS,
            int maxpts);

}  // namespace zorvel

#endif
