#ifndef ZORVEL_SYMMETRY_SITE_H
#define ZORVEL_SYMMETRY_SITE_H

// What the site symmetry of a position needs: the centring translations of
// a lattice and the test for a lattice vector.

namespace zorvel {

// CENTRS: the centring translations of a letter, the zero vector first (R
// on hexagonal axes, obverse); returns their number (1 for P).
int CENTRS(char letter, double t[4][3]);

// LATVEC: d is a lattice vector (every component within 1e-5 of an integer).
bool LATVEC(const double d[3]);

}  // namespace zorvel

#endif
