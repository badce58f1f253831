// Cost of the structure factors of an ordinary phase with every derivative,
// per reflection-atom-card, as a ratio to a plain loop that evaluates one
// exp and one sincos (double) for each reflection-atom-card in the same run.
// 2500 reflections, 64 atoms in general positions with anisotropic values,
// 48 cards (m-3m, complete list), all 11 parameters of every atom refined
// (200 variables, shared).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "common/records.h"
#include "crystal/reccel.h"
#include "crystal/strfac.h"
#include "timing.h"

namespace {

using namespace zorvel;

constexpr int NREF = 2500, NAT = 64, NCARD = 48;
volatile double sink;

template <class F>
double per_item(F&& pass) {
  return zorvel_bench::seconds_per_pass(pass, 1, 0.2) / (double(NREF) * NAT * NCARD);
}

// The 48 signed permutation matrices of m-3m.
void cubic_cards(Records& r) {
  const int perm[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};
  int n = 0;
  for (const auto& p : perm)
    for (int s = 0; s < 8; ++s) {
      ++n;
      for (int i = 0; i < 3; ++i) r.sym.ROT(i + 1, p[i] + 1, n, 1) = (s >> i & 1) ? -1 : 1;
    }
  r.sym.NSYM(1) = NCARD;
  r.sym.CENTRO(1) = 1;
  r.sym.LATTIC(1).set("P");
}

}  // namespace

int main() {
  auto rec = std::make_unique<Records>();
  Records& r = *rec;
  r.ds.RADTYP(1) = 1;
  r.ds.WAVE(1, 1) = 0.5f;
  r.ds.WRATIO(1, 1) = 1.0f;
  r.ph.NATOM(1) = NAT;
  const float cell[6] = {30.0f, 30.0f, 30.0f, 90.0f, 90.0f, 90.0f};
  float rmet[13];
  RECCEL(cell, rmet);
  for (int i = 0; i < 6; ++i) r.ph.PHPAR(14 + i, 1, 1) = rmet[i];
  r.ph.PHPAR(4, 1, 1) = 1.0f;
  r.ph.PHPAR(10, 1, 1) = 0.01f;
  cubic_cards(r);
  const float fe[9] = {11.7695f, 4.7611f, 7.3573f, 0.3072f, 3.5222f, 15.3535f, 2.3045f, 76.8805f, 1.0369f};
  for (int c = 0; c < 9; ++c) r.sc.SFCOEF(c + 1, 1, 1) = fe[c];
  r.sc.FPRIM(1, 1) = -1.179f;
  r.sc.FDPRIM(1, 1) = 3.204f;
  int var = 0;
  for (int a = 1; a <= NAT; ++a) {
    r.sc.ATTYPE(a, 1) = 1;
    r.at.ATMULT(a) = 1.0f;
    r.at.ATPAR(1, a) = 0.013f * a;
    r.at.ATPAR(2, a) = 0.5f - 0.007f * a;
    r.at.ATPAR(3, a) = 0.011f * a + 0.1f;
    r.at.ATPAR(4, a) = 0.5f;
    r.at.ATPAR(5, a) = 1.0f;
    for (int q = 6; q <= 11; ++q) r.at.ATPAR(q, a) = q <= 8 ? 0.001f : 0.0002f;
    for (int p = 1; p <= 11; ++p) {
      r.pc.ATVAR(p, a) = var % MAXPAR + 1;
      r.pc.ATCOEF(p, a) = 1.0f;
      ++var;
    }
  }
  int n = 0;
  for (int h = 1; n < NREF; ++h)
    for (int k = 0; k <= h && n < NREF; ++k)
      for (int l = 0; l <= k && n < NREF; ++l) {
        ++n;
        r.rf.RFHKL(1, n, 1) = h;
        r.rf.RFHKL(2, n, 1) = k;
        r.rf.RFHKL(3, n, 1) = l;
        r.rf.RFHKL(5, n, 1) = 1;
        r.rf.RFHKL(6, n, 1) = 48;
        r.rf.RFLP(n, 1) = 1.0f;
      }
  r.rf.NREFPH(1, 1) = NREF;
  r.pc.NVAR = MAXPAR;

  auto baseline = [&] {
    double acc = 0.0;
    for (int i = 0; i < NREF; ++i)
      for (int a = 0; a < NAT; ++a)
        for (int c = 0; c < NCARD; ++c) {
          // arguments in the ranges of the real calculation: phases of
          // several turns, exponents of a few tenths
          const double phi = 6.283 * (0.013 * i + 0.37 * a + 0.11 * c);
          const double t = std::exp(-1e-4 * (i + c));
          acc += t * std::cos(phi) + t * std::sin(phi);
        }
    sink = acc;
  };
  const SFARGS args = sfargs(r, 1, 1, 1, 1);
  SFARGS plain = args;
  plain.NVAR = 0;
  // Rounds alternate between the three; the fastest round of each counts,
  // which keeps the ratios steady on a loaded machine.
  double base = 1e9, full = 1e9, value = 1e9;
  for (int round = 0; round < 5; ++round) {
    base = std::min(base, per_item(baseline));
    full = std::min(full, per_item([&] { SFKIND(args); sink = r.rf.RFICAL(NREF, 1); }));
    value = std::min(value, per_item([&] { SFKIND(plain); sink = r.rf.RFICAL(NREF, 1); }));
  }
  std::printf("baseline: exp + sincos (double), %.2f ns per reflection-atom-card\n", base * 1e9);
  std::printf("structure factors with derivatives: %.2f ns, ratio %.2f\n", full * 1e9, full / base);
  std::printf("structure factors without derivatives: %.2f ns, ratio %.2f\n", value * 1e9, value / base);
  return 0;
}
