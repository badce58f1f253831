#ifndef ZORVEL_SYMMETRY_IDCARD_H
#define ZORVEL_SYMMETRY_IDCARD_H

// Identification, standard order and names of symmetry operations; the
// change between the centred and the primitive cell.

#include "common/bounds.h"
#include "common/farray.h"
#include "common/ftext.h"
#include "symmetry/sgtab.h"

namespace zorvel {

// Name, axis and intrinsic translation of every card of a phase (work values
// of the set-up, not shared records).
struct OpNames {
  FArray<FText<3>, MAXSYM> OPNAME;   // " 3+", "4b-", "  m", " 21", "  c" ...
  FArray<FText<9>, MAXSYM> OPAXIS;   // "  [0,0,1]"; blank for 1 and 1b
  FArray<float, 3, MAXSYM> OPTINT;   // screw or glide translation
};

// IDCARD: identifies the rotation of each of cards 1..nsym among the standard
// operations of set `ihex` (1 cubic axes, 48; 2 hexagonal axes, 24), rewrites
// the cards in standard order (one translation kept per rotation, the time
// reversal travelling with its card) and names them. A rotation not in the
// set writes "ERROR: Symmetry element ..." and ends the run.
void IDCARD(int ihex, OpNames& names, Cards cards, int nsym);

// The set of standard operations of a Laue class (1..15): 2 for the
// trigonal and hexagonal classes, else 1.
inline int laue_set(int laue) { return laue == 6 || laue == 7 || laue == 8 || laue == 9 || laue == 15 ? 2 : 1; }

// Whether rotation R(., ., n) of the cards is a standard operation of set `ihex`.
bool standard_rotation(int ihex, Cards cards, int n);

// STDOPR: standard operation k of set `ihex`: name, axis text and rotation.
void STDOPR(int k, int ihex, FText<3>& name, FText<9>& axis, Mat3& mat);

// ORDOPR: the order of rotation `r` and the intrinsic translation of (r, t):
// (t + r t + ... + r^(order-1) t) / order, zero when t or that sum is zero.
void ORDOPR(FArray<float, 3>& tint, int& order, const Mat3& r, const FArray<float, 3>& t);

// MULOPR: operation 1 followed by operation 2: r = r2 r1, t = r2 t1 + t2.
void MULOPR(const Mat3& r1, const FArray<float, 3>& t1, const Mat3& r2, const FArray<float, 3>& t2, Mat3& r,
            FArray<float, 3>& t);

// SCRNAM: renames a rotation with a screw component (" 21", "41+" ...) or a
// mirror with a glide component ("  c", "  n", "  d") from the operation's
// order and intrinsic translation.
void SCRNAM(FText<3>& name, int order, const FArray<float, 3>& tint);

// CENTRF: direction 0 gives the primitive coordinates `prim` of the
// conventional vector `conv`; any other direction the conventional
// coordinates `conv` of `prim`. The letter P I F A B C, R or H selects the
// primitive cell; any other letter is taken as P.
void CENTRF(char letter, FArray<float, 3>& conv, FArray<float, 3>& prim, int direction);

}  // namespace zorvel

#endif
