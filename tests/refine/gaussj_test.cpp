// Gauss-Jordan inversion and solution: against a double-precision solve, the
// product with the original matrix, a plain row-by-row elimination (which
// the column-wise loops must match bit for bit, pivot choice among equal
// magnitudes included), and the singular cases.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"
#include "refine/gaussj.h"

namespace zorvel {
namespace {

struct Mat {
  int n, ld;
  std::vector<float> a, b;
  Mat(int n_, int ld_) : n(n_), ld(ld_), a(static_cast<size_t>(ld_) * n_, 0.0f), b(n_, 0.0f) {}
  float& operator()(int j, int k) { return a[(j - 1) + static_cast<size_t>(ld) * (k - 1)]; }
};

Mat random_general(int n, std::mt19937& g) {
  Mat m(n, n + 3);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int j = 1; j <= n; ++j) {
    for (int k = 1; k <= n; ++k) m(j, k) = u(g);
    m(j, j) += 2.0f;  // well conditioned
    m.b[j - 1] = u(g);
  }
  return m;
}

Mat random_spd(int n, std::mt19937& g) {
  const Mat c = random_general(n, g);
  Mat m(n, n);
  for (int j = 1; j <= n; ++j)
    for (int k = 1; k <= n; ++k) {
      double s = 0.0;
      for (int i = 0; i < n; ++i) s += double(c.a[j - 1 + c.ld * i]) * c.a[k - 1 + c.ld * i];
      m(j, k) = static_cast<float>(s / n + (j == k ? 0.5 : 0.0));
    }
  m.b = c.b;
  return m;
}

// The solution in double precision (partial pivoting).
std::vector<double> solve_double(Mat m) {
  const int n = m.n;
  std::vector<double> a(n * n), x(m.b.begin(), m.b.end());
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k) a[j * n + k] = m(j + 1, k + 1);
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int j = c + 1; j < n; ++j)
      if (std::fabs(a[j * n + c]) > std::fabs(a[p * n + c])) p = j;
    for (int k = 0; k < n; ++k) std::swap(a[c * n + k], a[p * n + k]);
    std::swap(x[c], x[p]);
    for (int j = c + 1; j < n; ++j) {
      const double f = a[j * n + c] / a[c * n + c];
      for (int k = c; k < n; ++k) a[j * n + k] -= f * a[c * n + k];
      x[j] -= f * x[c];
    }
  }
  for (int c = n - 1; c >= 0; --c) {
    for (int k = c + 1; k < n; ++k) x[c] -= a[c * n + k] * x[k];
    x[c] /= a[c * n + c];
  }
  return x;
}

// The elimination as written row by row: search rows then columns, last of
// equal magnitudes wins, row operations along the rows.
void plain_gaussj(Mat& m) {
  const int n = m.n;
  std::vector<int> ipiv(n, 0), indxr(n), indxc(n);
  for (int i = 0; i < n; ++i) {
    float big = 0.0f;
    int irow = 0, icol = 0;
    for (int j = 1; j <= n; ++j)
      if (ipiv[j - 1] != 1)
        for (int k = 1; k <= n; ++k)
          if (ipiv[k - 1] == 0 && std::fabs(m(j, k)) >= big) {
            big = std::fabs(m(j, k));
            irow = j;
            icol = k;
          }
    ++ipiv[icol - 1];
    if (irow != icol) {
      for (int l = 1; l <= n; ++l) std::swap(m(irow, l), m(icol, l));
      std::swap(m.b[irow - 1], m.b[icol - 1]);
    }
    indxr[i] = irow;
    indxc[i] = icol;
    const float pivinv = 1.0f / m(icol, icol);
    m(icol, icol) = 1.0f;
    for (int l = 1; l <= n; ++l) m(icol, l) *= pivinv;
    m.b[icol - 1] *= pivinv;
    for (int ll = 1; ll <= n; ++ll)
      if (ll != icol) {
        const float dum = m(ll, icol);
        m(ll, icol) = 0.0f;
        for (int l = 1; l <= n; ++l) m(ll, l) -= m(icol, l) * dum;
        m.b[ll - 1] -= m.b[icol - 1] * dum;
      }
  }
  for (int l = n - 1; l >= 0; --l)
    if (indxr[l] != indxc[l])
      for (int k = 1; k <= n; ++k) std::swap(m(k, indxr[l]), m(k, indxc[l]));
}

