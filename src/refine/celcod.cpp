// Cell codes against the Laue class: before the refinement, codes that let
// the cell leave its class; after it, the refined cell itself.
#include <cmath>
#include <string>

#include "common/formatter.h"
#include "crystal/cellesd.h"
#include "refine/refine.h"
#include "symmetry/chkcel.h"
#include "symmetry/spgset.h"

namespace zorvel {

namespace {

constexpr const char* CELL_NAME[6] = {"A", "B", "C", "Alpha", "Beta", "Gamma"};

// The Laue class the cell of phase p is checked against.
int laue_of(const Records& r, int p) { return r.ph.PHKIND(p) == 1 ? r.ph.PHLAUE(p) : r.sym.LAUE(p); }

bool in(int laue, int lo, int hi) { return laue >= lo && laue <= hi; }

std::string where(int p, int k) { return "Phase " + std::to_string(p) + ", data set " + std::to_string(k) + ": "; }

std::string class_name(int laue) {
  std::string n(launam(laue));
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return n;
}

}  // namespace

void CELCOD(const Records& r) {
  for (int k = 1; k <= r.job.NDSET && k <= MAXDS; ++k)
    for (int p = 1; p <= r.ds.NPHASE(k) && p <= MAXPH; ++p) {
      const int laue = laue_of(r, p);
      const int* n = r.pc.PHVAR.at(14, p, k);
      const float* c = r.pc.PHCOEF.at(14, p, k);
      auto refined = [&](int i) { return n[i] >= 1 && n[i] <= r.pc.NVAR; };
      // Value j moves exactly as value i: the same variable and coefficient.
      auto tied = [&](int i, int j) { return refined(i) ? n[j] == n[i] && c[j] == c[i] : !refined(j); };
      auto warn = [&](const std::string& what) {
        write(unit(6), "(/,2X,A)",
              {"WARNING: " + where(p, k) + what + "; the refined cell can leave its Laue class " + class_name(laue)});
      };
      auto edges_tied = [&](int i, int j) {
        if (!tied(i, j)) warn(std::string(CELL_NAME[j]) + " is not tied to " + CELL_NAME[i] + " by its code");
      };
      auto angle_fixed = [&](int i) {
        if (refined(i)) warn(std::string(CELL_NAME[i]) + " is refined");
      };
      if (in(laue, 10, 11) || in(laue, 13, 14)) {
        edges_tied(0, 1);
        edges_tied(0, 2);
      } else if (in(laue, 4, 9) || laue == 15) {
        edges_tied(0, 1);
      }
      if (in(laue, 13, 14)) {
        edges_tied(3, 4);
        edges_tied(3, 5);
      } else if (in(laue, 3, 11) || laue == 15) {
        for (int i = 3; i <= 5; ++i) angle_fixed(i);
      } else if (laue == 2) {
        angle_fixed(3);
        angle_fixed(4);
      } else if (laue == 12) {
        angle_fixed(3);
        angle_fixed(5);
      }
    }
}

void CELFIN(const Records& r) {
  for (int k = 1; k <= r.job.NDSET && k <= MAXDS; ++k)
    for (int p = 1; p <= r.ds.NPHASE(k) && p <= MAXPH; ++p) {
      bool any = false;
      for (int i = 1; i <= 6; ++i) {
        const int n = r.pc.PHVAR(13 + i, p, k);
        any = any || (n >= 1 && n <= r.pc.NVAR);
      }
      if (!any) continue;
      // The cell as the final listing gives it: unmoved values exact, e.s.d.s
      // from the covariance.
      const PhaseCell pc = phase_cell(r, p, k, final_covar(r));
      const int laue = laue_of(r, p);
      CELREL(pc.cell, pc.esd, laue, [&](const char* text) {
        write(unit(6), "(/,2X,A)",
              {"WARNING: " + where(p, k) + "the refined cell leaves its Laue class " + class_name(laue) + ": " +
               std::string(text).substr(7)});
      });
    }
}

}  // namespace zorvel
