#ifndef ZORVEL_SYMMETRY_SPGSET_H
#define ZORVEL_SYMMETRY_SPGSET_H

// Space-group set-up of one phase and its listing.

#include <string_view>

#include "common/ftext.h"
#include "common/records.h"
#include "symmetry/sgtab.h"

namespace zorvel {

// Names of the Laue classes 1..15, 8 characters each, as listed.
inline constexpr char LAUNAM[15][9] = {"1b      ", "2/m (C) ", "m m m   ", "4/m     ", "4/m m m ",
                                        "3b      ", "3b m 1  ", "6/m     ", "6/m m m ", "m 3b    ",
                                        "m 3b m  ", "2/m (B) ", "3b (R)  ", "3b m (R)", "3b 1 m  "};
// Name of Laue class 1..15, 8 characters (blanks for any other code).
inline std::string_view launam(int laue) {
  return laue >= 1 && laue <= 15 ? std::string_view(LAUNAM[laue - 1], 8) : std::string_view("        ");
}

// SPGSET: sets up the symmetry of one phase from its space-group symbol
// `sgsymb` (or, when that is blank, from the space group file `sgfile`, read
// on unit `lun`): the cards 1..NSYM in standard order, the centring letter,
// the Laue class and the half-list flag (a modulated phase, and a magnetic
// phase from a symbol, gets its half list completed, CENTRO 1). A magnetic
// phase (PHKIND 2) gets the time reversal of every card (from the primes of
// its symbol, or from its file) and its wave vector in `wavevec` (PHPAR(11..13)
// of the phase in data set 1). Writes the description of the group and, with
// LSYMOP 1, every card to the report. Every failure ends the run.
void SPGSET(int lun, const Text80& sgfile, int phkind, int lsymop, const FText<60>& sgsymb, FText<1>& lattic,
            int& laue, int& centro, Cards cards, int& nsym, float* wavevec);

}  // namespace zorvel

#endif
