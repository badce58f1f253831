// Derivative rows of the structure-factor calculation against central
// differences of the quantities they stand for.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/records.h"
#include "crystal/strfac.h"
#include "sf_fixture.h"
#include "../common/param_name.h"

namespace zorvel {
namespace {

constexpr double kPi = 3.14159265358979323846;

// What the entry of a parameter stands for: I the intensity, H the width,
// 2T the angle 2-theta in degrees.
enum class Meaning { DI, I_DH, I_D2T, I };

// rec picks the record, index is the 1-based entry in it, atom is used only for 'A', delta is the
// half-step of the central difference, and m says what the derivative entry is compared to.
struct Param {
  const char* what;
  char rec;   // 'P' phase parameter, 'D' data-set parameter, 'A' atom parameter
  int index;
  int atom;
  double delta;
  Meaning m;
};

struct Case {
  const char* structure;
  int pofunc;
  float g1, g2;
  // The last atom's occupancy is set from this field in setup.
  float occ_last;  // occupancy of the last atom (0 tests the zero divisor)
  std::vector<Param> params;
};

// Shape, asymmetry, zero point and t2 entries are checked as the intensity itself; scale, B and
// G1, G2 as dI; U, V, W through the width; the reciprocal cell and wavelength through 2-theta.
const std::vector<Param> kPhaseAndDataSet = {
    {"shape 1", 'P', 1, 0, 1e-3, Meaning::I},      {"shape 3", 'P', 3, 0, 1e-3, Meaning::I},
    {"asymmetry 20", 'P', 20, 0, 1e-3, Meaning::I}, {"asymmetry 23", 'P', 23, 0, 1e-3, Meaning::I},
    {"zero point", 'D', 1, 0, 1e-3, Meaning::I},   {"t2", 'D', 3, 0, 1e-3, Meaning::I},
    {"scale", 'P', 4, 0, 1e-3, Meaning::DI},       {"overall B", 'P', 5, 0, 1e-3, Meaning::DI},
    {"G1", 'P', 6, 0, 1e-3, Meaning::DI},          {"G2", 'P', 7, 0, 1e-3, Meaning::DI},
    {"U", 'P', 8, 0, 1e-4, Meaning::I_DH},         {"V", 'P', 9, 0, 1e-4, Meaning::I_DH},
    {"W", 'P', 10, 0, 1e-4, Meaning::I_DH},        {"a*", 'P', 14, 0, 1e-5, Meaning::I_D2T},
    {"b*", 'P', 15, 0, 1e-5, Meaning::I_D2T},      {"c*", 'P', 16, 0, 1e-5, Meaning::I_D2T},
    {"cos alpha*", 'P', 17, 0, 1e-4, Meaning::I_D2T}, {"cos beta*", 'P', 18, 0, 1e-4, Meaning::I_D2T},
    {"cos gamma*", 'P', 19, 0, 1e-4, Meaning::I_D2T}, {"wavelength", 'D', 10, 0, 1e-4, Meaning::I_D2T},
};

// p runs 1-11 over x, y, z, B, occupancy and the six anisotropic values; each step is set for its
// parameter.
std::vector<Param> atom_params(int atom, std::vector<int> which) {
  static const char* names[] = {"", "x", "y", "z", "B", "occupancy", "b11", "b22", "b33", "b12", "b13", "b23"};
  static const double deltas[] = {0, 2e-4, 2e-4, 2e-4, 1e-2, 1e-3, 1e-4, 1e-4, 1e-4, 1e-4, 1e-4, 1e-4};
  std::vector<Param> out;
  for (int p : which) out.push_back({names[p], 'A', p, atom, deltas[p], Meaning::DI});
  return out;
}

std::vector<Param> join(std::vector<Param> a, const std::vector<Param>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// quartz: no centre, f' and f''; O in a general position with all six
// anisotropic values (beta_ij). zircon: half list, I centring, u_ij on O.
const Case kCases[] = {
    {"quartz", 0, 0.3f, 0.8f, 1.0f,
     join(kPhaseAndDataSet, join(atom_params(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), atom_params(1, {1, 4})))},
    {"quartz", 1, 0.9f, 0.0f, 1.0f, join({{"Dollase G1", 'P', 6, 0, 1e-3, Meaning::DI}}, atom_params(2, {1, 5}))},
    {"quartz", 0, 0.3f, 0.8f, 0.0f, atom_params(2, {5})},  // zero occupancy: a finite entry
    {"zircon", 0, 0.2f, 0.5f, 0.95f,
     join(kPhaseAndDataSet, atom_params(3, {2, 3, 5, 6, 7, 8, 11}))},
    {"corundum", 0, 0.2f, 0.5f, 1.0f, join(atom_params(1, {3, 6, 8, 9}), atom_params(2, {1, 4, 5}))},
    // rutile: isotropic atoms whose anisotropic values are refined from 0.
    {"rutile", 0, 0.2f, 0.5f, 1.0f, join(atom_params(1, {6, 8}), atom_params(2, {6, 8, 9}))},
};

// Points straight into the records so the test can shift one value and put it back.
float* param_ptr(Records& r, const Param& p) {
  switch (p.rec) {
    case 'P': return &r.ph.PHPAR(p.index, 1, 1);
    case 'D': return &r.ds.DSPAR(p.index, 1);
    default: return &r.at.ATPAR(p.index, p.atom);
  }
}

// Makes the parameter refined variable var with coefficient coef; DRVREF row var then holds coef
// times the derivative.
void set_code(Records& r, const Param& p, int var, float coef) {
  switch (p.rec) {
    case 'P': r.pc.PHVAR(p.index, 1, 1) = var; r.pc.PHCOEF(p.index, 1, 1) = coef; break;
    case 'D': r.pc.DSVAR(p.index, 1) = var; r.pc.DSCOEF(p.index, 1) = coef; break;
    default: r.pc.ATVAR(p.index, p.atom) = var; r.pc.ATCOEF(p.index, p.atom) = coef; break;
  }
}

std::unique_ptr<Records> setup(const Case& c) {
  sftest::Structure s = sftest::load(c.structure);
  if (std::string(c.structure) == "quartz") {
    // Quartz's second atom gets all six anisotropic values nonzero so every term of the tensor is
    // exercised.
    const float beta[6] = {0.006f, 0.007f, 0.005f, 0.002f, -0.001f, 0.0015f};
    for (int q = 0; q < 6; ++q) s.atoms[1].beta[q] = beta[q];
  }
  s.atoms.back().occ = c.occ_last;
  auto r = std::make_unique<Records>();
  sftest::fill(*r, s);
  Records& q = *r;
  q.job.POFUNC = c.pofunc;
  q.ph.POVEC(1, 1, 1) = 1.0f;
  q.ph.POVEC(3, 1, 1) = 1.0f;
  q.ph.PHPAR(4, 1, 1) = 1.3f;
  q.ph.PHPAR(5, 1, 1) = 0.4f;
  q.ph.PHPAR(6, 1, 1) = c.g1;
  q.ph.PHPAR(7, 1, 1) = c.g2;
  q.ph.PHPAR(8, 1, 1) = 0.02f;
  q.ph.PHPAR(9, 1, 1) = -0.01f;
  q.ph.PHPAR(10, 1, 1) = 0.03f;
  // A K-alpha doublet: every third reflection from lambda2, which moves with
  // the refined wavelength at its ratio to lambda1.
  q.ds.DSPAR(10, 1) = q.ds.WAVE(1, 1);
  q.ds.WAVE(2, 1) = q.ds.WAVE(1, 1) * 1.00248f;
  // The ratio lambda2 / lambda1, so lambda2 follows DSPAR 10 when WAVSET is run.
  q.ds.WAVRAT(1) = q.ds.WAVE(2, 1) / q.ds.WAVE(1, 1);
  q.ds.WRATIO(2, 1) = 0.5f;
  for (int n = 1; n <= q.rf.NREFPH(1, 1); ++n) {
    // Every third reflection is of component 2, column 6 cycles 1-5, and LP runs 1.1, 1.2, ... so
    // no two reflections share the same factors.
    q.rf.RFHKL(5, n, 1) = n % 3 == 0 ? 2 : 1;
    q.rf.RFHKL(6, n, 1) = 1 + n % 5;
    q.rf.RFLP(n, 1) = 1.0f + 0.1f * n;
  }
  return r;
}

double quantity(const Records& r, int n, Meaning m) {
  switch (m) {
    case Meaning::I_DH: return r.rf.RFFWHM(n, 1);
    // RFTHET is scaled by 360/pi, twice the radians-to-degrees factor, to give 2-theta in degrees.
    case Meaning::I_D2T: return r.rf.RFTHET(n, 1) * 360.0 / kPi;
    default: return r.rf.RFICAL(n, 1);
  }
}

class Derivatives : public testing::TestWithParam<int> {};

// Per parameter: a fresh setup, one run with the parameter coded as variable 2 to read the
// analytic entries and intensities, then two runs with the value shifted by plus and minus delta
// and no variables.
TEST_P(Derivatives, MatchCentralDifferences) {
  const Case& c = kCases[GetParam()];
  for (const Param& p : c.params) {
    auto r = setup(c);
    Records& q = *r;
    const float coef = 0.7f;
    q.pc.NVAR = 2;
    set_code(q, p, 2, coef);
    sftest::run_sf(q);
    const int nref = q.rf.NREFPH(1, 1);
    std::vector<double> entry(nref + 1), inten(nref + 1);
    double emax = 0;
    for (int n = 1; n <= nref; ++n) {
      entry[n] = q.lsq.DRVREF(2, n);
      inten[n] = q.rf.RFICAL(n, 1);
      // Variable 1 is declared through NVAR = 2 but coded to nothing, so its row must stay zero.
      EXPECT_EQ(q.lsq.DRVREF(1, n), 0.0f) << p.what;  // an unused variable gets no entry
      ASSERT_TRUE(std::isfinite(entry[n])) << p.what;
      emax = std::max(emax, std::fabs(entry[n]));
    }
    // A parameter whose entries are all zero would make the comparison below pass trivially, so
    // that case fails here.
    ASSERT_GT(emax, 0.0) << c.structure << " " << p.what;

    // NVAR = 0 skips the derivative rows while the shifted values are computed.
    q.pc.NVAR = 0;
    float* v = param_ptr(q, p);
    const float v0 = *v;
    const float vp = static_cast<float>(v0 + p.delta), vm = static_cast<float>(v0 - p.delta);
    std::vector<double> plus(nref + 1), minus(nref + 1);
    auto run_at = [&](float x, std::vector<double>& out) {
      *v = x;
      // WAVSET carries a changed DSPAR 10 into WAVE before each run; it is run again after
      // restoring v0.
      WAVSET(q.ds, 1);
      sftest::run_sf(q);
      for (int n = 1; n <= nref; ++n) out[n] = quantity(q, n, p.m);
    };
    run_at(vp, plus);
    run_at(vm, minus);
    *v = v0;
    WAVSET(q.ds, 1);
    for (int n = 1; n <= nref; ++n) {
      // Divides by the float-rounded step actually taken rather than 2 delta: with v0 = 4.9 and
      // delta 1e-4 the two floats differ from 2e-4 in the last digits.
      const double fd = (plus[n] - minus[n]) / (double(vp) - double(vm));
      double want = 0;
      switch (p.m) {
        case Meaning::DI: want = coef * fd; break;
        case Meaning::I_DH: case Meaning::I_D2T: want = coef * inten[n] * fd; break;
        case Meaning::I: want = coef * inten[n]; break;
      }
      // The tolerance scales with the largest entry, so small entries are held to the same
      // absolute bound.
      EXPECT_NEAR(entry[n], want, 2e-3 * emax)
          << c.structure << " pofunc " << c.pofunc << " " << p.what << " reflection " << n;
    }
  }
}

// One instance per entry of kCases, named from its index and structure.
INSTANTIATE_TEST_SUITE_P(Cases, Derivatives, testing::Range(0, int(std::size(kCases))),
                         [](const auto& i) { return param_name(i.index, kCases[i.param].structure); });

}  // namespace
}  // namespace zorvel
