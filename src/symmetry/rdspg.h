#ifndef ZORVEL_SYMMETRY_RDSPG_H
#define ZORVEL_SYMMETRY_RDSPG_H

// The space group file: one "COD>" line (centring letter, for a magnetic
// phase the magnetic cell code, Laue class, half-list flag) and one "SYM>"
// line per symmetry card (rotation row by row, translation, for a magnetic
// phase the time reversal).

#include <string_view>

#include "common/formatter.h"
#include "common/ftext.h"
#include "symmetry/sgtab.h"

namespace zorvel {

// RDSPG: reads the space group file `name` on unit u for a phase of kind
// `phkind` (2 magnetic) into the letter, the magnetic cell code (magnetic
// phases), the Laue class, the half-list flag and cards 1..nsym (with their
// time reversals for a magnetic phase). Appends the identity when no card is
// x,y,z. Refuses, with a message, what the later stages cannot use: values
// outside their codes, more cards than the table holds once the identity
// and (modulated phase, flag 2) the inversion half are added, a rotation
// given twice, and the half list for a magnetic phase. Every failure ends
// the run; the file is closed before a normal return.
void RDSPG(Unit& u, std::string_view name, int phkind, FText<1>& lattic, FText<2>& magcel, int& laue,
           int& centro, Cards cards, int& nsym);

}  // namespace zorvel

#endif
