// Structure factors, intensities, derivatives, preferred orientation, F(000).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "crystal/lpfact.h"
#include "crystal/strfac.h"
#include "sf_fixture.h"

namespace zorvel {
namespace {

using sftest::Structure;

constexpr double kPi = 3.14159265358979323846;

// |F(-h)|^2 of reflection n by the reference sum.
double mate_f2(Records& r, int n) {
  for (int i = 1; i <= 3; ++i) r.rf.RFHKL(i, n, 1) = -r.rf.RFHKL(i, n, 1);
  const double f2 = std::norm(sftest::reference_sf(r, n));
  for (int i = 1; i <= 3; ++i) r.rf.RFHKL(i, n, 1) = -r.rf.RFHKL(i, n, 1);
  return f2;
}

// Real structures against cctbx (tools/gen_sf_fixtures.py): X-ray with and
// without f', f'', neutron, isotropic and each anisotropic type, half and
// complete card lists, every centring but A/B/C. Where f'' breaks Friedel's
// law (quartz), F*F and the intensity are the mean of |F(h)|^2 and
// |F(-h)|^2, and A, B those of F(h) scaled to its root.
class AgainstCctbx : public testing::TestWithParam<const char*> {};

TEST_P(AgainstCctbx, AandBandF2) {
  const Structure s = sftest::load(GetParam());
  auto r = std::make_unique<Records>();
  sftest::fill(*r, s);
  sftest::run_sf(*r);
  const bool friedel = std::string(GetParam()) == "quartz";
  int differ = 0;
  for (std::size_t i = 0; i < s.refs.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const sftest::Ref& f = s.refs[i];
    const double mean = friedel ? (f.F2 + mate_f2(*r, n)) / 2.0 : f.F2;
    const double k = f.F2 > 0.0 ? std::sqrt(mean / f.F2) : 1.0;
    differ += std::fabs(mean - f.F2) > 0.01 * f.F2;
    const double F = std::sqrt(f.F2);
    const double tol = 5e-4 + 2e-6 * F;
    EXPECT_NEAR(r->rf.RFA(n, 1), k * f.A, tol) << s.name << " " << f.h << f.k << f.l;
    EXPECT_NEAR(r->rf.RFB(n, 1), k * f.B, tol) << s.name << " " << f.h << f.k << f.l;
    const double f2 = double(r->rf.RFA(n, 1)) * r->rf.RFA(n, 1) + double(r->rf.RFB(n, 1)) * r->rf.RFB(n, 1);
    EXPECT_NEAR(f2, mean, 5e-4 + 4e-6 * mean) << s.name << " " << f.h << f.k << f.l;
    // With scale 1, LP 1, multiplicity 1 and no overall B the intensity is |F|^2.
    EXPECT_NEAR(r->rf.RFICAL(n, 1), mean, 5e-4 + 4e-6 * mean);
  }
  // The fixture shows the fault: several of its reflections are off the mean.
  if (friedel) {
    EXPECT_GT(differ, 5);
  }
}

INSTANTIATE_TEST_SUITE_P(RealStructures, AgainstCctbx,
                         testing::Values("nacl", "rutile", "zircon", "quartz", "diamond",
                                         "corundum", "zincite"),
                         [](const auto& i) { return std::string(i.param); });

// The fast sum agrees with the slow reference by definition, also for
// indices and parameters the fixtures do not hold (high indices, an atom in a
// general position with all six anisotropic values, every type of them).
TEST(Ordsf, AgreesWithReference) {
  for (const char* name : {"quartz", "zircon", "corundum"}) {
    for (int anityp = 0; anityp <= 2; ++anityp) {
      Structure s = sftest::load(name);
      s.anityp = anityp;
      // A general position with a full tensor in each structure's last atom.
      Structure::Atom& a = s.atoms.back();
      const float gen[3] = {0.1234f, 0.3456f, 0.0789f};
      const float beta[3][6] = {{0.004f, 0.005f, 0.003f, 0.001f, -0.0008f, 0.0006f},
                                {0.9f, 1.1f, 0.8f, 0.2f, -0.15f, 0.1f},
                                {0.012f, 0.014f, 0.010f, 0.003f, -0.002f, 0.0015f}};
      for (int i = 0; i < 3; ++i) a.x[i] = gen[i];
      for (int q = 0; q < 6; ++q) a.beta[q] = beta[anityp][q];
      a.mult = s.nsym * (s.centro == 2 ? 2 : 1) *
               (s.lattic == 'P' ? 1 : s.lattic == 'F' ? 4 : s.lattic == 'R' ? 3 : 2);
      s.refs.push_back({5, 3, 8, 0, 0, 0});  // allowed by I and R centring
      s.refs.push_back({1, -3, 10, 0, 0, 0});
      auto r = std::make_unique<Records>();
      sftest::fill(*r, s);
      sftest::run_sf(*r);
      const bool friedel = std::string(name) == "quartz";
      for (int n = 1; n <= r->rf.NREFPH(1, 1); ++n) {
        const std::complex<double> F = sftest::reference_sf(*r, n);
        const double mean = friedel ? (std::norm(F) + mate_f2(*r, n)) / 2.0 : std::norm(F);
        const double k = std::norm(F) > 0.0 ? std::sqrt(mean / std::norm(F)) : 1.0;
        const double tol = 1e-4 + 1e-5 * std::abs(F);
        EXPECT_NEAR(r->rf.RFA(n, 1), k * F.real(), tol) << name << " anityp " << anityp << " ref " << n;
        EXPECT_NEAR(r->rf.RFB(n, 1), k * F.imag(), tol) << name << " anityp " << anityp << " ref " << n;
      }
    }
  }
}

// A centrosymmetric half list with the origin on the centre: B vanishes
// unless f'' is present, and then B = sum f'' C.
TEST(Ordsf, CentrosymmetricB) {
  Structure s = sftest::load("rutile");
  auto r = std::make_unique<Records>();
  sftest::fill(*r, s);
  sftest::run_sf(*r);
  for (int n = 1; n <= r->rf.NREFPH(1, 1); ++n) EXPECT_EQ(r->rf.RFB(n, 1), 0.0f);
  r->sc.FDPRIM(1, 1) = 0.5f;  // Ti
  sftest::run_sf(*r);
  bool nonzero = false;
  for (int n = 1; n <= r->rf.NREFPH(1, 1); ++n) nonzero = nonzero || std::fabs(r->rf.RFB(n, 1)) > 1e-3f;
  EXPECT_TRUE(nonzero);
}

// Angles, widths and intensity follow the current cell, wavelength, widths
// and the intensity factors; a phase without atoms still gets its angles.
TEST(Ordsf, IntensityFactorsAndAngles) {
  Structure s = sftest::load("nacl");
  auto r = std::make_unique<Records>();
  sftest::fill(*r, s);
  Records& q = *r;
  q.ph.PHPAR(4, 1, 1) = 2.5f;   // scale
  q.ph.PHPAR(5, 1, 1) = 0.7f;   // overall B
  q.ph.PHPAR(8, 1, 1) = 0.02f;  // U
  q.ph.PHPAR(9, 1, 1) = -0.01f; // V
  q.ph.PHPAR(10, 1, 1) = 0.03f; // W
  q.ds.WAVE(2, 1) = 1.5444f;
  q.ds.WRATIO(2, 1) = 0.5f;
  q.rf.RFHKL(5, 2, 1) = 2;      // second reflection from lambda2
  q.rf.RFHKL(6, 2, 1) = 8;
  q.rf.RFLP(2, 1) = 3.0f;
  sftest::run_sf(q);
  for (int n : {1, 2}) {
    const int comp = q.rf.RFHKL(5, n, 1);
    const double h = q.rf.RFHKL(1, n, 1), k = q.rf.RFHKL(2, n, 1), l = q.rf.RFHKL(3, n, 1);
    const double a = s.cell[0];
    const double s2 = (h * h + k * k + l * l) / (a * a) / 4.0;
    const double theta = std::asin(std::sqrt(4 * s2) * q.ds.WAVE(comp, 1) / 2.0);
    EXPECT_NEAR(q.rf.RFTHET(n, 1), theta, 2e-6);
    const double t = std::tan(theta);
    EXPECT_NEAR(q.rf.RFFWHM(n, 1), std::sqrt(0.02 * t * t - 0.01 * t + 0.03), 1e-5);
    const double f2 = double(q.rf.RFA(n, 1)) * q.rf.RFA(n, 1) + double(q.rf.RFB(n, 1)) * q.rf.RFB(n, 1);
    const double want = 2.5 * q.ds.WRATIO(comp, 1) * q.rf.RFHKL(6, n, 1) * q.rf.RFLP(n, 1) *
                        std::exp(-2 * 0.7 * s2) * f2;
    EXPECT_NEAR(q.rf.RFICAL(n, 1), want, 2e-6 * want);
  }
  q.ph.NATOM(1) = 0;
  q.ph.PHPAR(14, 1, 1) *= 1.01f;  // a* up: angles follow
  const float before = q.rf.RFTHET(1, 1);
  sftest::run_sf(q);
  EXPECT_GT(q.rf.RFTHET(1, 1), before);
  for (int n = 1; n <= q.rf.NREFPH(1, 1); ++n) {
    EXPECT_EQ(q.rf.RFA(n, 1), 0.0f);
    EXPECT_EQ(q.rf.RFICAL(n, 1), 0.0f);
  }
}

// The Lorentz-polarisation factor follows the angle of the current cell in
// every geometry, whatever the list held before (a stale factor would tie
// the fit to its starting cell).
TEST(Ordsf, LorentzPolarisationAtTheCurrentAngle) {
  Structure s = sftest::load("nacl");
  auto r = std::make_unique<Records>();
  sftest::fill(*r, s);
  Records& q = *r;
  q.ds.WAVE(2, 1) = 1.5444f;
  q.rf.RFHKL(5, 2, 1) = 2;
  for (int geom = 1; geom <= 6; ++geom) {
    q.ds.GEOM(1) = geom;
    q.ds.MONANG(1) = geom == 4 ? 0.9f : 27.2f;
    q.ds.ANAANG(1) = 30.0f;
    q.ph.PHPAR(14, 1, 1) *= 1.003f;
    for (int n = 1; n <= q.rf.NREFPH(1, 1); ++n) q.rf.RFLP(n, 1) = 7.0f;
    sftest::run_sf(q);
    for (int n = 1; n <= q.rf.NREFPH(1, 1); ++n) {
      const float want = LPFACT(geom, q.ds.MONANG(1), 30.0f, q.rf.RFTHET(n, 1));
      EXPECT_EQ(q.rf.RFLP(n, 1), want) << geom << " " << n;
      EXPECT_NE(want, 7.0f);
    }
  }
}

TEST(Ordsf, NoVariablesLeaveDerivativeRowsAlone) {
  Structure s = sftest::load("quartz");
  auto r = std::make_unique<Records>();
  sftest::fill(*r, s);
  r->pc.ATVAR(1, 1) = 1;  // a code without NVAR: no refinement runs
  r->lsq.DRVREF(1, 1) = 42.0f;
  sftest::run_sf(*r);
  EXPECT_EQ(r->lsq.DRVREF(1, 1), 42.0f);
}

TEST(Prefor, SpecialValues) {
  const double gs[3][3] = {{0.04, 0, 0}, {0, 0.04, 0}, {0, 0, 0.01}};
  const float u[3] = {0, 0, 1};
  const double par[3] = {0, 0, 2}, perp[3] = {1, 0, 0}, gen[3] = {1, 1, 1};
  auto s2of = [&](const double* h) {
    return (h[0] * h[0] * 0.04 + h[1] * h[1] * 0.04 + h[2] * h[2] * 0.01) / 4.0;
  };
  double d1, d2;
  struct Row { int fn; float g1, g2; const double* h; double p; };
  const double e1 = std::exp(-0.3 * (kPi / 2) * (kPi / 2));
  const Row rows[] = {
      {0, 0.0f, 0.4f, gen, 1.0},               // exponential, G1 = 0
      {0, 0.8f, 1.0f, gen, 1.0},               // exponential, G2 = 1
      {0, 0.3f, 0.0f, par, 1.0},               // parallel: alpha = 0
      {0, 0.3f, 0.2f, perp, 0.2 + 0.8 * e1},   // perpendicular: alpha = pi/2
      {1, 1.0f, 0.0f, gen, 1.0},               // Dollase, G1 = 1
      {1, 0.5f, 0.0f, par, std::pow(0.25, -1.5)},
      {1, 0.5f, 0.0f, perp, std::pow(2.0, -1.5)},
  };
  for (const Row& w : rows) {
    const double p = PREFOR(w.fn, u, w.g1, w.g2, gs, w.h, s2of(w.h), d1, d2);
    EXPECT_NEAR(p, w.p, 1e-6 * w.p) << w.fn << " " << w.g1 << " " << w.g2;
  }
}

// Undefined factors end the run instead of reaching the listing.
TEST(Prefor, UndefinedFactorsStop) {
  const double gs[3][3] = {{0.04, 0, 0}, {0, 0.04, 0}, {0, 0, 0.01}};
  const double h[3] = {1, 1, 1};
  const float zero[3] = {0, 0, 0}, u[3] = {0, 0, 1};
  struct Row { int fn; const float* v; float g1; const char* line; };
  const Row rows[] = {
      {0, zero, 0.2f, "ERROR: The preferred orientation vector is zero."},
      {1, u, 0.0f, "ERROR: The preferred orientation parameter G1 must be above 0 in the Dollase function."},
      {1, u, -0.5f, "ERROR: The preferred orientation parameter G1 must be above 0 in the Dollase function."},
  };
  for (const Row& w : rows) {
    std::string rep;
    attach_report(&rep);
    double d1, d2;
    try {
      PREFOR(w.fn, w.v, w.g1, 0.0f, gs, h, 0.0225, d1, d2);
      ADD_FAILURE() << w.line;
    } catch (const Stop& s) {
      EXPECT_EQ(s.status, 1);
    }
    attach_report(nullptr);
    EXPECT_EQ(rep, std::string("\n  ") + w.line + "\n");
  }
}

TEST(Sumf00, SumsAtZeroAngle) {
  Structure s = sftest::load("zircon");
  auto r = std::make_unique<Records>();
  sftest::fill(*r, s);
  Records& q = *r;
  float f000[2];
  SUMF00(f000, 1, q.ph.NATOM(1), {q.at.ATPAR.at(1, 1), MAXAT}, {q.sc.SFCOEF.at(1, 1, 1), MAXAT},
         {q.sc.FPRIM.at(1, 1), MAXAT}, {q.sc.FDPRIM.at(1, 1), MAXAT}, {q.sc.ATTYPE.at(1, 1), MAXAT},
         {q.at.ATMULT.at(1), MAXAT}, q.sym.NSYM(1));
  double a = 0, b = 0;
  for (const auto& at : s.atoms) {
    for (const auto& t : s.types)
      if (t.name == at.type) {
        const double f0 = t.coef[0] + t.coef[2] + t.coef[4] + t.coef[6] + t.coef[8];
        a += (f0 + t.fp) * at.occ * at.mult;
        b += t.fpp * at.occ * at.mult;
      }
  }
  EXPECT_NEAR(f000[0], a, 1e-4 * a);
  EXPECT_NEAR(f000[1], b, 1e-4 * b);
  // Neutrons: the lengths alone.
  SUMF00(f000, 2, q.ph.NATOM(1), {q.at.ATPAR.at(1, 1), MAXAT}, {q.sc.SFCOEF.at(1, 1, 1), MAXAT},
         {q.sc.FPRIM.at(1, 1), MAXAT}, {q.sc.FDPRIM.at(1, 1), MAXAT}, {q.sc.ATTYPE.at(1, 1), MAXAT},
         {q.at.ATMULT.at(1), MAXAT}, q.sym.NSYM(1));
  double an = 0;
  for (const auto& at : s.atoms)
    for (const auto& t : s.types)
      if (t.name == at.type) an += t.fp * at.occ * at.mult;
  EXPECT_NEAR(f000[0], an, 1e-4 * an);
}

}  // namespace
}  // namespace zorvel

namespace zorvel {
namespace {

// A phase without atoms after a full atom table starts one past its end.
TEST(Sfargs, PhaseWithoutAtomsAfterFullTable) {
  sftest::Structure s = sftest::load("nacl");
  auto r = std::make_unique<Records>();
  sftest::fill(*r, s);
  r->ph.NATOM(1) = 0;
  r->rf.RFA(1, 1) = 5.0f;
  SFKIND(sfargs(*r, 1, 1, MAXAT + 1, 1));
  EXPECT_EQ(r->rf.RFA(1, 1), 0.0f);
  EXPECT_GT(r->rf.RFTHET(1, 1), 0.0f);
}

}  // namespace
}  // namespace zorvel
