#ifndef ZORVEL_SYMMETRY_SGTAB_H
#define ZORVEL_SYMMETRY_SGTAB_H

// Symmetry cards from the built-in space-group tables.

#include <string_view>

#include "common/bounds.h"
#include "common/farray.h"
#include "common/ftext.h"
#include "common/records.h"

namespace zorvel {

using Mat3 = FArray<int, 3, 3>;  // M(i, j): row i, column j

// A list of symmetry cards seen from 1: the slices ROT(., ., s), TRANS(., s)
// and TIMREV(s) of one phase, or the private arrays of a caller. `cap` is the
// room for cards; `timrev` may be null where no time reversal is kept.
struct Cards {
  int* rot = nullptr;
  float* trans = nullptr;
  int* timrev = nullptr;
  int cap = 0;

  int& R(int i, int j, int s) const {
    index_check(s >= 1 && s <= cap, "card", s, cap);
    return rot[(i - 1) + 3 * (j - 1) + 9 * (s - 1)];
  }
  float& T(int i, int s) const {
    index_check(s >= 1 && s <= cap, "card", s, cap);
    return trans[(i - 1) + 3 * (s - 1)];
  }
  int& E(int s) const {
    index_check(s >= 1 && s <= cap && timrev, "card", s, cap);
    return timrev[s - 1];
  }
};

// The cards of phase p in SYMOPS.
inline Cards phase_cards(SYMOPS& sym, int p) {
  return Cards{sym.ROT.at(1, 1, 1, p), sym.TRANS.at(1, 1, p), sym.TIMREV.at(1, p), MAXSYM};
}

// Room for the cards of one group, for callers with private card lists.
struct CardSet {
  FArray<int, 3, 3, MAXSYM> ROT;
  FArray<float, 3, MAXSYM> TRANS;
  FArray<int, MAXSYM> TIMREV;
  Cards cards() { return Cards{ROT.at(1, 1, 1), TRANS.at(1, 1), TIMREV.at(1), MAXSYM}; }
};

// SGTAB: the cards, centring letter, Laue class and half-list flag of the
// setting whose complete symbol in comma form (up to 60 characters, blanks
// ignored, e.g. "P,1,21/C,1" or "P,4/N,,,2") is given. Cards 1..NSYM are
// written (identity first, International Tables order); with CENTRO 2 they are
// only the half without the inversion, the other half being -R with the same
// translation. LATTIC is the symbol's letter, "P" on rhombohedral axes.
// Also the source of the operators of a Laue class: asked with the symbol of
// one centrosymmetric group of the class (P,1B,, ... R,3B,,,R) it gives the
// rotations of the half list in R(., ., 1..NSYM); the translations are then to
// be ignored. An unknown symbol writes its message and ends the run.
void SGTAB(std::string_view symbol, FText<1>& lattic, int& laue, int& centro, Cards cards, int& nsym);

// TABFLD: splits a comma-form symbol into its letter, three 4-character
// direction fields and the setting character (blank when absent). Ends the run
// on more than 21 commas. The outputs are set blank first.
void TABFLD(std::string_view symbol, FText<1>& letter, FText<4>& f1, FText<4>& f2, FText<4>& f3,
            FText<1>& setch);

// UNPACK: decodes packed word `word` of card `icard`: the row codes
// code(1..4) = c, r1, r2, r3, the denominator m and the numerators t(1..3);
// for card 1 also the Laue class and the half-list flag (left alone otherwise).
void UNPACK(int icard, int word, int& laue, int& flag, int& m, FArray<int, 4>& code, FArray<int, 3>& t);

// ROTMAT: sets the non-zero elements of the rotation of row codes
// code(1..4) = c, r1, r2, r3; the caller clears the matrix first.
void ROTMAT(const FArray<int, 4>& code, Mat3& mat);

// The table (0-based index into SGSYS) and entry (0-based) that SGTAB takes
// for a comma-form symbol; entry -1 when none matches. Ends the run as TABFLD
// does.
int sgtab_entry(std::string_view symbol, int& system);

}  // namespace zorvel

#endif
