// The row exp against the library's expf, bit for bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "refine/vexpf.h"

namespace zorvel {
namespace {

uint32_t bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

float from_bits(uint32_t b) {
  float x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

void expect_library(const std::vector<float>& x, const std::vector<float>& y) {
  for (size_t j = 0; j < x.size(); ++j) {
    const float e = std::exp(x[j]);
    if (std::isnan(e))
      EXPECT_TRUE(std::isnan(y[j])) << x[j];
    else
      ASSERT_EQ(bits(y[j]), bits(e)) << std::hexfloat << x[j];
  }
}

// Every 4099th bit pattern (all signs and exponents, NaNs included), in rows
// of a length that leaves a remainder.
TEST(Vexpf, SampleOfAllFloats) {
  std::vector<float> x;
  for (uint64_t b = 0; b < (uint64_t(1) << 32); b += 4099) x.push_back(from_bits(static_cast<uint32_t>(b)));
  std::vector<float> y(x.size());
  for (size_t j0 = 0; j0 < x.size(); j0 += 1001)
    VEXPF(x.data() + j0, y.data() + j0, static_cast<int>(std::min<size_t>(1001, x.size() - j0)));
  expect_library(x, y);
}

// The special cases among ordinary values, also in place.
TEST(Vexpf, SpecialValuesInPlace) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> x = {0.0f,   -0.0f,   1.0f,   -1.0f, 88.0f, 88.72f, 89.0f, -87.9f, -103.0f, -104.0f,
                                -200.0f, inf,    -inf,   std::nanf(""), 1e-30f, -23.0f, 0.5f};
  std::vector<float> y = x;
  VEXPF(y.data(), y.data(), static_cast<int>(y.size()));
  expect_library(x, y);
}

}  // namespace
}  // namespace zorvel
