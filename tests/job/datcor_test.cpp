// Offset, absorption and count-variance corrections of measured points.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "job/datcor.h"

namespace zorvel {
namespace {

Slice<float> slice(std::vector<float>& v) { return {v.data(), static_cast<int>(v.size())}; }

TEST(SUBOFF, LowersIntensityAndBackgroundNotBeyondN) {
  std::vector<float> y = {100, 60, 20, 7}, b = {55, 50, 45, 7};
  SUBOFF(50.0f, slice(y), slice(b), 3);
  EXPECT_EQ(y, (std::vector<float>{50, 10, -30, 7}));
  EXPECT_EQ(b, (std::vector<float>{5, 0, -5, 7}));
}

// The transmission against the integral over the cylinder's cross-section
// of exp(-mu (path in + path out)), by 64 x 64 Gauss-Legendre points (python):
// mu R, 2-theta, A.
TEST(CYLTRN, CloseToTheExactTransmission) {
  struct Case {
    float mur, tth;
    double exact, within;  // relative
  };
  const Case cases[] = {
      {0.1f, 0, 0.84437, 0.002},   {0.1f, 90, 0.84617, 0.002},  {0.1f, 180, 0.84855, 0.002},
      {0.25f, 0, 0.65668, 0.003},  {0.25f, 90, 0.66556, 0.003}, {0.25f, 135, 0.67322, 0.003},
      {0.5f, 0, 0.43486, 0.004},   {0.5f, 45, 0.44150, 0.004},  {0.5f, 90, 0.45912, 0.004},
      {0.5f, 135, 0.47880, 0.004}, {0.5f, 180, 0.48788, 0.004}, {0.75f, 0, 0.29071, 0.004},
      {0.75f, 90, 0.32855, 0.004}, {0.75f, 180, 0.37117, 0.004}, {1.0f, 0, 0.19643, 0.012},
      {1.0f, 90, 0.24377, 0.012},  {1.0f, 180, 0.29509, 0.012},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(CYLTRN(c.mur, c.tth) / c.exact, 1.0, c.within) << "mu R " << c.mur << " at " << c.tth;
  // muR 0.5 at 2-theta 90 (sin^2 = 0.5): exp(-(1.7133 - 0.0184) 0.5 + (0.0927 + 0.1875) 0.25)
  EXPECT_NEAR(CYLTRN(0.5f, 90.0f), std::exp(-0.7774), 1e-5);
}

TEST(CYLABS, DividesCountsAndBackgroundByTheTransmission) {
  std::vector<float> tth = {90.0f, 0.0f, 40.0f}, y = {1000.0f, 1000.0f, 7.0f}, b = {200.0f, 50.0f, 7.0f},
                     v = {1000.0f, 900.0f, 7.0f};
  ASSERT_TRUE(CYLABS(5, 0.5f, slice(tth), slice(y), slice(b), slice(v), 2));
  const double t90 = std::exp(-0.7774), t0 = std::exp(-1.7133 * 0.5 + 0.0927 * 0.25);
  EXPECT_NEAR(y[0], 1000.0 / t90, 0.05);
  EXPECT_NEAR(b[0], 200.0 / t90, 0.01);
  EXPECT_NEAR(v[0], 1000.0 / (t90 * t90), 0.1);
  EXPECT_NEAR(y[1], 1000.0 / t0, 0.05);
  EXPECT_NEAR(v[1], 900.0 / (t0 * t0), 0.1);
  EXPECT_EQ(y[2], 7.0f) << "beyond n";
  // Far outside the formula's range the transmission passes 1 at high angles.
  std::vector<float> back = {170.0f};
  EXPECT_GT(CYLTRN(4.0f, 170.0f), 1.0f);
  EXPECT_FALSE(CYLABS(5, 4.0f, slice(back), slice(y), slice(b), slice(v), 1));
}

TEST(CYLABS, OtherGeometriesUnchanged) {
  for (int geom : {1, 2, 3, 4, 6}) {
    std::vector<float> tth = {40.0f}, y = {123.0f}, b = {5.0f}, v = {123.0f};
    EXPECT_TRUE(CYLABS(geom, 0.5f, slice(tth), slice(y), slice(b), slice(v), 1));
    EXPECT_EQ(y[0], 123.0f) << "geometry " << geom;
    EXPECT_EQ(b[0], 5.0f) << "geometry " << geom;
    EXPECT_EQ(v[0], 123.0f) << "geometry " << geom;
  }
}

TEST(CNTVAR, SigmaZeroGivesCountsAndZeroBecomesOne) {
  std::vector<float> y = {5, 0, 7, 0, 9, -3, 4}, v(7, -99.0f);
  CNTVAR(7, slice(y), 0.02f, 0.0f, slice(v));
  EXPECT_EQ(v, (std::vector<float>{5, 1, 7, 1, 9, -3, 4}));
}

TEST(CNTVAR, LinearStretchHasDerivativeRisePerStep) {
  // y rises by c = 3 per step h = 0.5: D = c / h = 6, V = D^2 sigma^2 + y.
  const int n = 8;
  std::vector<float> y(n), v(n);
  for (int i = 0; i < n; ++i) y[i] = 100.0f + 3.0f * i;
  CNTVAR(n, slice(y), 0.5f, 0.1f, slice(v));
  for (int i = 2; i < n - 2; ++i) EXPECT_NEAR(v[i], 36.0 * 0.01 + y[i], 1e-4) << "point " << i + 1;
  for (int i : {0, 1, n - 2, n - 1}) EXPECT_EQ(v[i], y[i]) << "end point " << i + 1;
}

TEST(CNTVAR, FewPointsTouchOnlyTheirOwn) {
  // Fewer than five points: no inner point, every point its count, and the
  // neighbours in the shared arrays (the next data set) are left alone.
  for (int n = 1; n <= 4; ++n) {
    std::vector<float> y = {-1, -1, 10, 0, 30, 40, -1, -1}, v(8, -7.0f);
    Slice<float> ys{y.data() + 2, 6}, vs{v.data() + 2, 6};
    CNTVAR(n, ys, 0.01f, 5.0f, vs);
    for (int i = 0; i < 8; ++i) {
      const bool own = i >= 2 && i < 2 + n;
      const float want = own ? (y[i] == 0.0f ? 1.0f : y[i]) : -7.0f;
      EXPECT_EQ(v[i], want) << "n " << n << " slot " << i;
    }
  }
}

}  // namespace
}  // namespace zorvel
