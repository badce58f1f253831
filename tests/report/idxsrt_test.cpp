// The angle index of a data set's reflections.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/bounds.h"
#include "report/reflist.h"

namespace zorvel {
namespace {

TEST(IDXSRT, OrdersAscendingAsAPermutation) {
  std::mt19937 rng(7);
  for (int n : {2, 3, 17, 256, MAXREF}) {
    std::vector<float> key(n);
    // few distinct values: many ties
    for (float& k : key) k = float(rng() % 50) * 0.01f;
    std::vector<int> idx(n, 0);
    IDXSRT(MAXREF, key.data(), idx.data(), n);
    std::vector<int> seen(n + 1, 0);
    for (int i = 0; i < n; ++i) {
      ASSERT_GE(idx[i], 1);
      ASSERT_LE(idx[i], n);
      ++seen[idx[i]];
      if (i > 0) {
        ASSERT_LE(key[idx[i - 1] - 1], key[idx[i] - 1]) << "n " << n << " at " << i;
      }
    }
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), n);
  }
}

// The order of ties is the one the heap sort leaves: two equal keys swap.
TEST(IDXSRT, SmallCases) {
  const float one[1] = {0.3f};
  int i1[1] = {0};
  IDXSRT(MAXREF, one, i1, 1);
  EXPECT_EQ(i1[0], 1);
  const float two[2] = {0.5f, 0.5f};
  int i2[2] = {0, 0};
  IDXSRT(MAXREF, two, i2, 2);
  EXPECT_EQ(i2[0], 2);
  EXPECT_EQ(i2[1], 1);
  const float three[3] = {0.3f, 0.1f, 0.2f};
  int i3[3] = {0, 0, 0};
  IDXSRT(MAXREF, three, i3, 3);
  EXPECT_EQ(i3[0], 2);
  EXPECT_EQ(i3[1], 3);
  EXPECT_EQ(i3[2], 1);
}

}  // namespace
}  // namespace zorvel
