// Cost of the peak-shape functions per point and reflection, as a ratio to
// a plain Gaussian (value only) evaluated over the same points in the same
// run. Three ways for each code, with every derivative:
//   prepared  PRFSET once per reflection, PRFVAL at each point of its window
//   pool      PRFGET + PRFVAL at each point (the refinement's path; the 40
//             reflections stay in the pool, so this is the steady state)
//   whole     PROFIL at each point (everything recomputed per point)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "refine/profil.h"
#include "timing.h"

namespace {

using namespace zorvel;

constexpr int NREF = 40;      // reflections from 15 to 132 degrees
constexpr int NPT = 121;      // points per window, +-6 FWHM
volatile float sink;

struct Refl {
  float tk, h, p1, p2;
};

Refl refl(int code, int r) {
  Refl f;
  f.tk = 15.0f + 3.0f * r;
  const float t = std::tan(f.tk * 3.1415927f / 360.0f);
  f.h = std::sqrt(0.01f * t * t - 0.004f * t + 0.006f);
  f.p1 = code == 5 ? 0.04f : (code == 7 ? 1.8f : (code == 6 || code == 9 ? 0.45f : 0.0f));
  f.p2 = code == 5 ? -0.02f : 0.0f;
  return f;
}

float point(const Refl& f, int i) { return f.tk + (i - NPT / 2) * (12.0f / (NPT - 1)) * f.h; }

// Seconds per point-reflection of one pass (best of seven trials).
template <class F>
double per_point(F&& pass) {
  return zorvel_bench::seconds_per_pass(pass, 7, 0.04) / (double(NREF) * NPT);
}

}  // namespace

int main() {
  const float asym[4] = {0.02f, 0.01f, 0.005f, 0.003f};
  const float asylim = 60.0f;

  const double base = per_point([&] {
    float acc = 0.0f;
    for (int r = 0; r < NREF; ++r) {
      const Refl f = refl(1, r);
      const float rh = 1.0f / f.h;
      for (int i = 0; i < NPT; ++i) {
        const float x = (point(f, i) - f.tk) * rh;
        acc += GAUSNM * std::exp(-GAUSEX * x * x) * rh;
      }
    }
    sink = acc;
  });
  std::printf("baseline: plain Gaussian value, %.1f ns per point\n", base * 1e9);
  std::printf("%-24s %10s %10s %10s %14s\n", "code (ratio to baseline)", "prepared", "pool", "whole",
              "prepared M/s");

  static PRFPOL pool;
  auto shp = std::make_unique<PRFSHP>();
  for (int code = 1; code <= 9; ++code) {
    const double prepared = per_point([&] {
      float acc = 0.0f;
      for (int r = 0; r < NREF; ++r) {
        const Refl f = refl(code, r);
        PRFSET(*shp, code, f.tk, f.p1, f.p2, asym, f.h, asylim);
        PRFOUT d;
        for (int i = 0; i < NPT; ++i) acc += PRFVAL(*shp, point(f, i), d) + d.dtk + d.dh + d.dp1 + d.da[0];
      }
      sink = acc;
    });
    const double pooled = per_point([&] {
      float acc = 0.0f;
      for (int r = 0; r < NREF; ++r) {
        const Refl f = refl(code, r);
        PRFOUT d;
        for (int i = 0; i < NPT; ++i) {
          const PRFSHP& s = PRFGET(pool, r + 1, code, f.tk, f.p1, f.p2, asym, f.h, asylim);
          acc += PRFVAL(s, point(f, i), d) + d.dtk + d.dh + d.dp1 + d.da[0];
        }
      }
      sink = acc;
    });
    const double whole = per_point([&] {
      float acc = 0.0f;
      for (int r = 0; r < NREF; ++r) {
        const Refl f = refl(code, r);
        float dtk, dh, dp1, dp2, da[4];
        for (int i = 0; i < NPT; ++i)
          acc += PROFIL(code, point(f, i), f.tk, f.p1, f.p2, asym, f.h, asylim, dtk, dh, dp1, dp2, da) + dtk + dh +
                 dp1 + da[0];
      }
      sink = acc;
    });
    std::printf("%d %-22s %10.2f %10.2f %10.2f %14.1f\n", code, PKNAME[code - 1], prepared / base, pooled / base,
                whole / base, 1e-6 / prepared);
  }
  // Quadrature nodes of the code-9 reflections above (S/L 0.02, H/L 0.01).
  std::printf("code 9 nodes:");
  for (int r = 0; r < NREF; r += 5) {
    const Refl f = refl(9, r);
    AXDSET(shp->ax, asym[0], asym[1], f.tk, f.h, -1);
    std::printf(" %g:%d", f.tk, shp->ax.nnode);
  }
  std::printf("\n");
  return 0;
}
