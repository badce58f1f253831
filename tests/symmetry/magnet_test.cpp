// Magnetic space groups from their symbols: time reversals of the cards,
// the ferromagnetic test, the wave vector and the messages.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "symmetry/magnet.h"
#include "symmetry/chkcel.h"
#include "symmetry/spgset.h"

namespace zorvel {
namespace {

struct Phase {
  SYMOPS sym{};
  float wavevec[3] = {};
  std::string rep;
};

Phase set_up(const char* symbol) {
  Phase ph;
  FText<60> sgsymb;
  sgsymb.set(symbol);
  Text80 sgfile;
  sgfile.set("");
  attach_report(&ph.rep);
  try {
    SPGSET(1, sgfile, 2, 0, sgsymb, ph.sym.LATTIC(1), ph.sym.LAUE(1), ph.sym.CENTRO(1), phase_cards(ph.sym, 1),
           ph.sym.NSYM(1), ph.wavevec);
  } catch (const Stop& s) {
    ph.rep += "<stop " + s.text + ">\n";
  }
  attach_report(nullptr);
  return ph;
}

std::vector<int> timrev(const Phase& ph) {
  std::vector<int> t;
  for (int s = 1; s <= ph.sym.NSYM(1); ++s) t.push_back(ph.sym.TIMREV(s, 1));
  return t;
}

// The last report line before the stop.
std::string last_line(const std::string& rep) {
  const std::size_t end = rep.rfind("\n<stop");
  const std::size_t begin = rep.rfind('\n', end - 1);
  return rep.substr(begin + 1, end - begin - 1);
}

TEST(MagneticGroup, TimeReversalsFromThePrimes) {
  struct Row {
    const char* symbol;
    std::vector<int> timrev;  // in standard order of the cards
    const char* kind;
    float k[3];
  };
  const Row rows[] = {
      // 1, 21 [0,1,0], 1b, c [0,1,0]: the inversion is the product of the primed screw and the glide.
      {"P 2c 21'/c 1", {1, -1, -1, 1}, "antiferromagnetic", {0, 0, 0.5f}},
      {"P 1 2/m 1", {1, 1, 1, 1}, "ferromagnetic", {0, 0, 0}},
      // 1, 4+, 4-, 2 along [0,0,1].
      {"P 1 4'", {1, -1, -1, 1}, "antiferromagnetic", {0, 0, 0}},
      // 1, 2 [0,0,1], m [1,0,0], m [0,1,0].
      {"P 1 m' m' 2", {1, 1, -1, -1}, "ferromagnetic", {0, 0, 0}},
      {"P 1 m m 2", {1, 1, 1, 1}, "antiferromagnetic", {0, 0, 0}},
      // The same group with a 2c cell: no ferromagnetic moment is possible.
      {"P 2c m m' 2'", {1, -1, 1, -1}, "antiferromagnetic", {0, 0, 0.5f}},
      {"C 2c 2/c' 1", {1, 1, -1, -1}, "antiferromagnetic", {0, 0, 0.5f}},
      {"I P m' m m", {1, 1, -1, -1, -1, -1, 1, 1}, "antiferromagnetic", {1, 0, 0}},
      {"R R 3b' H", {1, 1, 1, -1, -1, -1}, "antiferromagnetic", {0.5f, 0.5f, 0.5f}},
  };
  for (const Row& row : rows) {
    const Phase ph = set_up(row.symbol);
    EXPECT_EQ(timrev(ph), row.timrev) << row.symbol << "\n" << ph.rep;
    EXPECT_NE(ph.rep.find(std::string("  This space group is ") + row.kind + ".\n"), std::string::npos)
        << row.symbol << "\n" << ph.rep;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ph.wavevec[i], row.k[i]) << row.symbol;
  }
}

TEST(MagneticGroup, ListingOfAMagneticGroup) {
  const Phase ph = set_up("P 2c 21'/c 1");
  EXPECT_NE(ph.rep.find("  Centring type : P        Laue-group : 2/m (B) \n"
                        "  This space group is antiferromagnetic.\n"
                        "  Magnetic cell : 2c\n"
                        "  Wave vector of the magnetic structure:  0.00000 0.00000 0.50000\n"),
            std::string::npos)
      << ph.rep;
}

TEST(MagneticGroup, SymbolsThatEndTheRun) {
  struct Row {
    const char* symbol;
    const char* line;
  };
  const Row rows[] = {
      {"P 1 m' m' 2'", "  Bad number of primed elements."},
      // Half of the 24 cards primed, but the two-folds along [1,2,0] (-1) and
      // [1,-1,0] (+1) are related by the unprimed three-fold.
      {"P 1 63/m' m' c", "  Bad number of primed elements."},
      // Unique axis c: the generators are looked for along [0,1,0].
      {"P 2c 21/b 2", "  Generator   2    [0,1,0] not identified."},
      // Glide letters in upper case stand for no operation.
      {"P 2c 21/C' 1", "  Generator   1    [0,1,0] not identified."},
      // The first elements of 2/m parts are the two-folds alone, which do
      // not reach the inversion half.
      {"P 1 2'/m 2/m 2/m",
       "  Symmetry card  5   1b            gets no time reversal: the primed elements do not generate the group."},
      {"I 2c m m m", "  ERROR: Magnetic cell \"2c\" is not defined for centring type I."},
  };
  for (const Row& row : rows) {
    const Phase ph = set_up(row.symbol);
    ASSERT_NE(ph.rep.find("<stop >"), std::string::npos) << row.symbol << "\n" << ph.rep;
    EXPECT_EQ(last_line(ph.rep), row.line) << row.symbol;
  }
}

TEST(MagneticGroup, ElementsAndCardNamesReduce) {
  struct Part {
    const char* text;
    int n;
    const char* e1;
    int p1;
    const char* e2;
    int p2;
  };
  const Part parts[] = {{"21'/c", 2, "  2", -1, "  m", 1}, {"4'", 1, " 4+", -1, "", 0},
                        {"63/m'", 2, " 6+", 1, "  m", -1}, {"3b", 1, "3b+", 1, "", 0},
                        {"1b'", 1, " 1b", -1, "", 0},      {"C'", 1, "  1", -1, "", 0},
                        {"41/a", 2, " 4+", 1, "  m", 1},   {"n'", 1, "  m", -1, "", 0}};
  for (const Part& p : parts) {
    FText<10> part;
    part.set(p.text);
    FArray<FText<3>, 2> el;
    FArray<int, 2> pr;
    int n = 0;
    MAGPRS(part, el, pr, n);
    ASSERT_EQ(n, p.n) << p.text;
    EXPECT_EQ(el(1).view(), p.e1) << p.text;
    EXPECT_EQ(pr(1), p.p1) << p.text;
    if (n == 2) {
      EXPECT_EQ(el(2).view(), p.e2) << p.text;
      EXPECT_EQ(pr(2), p.p2) << p.text;
    }
  }
  const char* const names[][2] = {{"  c", "  m"}, {"  d", "  m"}, {" 21", "  2"}, {"31+", " 3+"}, {"32-", " 3-"},
                                  {"42+", " 4+"}, {"43-", " 4-"}, {"65+", " 6+"}, {"6b-", "6b-"}, {" 3+", " 3+"},
                                  {" 1b", " 1b"}};
  for (const auto& nm : names) {
    FText<3> n;
    n.set(nm[0]);
    EXPECT_EQ(REDNAM(n).view(), nm[1]) << nm[0];
  }
}

// The structure-factor vector of one atom as the magnetic structure factor
// sums it: the moment E det(R) R M of every card at its card's position.
std::array<std::complex<double>, 3> card_sum(const Phase& ph, const float x[3], const double M[3], const int h[3]) {
  std::array<std::complex<double>, 3> f{};
  const double H[3] = {h[0] + ph.wavevec[0], h[1] + ph.wavevec[1], h[2] + ph.wavevec[2]};
  for (int s = 1; s <= ph.sym.NSYM(1); ++s) {
    Mat3 R;
    double hx = 0.0;
    for (int i = 1; i <= 3; ++i) {
      double y = ph.sym.TRANS(i, s, 1);
      for (int j = 1; j <= 3; ++j) {
        R(i, j) = ph.sym.ROT(i, j, s, 1);
        y += R(i, j) * double(x[j - 1]);
      }
      hx += H[i - 1] * y;
    }
    const std::complex<double> e = std::polar(1.0, 6.283185307179586 * hx);
    const double f0 = ph.sym.TIMREV(s, 1) * DET3X3(R);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) f[i - 1] += f0 * R(i, j) * M[j - 1] * e;
  }
  return f;
}

