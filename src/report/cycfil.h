#ifndef ZORVEL_REPORT_CYCFIL_H
#define ZORVEL_REPORT_CYCFIL_H

// The CYCLE file: the course of a refinement, one row per cycle.

#include "common/records.h"

namespace zorvel {

// Writes the CYCLE table on unit u (open): date, data-set titles, the
// parameter blocks (two triples per block at 80 columns, four at 132), the
// agreement blocks of each data set and of the totals, and "Forced
// termination" when the cycles ended before NCYCLE.
void CYCFIL(int u, int ICYCLE, int NCYCLE, int CYCWID, const FArray<FText<70>, MAXDS>& DSTITL, int NDSET,
            const CYCTAB& cyc);

}  // namespace zorvel

#endif
