#ifndef ZORVEL_REFINE_CODSET_H
#define ZORVEL_REFINE_CODSET_H

// Refinement codes: the listing of the raw codes RDPAR stored, their checks,
// and their decoding into least-squares variables and coefficients.

#include "common/records.h"

namespace zorvel {

// Lists the codes set (above 0.01) per data set and phase, ends the run on
// refined shape parameters the peak shape lacks and on a refined wave vector
// of a phase that is not modulated, and decodes every raw code x in place:
// variable n = trunc(|x| / 10) into DSVAR, PHVAR, ATVAR, WVVAR, RIVAR and
// coefficient sign(x) (|x| - 10 n) into the code arrays. VARMAP(n, k) = n
// for every variable acting on data set k. The listing ends with a WARNING:
// line for every variable that ties parameters whose derivatives the point
// loop forms by different formulas, and for every variable none of whose
// parameters can change the calculated pattern.
void CODSET(const JOBSET& job, const DSETS& ds, const PHASES& ph, const ATOMS& at, const MODWAV& mw,
            const REFLS& rf, PARCOD& pc);

}  // namespace zorvel

#endif
