/*
 * Looks over the final values for ones no sample can have and writes a WARNING line on unit 6 for
 * each, leaving the records untouched. For job type 1, PHYCHK first walks the atoms of each phase
 * of data set 1 and checks B and occupancy. An occupancy above 1 is reported only when shared_site
 * finds no other atom of the phase on the same site. It then walks each phase of each data set:
 * eta_range gives the extremes of the pseudo-Voigt eta over the data set's 2-theta range, and for
 * shape 9 S/L and H/L are checked.
 */
#include "report/phychk.h"

#include <algorithm>
#include <cmath>

#include "common/formatter.h"
#include "crystal/esd.h"
#include "symmetry/idcard.h"

namespace zorvel {

namespace {

constexpr float LIMIT = 1e-5f;   // a value counts as beyond 0 or 1 past this
constexpr float SAME = 1e-3f;    // fractional coordinates of one site

// Within SAME of an integer, each component, in the primitive cell of the
// centring (so that centring translations count as lattice vectors).
bool lattice_vector(char letter, const float d[3]) {
  FArray<float, 3> conv, prim;
  for (int i = 1; i <= 3; ++i) conv(i) = d[i - 1];
  CENTRF(letter, conv, prim, 0);
  for (int i = 1; i <= 3; ++i)
    if (std::fabs(prim(i) - std::round(prim(i))) > SAME) return false;
  return true;
}

}  // namespace

bool shared_site(const Records& r, int p, int a, int b) {
  const SYMOPS& sym = r.sym;
  const float* xa = r.at.ATPAR.at(1, a);
  const float* xb = r.at.ATPAR.at(1, b);
  // With CENTRO 2 each card is tried twice, the second time with the rotated position negated and
  // the same translation added.
  const int halves = sym.CENTRO(p) == 2 ? 2 : 1;
  for (int s = 1; s <= sym.NSYM(p); ++s)
    for (int h = 0; h < halves; ++h) {
      float d[3];
      for (int i = 1; i <= 3; ++i) {
        float x = 0.0f;
        for (int j = 1; j <= 3; ++j) x += static_cast<float>(sym.ROT(i, j, s, p)) * xb[j - 1];
        d[i - 1] = (h == 0 ? x : -x) + sym.TRANS(i, s, p) - xa[i - 1];
      }
      // The first card whose image of b lies on a, up to a lattice vector, ends the search.
      if (lattice_vector(sym.LATTIC(p).c[0], d)) return true;
    }
  return false;
}

EtaRange eta_range(const float* eta, float lo, float hi) {
  auto at = [&](double t) { return eta[0] + eta[1] * t + eta[2] * t * t; };
  // The candidates are lo, hi and, for a curved eta, the vertex when it lies strictly inside.
  // Example: eta = (0.2, 0.01, -0.0001) over 10..120 has its vertex at 50, with values 0.29, -0.04
  // and 0.45 at 10, 120 and 50. So low = -0.04 at 120 and high = 0.45 at 50.
  double t[3] = {lo, hi, lo};
  int n = 2;
  if (eta[2] != 0.0f) {
    const double v = -eta[1] / (2.0 * eta[2]);  // the vertex of the parabola
    if (v > lo && v < hi) t[n++] = v;
  }
  EtaRange e{static_cast<float>(at(lo)), lo, static_cast<float>(at(lo)), lo};
  for (int i = 0; i < n; ++i) {
    const float y = static_cast<float>(at(t[i]));
    if (y < e.low) e = {y, static_cast<float>(t[i]), e.high, e.t_high};
    if (y > e.high) e = {e.low, e.t_low, y, static_cast<float>(t[i])};
  }
  return e;
}

void PHYCHK(const Records& r) {
  Unit& u = unit(6);
  const float* esd = r.lsq.ESD.v;
  if (r.job.JOBTYP == 1) {
    int a0 = 1;
    for (int p = 1; p <= r.ds.NPHASE(1); ++p) {
      const int na = std::clamp(r.ph.NATOM(p), 0, std::max(MAXAT - a0 + 1, 0));
      for (int a = a0; a < a0 + na; ++a) {
        const float b = r.at.ATPAR(4, a), n = r.at.ATPAR(5, a);
        if (b < -LIMIT)
          write(u, "(/,2X,A,I2,3A,F9.5,A,F8.5,A)",
                {"WARNING: Phase ", p, ", atom ", r.at.ATNAME(a), ": B = ", b, " +- ",
                 value_esd(r.pc.ATVAR(4, a), r.pc.ATCOEF(4, a), esd), " is negative."});
        if (n > 1.0f + LIMIT) {
          bool shared = false;
          // The search skips the atom itself and stops at the first atom that shares the site.
          for (int c = a0; c < a0 + na && !shared; ++c) shared = c != a && shared_site(r, p, a, c);
          if (!shared)
            write(u, "(/,2X,A,I2,3A,F9.5,A,F8.5,A)",
                  {"WARNING: Phase ", p, ", atom ", r.at.ATNAME(a), ": occupancy N = ", n, " +- ",
                   value_esd(r.pc.ATVAR(5, a), r.pc.ATCOEF(5, a), esd), " is above 1 on a site no other atom shares."});
        }
      }
      // a0 moves by the full NATOM, as in the final listing, so atom numbers match it.
      a0 += r.ph.NATOM(p);
    }
  }
  for (int k = 1; k <= r.job.NDSET; ++k) {
    const int shape = r.ds.PKSHAP(k);
    for (int p = 1; p <= r.ds.NPHASE(k); ++p) {
      const float* ph = r.ph.PHPAR.at(1, p, k);
      if (shape == 6 || shape == 9) {
        const EtaRange e = eta_range(ph, r.ds.TTHMIN(k), r.ds.TTHMAX(k));
        const char* text = "WARNING: Phase ";
        if (e.low < -LIMIT)
          write(u, "(/,2X,A,I2,A,I2,A,F9.5,A,F8.3,A)",
                {text, p, ", data set ", k, ": pseudo-Voigt eta = ", e.low, " at 2-theta = ", e.t_low,
                 " is below 0."});
        if (e.high > 1.0f + LIMIT)
          write(u, "(/,2X,A,I2,A,I2,A,F9.5,A,F8.3,A)",
                {text, p, ", data set ", k, ": pseudo-Voigt eta = ", e.high, " at 2-theta = ", e.t_high,
                 " is above 1."});
      }
      if (shape == 9)
        for (int i = 20; i <= 21; ++i)
          if (ph[i - 1] < -LIMIT)
            write(u, "(/,2X,A,I2,A,I2,3A,F9.5,A,F8.5,A)",
                  {"WARNING: Phase ", p, ", data set ", k, ": ", i == 20 ? "S/L" : "H/L", " = ", ph[i - 1], " +- ",
                   value_esd(r.pc.PHVAR(i, p, k), r.pc.PHCOEF(i, p, k), esd), " is negative."});
    }
  }
}

}  // namespace zorvel
