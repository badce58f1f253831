#ifndef ZORVEL_CRYSTAL_GENSAT_H
#define ZORVEL_CRYSTAL_GENSAT_H

// Satellite reflections of modulated phases and magnetic reflections: real
// positions h + m q, one per class of positions equivalent under the Laue
// group, the multiplicity the number of distinct equivalents.

#include "common/bounds.h"
#include "common/farray.h"
#include "crystal/genref.h"
#include "symmetry/sgtab.h"

namespace zorvel {

// The rotations of a Laue group: the half list of one centrosymmetric group
// of the class followed by its negatives.
struct LaueOps {
  FArray<int, 3, 3, 2 * MAXSYM> R;
  int n = 0;
};

// LAUOPS: the 2n rotations of Laue class `laue` (1..15).
void LAUOPS(int laue, LaueOps& ops);

// EQVHKL: the distinct images H R_j of position H (H itself first), apart
// by 1e-5 or more in some component; neq their number.
void EQVHKL(const LaueOps& ops, const float* H, FArray<float, 3, 2 * MAXSYM>& eqv, int& neq);

// GENSAT: main reflections (m = 0) and satellites of orders 1..SATORD of q,
// scanned over the whole box of integer parts and kept when no equivalent
// position is listed already and the reflection is not extinct (a main
// reflection by the lattice and every operation, a satellite by the lattice
// and the operations that keep q).
void GENSAT(const PhaseSym& sym, int LAUECU, int SATORD, const GenWindow& win, const float* q,
            const RefBlock& out, int& NREFPH);

// GENMAG: magnetic reflections h + q (order 1), tested against the lattice
// centring only.
void GENMAG(const PhaseSym& sym, int LAUECU, const GenWindow& win, const float* q, const RefBlock& out,
            int& NREFPH);

// SATCOI: the orders -j (j = -SATORD..SATORD) under which the position of
// reflection record `rec` (h, k, l, m) is a satellite of a main reflection
// and not extinct as such (order 0: the main reflection itself), packed from
// slot 1 of `sat`; the other slots 999.
void SATCOI(const int* rec, int SATORD, const float* q, const PhaseSym& sym, int* sat);

}  // namespace zorvel

#endif
