#ifndef ZORVEL_REPORT_SHXINS_H
#define ZORVEL_REPORT_SHXINS_H

// SHELX instruction files (".res") of the phases of data set 1, and KOF
// files of Fourier coefficients: files for outside programs, never read back.

#include <string_view>

#include "common/ftext.h"
#include "common/records.h"

namespace zorvel {

// The fraction text of |t| ("1/4", "11/12"; five blanks below 1e-5) and its
// significant length; a value that matches no fraction of the table gives
// its decimal form ("0.3333").
void FRACTX(float t, FText<6>& text, int& length);

// The SHELX instruction file of phase p (data set 1) on unit u under `name`:
// cell with e.s.d.s, lattice, symmetry, scattering types numbered 1..T per
// phase, cell contents, atoms, and the instructions for a least-squares run.
// ATMULT holds the multiplicities divided by NSYM, as during the refinement.
void SHXINS(int u, std::string_view name, const Records& r, int p);

// The KOF file of data set k on unit u under `name` (unit 6: the phase blocks
// only, on the report). Reflections with a negative observed intensity (in an
// excluded region) are left out.
void WRKOF(int u, std::string_view name, const Records& r, int k);

}  // namespace zorvel

#endif
