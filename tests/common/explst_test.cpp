/*
 * Tests EXPLST, which turns list fields into integers: "a_b" gives every number from a to b, a
 * reversed range gives none, and plain numbers round half away from zero (2.5 to 3, -2.5 to -3).
 * The helper feeds fields as the reader would and keeps only the count EXPLST returns.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/explst.h"
#include "common/formatter.h"
#include "common/stop.h"

namespace zorvel {
namespace {

// Runs EXPLST on fields given as texts (values as the tagged-line reader would
// read them: the number, or 0 for a range).
std::vector<int> expand(const std::vector<std::string>& fields, int bound = 200) {
  std::vector<FieldText> texts(fields.size());
  std::vector<float> values(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    texts[i].set(fields[i]);
    values[i] = fields[i].find('_') == std::string::npos ? std::stof(fields[i]) : 0.0f;
  }
  std::vector<int> out(bound);
  const int n = EXPLST(texts, values, static_cast<int>(fields.size()), out);
  // EXPLST returns how many entries it filled, so the rest of the bound-sized buffer is dropped.
  out.resize(n);
  return out;
}

TEST(Explst, RangesAndPlainNumbers) {
  struct Case {
    std::vector<std::string> in;
    std::vector<int> out;
  };
  const Case cases[] = {
      {{"1_3", "14"}, {1, 2, 3, 14}},
      {{"5_3"}, {}},
      {{"2.5", "-2.5", "7"}, {3, -3, 7}},
      {{"12_15"}, {12, 13, 14, 15}},
      {{"12345_2"}, {}},  // only "1234" counts before the mark
      {{"_2"}, {0, 1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.in), c.out) << c.in[0];
}

TEST(Explst, RefusesOverflowAndBadRanges) {
  std::string report;
  attach_report(&report);
  // A range of exactly 200 fills the bound, while 201 stops the run.
  EXPECT_EQ(expand({"1_200"}).size(), 200u);
  EXPECT_THROW(expand({"1_201"}), Stop);
  EXPECT_NE(report.find("more than  200 entries"), std::string::npos);
  // The bound counts across fields: 100 + 100 + 1 makes 201 entries.
  EXPECT_THROW(expand({"1_100", "101_200", "5"}), Stop);
  EXPECT_THROW(expand({"a_3"}), Stop);
  EXPECT_NE(report.find("bad range in a list of numbers: a_3"), std::string::npos);
  attach_report(nullptr);
}

}  // namespace
}  // namespace zorvel
