#ifndef ZORVEL_REPORT_OUTRES_H
#define ZORVEL_REPORT_OUTRES_H

// The final listing of a refinement.

#include "common/records.h"

namespace zorvel {

// OUTRES: every refined value with its e.s.d., the derived quantities
// (moments, displacements, peak shape and widths at 20, 60 and 100 degrees,
// reciprocal and direct cells, weight fractions), the distance tables and
// the overall agreement factors, on unit u. Reads the records only; the
// multiplicities are taken as divided by NSYM (job type 1).
void OUTRES(int u, const Records& r);

}  // namespace zorvel

#endif