// Centring test of the integer part (I: h+k+l even; C: h+k even).
bool allowed(char lattice, const int h[3]) {
  if (lattice == 'I') return (h[0] + h[1] + h[2]) % 2 == 0;
  if (lattice == 'C') return (h[0] + h[1]) % 2 == 0;
  return true;
}

// The moment part MAGSIT keeps is what the structure factor sees: the
// card sum of M equals that of P M for every reflection; the components
// whose rows of P vanish are the ones the site forbids.
TEST(MagneticGroup, SiteSymmetryOfMoments) {
  struct Row {
    const char* symbol;
    float x[3];
    std::vector<int> forbidden;  // 1 Mx, 2 My, 3 Mz
  };
  const Row rows[] = {
      // The primed two-fold along z of 4e holds the moment in the ab plane.
      {"P 1 n n' m", {0, 0, 0.3f}, {3}},
      {"P 1 n n' m", {0.1f, 0.2f, 0.3f}, {}},
      // m' m' 2: a ferromagnet along z on the two-fold.
      {"P 1 m' m' 2", {0, 0, 0.1f}, {1, 2}},
      // A primed inversion centre forbids every moment ...
      {"P 2c 21'/c 1", {0, 0, 0}, {1, 2, 3}},
      // ... but at z = 1/2 its image lies one cell along c, where the 2c
      // cell reverses the moment: the inversion acts as unprimed.
      {"P 2c 21'/c 1", {0, 0, 0.5f}, {}},
      // The primed inversion at the origin; at 1/4 1/4 1/4 it maps the atom
      // on the body centre of the next cell, a centring translation the wave
      // vector (1,0,0) reverses, and every moment is allowed.
      {"I P m' m m", {0, 0, 0}, {1, 2, 3}},
      {"I P m' m m", {0.25f, 0.25f, 0.25f}, {}},
  };
  const double M[3] = {1.3, -0.7, 2.1};
  for (const Row& row : rows) {
    const Phase ph = set_up(row.symbol);
    ASSERT_EQ(ph.rep.find("<stop"), std::string::npos) << ph.rep;
    double P[3][3];
    ASSERT_TRUE(MAGSIT(ph.sym, 1, row.x, ph.wavevec, P)) << row.symbol;
    std::vector<int> forbidden;
    for (int i = 0; i < 3; ++i)
      if (std::fabs(P[i][0]) + std::fabs(P[i][1]) + std::fabs(P[i][2]) < 1e-9) forbidden.push_back(i + 1);
    EXPECT_EQ(forbidden, row.forbidden) << row.symbol << " at " << row.x[0] << " " << row.x[1] << " " << row.x[2];
    double PM[3];
    for (int i = 0; i < 3; ++i) PM[i] = P[i][0] * M[0] + P[i][1] * M[1] + P[i][2] * M[2];
    for (int h0 = -2; h0 <= 2; ++h0)
      for (int h1 = -2; h1 <= 2; ++h1)
        for (int h2 = -2; h2 <= 2; ++h2) {
          const int h[3] = {h0, h1, h2};
          if (!allowed(ph.sym.LATTIC(1).c[0], h)) continue;
          const auto a = card_sum(ph, row.x, M, h), b = card_sum(ph, row.x, PM, h);
          for (int i = 0; i < 3; ++i)
            ASSERT_NEAR(std::abs(a[i] - b[i]), 0.0, 1e-9) << row.symbol << " h " << h0 << h1 << h2 << " i " << i;
        }
  }
  // Components the site ties: on x x 0 of P 42/m' n m the unprimed mirror
  // across [1,-1,0] and the primed one across c keep only the part along
  // [1,-1,0].
  const Phase ph = set_up("P 1 42/m' n m");
  const float x[3] = {0.3f, 0.3f, 0.0f};
  double P[3][3];
  ASSERT_TRUE(MAGSIT(ph.sym, 1, x, ph.wavevec, P));
  const double seen[3] = {0.5, -0.5, 0.0};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(P[i][0], seen[i], 1e-12) << i;
}

}  // namespace
}  // namespace zorvel
