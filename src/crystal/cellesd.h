#ifndef ZORVEL_CRYSTAL_CELLESD_H
#define ZORVEL_CRYSTAL_CELLESD_H

// The direct cell of a refined phase with e.s.d.s propagated through the
// covariance of the variables.

#include "common/records.h"
#include "crystal/esd.h"

namespace zorvel {

// The derivatives of the direct cell a, b, c (length unit of 1/rec), alpha,
// beta, gamma (degrees) and the volume (rows 1-7) by the reciprocal cell
// rec = a*, b*, c*, cos alpha*, cos beta*, cos gamma* (columns); from the
// direct metric G = G*^-1, dG = -G dG* G. False for a degenerate cell.
bool DIRJAC(const float rec[6], double jac[7][6]);

// The direct cell of phase p in data set k from its reciprocal cell
// (PHPAR 14-19). A value that the refined parameters do not move keeps its
// PHCELL value exactly: an angle moves with its reciprocal cosine, or with
// another refined cosine unless the third angle is 90 degrees; a length
// with its reciprocal length or a moving angle. A value coded like an earlier
// one of its kind, with the same value before, takes that value. E.s.d.s
// from g C g' with the codes' coefficients in g; dvol the derivatives of the
// volume by PHPAR 14-19.
struct PhaseCell {
  float cell[6], esd[6];
  float vol, svol;
  double dvol[6];
};
PhaseCell phase_cell(const Records& r, int p, int k, const Covar& cv);

// Whether all six values of a direct cell are finite and above 0 (a phase
// whose cell was never read has none).
inline bool cell_valid(const float cell[6]) {
  for (int i = 0; i < 6; ++i)
    if (!(cell[i] > 0.0f && cell[i] < 1e30f)) return false;
  return true;
}

// The covariance of the final state (the inverse the refinement leaves in
// COVMAT), and the e.s.d.s alone taken as independent.
inline Covar final_covar(const Records& r) { return {r.lsq.COVMAT.v, r.lsq.ESD.v, r.pc.NVAR}; }
inline Covar esd_covar(const Records& r) { return {nullptr, r.lsq.ESD.v, r.pc.NVAR}; }

}  // namespace zorvel

#endif
