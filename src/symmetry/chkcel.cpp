// Cell check against the Laue class; determinant of a rotation.

#include "symmetry/chkcel.h"

#include <cmath>

#include "common/formatter.h"

namespace zorvel {

namespace {

// Two cell values differ when they are more than 1e-6 apart: for edges and
// angles of ordinary size that is inequality of the stored 4-byte values.
bool differ(float a, float b) { return std::fabs(a - b) > 1e-6f; }

bool in(int laue, int lo, int hi) { return laue >= lo && laue <= hi; }

}  // namespace

int DET3X3(const Mat3& m) {
  return m(1, 1) * m(2, 2) * m(3, 3) + m(1, 2) * m(2, 3) * m(3, 1) + m(1, 3) * m(2, 1) * m(3, 2) -
         m(1, 3) * m(2, 2) * m(3, 1) - m(1, 1) * m(2, 3) * m(3, 2) - m(1, 2) * m(2, 1) * m(3, 3);
}

int CHKCEL(const float* cell, int laue) {
  Unit& u6 = unit(6);
  const float a = cell[0], b = cell[1], c = cell[2];
  const float al = cell[3], be = cell[4], ga = cell[5];
  int nerr = 0;
  auto fail = [&](const char* text) {
    if (nerr == 0) begin_message();  // every line, when the run ends on them
    write(u6, "(/,2X,A)", {text});
    ++nerr;
  };
  if ((in(laue, 2, 12) || laue == 15) && differ(al, 90.0f)) fail("ERROR: Alpha not equal 90 degrees");
  if ((in(laue, 2, 11) || laue == 15) && differ(be, 90.0f)) fail("ERROR: Beta not equal 90 degrees");
  if ((in(laue, 6, 9) || laue == 15) && differ(ga, 120.0f)) fail("ERROR: Gamma not equal 120 degrees");
  if ((in(laue, 3, 5) || in(laue, 10, 12)) && differ(ga, 90.0f)) fail("ERROR: Gamma not equal 90 degrees");
  if ((in(laue, 4, 9) || laue == 15) && differ(a, b)) fail("ERROR: a not equal b ");
  if ((laue == 10 || laue == 11 || laue == 13 || laue == 14) && (differ(a, b) || differ(b, c) || differ(a, c))) {
    fail("ERROR: a, b and c are not equal");
  }
  if ((laue == 13 || laue == 14) && (differ(al, be) || differ(be, ga) || differ(al, ga))) {
    fail("ERROR: Alpha, beta and gamma are not equal");
  }
  return nerr;
}

}  // namespace zorvel
