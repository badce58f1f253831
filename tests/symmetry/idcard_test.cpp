// Identification, standard order and names of operations; the primitive cell.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"
#include "symmetry/chkcel.h"
#include "symmetry/idcard.h"
#include "symmetry/sgdata.h"
#include "symmetry/sgtab.h"

namespace zorvel {
namespace {

// Tests how IDCARD orders and names symmetry cards, the screw and glide naming of SCRNAM, ORDOPR's
// order and intrinsic translation, CENTRF's conversion between conventional and primitive
// coordinates, and DET3X3. Most cards come from SGTAB through name_symbol. It fills a Named, can
// append the inversion half itself, and then runs IDCARD. IDCARD reorders the cards in place and
// writes a name, axis and intrinsic translation per card into the OpNames. The checks read these
// by card number, so they depend on IDCARD having put the cards in standard order.
struct Named {
  CardSet set;
  OpNames names;
  int nsym = 0;
  int laue = 0;
  int centro = 0;
};

// Laue classes 6, 7, 8, 9 and 15 give 2, and every other class gives 1. For example, ihex_of(9) is
// 2 and ihex_of(12) is 1. The value is IDCARD's first argument.
int ihex_of(int laue) { return laue == 6 || laue == 7 || laue == 8 || laue == 9 || laue == 15 ? 2 : 1; }

// Cards of a table symbol, half list completed when asked, identified and named.
void name_symbol(Named& n, const char* symbol, bool complete) {
  // SGTAB writes the centring letter here, but nothing below reads it.
  FText<1> lattic;
  // Writes through c land in n.set, as the ROT and TRANS checks on n.set after completion show.
  Cards c = n.set.cards();
  SGTAB(symbol, lattic, n.laue, n.centro, c, n.nsym);
  // Only a centro 2 list is a half list. Card nsym+i becomes -R of card i with the same
  // translation, so P 1 21/c 1 grows from 2 to 4 cards.
  if (complete && n.centro == 2) {
    for (int i = 1; i <= n.nsym; ++i) {
      for (int a = 1; a <= 3; ++a) {
        for (int b = 1; b <= 3; ++b) c.R(a, b, n.nsym + i) = -c.R(a, b, i);
        c.T(a, n.nsym + i) = c.T(a, i);
      }
    }
    // Doubling after the loops keeps the bound at the table count; doubling inside would run the
    // loop over the new cards.
    n.nsym *= 2;
  }
  // IDCARD runs after completion, so the inversion half is ordered and named together with the
  // proper half.
  IDCARD(ihex_of(n.laue), n.names, c, n.nsym);
}

std::vector<std::string> names_of(const Named& n) {
  std::vector<std::string> out;
  for (int s = 1; s <= n.nsym; ++s) out.push_back(std::string(n.names.OPNAME(s).view()));
  return out;
}

TEST(IdcardOrder, CompletedP21cInStandardOrder) {
  Named n;
  name_symbol(n, "P,1,21/C,1", true);
  // Standard order here puts the proper half (identity, screw) before the inversion half (1b,
  // glide).
  EXPECT_EQ(names_of(n), (std::vector<std::string>{"  1", " 21", " 1b", "  c"}));
  // The identity has no axis, while the screw and the glide share [0,1,0].
  EXPECT_EQ(n.names.OPAXIS(1), "");
  EXPECT_EQ(n.names.OPAXIS(2).view(), "  [0,1,0]");
  EXPECT_EQ(n.names.OPAXIS(4).view(), "  [0,1,0]");
  // The screw keeps 1/2 along b as its intrinsic part, while the glide c has 1/2 along c.
  const float tint2[3] = {0.0f, 0.5f, 0.0f}, tint4[3] = {0.0f, 0.0f, 0.5f};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FLOAT_EQ(n.names.OPTINT(i, 2), tint2[i - 1]);
    EXPECT_FLOAT_EQ(n.names.OPTINT(i, 4), tint4[i - 1]);
  }
  // The inversion card: -R of x,y,z with the identity's translation.
  EXPECT_EQ(n.set.ROT(1, 1, 3), -1);
  // The glide's translation has 1/2 in y, yet its intrinsic part is zero in y: that half only
  // places the plane perpendicular to b.
  EXPECT_EQ(n.set.TRANS(2, 4), 0.5f);
}

TEST(IdcardOrder, ScrewNamesOfP61AndP213) {
  Named p61;
  name_symbol(p61, "P,61,,", false);
  // Powers of the 61 screw come out under their own names: the three-folds as 31 and the two-fold
  // as 21.
  EXPECT_EQ(names_of(p61), (std::vector<std::string>{"  1", "31+", "31-", "61+", "61-", " 21"}));

  // The three-folds of P 21 3 keep their names: their intrinsic translations
  // lie along body diagonals, which the screw table does not hold.
  Named p213;
  name_symbol(p213, "P,21,3,", false);
  // Identity, four 3+, four 3- and three 21 give the twelve cards.
  const std::vector<std::string> want = {"  1", " 3+", " 3+", " 3+", " 3+", " 3-", " 3-", " 3-", " 3-", " 21", " 21", " 21"};
  EXPECT_EQ(names_of(p213), want);
  // -y,z+1/2,-x+1/2 is 3- along [1,-1,-1] (standard operation 7, card 7).
  EXPECT_EQ(p213.names.OPAXIS(7).view(), "[1,-1,-1]");
  // The intrinsic part (-1/3, 1/3, 1/3) is -1/3 times the axis [1,-1,-1], so it lies along the
  // axis.
  EXPECT_NEAR(p213.names.OPTINT(1, 7), -1.0f / 3, 1e-6);
  EXPECT_NEAR(p213.names.OPTINT(2, 7), 1.0f / 3, 1e-6);
  EXPECT_NEAR(p213.names.OPTINT(3, 7), 1.0f / 3, 1e-6);
  // The four 3+ cards carry no intrinsic part, unlike card 7.
  for (int s = 2; s <= 5; ++s) {
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(p213.names.OPTINT(i, s), 0.0f) << "card " << s;
  }
}

TEST(IdcardOrder, GlideNamesOfCentredAndDiamondGroups) {
  Named fd3m;
  name_symbol(fd3m, "F,41/D,3B,2/M,2", true);
  std::multiset<std::string> got;
  for (const auto& s : names_of(fd3m)) got.insert(s);
  EXPECT_EQ(got.count("  d"), 6u);   // the d glides of the diagonal planes
  // The six four-fold screws are spread over four names, so only their total is fixed.
  EXPECT_EQ(got.count("41+") + got.count("43+") + got.count("41-") + got.count("43-"), 6u);
  Named pnma;
  name_symbol(pnma, "P,21/N,21/M,21/A", true);
  // The centred proper half comes first, then the inversion and the planes in the same axis order.
  EXPECT_EQ(names_of(pnma), (std::vector<std::string>{"  1", " 21", " 21", " 21", " 1b", "  n", "  m", "  a"}));
}

// Every card of every setting is a standard operation of its axes; ordering
// keeps the cards (rotations and translations) and only permutes them.
TEST(IdcardOrder, EverySettingIdentifiedAndPermuted) {
  for (const SgSetting& st : SETTAB) {
    SCOPED_TRACE(st.SETFUL);
    Named before;
    FText<1> lattic;
    // This second, uncompleted SGTAB read keeps the table's own cards as the reference to compare
    // with the ordered list.
    SGTAB(st.SETFUL, lattic, before.laue, before.centro, before.set.cards(), before.nsym);
    Named n;
    name_symbol(n, st.SETFUL, true);
    // A centro 2 setting doubles and a centro 1 setting keeps its count, so nsym is the table
    // count times centro.
    ASSERT_EQ(n.nsym, before.nsym * before.centro);
    EXPECT_EQ(n.names.OPNAME(1), "  1");
    // Rotations are collected in a set; insert returning false means two cards share a rotation.
    std::set<std::vector<int>> rot;
    for (int s = 1; s <= n.nsym; ++s) {
      std::vector<int> r;
      for (int j = 1; j <= 3; ++j) for (int i = 1; i <= 3; ++i) r.push_back(n.set.ROT(i, j, s));
      EXPECT_TRUE(rot.insert(r).second) << "card " << s << " repeats a rotation";
    }
    // The search runs over every ordered card, since IDCARD may move any table card to a new
    // position.
    for (int s = 1; s <= before.nsym; ++s) {
      bool found = false;
      for (int u = 1; u <= n.nsym && !found; ++u) {
        bool same = true;
        for (int i = 1; i <= 3; ++i) {
          // Equality is exact, so ordering must carry rotations and translations unchanged.
          for (int j = 1; j <= 3; ++j) same = same && n.set.ROT(i, j, u) == before.set.ROT(i, j, s);
          same = same && n.set.TRANS(i, u) == before.set.TRANS(i, s);
        }
        found = same;
      }
      EXPECT_TRUE(found) << "table card " << s << " lost";
    }
  }
}

// Writes rotation r (row i, column j), the translation and the time reversal e into card s; the
// Cards view writes into its set.
void set_card(Cards c, int s, const int (&r)[3][3], float t1, float t2, float t3, int e) {
  for (int i = 1; i <= 3; ++i) for (int j = 1; j <= 3; ++j) c.R(i, j, s) = r[i - 1][j - 1];
  c.T(1, s) = t1;
  c.T(2, s) = t2;
  c.T(3, s) = t3;
  c.E(s) = e;
}

// TWO_Y is the two-fold along y, mapping x,y,z to -x,y,-z.
constexpr int TWO_Y[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
constexpr int UNIT[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

TEST(IdcardOrder, TimeReversalTravelsWithItsCard) {
  CardSet set;
  OpNames names;
  // The two-fold comes first with E -1. After IDCARD, the identity is card 1 with E 1, and the -1
  // has moved with the two-fold to card 2.
  set_card(set.cards(), 1, TWO_Y, 0.0f, 0.0f, 0.0f, -1);
  set_card(set.cards(), 2, UNIT, 0.0f, 0.0f, 0.0f, 1);
  IDCARD(1, names, set.cards(), 2);
  EXPECT_EQ(set.TIMREV(1), 1);
  EXPECT_EQ(set.ROT(1, 1, 1), 1);
  EXPECT_EQ(set.TIMREV(2), -1);
  EXPECT_EQ(set.ROT(1, 1, 2), -1);
  // The time reversal leaves the name alone: card 2 is a plain two-fold.
  EXPECT_EQ(names.OPNAME(2).view(), "  2");
}

TEST(IdcardOrder, LaterCardOfTheSameRotationGivesTheTranslation) {
  CardSet set;
  OpNames names;
  // Both cards have the same rotation. Both end with the later card's translation (0, 0, 1/2), and
  // the earlier (0, 1/2, 0) is gone.
  set_card(set.cards(), 1, TWO_Y, 0.0f, 0.5f, 0.0f, 1);
  set_card(set.cards(), 2, TWO_Y, 0.0f, 0.0f, 0.5f, 1);
  IDCARD(1, names, set.cards(), 2);
  for (int s = 1; s <= 2; ++s) {
    EXPECT_EQ(set.TRANS(2, s), 0.0f);
    EXPECT_EQ(set.TRANS(3, s), 0.5f);
    EXPECT_EQ(names.OPNAME(s).view(), "  2");  // a plain two-fold: the intrinsic part is zero
  }
}

TEST(ScrnamNames, ScrewsAndGlidesFromIntrinsicTranslation) {
  const struct {
    const char* name;
    int order;
    float t[3];
    const char* want;
  } rows[] = {
      {"  2", 2, {0, 0.5f, 0}, " 21"},
      {" 4+", 4, {0, 0, 0.25f}, "41+"},
      {" 4-", 4, {0, 0, 0.25f}, "43-"},
      {" 4+", 4, {0.75f, 0, 0}, "43+"},
      {" 3-", 3, {0, 0, 2.0f / 3}, "31-"},
      {" 6+", 6, {0, 0, 1.0f / 3}, "62+"},
      {" 6-", 6, {0, 0, 0.5f}, "63-"},
      {" 3+", 3, {1.0f / 3, 1.0f / 3, 1.0f / 3}, " 3+"},  // body diagonal: no screw row
      {"4b+", 4, {0, 0, 0.25f}, "4b+"},                  // rotoinversions never match
      {"  m", 2, {0, 0, 0.5f}, "  c"},
      {"  m", 2, {-0.5f, 0.5f, 0.5f}, "  n"},
      {"  m", 2, {0.25f, -0.25f, 0}, "  d"},
      {"  m", 2, {0.25f, 0.25f, 0.5f}, "  d"},            // no row, quarter components
      {"  m", 2, {1.0f, 0, 0}, "  m"},                   // a lattice vector
  };
  // SCRNAM rewrites name in place. As the rows show, for + the digit is the order times the
  // translation along the axis (4 x 0.75 = 3 gives 43+), and for - it is the order minus that (3 -
  // 3 x 2/3 = 1 gives 31-). Mirrors become c, n or d from the translation, and stay m for a whole
  // lattice vector.
  for (const auto& r : rows) {
    FText<3> name;
    name.set(r.name);
    FArray<float, 3> t;
    for (int i = 1; i <= 3; ++i) t(i) = r.t[i - 1];
    SCRNAM(name, r.order, t);
    EXPECT_EQ(name.view(), r.want) << r.name << " " << r.t[0] << "," << r.t[1] << "," << r.t[2];
  }
}

TEST(OrdoprOrder, OrderAndIntrinsicTranslation) {
  const struct {
    int r[3][3];
    float t[3];
    int order;  // 1 when the translation is zero (nothing is computed)
    float tint[3];
  } rows[] = {
      {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0.5f}, 2, {0, 0, 0.5f}},        // x,y,z+1/2
      {{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}, {0, 0, 1.0f / 3}, 3, {0, 0, 1.0f / 3}},
      {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {0.5f, 0, 0.5f}, 2, {0, 0, 0}},      // a located two-fold
      {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 0, 0.75f}, 4, {0, 0, 0.75f}},
      {{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 0, 0}, 1, {0, 0, 0}},
  };
  // In the located two-fold, the translation (1/2, 0, 1/2) is perpendicular to the y axis, so its
  // intrinsic part is zero and the order stays 2.
  for (const auto& row : rows) {
    Mat3 r;
    FArray<float, 3> t, tint;
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) r(i, j) = row.r[i - 1][j - 1];
      t(i) = row.t[i - 1];
    }
    // Order starts at 0, so the zero-translation row shows that ORDOPR itself sets 1.
    int order = 0;
    // Outputs come first (intrinsic translation, then order), followed by the rotation and
    // translation.
    ORDOPR(tint, order, r, t);
    EXPECT_EQ(order, row.order);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(tint(i), row.tint[i - 1], 1e-6);
  }
}

