// Satellite generation of a 14 A orthorhombic cell with satellites up to
// order 6 in a narrow high-angle window, as a ratio to the same scan with the
// tests in the order first written down (the search for a listed equivalent
// of every position of the box before the window and the extinctions), run
// alongside. Both give the same list; the ratio is what testing the cheap
// rejections first saves.

#include <cmath>
#include <cstdio>
#include <memory>

#include "common/formatter.h"
#include "common/records.h"
#include "crystal/gensat.h"
#include "crystal/reccel.h"
#include "timing.h"

namespace {

using namespace zorvel;

// The scan with the equivalence search first.
void naive(const PhaseSym& sym, int laue, int satord, const GenWindow& win, const float* q, const RefBlock& out,
           int& n) {
  LaueOps ops;
  LAUOPS(laue, ops);
  n = 0;
  FArray<float, 3, 2 * MAXSYM> eqv;
  for (int m = 0; m <= satord; ++m) {
    int hi[3], lo[3];
    for (int i = 0; i < 3; ++i) {
      hi[i] = int(win.dstmax * win.cell[i] - float(m) * q[i]);
      lo[i] = int(-win.dstmax * win.cell[i] - float(m) * q[i]);
    }
    for (int h = hi[0]; h >= lo[0]; --h)
      for (int k = hi[1]; k >= lo[1]; --k)
        for (int l = hi[2]; l >= lo[2]; --l) {
          float H[3];
          SATPOS(h, k, l, m, q, H);
          int neq = 0;
          EQVHKL(ops, H, eqv, neq);
          bool dup = false;
          for (int r = 1; r <= n && !dup; ++r)
            for (int e = 1; e <= neq && !dup; ++e)
              dup = std::fabs(eqv(1, e) - out.RFHMAG(1, r)) < 1e-5f && std::fabs(eqv(2, e) - out.RFHMAG(2, r)) < 1e-5f &&
                    std::fabs(eqv(3, e) - out.RFHMAG(3, r)) < 1e-5f;
          if (dup || CENEXT(h, k, l, sym.LATTIC) || SPGEXT(h, k, l, sym)) continue;
          add_reflection(win, DSTAR2(H, win.rmet), h, k, l, m, neq, out, n, H, true);
        }
  }
}

}  // namespace

int main() {
  static std::string sink;
  attach_report(&sink);
  auto r = std::make_unique<Records>();
  r->sym.NSYM(1) = 1;
  r->sym.CENTRO(1) = 1;
  r->sym.LAUE(1) = 3;
  r->sym.LATTIC(1) = "P";
  for (int i = 1; i <= 3; ++i) r->sym.ROT(i, i, 1, 1) = 1;
  const PhaseSym sym = phase_sym(r->sym, 1);
  const float cell[6] = {14, 14.5f, 15, 90, 90, 90};
  const float wave[2] = {1.5406f, 0.0f};
  const float q[3] = {0.1234f, 0.2718f, 0.3141f};
  const GenWindow win = gen_window(cell, wave, 60.0f, 60.5f);
  const RefBlock out = ref_block(r->rf, 1, 1, 1);
  int n_fast = 0, n_naive = 0;
  const double fast = zorvel_bench::seconds_per_pass([&] { GENSAT(sym, 3, 6, win, q, out, n_fast); }, 3, 0.2);
  const double base = zorvel_bench::seconds_per_pass([&] { naive(sym, 3, 6, win, q, out, n_naive); }, 1, 0.0);
  attach_report(nullptr);
  std::printf("satellites, 14 A cell, orders 0-6, 2-theta 60-60.5: %d reflections (equivalence first: %d)\n", n_fast,
              n_naive);
  std::printf("  GENSAT %.4f s, equivalence search first %.4f s: ratio %.3f\n", fast, base, fast / base);
  return n_fast == n_naive ? 0 : 1;
}
