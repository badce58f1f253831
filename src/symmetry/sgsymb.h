#ifndef ZORVEL_SYMMETRY_SGSYMB_H
#define ZORVEL_SYMMETRY_SGSYMB_H

// Space-group symbols: splitting, normalising and lookup among the 306
// built-in settings.

#include <string_view>

#include "common/farray.h"
#include "common/ftext.h"

namespace zorvel {

inline constexpr int MAXPRT = 6;  // parts of a symbol
using SymParts = FArray<FText<10>, MAXPRT>;

// UPCASE: c with a..z turned into A..Z.
char UPCASE(char c);

// SPLSYM: splits the 60-character text into at most `maxp` parts of 10
// characters at commas and at runs of blanks; sets `count`. More parts end
// the run with "Bad space group symbol".
void SPLSYM(const FText<60>& text, SymParts& parts, int& count, int maxp);

// NRMSYM: splits the symbol into `raw` parts and normalises them into `norm`
// (upper case; for a magnetic phase, PHKIND 2, without the magnetic cell code,
// which goes to `magcel`, and without primes). Sets `nnorm`.
void NRMSYM(int phkind, const FText<60>& symbol, SymParts& raw, SymParts& norm, int& nnorm, int maxp,
            FText<2>& magcel);

// FNDSPG: finds the setting of the normalised parts, by International Tables
// number and cell choice or by short or full symbol; gives the full symbol in
// comma form (`sgfull`, blank-padded), the number and the cell choice. A
// symbol or number not found writes its message and ends the run; a second
// line then shows how to write it, from the symbol as `written` (and, for a
// magnetic phase, its cell code `magcel`). A short
// monoclinic symbol without its axis digit (P 21/c) is the unique-axis-b
// setting.
void FNDSPG(const SymParts& norm, int nnorm, int maxp, FText<60>& sgfull, int& sgnum, int& sgcell,
            std::string_view written = {}, const FText<2>* magcel = nullptr);

}  // namespace zorvel

#endif
