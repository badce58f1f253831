// Speed of the observed intensities on the bound case (20000 points, 2500
// reflections, pseudo-Voigt and axial-divergence shapes), against the sums
// read literally in the same run: every reflection walks the points from the
// first one and evaluates PROFIL, everything recomputed, at each point of
// its window. Prints both times, their ratio and the largest difference of
// the results.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "refine/pntcal.h"
#include "refine/posfwh.h"
#include "refine/profil.h"
#include "report/obsint.h"
#include "timing.h"

namespace {

using namespace zorvel;

// Points step by 0.006 from 10, so the last one is at 10 + 0.006 * 19999 = 129.994.
constexpr int NPT = 20000;
constexpr int NREF = 2500;

struct Pattern {
  std::vector<float> tth, yobs, ycalc, ybkg, thet, fwhm, ical, iobs;
  std::vector<int> flag;
  float dspar[10] = {0.01f, 1e-4f, 0.0f};
  float phpar[23] = {0.4f, 0.002f, 0.0f};
  float excl[2] = {70.0f, 72.0f};
};

Pattern make() {
  Pattern p;
  for (int i = 0; i < NPT; ++i) {
    const float t = 10.0f + 0.006f * static_cast<float>(i);
    p.tth.push_back(t);
    p.ybkg.push_back(100.0f);
    // ycalc runs from 100 to 1100, so ycalc - ybkg can reach 0; literal clamps that denominator at
    // 1.
    p.ycalc.push_back(100.0f + 500.0f * (1.0f + std::sin(0.01f * static_cast<float>(i))));
    // yobs differs from ycalc by at most 5 percent.
    p.yobs.push_back(p.ycalc.back() * (1.0f + 0.05f * std::sin(0.37f * static_cast<float>(i))));
    p.flag.push_back(1);
  }
  for (int r = 0; r < NREF; ++r) {
    // Positions run from 11 up to 11 + 117 * 2499/2500, about 127.95 degrees.
    const float tk = 11.0f + 117.0f * static_cast<float>(r) / NREF;
    const float t = std::tan(tk * 3.1415927f / 360.0f);
    p.thet.push_back(tk / TTHDEG);
    // A Caglioti width sqrt(U t^2 + V t + W) with U = 0.01, V = -0.004, W = 0.006, where t is
    // tan(theta).
    p.fwhm.push_back(std::sqrt(0.01f * t * t - 0.004f * t + 0.006f));
    p.ical.push_back(1000.0f + static_cast<float>(r % 17) * 50.0f);
  }
  p.iobs.resize(NREF);
  // literal passes the elements from index 19 onward to PROFIL as its asymmetry array.
  p.phpar[19] = 0.02f;
  p.phpar[20] = 0.01f;
  return p;
}

// The sums as written: no window search, no prepared profile.
void literal(int code, Pattern& p, std::vector<float>& out) {
  std::vector<float> x(NPT);
  // Positions corrected by POLVAL over the first three dspar terms; the exclusion bounds below get
  // the same correction.
  for (int i = 0; i < NPT; ++i) x[i] = p.tth[i] + POLVAL(p.tth[i], p.dspar, 3);
  const float lo = p.excl[0] + POLVAL(p.excl[0], p.dspar, 3), hi = p.excl[1] + POLVAL(p.excl[1], p.dspar, 3);
  out.assign(NREF, 0.0f);
  for (int r = 0; r < NREF; ++r) {
    const float pos = p.thet[r] * TTHDEG;
    float p1, p2;
    PKPARS(code, p.phpar, pos, p1, p2);
    // A reflection inside the excluded range gets -1 and no sum.
    if (lo < pos && pos < hi) {
      out[r] = -1.0f;
      continue;
    }
    // The window is 4 FWHM either side, clipped to the grid; this 4 matches the 4.0f passed to
    // OBSINT.
    const float lower = std::max(x[0], pos - 4.0f * p.fwhm[r]);
    const float upper = std::min(x[NPT - 1], pos + 4.0f * p.fwhm[r]);
    float s = 0.0f;
    for (int i = 0; i < NPT - 1; ++i) {
      // A point counts only when it and the next point both lie in the window.
      if (x[i] >= lower && x[i + 1] <= upper && p.flag[i] == 1) {
        float d1, d2, d3, d4, da[4];
        const float phi = PROFIL(code, x[i], pos, p1, p2, p.phpar + 19, p.fwhm[r], 40.0f, d1, d2, d3, d4, da);
        // Each term is step width times ical times the profile times the observed over calculated
        // net counts.
        s += (x[i + 1] - x[i]) * p.ical[r] * phi * (p.yobs[i] - p.ybkg[i]) / std::max(p.ycalc[i] - p.ybkg[i], 1.0f);
      } else if (x[i] > upper) {
        break;
      }
    }
    out[r] = std::max(s, 0.0f);
  }
}

void fast(int code, Pattern& p) {
  OBSINT(code, 40.0f, 4.0f, p.dspar, p.phpar, p.yobs.data(), p.ycalc.data(), p.ybkg.data(), p.tth.data(),
         p.flag.data(), NPT, p.excl, 1, p.thet.data(), p.fwhm.data(), p.ical.data(), p.iobs.data(), NREF);
}

}  // namespace

int main() {
  Pattern p = make();
  std::vector<float> ref;
  std::printf("Observed intensities, %d points, %d reflections (best of 3)\n", NPT, NREF);
  for (int code : {6, 9}) {
    const double tf = zorvel_bench::seconds_per_pass([&] { fast(code, p); }, 3, 0.3);
    // ref keeps the last pass's results for the comparison below.
    const double tl = zorvel_bench::seconds_per_pass([&] { literal(code, p, ref); }, 3, 0.3);
    float diff = 0.0f;
    for (int r = 0; r < NREF; ++r) diff = std::max(diff, std::fabs(p.iobs[r] - ref[r]));
    std::printf("  shape %d: OBSINT %.4f s, literal sums %.4f s, ratio %.1f, largest difference %.3g\n", code, tf,
                tl, tl / tf, static_cast<double>(diff));
  }
  return 0;
}
