// The 2-theta map through SCALE pairs and the silicon lattice constant.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "job/rdscl.h"

namespace zorvel {
namespace {

// Wraps a whole vector as a slice whose length is the vector's size, so the slice spans every
// element.
Slice<float> slice(std::vector<float>& v) { return {v.data(), static_cast<int>(v.size())}; }

struct Map {
  // Reference and measured angles of the SCALE pairs, index for index: pair k maps measured obs[k]
  // to reference ref[k].
  std::vector<float> ref, obs;
};

// a x + b through two (measured, reference) pairs, the way the map builds it.
double line(double x, double o1, double r1, double o2, double r2) {
  // Slope and offset are rounded to float before use, so the expected values carry the same
  // rounding as the map and tolerances near 2e-5 hold.
  const float slope = static_cast<float>((r2 - r1) / (o2 - o1));
  const float offset = static_cast<float>(r2 - static_cast<double>(slope) * o2);
  return static_cast<double>(slope) * x + offset;
}

TEST(SCLSTD, OnePairShiftsPointsAndRegions) {
  Map m{{20.00f}, {20.05f}};
  std::vector<float> tth = {10.0f, 20.05f, 90.0f}, ex = {30.0f, 31.0f, 60.0f, 62.0f};
  // One pair, two regions given as four limits, three points; with a single pair the map is a pure
  // shift.
  SCLSTD(slice(m.obs), slice(m.ref), 1, {ex.data(), 2}, 2, slice(tth), 3);
  // Reference minus measured: -0.05, so 20.05 lands exactly on 20.00.
  const float shift = 20.00f - 20.05f;
  EXPECT_FLOAT_EQ(tth[0], 10.0f + shift);
  EXPECT_FLOAT_EQ(tth[1], 20.00f);
  EXPECT_FLOAT_EQ(tth[2], 90.0f + shift);
  EXPECT_FLOAT_EQ(ex[0], 30.0f + shift);
  EXPECT_FLOAT_EQ(ex[3], 62.0f + shift);
}

TEST(SCLSTD, ThreePairsMapEveryPointOnce) {
  // Pairs (10.0 -> 10.1), (50.0 -> 50.3), (90.0 -> 90.2) measured; points 5..100.
  Map m{{10.0f, 50.0f, 90.0f}, {10.1f, 50.3f, 90.2f}};
  std::vector<float> tth;
  for (int t = 5; t <= 100; t += 5) tth.push_back(static_cast<float>(t));
  const std::vector<float> measured = tth;
  std::vector<float> ex = {60.0f, 5.0f, 95.0f, 50.3f};
  // Three pairs give two segments, split at the middle measured angle 50.3.
  SCLSTD(slice(m.obs), slice(m.ref), 3, {ex.data(), 2}, 2, slice(tth), static_cast<int>(tth.size()));
  for (size_t j = 0; j < tth.size(); ++j) {
    const double x = measured[j];
    // A point at or below 50.3 takes the segment through the first two pairs, above it the segment
    // through the last two; points outside 10.1..90.2 are extrapolated on the nearest segment.
    const double want = x <= 50.3 ? line(x, 10.1, 10.0, 50.3, 50.0) : line(x, 50.3, 50.0, 90.2, 90.0);
    EXPECT_NEAR(tth[j], want, 2e-5) << "point at " << x;
  }
  // Worked case: 5 lies below 10.1, so 50 - (40/40.2)*45.3 ≈ 4.9254.
  EXPECT_NEAR(tth[0], 50.0 - 40.0 / 40.2 * (50.3 - 5.0), 1e-4);  // 5 by the first segment
  EXPECT_NEAR(ex[0], line(60.0, 50.3, 50.0, 90.2, 90.0), 2e-5);   // region limit 60: second segment
  EXPECT_NEAR(ex[1], line(5.0, 10.1, 10.0, 50.3, 50.0), 2e-5);
  EXPECT_NEAR(ex[2], line(95.0, 50.3, 50.0, 90.2, 90.0), 2e-5);
  // The measured angle of a pair maps exactly onto its reference angle.
  EXPECT_NEAR(ex[3], 50.0, 2e-5);
}

// Two pairs with the same measured angle make a segment of zero width, and the map must not divide
// by it.
TEST(SCLSTD, EqualMeasuredAnglesArePassedOver) {
  struct Case {
    const char* what;
    Map m;
    float x;
    double want;
  };
  const std::vector<Case> cases = {
      {"inner duplicate, point at it", {{10, 30, 31, 50}, {10.1f, 30.2f, 30.2f, 50.3f}}, 30.2f, 30.0},
      {"inner duplicate, point above", {{10, 30, 31, 50}, {10.1f, 30.2f, 30.2f, 50.3f}}, 40.0f,
       line(40.0, 30.2, 31.0, 50.3, 50.0)},
      {"first segment empty, point below", {{10, 11, 50}, {10.1f, 10.1f, 50.3f}}, 5.0f,
       line(5.0, 10.1, 11.0, 50.3, 50.0)},
      {"last segment empty, point above", {{10, 50, 51}, {10.1f, 50.3f, 50.3f}}, 60.0f,
       line(60.0, 10.1, 10.0, 50.3, 50.0)},
      {"no segment with a width: first pair shifts", {{10, 12}, {10.1f, 10.1f}}, 40.0f, 40.0 - 0.1},
  };
  for (const Case& c : cases) {
    Map m = c.m;
    std::vector<float> tth = {c.x}, ex = {c.x, c.x};
    SCLSTD(slice(m.obs), slice(m.ref), static_cast<int>(m.obs.size()), {ex.data(), 1}, 1, slice(tth), 1);
    // A non-finite value here would mean the zero-width segment was used.
    EXPECT_TRUE(std::isfinite(tth[0])) << c.what;
    EXPECT_NEAR(tth[0], c.want, 2e-5) << c.what;
    EXPECT_NEAR(ex[0], c.want, 2e-5) << c.what;
  }
}

TEST(SILATT, TableAndExpansion) {
  struct Case {
    float t;
    double want;
    double tol;
    const char* source;
  };
  // Values are in ångström, ten times the nanometre figures; below 180 K they come from a table by
  // straight lines, from 180 K on from the expansion.
  const Case cases[] = {
      {4.2f, 5.429833, 1e-6, "line through 10 and 20 K, both 0.5429833 nm"},
      {10.0f, 5.429833, 1e-6, "table entry"},
      {15.0f, 5.429833, 1e-6, "between equal entries"},
      {175.0f, 10.0 * (0.5429785 + 0.5 * (0.5429838 - 0.5429785)), 1e-6, "halfway 170-180 K"},
      {170.0f, 5.429785, 1e-6, "table entry (upper end of its segment)"},
      {295.0f, 5.43103, 1e-5, "expansion, s = 52.94"},
      {180.0f, 5.4298363, 1e-6, "expansion at its lower end, s = -166.596"},
      {1500.0f, 5.4574059, 2e-6, "expansion at its upper end, s = 4909.99"},
  };
  for (const Case& c : cases) EXPECT_NEAR(SILATT(c.t), c.want, c.tol) << c.t << " K: " << c.source;
}

TEST(LININT, StraightLine) {
  // Arguments are y1, y2, x1, x2, x: the line through (10, 1) and (20, 3) at x = 15 gives 2.
  EXPECT_FLOAT_EQ(LININT(1.0f, 3.0f, 10.0f, 20.0f, 15.0f), 2.0f);
  EXPECT_FLOAT_EQ(LININT(1.0f, 3.0f, 10.0f, 20.0f, 0.0f), -1.0f);  // extended beyond x1
}

}  // namespace
}  // namespace zorvel
