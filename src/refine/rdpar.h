#ifndef ZORVEL_REFINE_RDPAR_H
#define ZORVEL_REFINE_RDPAR_H

// The PARAMETER file: which parameters a refinement adjusts and how they are
// tied. It is read once, after every reflection exists, into raw refinement
// codes 10 n + c (n the least-squares variable, c its coefficient) in the
// coefficient arrays of PARCOD; CODSET lists and decodes them.

#include <span>
#include <string_view>

#include "common/formatter.h"
#include "common/rdtag.h"
#include "common/records.h"

namespace zorvel {

// Decodes the first n items of one coded line. kind(j) is '1' for a plain
// item (iref 0, coef the non-negative integer of its first four characters)
// or the item's first character '%', '&' or '=' (iref the integer part of
// the number that follows in the next eight characters, coef its fraction
// with the number's sign, or +-1 when there is no fraction). An item that
// cannot be read, a plain integer below 0 and a reference to 0 end the run
// with "Bad coding of variables".
int DECFLD(std::span<const FieldText> items, std::span<int> iref, std::span<float> coef, std::span<char> kind,
           int n);

// Reads the PARAMETER file `name` on unit u: one block per data set and
// phase (TIT>, PAR>, GLB> for phase 1, PRO>, MET>, ATO> per atom in data set
// 1 of job type 1), the wave codes of modulated atoms and, in job type 5,
// the intensity codes of the reflections. Fills the raw codes of pc (which
// must be zero on entry), NVAR and NLIST; a fault of the file ends the run
// with its message.
void RDPAR(Unit& u, std::string_view name, const JOBSET& job, const DSETS& ds, const PHASES& ph, const ATOMS& at,
           const MODWAV& mw, const REFLS& rf, PARCOD& pc);

}  // namespace zorvel

#endif
