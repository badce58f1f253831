// Interpolation of the background points onto the measured points.
#include <gtest/gtest.h>

#include <vector>

#include "job/rdbkg.h"

namespace zorvel {
namespace {

// The slice points into the vector's storage, so the vector must stay alive and unresized while
// the slice is used.
Slice<float> slice(std::vector<float>& v) { return {v.data(), static_cast<int>(v.size())}; }

// Both ends are included: 10 to 90 by 10 gives nine points.
std::vector<float> measured(int from, int to, int by) {
  std::vector<float> t;
  for (int x = from; x <= to; x += by) t.push_back(static_cast<float>(x));
  return t;
}

// Every output starts at -1, so a point that BKGLIN does not set keeps that value and shows up in
// a check.
std::vector<float> interpolate(std::vector<float> bt, std::vector<float> bi, std::vector<float> tth) {
  std::vector<float> yb(tth.size(), -1.0f);
  BKGLIN(slice(bt), slice(bi), static_cast<int>(bt.size()), slice(tth), slice(yb), static_cast<int>(tth.size()));
  return yb;
}

TEST(BKGLIN, SegmentsReachingBeyondTheMeasuredRange) {
  // Background points 5, 50, 100, 150 (10, 20, 40, 0); points 10..90.
  const std::vector<float> tth = measured(10, 90, 10);
  const std::vector<float> yb = interpolate({5, 50, 100, 150}, {10, 20, 40, 0}, tth);
  // 30 lies in the segment from 5 to 50 (10 to 20), so the value is 10 + 10 * (25 / 45).
  EXPECT_NEAR(yb[2], 10.0 + 25.0 * (10.0 / 45.0), 1e-4);  // at 30
  EXPECT_NEAR(yb[6], 28.0, 1e-4);                          // at 70: 20 + 20 * (20 / 50)
  EXPECT_NEAR(yb[8], 20.0 + 40.0 * 20.0 / 50.0, 1e-4);     // at 90, still between 50 and 100
  EXPECT_NEAR(yb[4], 20.0, 1e-4);                          // at 50, end of the first segment
}

TEST(BKGLIN, ConstantBeyondTheOuterPoints) {
  const std::vector<float> tth = measured(10, 90, 10);
  // Below 20 and above 60 the end values hold; at 30 the value is 5 + 4 * (10 / 40) = 6.
  const std::vector<float> yb = interpolate({20, 60}, {5, 9}, tth);
  const std::vector<float> want = {5, 5, 6, 7, 8, 9, 9, 9, 9};
  for (size_t j = 0; j < tth.size(); ++j) EXPECT_NEAR(yb[j], want[j], 1e-5) << "at " << tth[j];
}

TEST(BKGLIN, SinglePointAndZeroWidthSegments) {
  const std::vector<float> tth = measured(10, 50, 10);
  for (float y : interpolate({30}, {7}, tth)) EXPECT_EQ(y, 7.0f);
  for (float y : interpolate({5}, {4}, tth)) EXPECT_EQ(y, 4.0f);
  // Two points at 30: the segment between them is passed over.
  const std::vector<float> yb = interpolate({10, 30, 30, 50}, {0, 20, 100, 120}, tth);
  const std::vector<float> want = {0, 10, 20, 110, 120};
  for (size_t j = 0; j < tth.size(); ++j) EXPECT_NEAR(yb[j], want[j], 1e-4) << "at " << tth[j];
}

TEST(BKGLIN, OnlyTheDataSetsPoints) {
  std::vector<float> bt = {0, 100}, bi = {0, 100}, tth = {10, 20, 30}, yb = {-1, -1, -1};
  // The count passed is 2 of the 3 measured points, so the third stays at -1.
  BKGLIN(slice(bt), slice(bi), 2, slice(tth), slice(yb), 2);
  EXPECT_EQ(yb, (std::vector<float>{10, 20, -1}));
}

}  // namespace
}  // namespace zorvel
