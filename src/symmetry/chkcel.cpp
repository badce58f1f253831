// Cell check against the Laue class; determinant of a rotation.

#include "symmetry/chkcel.h"

#include <algorithm>
#include <cmath>

#include "common/formatter.h"

namespace zorvel {

namespace {

bool in(int laue, int lo, int hi) { return laue >= lo && laue <= hi; }

}  // namespace

int DET3X3(const Mat3& m) {
  return m(1, 1) * m(2, 2) * m(3, 3) + m(1, 2) * m(2, 3) * m(3, 1) + m(1, 3) * m(2, 1) * m(3, 2) -
         m(1, 3) * m(2, 2) * m(3, 1) - m(1, 1) * m(2, 3) * m(3, 2) - m(1, 2) * m(2, 1) * m(3, 3);
}

int CHKCEL(const float* cell, int laue) {
  bool first = true;
  return CELREL(cell, nullptr, laue, [&first](const char* text) {
    if (first) begin_message();  // every line, when the run ends on them
    first = false;
    write(unit(6), "(/,2X,A)", {text});
  });
}

int CELREL(const float* cell, const float* esd, int laue, const std::function<void(const char*)>& out) {
  // Two values differ when they are more than 1e-6 apart (for edges and
  // angles of ordinary size inequality of the stored 4-byte values), or
  // with e.s.d.s more than 3 e.s.d.s of their difference besides, and four
  // float steps for the roundoff of a cell derived from its reciprocal.
  auto sd = [esd](int i) { return esd ? double(esd[i]) : 0.0; };
  auto slack = [esd](double x, double y) { return esd ? 4.8e-7 * std::max(std::fabs(x), std::fabs(y)) : 0.0; };
  auto dif = [&](int i, int j) {
    const double s = std::sqrt(sd(i) * sd(i) + sd(j) * sd(j));
    return std::fabs(double(cell[i]) - cell[j]) > 1e-6 + 3.0 * s + slack(cell[i], cell[j]);
  };
  auto dif_from = [&](int i, float v) {
    return std::fabs(double(cell[i]) - v) > 1e-6 + 3.0 * sd(i) + slack(cell[i], v);
  };
  int nerr = 0;
  auto fail = [&](const char* text) {
    out(text);
    ++nerr;
  };
  if ((in(laue, 2, 12) || laue == 15) && dif_from(3, 90.0f)) fail("ERROR: Alpha not equal 90 degrees");
  if ((in(laue, 2, 11) || laue == 15) && dif_from(4, 90.0f)) fail("ERROR: Beta not equal 90 degrees");
  if ((in(laue, 6, 9) || laue == 15) && dif_from(5, 120.0f)) fail("ERROR: Gamma not equal 120 degrees");
  if ((in(laue, 3, 5) || in(laue, 10, 12)) && dif_from(5, 90.0f)) fail("ERROR: Gamma not equal 90 degrees");
  if ((in(laue, 4, 9) || laue == 15) && dif(0, 1)) fail("ERROR: a not equal b ");
  if ((laue == 10 || laue == 11 || laue == 13 || laue == 14) && (dif(0, 1) || dif(1, 2) || dif(0, 2))) {
    fail("ERROR: a, b and c are not equal");
  }
  if ((laue == 13 || laue == 14) && (dif(3, 4) || dif(4, 5) || dif(3, 5))) {
    fail("ERROR: Alpha, beta and gamma are not equal");
  }
  return nerr;
}

}  // namespace zorvel
