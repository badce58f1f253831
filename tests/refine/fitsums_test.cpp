// Agreement sums and the Durbin-Watson statistic by hand on a 10-point
// pattern with an excluded region (points 6 and 7), for a refined background
// (every point outside the region counts) and a fixed one (only the points
// under peaks, background taken off).

#include <gtest/gtest.h>

#include <cmath>

#include "refine/durwat.h"
#include "refine/lsqcof.h"

namespace zorvel {
namespace {

constexpr int N = 10;
constexpr float kObs[N] = {10, 12, 20, 30, 25, 14, 11, 10, 9, 10};
constexpr float kCalc[N] = {11, 12, 18, 31, 25, 13, 11, 9, 9, 12};
constexpr float kVar[N] = {1, 1, 4, 1, 1, 1, 1, 1, 1, 4};
constexpr float kBkg[N] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
constexpr int kFlag[N] = {0, 0, 1, 1, 1, -1, -1, 1, 0, 0};

struct Want {
  int bkgcod;
  float sumc, sumo, sumd, swy2, res;
  int nobs;
  float dwnum, dwden;
};

TEST(RFACTS, ByHand) {
  const Want cases[] = {
      // residuals -1 0 2 -1 0 | 1 0 -2, weights 1 except 1/4 at points 3 and 10
      {0, 127, 126, 7, 2075, 5, 8, 9, 5},
      // points 3 4 5 8: observed 10 20 15 0, calculated 8 21 15 -1 above the background
      {1, 45, 45, 4, 650, 3, 4, 5, 3},
  };
  for (const Want& w : cases) {
    SCOPED_TRACE(w.bkgcod);
    float c, o, d, swy2, res, rp, rwp;
    int nobs;
    RFACTS(w.bkgcod, kObs, kCalc, kVar, kBkg, kFlag, N, c, o, d, swy2, res, rp, rwp, nobs);
    EXPECT_EQ(c, w.sumc);
    EXPECT_EQ(o, w.sumo);
    EXPECT_EQ(d, w.sumd);
    EXPECT_EQ(swy2, w.swy2);
    EXPECT_EQ(res, w.res);
    EXPECT_EQ(nobs, w.nobs);
    EXPECT_FLOAT_EQ(rp, 100.0f * w.sumd / w.sumo);
    EXPECT_FLOAT_EQ(rwp, 100.0f * std::sqrt(w.res / w.swy2));

    // Weighted residuals -1 0 1 -1 0 | 1 0 -1: no pair bridges the region,
    // and with the fixed background none bridges points 5 and 8 either.
    float dwd, dwq, num, den;
    DURWAT(dwd, dwq, num, den, kObs, kCalc, kVar, kFlag, N, 2, w.bkgcod);
    EXPECT_EQ(num, w.dwnum);
    EXPECT_EQ(den, w.dwden);
    EXPECT_FLOAT_EQ(dwd, w.dwnum / w.dwden);
  }
}

// Q takes the real ratio (n - 1) / (n - p); without points beyond the
// variables, or without any residual, there is no statistic.
TEST(DWTOTL, QAndUndefinedCases) {
  float d = -1, q = -1;
  EXPECT_EQ(DWTOTL(9, 5, 8, 2, d, q), DWSTAT::DEFINED);
  EXPECT_FLOAT_EQ(d, 1.8f);
  EXPECT_NEAR(q, 2.0 * (7.0 / 6.0 - 3.0902 / std::sqrt(10.0)), 1e-6);
  EXPECT_EQ(DWTOTL(1, 1, 1000, 10, d, q), DWSTAT::DEFINED);
  EXPECT_NEAR(q, 1.82294, 1e-5);  // not 1.80475 of the integer quotient
  d = q = -1;
  EXPECT_EQ(DWTOTL(1, 1, 10, 10, d, q), DWSTAT::FEW_POINTS);
  EXPECT_EQ(DWTOTL(1, 1, 3, 10, d, q), DWSTAT::FEW_POINTS);
  EXPECT_EQ(DWTOTL(0, 0, 100, 10, d, q), DWSTAT::NO_RESIDUAL);
  EXPECT_EQ(d, -1.0f);
  EXPECT_EQ(q, -1.0f);
}

// No counted point, or nothing observed: the factors are 0, not NaN.
TEST(RFACTS, NothingCountedGivesZeroFactors) {
  const int none[N] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  float c, o, d, swy2, res, rp = 1, rwp = 1;
  int nobs = 5;
  RFACTS(0, kObs, kCalc, kVar, kBkg, none, N, c, o, d, swy2, res, rp, rwp, nobs);
  EXPECT_EQ(nobs, 0);
  EXPECT_EQ(rp, 0.0f);
  EXPECT_EQ(rwp, 0.0f);
  float dwd = 1, dwq = 1, num, den;
  DURWAT(dwd, dwq, num, den, kObs, kCalc, kVar, none, N, 2, 0);
  EXPECT_EQ(dwd, 0.0f);
  EXPECT_EQ(dwq, 0.0f);
}

}  // namespace
}  // namespace zorvel