TEST(CentrfCell, BodyCentredVectorAndBack) {
  FArray<float, 3> conv, prim;
  conv(1) = conv(2) = conv(3) = 0.5f;
  CENTRF('I', conv, prim, 0);
  for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(prim(i), 1.0f);
  // Clearing conv shows that mode 1 writes it from prim rather than leaving the old values.
  conv = FArray<float, 3>{};
  CENTRF('I', conv, prim, 1);
  for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(conv(i), 0.5f);
}

// The primitive basis vectors of each lattice type, and the round trip.
TEST(CentrfCell, PrimitiveBasisAndRoundTrip) {
  const struct {
    char letter;
    float a[3][3];  // a', b', c' in conventional coordinates
  } rows[] = {
      {'P', {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {'I', {{-0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}}},
      {'F', {{0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}}},
      {'A', {{1, 0, 0}, {0, 0.5f, -0.5f}, {0, 0.5f, 0.5f}}},
      {'B', {{0.5f, 0, 0.5f}, {0, 1, 0}, {-0.5f, 0, 0.5f}}},
      {'C', {{0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0, 0, 1}}},
      {'R', {{2.0f / 3, 1.0f / 3, 1.0f / 3}, {-1.0f / 3, 1.0f / 3, 1.0f / 3}, {-1.0f / 3, -2.0f / 3, 1.0f / 3}}},
      {'H', {{2.0f / 3, 1.0f / 3, 1.0f / 3}, {-1.0f / 3, 1.0f / 3, 1.0f / 3}, {-1.0f / 3, -2.0f / 3, 1.0f / 3}}},
  };
  // Unit vector j of the primitive basis must map to row j in conventional coordinates, and mode 0
  // must bring it back to the unit vector. R and H share one basis.
  for (const auto& row : rows) {
    for (int j = 1; j <= 3; ++j) {
      FArray<float, 3> conv, prim;
      prim(j) = 1.0f;
      CENTRF(row.letter, conv, prim, 1);
      for (int i = 1; i <= 3; ++i) EXPECT_NEAR(conv(i), row.a[j - 1][i - 1], 1e-6) << row.letter << " vector " << j;
      FArray<float, 3> back;
      CENTRF(row.letter, conv, back, 0);
      for (int i = 1; i <= 3; ++i) EXPECT_NEAR(back(i), i == j ? 1.0f : 0.0f, 1e-6) << row.letter;
    }
  }
}

// For the last row, expansion along row 1 gives 2 x 24 - 1 x (-5) + 3 x (-4) = 48 + 5 - 12 = 41.
TEST(Det3x3, Determinants) {
  const struct {
    int m[3][3];
    int det;
  } rows[] = {
      {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1},
      {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, -1},
      {{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}, 1},
      {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, -1},
      {{{2, 1, 3}, {0, 4, 5}, {1, 0, 6}}, 2 * 24 - 1 * (-5) + 3 * (-4)},
  };
  for (const auto& r : rows) {
    Mat3 m;
    for (int i = 1; i <= 3; ++i) for (int j = 1; j <= 3; ++j) m(i, j) = r.m[i - 1][j - 1];
    EXPECT_EQ(DET3X3(m), r.det);
  }
}

}  // namespace
}  // namespace zorvel
