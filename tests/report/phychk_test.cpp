// Warnings for refined values that cannot be physical.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/formatter.h"
#include "report/phychk.h"
#include "symmetry/sgtab.h"

namespace zorvel {
namespace {

struct Checked {
  std::unique_ptr<Records> rec = std::make_unique<Records>();
  Records& r = *rec;
  int natom = 0;
  explicit Checked(int job = 1) {
    r.job.JOBTYP = job;
    r.job.NDSET = 1;
    r.ds.TTHMIN(1) = 10.0f;
    r.ds.TTHMAX(1) = 120.0f;
  }
  void phase(int p, const char* symbol) {
    SYMOPS& s = r.sym;
    SGTAB(symbol, s.LATTIC(p), s.LAUE(p), s.CENTRO(p), phase_cards(s, p), s.NSYM(p));
    r.ds.NPHASE(1) = p;
  }
  int atom(int p, const char* name, float x, float y, float z, float b = 0.5f, float n = 1.0f) {
    ++natom;
    ++r.ph.NATOM(p);
    r.at.ATNAME(natom).set(name);
    const float v[5] = {x, y, z, b, n};
    for (int i = 0; i < 5; ++i) r.at.ATPAR(i + 1, natom) = v[i];
    return natom;
  }
  std::string check() {
    std::string rep;
    attach_report(&rep);
    PHYCHK(r);
    attach_report(nullptr);
    return rep;
  }
};

// A site is shared through a card, the inverse half of a centrosymmetric
// list, a centring translation or a lattice translation; near positions are
// not one site.
TEST(PHYCHK, SharedSites) {
  struct Case {
    const char* symbol;
    float b[3];
    bool shared;
  };
  const Case cases[] = {
      {"P,1", {0.1f, 0.2f, 0.3f}, true},           {"P,1", {1.1f, -0.8f, 0.3f}, true},
      {"P,1", {-0.1f, -0.2f, -0.3f}, false},       {"P,1B", {-0.1f, -0.2f, -0.3f}, true},
      {"P,1B", {0.9f, 0.8f, 0.7f}, true},          {"I,4/M,3B,2/M", {0.6f, 0.7f, 0.8f}, true},
      {"P,1", {0.6f, 0.7f, 0.8f}, false},          {"P,1", {0.1005f, 0.2f, 0.3f}, true},
      {"P,1", {0.102f, 0.2f, 0.3f}, false},        {"P,1,2/M,1", {-0.1f, 0.2f, -0.3f}, true},
  };
  for (const Case& c : cases) {
    Checked run;
    run.phase(1, c.symbol);
    const int a = run.atom(1, "A", 0.1f, 0.2f, 0.3f);
    const int b = run.atom(1, "B", c.b[0], c.b[1], c.b[2]);
    EXPECT_EQ(shared_site(run.r, 1, a, b), c.shared)
        << c.symbol << " " << c.b[0] << " " << c.b[1] << " " << c.b[2];
  }
}

// Lowest and highest eta over the range: ends and a vertex inside, against
// the values by hand.
TEST(PHYCHK, EtaRange) {
  struct Case {
    float eta[3], lo, hi;
    float low, t_low, high, t_high;
  };
  const Case cases[] = {
      {{0.2f, 0.005f, 0.0f}, 10, 120, 0.25f, 10, 0.8f, 120},
      {{0.9f, -0.01f, 0.0f}, 10, 120, -0.3f, 120, 0.8f, 10},
      // 0.1 + 0.02 T - 0.0001 T^2: vertex at T = 100, eta 1.1
      {{0.1f, 0.02f, -1e-4f}, 10, 120, 0.29f, 10, 1.1f, 100},
      // vertex at 100 outside 10..60
      {{0.1f, 0.02f, -1e-4f}, 10, 60, 0.29f, 10, 0.94f, 60},
      // 0.5 - 0.02 T + 0.0001 T^2: minimum -0.5 at T = 100
      {{0.5f, -0.02f, 1e-4f}, 10, 120, -0.5f, 100, 0.31f, 10},
  };
  for (const Case& c : cases) {
    const EtaRange e = eta_range(c.eta, c.lo, c.hi);
    EXPECT_NEAR(e.low, c.low, 1e-5);
    EXPECT_NEAR(e.t_low, c.t_low, 1e-3);
    EXPECT_NEAR(e.high, c.high, 1e-5);
    EXPECT_NEAR(e.t_high, c.t_high, 1e-3);
  }
}

TEST(PHYCHK, WarningsAndNone) {
  Checked run;
  run.phase(1, "P,1B");
  run.r.ds.PKSHAP(1) = 9;
  const int fe = run.atom(1, "Fe", 0, 0, 0, -0.2f, 1.0f);
  run.atom(1, "Al", 0, 0, 0, 0.3f, 1.2f);   // on Fe's site: no occupancy warning
  run.atom(1, "O", 0.3f, 0.2f, 0.1f, 0.4f, 1.07f);
  run.atom(1, "O2", 0.5f, 0.5f, 0.5f, -1e-6f, 1.000001f);  // within the limits
  run.r.pc.ATVAR(4, fe) = 3;
  run.r.pc.ATCOEF(4, fe) = -2.0f;
  run.r.lsq.ESD(3) = 0.05f;
  float* ph = run.r.ph.PHPAR.at(1, 1, 1);
  ph[0] = 0.9f;
  ph[1] = 0.002f;  // eta 1.14 at 120
  ph[19] = -0.01f;
  ph[20] = 0.02f;
  EXPECT_EQ(run.check(),
            "\n  WARNING: Phase  1, atom Fe  : B =  -0.20000 +-  0.10000 is negative.\n"
            "\n  WARNING: Phase  1, atom O   : occupancy N =   1.07000 +-  0.00000 is above 1 on a site no other atom "
            "shares.\n"
            "\n  WARNING: Phase  1, data set  1: pseudo-Voigt eta =   1.14000 at 2-theta =  120.000 is above 1.\n"
            "\n  WARNING: Phase  1, data set  1: S/L =  -0.01000 +-  0.00000 is negative.\n");

  // Profile refinement has no atoms; eta of shape 6 below 0; S/L and H/L only
  // for shape 9.
  Checked prof(5);
  prof.phase(1, "P,1");
  prof.r.ds.PKSHAP(1) = 6;
  float* pp = prof.r.ph.PHPAR.at(1, 1, 1);
  pp[0] = -0.1f;
  pp[19] = -0.01f;
  EXPECT_EQ(prof.check(), "\n  WARNING: Phase  1, data set  1: pseudo-Voigt eta =  -0.10000 at 2-theta =   10.000 is below 0.\n");
  pp[0] = 0.5f;
  EXPECT_EQ(prof.check(), "");
}

}  // namespace
}  // namespace zorvel
