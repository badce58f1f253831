// The derivatives that PNTCAL adds to DYDA, checked against central
// differences of the calculated profile: every kind of variable, through the
// structure-factor path (job type 1) and, for the intensities, through the
// position-and-width path (job type 5). The model is two triclinic phases
// (P1, neutrons, so that the intensities do not depend on the cell), with
// windows wide enough to cover every point whatever the perturbation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/records.h"
#include "crystal/reccel.h"
#include "crystal/strfac.h"
#include "refine/pntcal.h"
#include "refine/posfwh.h"

namespace zorvel {
namespace {

constexpr int NPT = 401;  // 30 to 38 degrees by 0.02
constexpr float T0 = 30.0f, STP = 0.02f;

struct Hkl {
  int h, k, l;
};

// Two P1 phases of two atoms each, their reflections between 29 and 39
// degrees (Cu K-alpha1 neutrons, so to speak), sorted by angle.
void fill(Records& r, int code) {
  // Sets up the shared two-phase model that every case perturbs. PKSHAP takes the case's shape
  // code, and each phase gets its own cell, its own pair of atoms and the reflections that fall
  // between 29 and 39 degrees.
  r.job.JOBTYP = 1;
  r.ds.RADTYP(1) = 2;
  r.ds.NPHASE(1) = 2;
  r.ds.PKSHAP(1) = code;
  r.ds.WAVE(1, 1) = 1.5406f;
  r.ds.WAVE(2, 1) = 1.5444f;
  r.ds.WRATIO(1, 1) = 1.0f;
  r.ds.WRATIO(2, 1) = 0.5f;
  r.ds.DSPAR(1, 1) = 0.01f;
  r.ds.DSPAR(2, 1) = 0.0004f;
  r.ds.DSPAR(3, 1) = -2e-6f;
  // DSPAR 10 starts equal to WAVE(1, 1). As a result, shift's rewrite of both wavelengths from
  // DSPAR 10 leaves the model unchanged for every parameter other than the wavelength itself.
  r.ds.DSPAR(10, 1) = 1.5406f;
  r.ds.PKBASE(1) = 1000.0f;
  r.ds.ASYLIM(1) = 0.0f;
  r.sc.FPRIM(1, 1) = 0.6f;
  r.sc.FPRIM(2, 1) = -0.37f;
  const float cells[2][6] = {{5.1f, 5.6f, 6.3f, 84.0f, 97.0f, 102.0f}, {6.0f, 6.4f, 7.1f, 91.0f, 95.0f, 88.0f}};
  const float xyz[4][3] = {{0.1f, 0.2f, 0.3f}, {0.55f, 0.35f, 0.8f}, {0.0f, 0.0f, 0.0f}, {0.3f, 0.6f, 0.45f}};
  int nref = 0;
  for (int p = 1; p <= 2; ++p) {
    r.ph.NATOM(p) = 2;
    r.sym.NSYM(p) = 1;
    r.sym.CENTRO(p) = 1;
    for (int i = 1; i <= 3; ++i) r.sym.ROT(i, i, 1, p) = 1;
    for (int j = 0; j < 6; ++j) r.ph.PHCELL(j + 1, p, 1) = cells[p - 1][j];
    float rmet[13];
    // The first six entries of rmet are read as a*, b*, c* and the cosines of alpha*, beta* and
    // gamma*. The metric tensor G below uses them that way, and they are stored as PHPAR 14 to 19,
    // which the "a*" and "cos gamma*" cases move.
    RECCEL(cells[p - 1], rmet);
    for (int j = 0; j < 6; ++j) r.ph.PHPAR(14 + j, p, 1) = rmet[j];
    // ph is zero-based, so ph[k] is PHPAR k + 1. For example, ph[3] is the scale PHPAR 4 and ph[7]
    // to ph[9] are PHPAR 8 to 10.
    float* ph = r.ph.PHPAR.at(1, p, 1);
    // PHPAR 1 depends on the shape code: 1.6 for code 7, 0.04 for code 5 and 0.4 otherwise. The
    // cases name it Pearson m, Edgeworth kappa3 or eta to match.
    ph[0] = code == 7 ? 1.6f : (code == 5 ? 0.04f : 0.4f);
    ph[1] = code == 5 ? -0.03f : 0.0f;
    ph[3] = p == 1 ? 2.0f : 1.3f;  // scale
    ph[4] = 0.2f;                  // overall B
    ph[7] = 0.05f;                 // U V W: FWHM about 0.15 to 0.25
    ph[8] = -0.02f;
    ph[9] = 0.02f;
    r.ph.POVEC(3, p, 1) = 1.0f;
    for (int a = 1; a <= 2; ++a) {
      // Atoms are numbered across phases, so phase 1 holds atoms 1 and 2 and phase 2 holds atoms 3
      // and 4. The sfargs call in model relies on this when it passes 2 * p - 1 as a phase's first
      // atom.
      const int ia = 2 * (p - 1) + a;
      // Atom a of each phase takes FPRIM(a, 1), so every phase has one atom with 0.6 and one with
      // -0.37.
      r.sc.ATTYPE(ia, 1) = a;
      r.at.ATMULT(ia) = 1.0f;
      for (int j = 0; j < 3; ++j) r.at.ATPAR(j + 1, ia) = xyz[ia - 1][j];
      r.at.ATPAR(4, ia) = 0.7f;
      r.at.ATPAR(5, ia) = 0.9f;
      r.at.ATPAR(6, ia) = 0.002f;
    }
    // Reflections between 29 and 39 degrees, both components, by angle.
    std::vector<std::pair<double, std::vector<int>>> list;
    for (int h = -3; h <= 3; ++h)
      for (int k = -3; k <= 3; ++k)
        for (int l = 0; l <= 3; ++l) {
          const double H[3] = {double(h), double(k), double(l)};
          double s = 0.0;
          // This is the reciprocal metric tensor, so s = H G H is 1/d^2 for the reflection hkl.
          const double G[3][3] = {{rmet[0] * rmet[0], rmet[0] * rmet[1] * rmet[5], rmet[0] * rmet[2] * rmet[4]},
                                  {rmet[0] * rmet[1] * rmet[5], rmet[1] * rmet[1], rmet[1] * rmet[2] * rmet[3]},
                                  {rmet[0] * rmet[2] * rmet[4], rmet[1] * rmet[2] * rmet[3], rmet[2] * rmet[2]}};
          for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) s += H[i] * G[i][j] * H[j];
          // The test runs after s has been computed but before any reflection is listed. With l =
          // 0, only k > 0, or k = 0 with h > 0, is kept, so each Friedel pair appears once and 000
          // is dropped.
          if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;  // Friedel half
          for (int c = 1; c <= 2; ++c) {
            // Bragg's law gives sin theta = lambda / (2d). For example, st = 0.28 gives tt = 2
            // asin(0.28) in degrees, about 32.5.
            const double st = r.ds.WAVE(c, 1) * std::sqrt(s) / 2.0;
            const double tt = 2.0 * std::asin(st) * 180.0 / 3.14159265358979;
            // Each entry holds the seven RFHKL columns: h, k, l, 0, the wavelength component c, 2
            // and the phase p. The 29 to 39 range is wider than the 30 to 38 data, so reflections
            // just outside the data can still reach into it.
            if (tt > 29.0 && tt < 39.0) list.push_back({tt, {h, k, l, 0, c, 2, p}});
          }
        }
    // Pairs compare their angle first, so the reflections end up in order of 2-theta.
    std::sort(list.begin(), list.end());
    // nref keeps counting across phases, so phase 2's reflections follow phase 1's in RFHKL. The
    // running ir1 in model depends on that order.
    r.rf.NREFPH(p, 1) = static_cast<int>(list.size());
    for (const auto& e : list) {
      ++nref;
      for (int j = 0; j < 7; ++j) r.rf.RFHKL(j + 1, nref, 1) = e.second[j];
      r.rf.RFLP(nref, 1) = 1.0f;
    }
  }
}

// The calculated profile at every point, and DYDA(1) with NVAR 1 or 0.
void model(Records& r, PNTWRK& w, PNTPLN& pl, bool profile, int nvar, std::vector<float>& y,
           std::vector<float>& d) {
  // PNTVAR builds the plan pl from the variable codes. It has to run before POSFWH or SFKIND,
  // because both take a row of pl.
  r.pc.NVAR = nvar;
  PNTVAR(pl, nvar, r.ds.PKSHAP(1), 2, r.ph.NATOM.at(1), r.pc.DSVAR.at(1, 1), r.pc.PHVAR.at(1, 1, 1),
         r.pc.ATVAR.at(1, 1), r.pc.WVVAR.at(1, 1, 1), r.mw.NWAVE.at(1));
  // ir1 is the first reflection of phase p in the shared numbering. It advances by NREFPH after
  // each phase.
  int ir1 = 1;
  for (int p = 1; p <= 2; ++p) {
    // The profile path sends the reflections through POSFWH and keeps RFICAL as given. The other
    // path has SFKIND compute the phase from its structure.
    if (profile) {
      float* ph = r.ph.PHPAR.at(1, p, 1);
      POSFWH(nvar, r.lsq.DRVREF.at(1, ir1), r.lsq.DYDA.at(1), r.ds.WAVE.at(1, 1), ph[7], ph[8], ph[9], ph + 10,
             ph + 13, r.pc.PHCOEF.at(1, p, 1), r.pc.PHVAR.at(1, p, 1), r.pc.DSCOEF.at(1, 1), r.pc.DSVAR.at(1, 1),
             r.pc.RICOEF.at(ir1), r.pc.RIVAR.at(ir1), r.rf.RFHKL.at(1, ir1, 1), r.rf.RFTHET.at(ir1, 1),
             r.rf.RFFWHM.at(ir1, 1), r.rf.RFICAL.at(ir1, 1), r.rf.NREFPH(p, 1), MAXREF - ir1 + 1, MAXPAR, nullptr,
             &pl.row[p - 1]);
    } else {
      SFARGS a = sfargs(r, 1, p, 2 * p - 1, ir1);
      a.DROW = &pl.row[p - 1];
      SFKIND(a);
    }
    ir1 += r.rf.NREFPH(p, 1);
  }
  for (int i = 1; i <= NPT; ++i) r.pt.TTH(i) = T0 + STP * static_cast<float>(i - 1);
  const float* dspar = r.ds.DSPAR.at(1, 1);
  // Both ends are corrected by the same POLVAL shift that is applied to each point below, so the
  // window limits match the corrected angles.
  const float lo = r.pt.TTH(1) + POLVAL(r.pt.TTH(1), dspar, 3);
  const float hi = r.pt.TTH(NPT) + POLVAL(r.pt.TTH(NPT), dspar, 3);
  // With PKBASE 1000, every reflection's window covers every point. Each point's reflection range
  // therefore stays the same under any step, and the differences stay smooth.
  REFPNT(r.pt.TTH.at(1), r.pt.PTREFL.at(1, 1, 1), r.pt.PTFLAG.at(1), NPT, MAXPTS, MAXPH, dspar, r.ds.PKBASE(1), 2,
         lo, hi, r.ds.EXCL.at(1, 1, 1), 0, MAXEXC, r.rf.RFTHET.at(1, 1), r.rf.RFFWHM.at(1, 1),
         r.rf.NREFPH.at(1, 1), MAXREF);
  // PNTSET reads the PTREFL and PTFLAG that REFPNT has just written, so these two calls must stay
  // in this order.
  PNTSET(w, r.ds.PKSHAP(1), 2, r.ph.PHPAR.at(1, 1, 1), r.rf.RFTHET.at(1, 1), r.rf.NREFPH.at(1, 1),
         r.pt.PTREFL.at(1, 1, 1), r.pt.PTFLAG.at(1), NPT, MAXPH);
  y.assign(NPT, 0.0f);
  d.assign(NPT, 0.0f);
  for (int i = 1; i <= NPT; ++i) {
    // The ASSERT checks that no point is excluded or left uncovered by the windows.
    ASSERT_EQ(r.pt.PTFLAG(i), 1);
    // PNTCAL adds to DYDA, so DYDA(1) is cleared before each point to hold that point's derivative
    // alone.
    r.lsq.DYDA(1) = 0.0f;
    const float t = r.pt.TTH(i) + POLVAL(r.pt.TTH(i), dspar, 3);
    // A block of one point.
    PNTBLK(w, pl, nvar, &t, r.pt.PTREFL.at(1, 1, i), r.pt.PTFLAG.at(i), 1, MAXPH, 2, r.ds.ASYLIM(1),
           r.ph.PHPAR.at(1, 1, 1), r.rf.RFFWHM.at(1, 1));
    y[i - 1] = PNTCAL(0, r.pt.TTH(i), r.pt.PTREFL.at(1, 1, i), w, pl, 2, r.lsq.DRVREF.at(1, 1), MAXPAR,
                      r.lsq.DYDA.at(1), nvar, r.rf.RFICAL.at(1, 1), r.pc.RIVAR.at(1));
    d[i - 1] = r.lsq.DYDA(1);
  }
}

// A refined value: data-set parameter, phase parameter, atom parameter or
// the intensity of reflection n.
enum Kind { DS, PH, AT, RI };
struct Par {
  Kind kind;
  int n;
  // where is 0 for data-set parameters, which are not tied to a phase.
  int where;  // phase, atom or reflection
  float coef;
};

struct Case {
  std::string name;
  int code;
  // Every parameter is coded onto variable 1, so DYDA(1) must equal the coefficient-weighted sum
  // of their derivatives.
  std::vector<Par> pars;  // all coded with variable 1
  float h;                // step of the variable
  bool profile = false;   // job type 5 path
  float asylim = 0.0f;
  bool pref = false;      // preferred orientation on
};

// The function returns a reference, so the same access both reads the base values and writes the
// shifted ones. For RI, n is ignored and where picks the reflection.
float& value(Records& r, const Par& p) {
  switch (p.kind) {
    case DS: return r.ds.DSPAR(p.n, 1);
    case PH: return r.ph.PHPAR(p.n, p.where, 1);
    case AT: return r.at.ATPAR(p.n, p.where);
    default: return r.rf.RFICAL(p.where, 1);
  }
}

void code(Records& r, const Par& p) {
  switch (p.kind) {
    case DS: r.pc.DSVAR(p.n, 1) = 1; r.pc.DSCOEF(p.n, 1) = p.coef; break;
    case PH: r.pc.PHVAR(p.n, p.where, 1) = 1; r.pc.PHCOEF(p.n, p.where, 1) = p.coef; break;
    case AT: r.pc.ATVAR(p.n, p.where) = 1; r.pc.ATCOEF(p.n, p.where) = p.coef; break;
    default: r.pc.RIVAR(p.where) = 1; r.pc.RICOEF(p.where) = p.coef; break;
  }
}

// Moves every parameter of the variable by coef * s; the first wavelength
// follows the wavelength parameter, the second keeps its ratio to it.
void shift(Records& r, const Case& c, const std::vector<float>& base, float s) {
  // Each call starts again from base, so the +h and -h runs sit symmetrically about the starting
  // values instead of adding up.
  for (size_t j = 0; j < c.pars.size(); ++j) value(r, c.pars[j]) = base[j] + c.pars[j].coef * s;
  const float ratio = 1.5444f / 1.5406f;
  r.ds.WAVE(1, 1) = r.ds.DSPAR(10, 1);
  // WAVE(2, 1) keeps its ratio to WAVE(1, 1). For example, DSPAR 10 = 1.5406 gives back 1.5444.
  r.ds.WAVE(2, 1) = r.ds.DSPAR(10, 1) * ratio;
}

class PntcalDeriv : public ::testing::TestWithParam<Case> {};

TEST_P(PntcalDeriv, MatchesCentralDifferences) {
  const Case& c = GetParam();
  auto r = std::make_unique<Records>();
  auto w = std::make_unique<PNTWRK>();
  auto pl = std::make_unique<PNTPLN>();
  fill(*r, c.code);
  // ASYLIM is set after fill, which resets it to 0.
  r->ds.ASYLIM(1) = c.asylim;
  if (c.pref)
    for (int p = 1; p <= 2; ++p) {
      r->ph.PHPAR(6, p, 1) = 0.4f;
      r->ph.PHPAR(7, p, 1) = 0.3f;
    }
  // For code 9, PHPAR 20 and 21 (S/L and H/L in the cases) are made nonzero so that the
  // axial-divergence terms take part.
  if (c.code == 9)
    for (int p = 1; p <= 2; ++p) {
      r->ph.PHPAR(20, p, 1) = 0.03f;
      r->ph.PHPAR(21, p, 1) = 0.02f;
    }
  // Asymmetry cases set PHPAR 20 to 23 to 0.02, 0.013, 0.006 and -0.001.
  if (c.asylim > 0.0f)
    for (int p = 1; p <= 2; ++p)
      for (int j = 0; j < 4; ++j) r->ph.PHPAR(20 + j, p, 1) = 0.02f - 0.007f * j;
  std::vector<float> y, d, yp, dp, ym, dm;
  if (c.profile) {
    // Intensities of their own, as a profile refinement holds them.
    model(*r, *w, *pl, false, 0, y, d);
    for (int ir = 1; ir <= r->rf.NREFPH(1, 1) + r->rf.NREFPH(2, 1); ++ir)
      r->rf.RFICAL(ir, 1) = 100.0f + 10.0f * static_cast<float>(ir);
  }
  for (const Par& p : c.pars) code(*r, p);
  std::vector<float> base;
  // base is taken after the intensities have been replaced and the variables coded, so the RI
  // cases start from these values.
  for (const Par& p : c.pars) base.push_back(value(*r, p));
  // Only this run has NVAR 1, so only d is compared. The dp and dm from the shifted runs are not
  // used.
  model(*r, *w, *pl, c.profile, 1, y, d);
  shift(*r, c, base, c.h);
  model(*r, *w, *pl, c.profile, 0, yp, dp);
  shift(*r, c, base, -c.h);
  model(*r, *w, *pl, c.profile, 0, ym, dm);
  double big = 0.0, worst = 0.0;
  for (int i = 0; i < NPT; ++i) {
    // The central difference is computed in double. For example, a step h of 2e-3 and a difference
    // yp - ym of 0.4 give 100.
    const double num = (static_cast<double>(yp[i]) - ym[i]) / (2.0 * c.h);
    big = std::fmax(big, std::fabs(num));
    // The worst error is measured against 1 % of the largest derivative anywhere in the profile,
    // not point by point. Points where the derivative is near zero therefore cannot fail on
    // rounding alone.
    worst = std::fmax(worst, std::fabs(num - d[i]));
  }
  // This check catches a case whose parameter leaves the profile unchanged, which would otherwise
  // pass trivially.
  ASSERT_GT(big, 0.0) << c.name << ": the variable does not move the profile";
  EXPECT_LT(worst, 0.01 * big) << c.name << ": largest difference " << worst << " of " << big;
}

// The fields are name, shape code, parameters, step, profile path, ASYLIM and preferred
// orientation. Each step is sized to its parameter's scale.
const Case kCases[] = {
    {"zero point", 6, {{DS, 1, 0, 1.0f}}, 2e-3f},
    {"t1", 6, {{DS, 2, 0, 1.0f}}, 5e-5f},
    {"t2", 6, {{DS, 3, 0, 1.0f}}, 1e-6f},
    {"zero point, asymmetric", 4, {{DS, 1, 0, 1.0f}}, 2e-3f, false, 90.0f},
    {"zero point, axial divergence", 9, {{DS, 1, 0, 1.0f}}, 2e-3f},
    {"wavelength", 6, {{DS, 10, 0, 1.0f}}, 2e-5f},
    {"a*", 2, {{PH, 14, 1, 1.0f}}, 1e-5f},
    {"cos gamma* of phase 2", 3, {{PH, 19, 2, 1.0f}}, 1e-4f},
    {"U", 1, {{PH, 8, 1, 1.0f}}, 1e-3f},
    {"V", 1, {{PH, 9, 2, 1.0f}}, 1e-3f},
    {"W, axial divergence", 9, {{PH, 10, 1, 1.0f}}, 1e-3f},
    {"scale", 2, {{PH, 4, 1, 1.0f}}, 1e-2f},
    {"overall B", 2, {{PH, 5, 2, 1.0f}}, 1e-2f},
    {"preferred orientation G1", 3, {{PH, 6, 1, 1.0f}}, 1e-3f, false, 0.0f, true},
    {"preferred orientation G2", 3, {{PH, 7, 1, 1.0f}}, 1e-3f, false, 0.0f, true},
    {"Edgeworth kappa3", 5, {{PH, 1, 1, 1.0f}}, 1e-3f},
    {"Edgeworth kappa4", 5, {{PH, 2, 1, 1.0f}}, 1e-3f},
    {"eta", 6, {{PH, 1, 1, 1.0f}}, 1e-3f},
    {"eta slope", 6, {{PH, 2, 1, 1.0f}}, 2e-5f},
    {"eta curvature", 6, {{PH, 3, 2, 1.0f}}, 5e-7f},
    {"eta, axial divergence", 9, {{PH, 1, 1, 1.0f}}, 1e-3f},
    {"Pearson m", 7, {{PH, 1, 1, 1.0f}}, 1e-3f},
    {"Pearson m / 2theta", 7, {{PH, 2, 1, 1.0f}}, 3e-2f},
    {"Pearson m / 2theta^2", 7, {{PH, 3, 2, 1.0f}}, 1.0f},
    {"asymmetry A0", 8, {{PH, 20, 1, 1.0f}}, 1e-3f, false, 90.0f},
    {"asymmetry B0", 8, {{PH, 21, 1, 1.0f}}, 1e-3f, false, 90.0f},
    {"asymmetry A1", 1, {{PH, 22, 2, 1.0f}}, 1e-3f, false, 90.0f},
    {"asymmetry B1", 1, {{PH, 23, 2, 1.0f}}, 1e-3f, false, 90.0f},
    // The quadrature order follows the integration range, so S and D take
    // steps small enough to keep every reflection's order.
    {"S/L", 9, {{PH, 20, 1, 1.0f}}, 5e-6f},
    {"H/L", 9, {{PH, 21, 2, 1.0f}}, 5e-6f},
    {"atom x", 8, {{AT, 1, 1, 1.0f}}, 1e-4f},
    {"atom B", 8, {{AT, 4, 2, 1.0f}}, 1e-2f},
    {"occupancy", 8, {{AT, 5, 3, 1.0f}}, 1e-3f},
    {"b11", 8, {{AT, 6, 4, 1.0f}}, 1e-4f},
    // Ties: one term per variable and formula, whatever DRVREF summed.
    {"tied x of two atoms", 6, {{AT, 1, 1, 1.0f}, {AT, 1, 2, -1.0f}}, 1e-4f},
    {"tied U and W", 6, {{PH, 8, 1, 1.0f}, {PH, 10, 1, 0.5f}}, 1e-3f},
    {"tied scales of both phases", 7, {{PH, 4, 1, 1.0f}, {PH, 4, 2, 0.5f}}, 1e-2f},
    {"tied a* and b* of phase 1", 6, {{PH, 14, 1, 1.0f}, {PH, 15, 1, 1.0f}}, 1e-5f},
    // Ties across formulas: each parameter's entry through its own.
    {"tied S/L and H/L", 9, {{PH, 20, 1, 1.0f}, {PH, 21, 1, 1.0f}}, 5e-6f},
    {"tied zero point and wavelength", 6, {{DS, 1, 0, 10.0f}, {DS, 10, 0, 1.0f}}, 2e-5f},
    {"tied eta and eta slope", 6, {{PH, 1, 1, 1.0f}, {PH, 2, 1, 0.02f}}, 1e-3f},
    {"tied asymmetry A0 and B1", 8, {{PH, 20, 1, 1.0f}, {PH, 23, 1, 0.5f}}, 1e-3f, false, 90.0f},
    {"tied scale and W", 6, {{PH, 4, 1, 1.0f}, {PH, 10, 1, 0.5f}}, 1e-3f},
    {"tied zero point and t1, profile refinement", 6, {{DS, 1, 0, 1.0f}, {DS, 2, 0, 0.01f}}, 2e-3f, true},
    // Profile refinement: the intensities are the variables.
    {"intensity", 6, {{RI, 0, 3, 1.0f}}, 1.0f, true},
    {"tied intensities of two reflections", 2, {{RI, 0, 2, 1.0f}, {RI, 0, 5, 0.5f}}, 1.0f, true},
    {"zero point, profile refinement", 6, {{DS, 1, 0, 1.0f}}, 2e-3f, true},
    {"wavelength, profile refinement", 6, {{DS, 10, 0, 1.0f}}, 2e-5f, true},
};

INSTANTIATE_TEST_SUITE_P(Kinds, PntcalDeriv, ::testing::ValuesIn(kCases), [](const auto& info) {
  // Characters other than letters and digits become '_'. For example, "zero point, asymmetric"
  // becomes "zero_point__asymmetric". The resulting names must stay unique.
  std::string s = info.param.name;
  for (char& ch : s)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
});

}  // namespace
}  // namespace zorvel
