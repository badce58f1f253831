#ifndef ZORVEL_REPORT_PHYCHK_H
#define ZORVEL_REPORT_PHYCHK_H

// Refined values that no sample can have, named after the final listing.

#include "common/records.h"

namespace zorvel {

// One WARNING line on unit 6 for each: a negative isotropic B; an occupancy
// above 1 on a site that no other atom of the phase shares (job type 1); a
// pseudo-Voigt eta outside 0 to 1 somewhere in a data set's 2-theta range;
// a negative S/L or H/L. Nothing is changed and the run goes on.
void PHYCHK(const Records& r);

// True when atom b of phase p stands on the site of atom a: some card of the
// phase (or its inverse half, or a centring translation) takes b onto a.
bool shared_site(const Records& r, int p, int a, int b);

// The lowest and highest eta = e1 + e2 T + e3 T^2 over lo <= T <= hi, with
// the 2-theta values where they are reached.
struct EtaRange {
  float low, t_low, high, t_high;
};
EtaRange eta_range(const float* eta, float lo, float hi);

}  // namespace zorvel

#endif