int run(Mat& m) {
  std::vector<int> w(3 * std::max(m.n, 1));
  return gaussj(m.a.data(), m.b.data(), w.data(), w.data() + m.n, w.data() + 2 * m.n, m.n, m.ld);
}

TEST(gaussj, InverseAndSolution) {
  std::mt19937 g(7);
  for (int n : {1, 2, 12, 43, 200}) {
    for (bool spd : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + (spd ? " symmetric positive definite" : " general"));
      const Mat m0 = spd ? random_spd(n, g) : random_general(n, g);
      Mat m = m0;
      run(m);
      Mat a0 = m0;
      double worst = 0.0;
      for (int j = 1; j <= n; ++j)
        for (int k = 1; k <= n; ++k) {
          double s = 0.0;
          for (int i = 1; i <= n; ++i) s += double(a0(j, i)) * m(i, k);
          worst = std::fmax(worst, std::fabs(s - (j == k ? 1.0 : 0.0)));
        }
      EXPECT_LT(worst, 2e-4);
      const std::vector<double> x = solve_double(m0);
      double scale = 0.0;
      for (double v : x) scale = std::fmax(scale, std::fabs(v));
      for (int j = 0; j < n; ++j) EXPECT_NEAR(m.b[j], x[j], 1e-4 * scale) << j;
    }
  }
}

// Bit for bit the plain elimination, also with many equal magnitudes (small
// integers), where the pivot choice decides the rounding.
TEST(gaussj, MatchesThePlainElimination) {
  std::mt19937 g(11);
  std::uniform_int_distribution<int> small(-3, 3);
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 2 + trial % 9;
    Mat m = random_general(n, g);
    if (trial % 2 == 0)
      for (float& v : m.a) v = static_cast<float>(small(g));
    for (int j = 1; j <= n; ++j) m(j, j) += static_cast<float>(2 * n);  // regular
    Mat ref = m;
    run(m);
    plain_gaussj(ref);
    EXPECT_EQ(std::memcmp(m.a.data(), ref.a.data(), m.a.size() * sizeof(float)), 0) << "trial " << trial;
    EXPECT_EQ(std::memcmp(m.b.data(), ref.b.data(), m.b.size() * sizeof(float)), 0) << "trial " << trial;
  }
}

// A singular matrix is handed back with the column where it showed; the
// caller names the variable and ends the run. Dependent columns of a float
// matrix leave a pivot of roundoff size, caught by the relative test.
TEST(gaussj, SingularMatricesNameTheirColumn) {
  struct Case {
    const char* what;
    std::vector<float> a;  // 3 x 3, column after column
    int column;            // 0: any
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"zero matrix", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"two equal rows", {1, 1, 2, 2, 2, 1, 3, 3, 5}, 0},
      {"a zero column", {1, 2, 3, 0, 0, 0, 4, 5, 7}, 2},
      {"every element NaN", {nan, nan, nan, nan, nan, nan, nan, nan, nan}, 0},
      {"an inverse beyond the float range", {1e-39f, 0, 0, 0, 1, 0, 0, 0, 1}, 1},
      // The overflow of column 3 reaches column 1 through their coupling:
      // the variable named is the one whose diagonal vanished.
      {"an overflow that spreads from a vanishing diagonal", {1, 0, 1e-20f, 0, 1, 0, 1e-20f, 0, 2e-39f}, 3},
      {"column 3 = 1e-12 times column 1 plus roundoff", {1, 0, 1e-12f, 0, 1, 0, 1e-12f, 0, 1.0000000001e-24f}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mat m(3, 3);
    m.a = c.a;
    std::string rep;
    attach_report(&rep);
    const int bad = run(m);
    attach_report(nullptr);
    EXPECT_GE(bad, 1);
    EXPECT_LE(bad, 3);
    if (c.column != 0) {
      EXPECT_EQ(bad, c.column);
    }
    EXPECT_EQ(rep, "");
  }
  // Just above the relative limit the inverse is made.
  Mat m(2, 2);
  m.a = {1, 0, 0, 1};
  m.a[3] = 1.0f;
  m.a[1] = m.a[2] = 1.0f - 1e-4f;
  EXPECT_EQ(run(m), 0);
}

}  // namespace
}  // namespace zorvel
