#ifndef ZORVEL_REPORT_OUTCYC_H
#define ZORVEL_REPORT_OUTCYC_H

// The per-cycle report and the CYCLE table.

#include <string>

#include "common/records.h"

namespace zorvel {

// Reports cycle ICYCLE (values after the shift, shifts, e.s.d.s, agreement
// sums of the trial) and stores every printed number in row ICYCLE of the
// CYCLE table.
void OUTCYC(Records& r);

// Variable v named by the first value it codes in the cycle report's order:
// "variable 15 (phase 1, Al1 Occupancy)", data set and phase as they apply.
std::string VARNAM(const Records& r, int v);

// The columns OUTCYC fills with the decoded codes of `r`: three per listed
// value, five per data set and five for the totals.
int cycle_columns(const Records& r);

// WAVE(1, k) from the wavelength parameter, and the direct cell of every
// phase whose reciprocal cell is refined from its current reciprocal cell:
// the two model values the cycle report keeps in step.
void keep_model_in_step(Records& r);

}  // namespace zorvel

#endif
