#include <gtest/gtest.h>

#include <memory>

#include "common/records.h"

namespace zorvel {
namespace {

// The records start zeroed and address first index fastest, so that a slice
// from (1, p, k) is the contiguous run a stage expects.
TEST(RecordLayout, ZeroedAndFirstIndexFastest) {
  auto run = std::make_unique<Records>();
  EXPECT_EQ(run->ds.NPTS(4), 0);
  EXPECT_EQ(run->ph.PHNAME(1).c[0], '\0');
  EXPECT_EQ(&run->ph.PHPAR(2, 1, 1) - &run->ph.PHPAR(1, 1, 1), 1);
  EXPECT_EQ(&run->ph.PHPAR(1, 2, 1) - &run->ph.PHPAR(1, 1, 1), 23);
  EXPECT_EQ(&run->ph.PHPAR(1, 1, 2) - &run->ph.PHPAR(1, 1, 1), 23 * MAXPH);
  EXPECT_EQ(run->rf.RFHKL.at(1, 5, 2), &run->rf.RFHKL(1, 5, 2));
}

TEST(RecordLayout, TextsPadAndCompare) {
  FText<4> t;
  t.set("Fe");
  EXPECT_EQ(t.view(), "Fe  ");
  EXPECT_EQ(t.trim(), "Fe");
  EXPECT_TRUE(t == "Fe ");
  t.set("ABCDEF");
  EXPECT_EQ(t.view(), "ABCD");
}

}  // namespace
}  // namespace zorvel
