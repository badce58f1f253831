#ifndef ZORVEL_TESTS_CRYSTAL_SF_FIXTURE_H
#define ZORVEL_TESTS_CRYSTAL_SF_FIXTURE_H

// Structure fixtures for the structure-factor tests: a phase read from a
// reference file (tests/crystal/data/sf_*.txt) and put into the records as
// phase 1 of data set 1, and a slow reference structure factor.

#include <complex>
#include <string>
#include <vector>

#include "common/records.h"

namespace zorvel::sftest {

struct Ref { int h, k, l; double A, B, F2; };

struct Structure {
  std::string name;
  int radtyp = 1, anityp = 0, centro = 1, nsym = 0;
  float wave = 1.54056f;
  float cell[6] = {};
  char lattic = 'P';
  std::vector<std::vector<int>> rot;     // row-major r11 r12 .. r33
  std::vector<std::vector<float>> trans;
  struct Type { std::string name; float coef[9]; float fp, fpp; };
  std::vector<Type> types;
  struct Atom { std::string label, type; int mult; float x[3], b, occ, beta[6]; };
  std::vector<Atom> atoms;
  std::vector<Ref> refs;
};

Structure load(const std::string& name);

// Fills the records with the structure as phase 1 of data set 1: cell,
// reciprocal cell, cards, types (through SCATFC), atoms with ATMULT = mult /
// NSYM, reflections with LP 1, multiplicity 1, component 1, scale 1.
void fill(Records& r, const Structure& s);

// Structure factor of reflection i of phase 1, data set 1 from the records,
// by the definition: every operation of the group (cards, the inversion half
// of a half list, the centring translations), double precision, the
// anisotropic factor from the full tensor.
std::complex<double> reference_sf(const Records& r, int i);

// Runs the structure-factor calculation of phase 1, data set 1.
void run_sf(Records& r);

}  // namespace zorvel::sftest

#endif
