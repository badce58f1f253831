#ifndef ZORVEL_SYMMETRY_MAGNET_H
#define ZORVEL_SYMMETRY_MAGNET_H

// Magnetic space groups: the time reversal of every card from the primes of
// a magnetic symbol, the ferromagnetic test and the magnetic wave vector.

#include "common/farray.h"
#include "common/ftext.h"
#include "symmetry/idcard.h"
#include "symmetry/sgsymb.h"
#include "symmetry/sgtab.h"

namespace zorvel {

inline constexpr int MAXGEN = 4;  // generators of one symbol: two of part 1, one each of parts 2 and 3

// The generators a magnetic symbol stands for: reduced name, axis text and
// time reversal of each.
struct Generators {
  FArray<FText<3>, MAXGEN> GENNAM;
  FArray<FText<9>, MAXGEN> GENAXI;
  FArray<int, MAXGEN> GENPRM;
  int NGEN = 0;
};

// MAGPRS: the elements of one direction part (one, or two around "/"), each
// reduced to the name of a standard operation, with its time reversal (-1
// when it carries a prime).
void MAGPRS(const FText<10>& part, FArray<FText<3>, 2>& elem, FArray<int, 2>& prime, int& nelem);

// REDNAM: a card's name reduced to the form of MAGPRS (glides to "  m",
// screws to their rotation).
FText<3> REDNAM(const FText<3>& name);

// MAGELM: the generators of the raw symbol parts 1..nraw (letter, magnetic
// cell code, direction parts) by the group number and the axes (ihex).
void MAGELM(const SymParts& raw, int nraw, int sgnum, int ihex, Generators& gen);

// SETPRM: the time reversal of cards 1..nsym (in standard order, named)
// from the primes of the symbol. Ends the run when a generator has no card,
// when the generators leave a card without a value, or when the time
// reversals do not follow the products of the cards (E(g1 g2) = E(g1) E(g2)),
// among them every count of primed cards other than 0 or half of them.
void SETPRM(const SymParts& raw, int nraw, int ihex, int sgnum, const OpNames& names, Cards cards, int nsym);

// MUL3X3: p = a b.
void MUL3X3(Mat3& p, const Mat3& a, const Mat3& b);

// CLOSUR: spreads the time reversals set so far (0: none yet) over cards
// 1..nsym by products of their rotations. Returns 0 when every card has a
// value, else the first card left without one.
int CLOSUR(Cards cards, int nsym);

// FERTST: 1 when the sum of det(R) e R over the cards is not zero (the
// group admits a ferromagnetic moment), else 0.
int FERTST(Cards cards, int nsym);

// MAGVEC: the wave vector of centring letter and magnetic cell code; a pair
// the table does not hold ends the run.
void MAGVEC(char letter, const FText<2>& magcel, float* wavevec);

// MAGSIT: the part of a moment M on the site x of phase p that the magnetic
// structure factor sees is P M, P the mean of s E det(R) R over the cards
// that map x onto x + L + c (L a lattice vector, c a centring translation:
// the reflections kept have integer parts the centring allows) with
// s = cos 2 pi k.(L + c), k the wave vector. A card whose s is not +1 or -1
// is left out. Returns false, P the identity, when the cards do not make P
// a projector (a list that is not a group).
bool MAGSIT(const SYMOPS& sym, int p, const float* x, const float* kvec, double P[3][3]);

}  // namespace zorvel

#endif
