// The damping policy of the refinement steps, on its own.

#include "refine/stepctl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorvel {
namespace {

// A kept trial scales the damping by max(1/3, 1 - (2 rho - 1)^3): a model
// kept exactly (or bettered) lowers it threefold, half kept leaves it, a
// trial that gained little raises it towards twice.
TEST(STEPCT, KeptTrialFollowsTheGainRatio) {
  const struct {
    double rho, factor;
  } cases[] = {{1.0, 1.0 / 3.0}, {3.0, 1.0 / 3.0}, {0.5, 1.0}, {0.75, 0.875}, {0.25, 1.125}, {1e-9, 2.0}};
  for (const auto& c : cases) {
    STEPCT s{0.01, 16.0};
    STPACC(s, c.rho);
    EXPECT_NEAR(s.damp, 0.01 * c.factor, 1e-8) << c.rho;
    EXPECT_EQ(s.nu, 2.0) << c.rho;
  }
}

// Trials that lower nothing raise it by 2, 4, 8 ... in a row, from DMPREJ
// at least; one kept trial starts the row again.
TEST(STEPCT, FailuresInARowRaiseItFaster) {
  STEPCT s = STPNEW();
  EXPECT_EQ(s.damp, DMPSTA);
  s.damp = 0.2;
  const double after[] = {0.4, 1.6, 12.8, 204.8};
  for (double d : after) {
    STPREJ(s);
    EXPECT_NEAR(s.damp, d, d * 1e-12);
  }
  STPACC(s, 1.0);
  STPREJ(s);
  EXPECT_NEAR(s.damp, 204.8 / 3.0 * 2.0, 1e-9);
  // From near the floor the first failure goes to DMPREJ, then doubles on.
  s = STPNEW();
  s.damp = 1e-5;
  STPREJ(s);
  EXPECT_EQ(s.damp, DMPREJ);
  STPREJ(s);
  EXPECT_NEAR(s.damp, 4.0 * DMPREJ, 1e-12);
}

// However long the row, the damping stays within its bounds and finite.
TEST(STEPCT, StaysWithinBounds) {
  STEPCT s = STPNEW();
  for (int i = 0; i < 2000; ++i) STPREJ(s);
  EXPECT_EQ(s.damp, DMPMAX);
  EXPECT_TRUE(std::isfinite(s.nu));
  for (int i = 0; i < 2000; ++i) STPACC(s, 1.0);
  EXPECT_EQ(s.damp, DMPMIN);
}

// The ratio itself, and a model that promised nothing.
TEST(STEPCT, GainRatio) {
  EXPECT_DOUBLE_EQ(GAINRT(3.0, 4.0), 0.75);
  EXPECT_DOUBLE_EQ(GAINRT(-1.0, 4.0), -0.25);
  EXPECT_EQ(GAINRT(1e-6, 0.0), 1.0);
  EXPECT_EQ(GAINRT(0.0, 0.0), -1.0);
  EXPECT_EQ(GAINRT(1.0, NAN), 1.0);
}

// A halved trial that then kept little of its promise raises the damping as
// much as it shortened the step; one that kept it, or none halved, leaves it.
TEST(STEPCT, HalvedTrialRaisesTheDamping) {
  const struct {
    int h;
    double rho, damp;
  } cases[] = {{0, 0.0, 1e-3}, {1, 0.1, 2e-3}, {3, -1.0, 8e-3}, {200, 0.0, DMPMAX}, {3, 0.25, 1e-3}, {3, 0.9, 1e-3}};
  for (const auto& c : cases) {
    STEPCT s{1e-3, 4.0};
    STPSHT(s, c.h, c.rho);
    EXPECT_NEAR(s.damp, c.damp, c.damp * 1e-12) << c.h << " " << c.rho;
    EXPECT_EQ(s.nu, 4.0);
  }
}

// A trial that cannot be calculated keeps its direction and halves.
TEST(STEPCT, HalvingKeepsTheDirection) {
  float d[3] = {4.0f, -1.0f, 0.5f};
  STPHLV(d, 3);
  EXPECT_EQ(d[0], 2.0f);
  EXPECT_EQ(d[1], -0.5f);
  EXPECT_EQ(d[2], 0.25f);
}

}  // namespace
}  // namespace zorvel
