#ifndef ZORVEL_REPORT_OUTCYC_H
#define ZORVEL_REPORT_OUTCYC_H

// The per-cycle report and the CYCLE table.

#include "common/records.h"

namespace zorvel {

// Reports cycle ICYCLE (values after the shift, shifts, e.s.d.s, agreement
// sums of the trial) and stores every printed number in row ICYCLE of the
// CYCLE table.
void OUTCYC(Records& r);

}  // namespace zorvel

#endif
