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

TEST(CYLABS, TransmissionAtNinetyDegrees) {
  // muR 0.5 at 2-theta 90 (sin^2 = 0.5): exp(-(1.7133 - 0.0184) 0.5 + (0.0927 + 0.1875) 0.25)
  std::vector<float> tth = {90.0f, 0.0f}, y = {1000.0f, 1000.0f};
  CYLABS(5, 0.5f, slice(tth), slice(y), 2);
  EXPECT_NEAR(y[0], 1000.0 * std::exp(-0.7774), 0.01);
  EXPECT_NEAR(y[0], 459.6, 0.05);
  // At 2-theta 0 only the sin-free terms remain.
  EXPECT_NEAR(y[1], 1000.0 * std::exp(-1.7133 * 0.5 + 0.0927 * 0.25), 0.01);
}

TEST(CYLABS, OtherGeometriesUnchanged) {
  for (int geom : {1, 2, 3, 4, 6}) {
    std::vector<float> tth = {40.0f}, y = {123.0f};
    CYLABS(geom, 0.5f, slice(tth), slice(y), 1);
    EXPECT_EQ(y[0], 123.0f) << "geometry " << geom;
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
