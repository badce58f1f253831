#ifndef ZORVEL_CRYSTAL_DISTAN_H
#define ZORVEL_CRYSTAL_DISTAN_H

// Interatomic distances of one phase with their e.s.d.s, the primitive cell
// of a centred cell and the distinct equivalent positions of an atom.

#include "common/bounds.h"
#include "common/farray.h"
#include "common/records.h"
#include "crystal/esd.h"
#include "crystal/genref.h"

namespace zorvel {

// Distinct distances kept for one atom pair.
inline constexpr int MAXDIS = 1000;

// PRICEL: the primitive cell (a, b, c, alpha, beta, gamma in degrees) of the
// cell with centring letter `letter`; for P the cell itself.
void PRICEL(char letter, const float cell[6], float prim[6]);

// EQVPOS: the distinct positions of x in one primitive cell (conventional
// coordinates) made by the cards of `sym` and, with CENTRO 2, their inverses;
// card(n) is the card number (without the sign) that made position n, and
// sign(n), when given, +1 or -1 for the inverse. Coordinates are brought
// into the cell in double precision, whatever their size. More than MAXSYM
// positions ends the run.
void EQVPOS(const float x[3], FArray<float, 3, MAXSYM>& pos, FArray<int, MAXSYM>& card, int& count,
            const PhaseSym& sym, FArray<int, MAXSYM>* sign = nullptr);

// The atoms of one phase for the distance listings: NATOM atoms from atom a0
// of the atom table, with their codes and the covariance of the variables.
struct DisAtoms {
  const ATOMS* at;
  const PARCOD* pc;
  Covar cov;
  int a0;
  int NATOM;
};

// DISTAN: the distance table of an ordinary phase up to DISMAX on unit u,
// then the primitive cell of a centred cell on the report. `cell` is the
// direct cell (degrees). More than MAXDIS distinct distances for one pair
// ends the run.
void DISTAN(int u, float DISMAX, const DisAtoms& atoms, const float cell[6], const PhaseSym& sym);

// DISMOD: the same for a modulated phase: atoms with NPOS 1 or more sit at
// their modulated file positions (wave vector q, waves of MODWAV, refined
// amplitudes and phases coded in PARCOD).
void DISMOD(int u, float DISMAX, const DisAtoms& atoms, const float cell[6], const float q[3], const PhaseSym& sym,
            const MODWAV& mw);

}  // namespace zorvel

#endif
