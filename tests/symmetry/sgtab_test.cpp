// Invariants of the built-in operator tables over all 306 settings, and the
// decoding of packed words.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"
#include "symmetry/chkcel.h"
#include "symmetry/sgdata.h"
#include "symmetry/sgtab.h"

namespace zorvel {
namespace {

// An operation with its translation in twelfths (every table denominator
// divides 12), so that group products are exact.
struct Op {
  // The rotation part as an integer matrix; row i gives the new coordinate i, as mul and triplet
  // read it.
  int r[3][3];
  // The translation in twelfths. It is reduced to 0..11 wherever an Op is built, so two operations
  // that differ by a lattice translation compare equal.
  int t[3];
  // Compares the raw bytes, which is not a numeric order. std::set only needs a strict ordering
  // under which identical operations are equivalent.
  bool operator<(const Op& o) const {
    return std::memcmp(this, &o, sizeof(Op)) < 0;
  }
};

int mod12(int v) { return ((v % 12) + 12) % 12; }

// Composition with b applied first: the rotation is Ra·Rb and the translation is ta + Ra·tb mod
// 12. Example: the 21 card of P 1 21/c 1, t = (0,6,6), with itself gives y: 6+6 = 12 → 0 and z:
// 6-6 = 0, so the product is the identity.
Op mul(const Op& a, const Op& b) {  // a after b
  Op c{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) c.r[i][j] += a.r[i][k] * b.r[k][j];
    }
    int v = a.t[i];
    for (int k = 0; k < 3; ++k) v += a.r[i][k] * b.t[k];
    c.t[i] = mod12(v);
  }
  return c;
}

// Centring translations in twelfths, always starting with the zero vector. 6 is 1/2, and R adds
// (2/3,1/3,1/3) and (1/3,2/3,2/3). P or any other letter gives only the zero vector.
std::vector<std::array<int, 3>> centring(char letter) {
  std::vector<std::array<int, 3>> c = {{0, 0, 0}};
  switch (letter) {
    case 'I': c.push_back({6, 6, 6}); break;
    case 'A': c.push_back({0, 6, 6}); break;
    case 'B': c.push_back({6, 0, 6}); break;
    case 'C': c.push_back({6, 6, 0}); break;
    case 'F': c.insert(c.end(), {{0, 6, 6}, {6, 0, 6}, {6, 6, 0}}); break;
    case 'R': c.insert(c.end(), {{8, 4, 4}, {4, 8, 8}}); break;
    default: break;
  }
  return c;
}

// Holds SGTAB's outputs for one symbol. The symbol itself is kept only for failure messages and
// traces.
struct Group {
  std::string symbol;
  FText<1> lattic;
  int laue = 0, centro = 0, nsym = 0;
  CardSet set;
};

// Fills a Group straight from SGTAB. An unknown symbol ends the call with a Stop, which only
// failing_report expects.
Group take(const char* symbol) {
  Group g;
  g.symbol = symbol;
  SGTAB(symbol, g.lattic, g.laue, g.centro, g.set.cards(), g.nsym);
  return g;
}

// Returns card s, counted from 1, as an exact Op. Each translation is scaled to twelfths and
// rounded, and must lie within 1e-4 of a whole twelfth; a value of 1/8 (1.5 twelfths) would fail
// here.
Op card_op(Group& g, int s) {
  Op o{};
  Cards c = g.set.cards();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) o.r[i][j] = c.R(i + 1, j + 1, s);
    const float v = c.T(i + 1, s) * 12.0f;
    o.t[i] = mod12(static_cast<int>(std::lround(v)));
    EXPECT_NEAR(v, std::round(v), 1e-4) << g.symbol << " card " << s;
  }
  return o;
}

// The complete group modulo lattice translations: cards, inversion half
// (flag 2) and centring; empty text when closed, else the first fault.
std::string closure_fault(Group& g, int shifted_card = 0) {
  // The cards as listed. Card shifted_card is moved by 1/4 along z; 0 never matches, since cards
  // start at 1.
  std::vector<Op> half;
  for (int s = 1; s <= g.nsym; ++s) {
    Op o = card_op(g, s);
    if (s == shifted_card) o.t[2] = mod12(o.t[2] + 3);  // a deliberate 1/4 shift
    half.push_back(o);
  }
  // CENTRO 2 means the table holds half the list. The other half is each card with its rotation
  // negated and its translation kept, that is, the card applied after the inversion at the origin.
  if (g.centro == 2) {
    const size_t n = half.size();
    for (size_t k = 0; k < n; ++k) {
      Op o = half[k];
      for (auto& row : o.r) for (int& e : row) e = -e;
      half.push_back(o);
    }
  }
  // Combines each operation with each centring translation; combinations that coincide collapse in
  // the set.
  std::set<Op> all;
  for (const Op& o : half) {
    for (const auto& c : centring(g.lattic.c[0])) {
      Op x = o;
      for (int i = 0; i < 3; ++i) x.t[i] = mod12(x.t[i] + c[i]);
      all.insert(x);
    }
  }
  // For P,1,21/C,1 this is 2 cards × 2 halves × 1 centring = 4; any coincidence leaves the set
  // smaller.
  const size_t expect = half.size() * centring(g.lattic.c[0]).size();
  if (all.size() != expect) return "repeated operation";
  // Checks every ordered pair. With the identity present (is_identity), a finite set closed under
  // mul is a group modulo lattice translations. F,41/D,3B,2/M,1 has 48 × 4 = 192 operations, so 36
  // 864 products.
  for (const Op& a : all) {
    for (const Op& b : all) {
      if (!all.count(mul(a, b))) return "product not in the group";
    }
  }
  return "";
}

// Translations are read in twelfths mod 12, so a whole-cell translation of 1.0 also counts as zero
// here.
bool is_identity(Group& g, int s) {
  const Op o = card_op(g, s);
  for (int i = 0; i < 3; ++i) {
    if (o.t[i] != 0) return false;
    for (int j = 0; j < 3; ++j) {
      if (o.r[i][j] != (i == j)) return false;
    }
  }
  return true;
}

TEST(SgtabTables, EverySettingIsAClosedGroupWithIdentityFirst) {
  // Covers every SETTAB row by its full comma symbol. For half lists it requires determinant 1 on
  // every card, since the negated half supplies the improper rotations.
  for (const SgSetting& s : SETTAB) {
    Group g = take(s.SETFUL);
    SCOPED_TRACE(g.symbol);
    ASSERT_GE(g.nsym, 1);
    EXPECT_TRUE(is_identity(g, 1));
    EXPECT_TRUE(g.centro == 1 || g.centro == 2);
    EXPECT_GE(g.laue, 1);
    EXPECT_LE(g.laue, 15);
    EXPECT_EQ(closure_fault(g), "");
    if (g.centro == 2) {
      for (int k = 1; k <= g.nsym; ++k) {
        Mat3 m;
        for (int i = 1; i <= 3; ++i) for (int j = 1; j <= 3; ++j) m(i, j) = g.set.ROT(i, j, k);
        EXPECT_EQ(DET3X3(m), 1) << "card " << k;
      }
    }
  }
}

TEST(SgtabTables, ShiftedCardBreaksClosure) {
  // Shows closure_fault can fail: moving card 2 by 1/4 along z must break closure in each of these
  // groups, while the unshifted group stays closed.
  for (const char* sym : {"P,21,21,21", "F,41/D,3B,2/M,1", "P,61,,", "R,3B,2/C,,R"}) {
    Group g = take(sym);
    EXPECT_EQ(closure_fault(g), "") << sym;
    EXPECT_NE(closure_fault(g, 2), "") << sym;
  }
}

TEST(SgtabTables, EachSettingHasItsOwnEntry) {
  // Entries per system in SGSYS order: 2+58+64+81+32+27+42 = 306, which must equal NSETT.
  const int counts[NSYSTM] = {2, 58, 64, 81, 32, 27, 42};  // TRI MON ORT TET RHO HEX KUB
  std::set<std::pair<int, int>> used;
  for (const SgSetting& s : SETTAB) {
    int sys = -1;
    const int e = sgtab_entry(s.SETFUL, sys);
    ASSERT_GE(e, 0) << s.SETFUL;
    // Two settings that resolve to the same table row would fail here.
    EXPECT_TRUE(used.insert({sys, e}).second) << s.SETFUL << " shares an entry";
    // The entry is the symbol in fixed-width form.
    const char* t = SGSYS[sys].symt[e];
    // Only the lattice letter is compared, since the fixed-width entry is laid out differently
    // from the comma form.
    EXPECT_EQ(t[0], s.SETFUL[0]) << s.SETFUL;
  }
  int total = 0;
  for (int k = 0; k < NSYSTM; ++k) {
    EXPECT_EQ(SGSYS[k].nent, counts[k]) << SGSYS[k].label;
    total += SGSYS[k].nent;
  }
  EXPECT_EQ(total, NSETT);
  // Together with the unique pairs, this shows that the settings reach as many distinct rows as
  // the tables hold.
  EXPECT_EQ(static_cast<int>(used.size()), NSETT);
}

TEST(SgtabTables, SettingNumbersCountWithinEachNumber) {
  int last = 0, setn = 0;
  for (const SgSetting& s : SETTAB) {
    // SETTAB must be sorted by group number. SETNUM counts the settings of one number from 1, so
    // the rows of 14 give 1, 2, … and 15 starts again at 1.
    setn = s.SETITN == last ? setn + 1 : 1;
    EXPECT_EQ(s.SETNUM, setn) << s.SETFUL;
    EXPECT_GE(s.SETITN, last);
    last = s.SETITN;
  }
  EXPECT_EQ(last, 230);
}

// Worked words: the packed value, decoded.
struct Worked {
  const char* symbol;
  int card;
  // The packed table word as stored; the leading 0 makes these octal literals.
  int word;
  // Decoded only from card 1; UNPACK leaves these alone for later cards.
  int laue, flag;
  // The code that ROTMAT turns into the rotation.
  int code[4];
  int m;
  int t[3];
  int rot[3][3];
};

// Card 1 of an entry carries its Laue class and flag, e.g. 12 and 2 for P,1,21/C,1, matching
// LISTED.
const Worked WORKED[] = {
    {"P,1,21/C,1", 1, 014245670000, 12, 2, {0, 1, 2, 3}, 0, {0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {"P,1,21/C,1", 2, 043612011, 0, 0, {0, -1, 2, -3}, 2, {0, 1, 1}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
    {"P,61,,", 2, 062473001, 0, 0, {2, -2, 0, 3}, 3, {0, 0, 1}, {{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}},
    {"R,3,,,R", 1, 015145670000, 13, 1, {0, 1, 2, 3}, 0, {0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {"R,3,,,R", 2, 047560000, 0, 0, {0, 3, 1, 2}, 0, {0, 0, 0}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
};

TEST(SgtabWords, WorkedWordsAreInTheTablesAndDecode) {
  for (const Worked& w : WORKED) {
    SCOPED_TRACE(std::string(w.symbol) + " word " + std::to_string(w.card));
    int sys = -1;
    const int e = sgtab_entry(w.symbol, sys);
    ASSERT_GE(e, 0);
    // Words are stored flat with nword per entry, so card k of entry e is at e*nword + k - 1.
    EXPECT_EQ(SGSYS[sys].words[e * SGSYS[sys].nword + w.card - 1], w.word);
    // Sentinels that show which outputs UNPACK writes.
    int laue = -7, flag = -7, m = -1;
    FArray<int, 4> code;
    FArray<int, 3> t;
    UNPACK(w.card, w.word, laue, flag, m, code, t);
    if (w.card == 1) {
      EXPECT_EQ(laue, w.laue);
      EXPECT_EQ(flag, w.flag);
    } else {
      EXPECT_EQ(laue, -7);  // left alone for later cards
      EXPECT_EQ(flag, -7);
    }
    EXPECT_EQ(m, w.m);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(code(k + 1), w.code[k]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(t(k + 1), w.t[k]);
    Mat3 r;
    ROTMAT(code, r);
    for (int i = 0; i < 3; ++i) for (int j = 0; j < 3; ++j) EXPECT_EQ(r(i + 1, j + 1), w.rot[i][j]);
  }
}

// Whole entries against the general positions of International Tables.
struct Listed {
  const char* symbol;
  const char* lattic;
  int laue, centro;
  std::vector<const char*> cards;
};

// Renders card s as an International Tables triplet. Row (-1,1,0) gives "-x+y", and no leading "+"
// is written. A zero translation is dropped. 0.5 gives n = 6, gcd 6, "+1/2"; 5/6 gives n = 10, gcd
// 2, "+5/6".
std::string triplet(Group& g, int s) {
  std::string out;
  for (int i = 1; i <= 3; ++i) {
    std::string row;
    for (int j = 1; j <= 3; ++j) {
      const int v = g.set.ROT(i, j, s);
      if (v) row += std::string(v < 0 ? "-" : (row.empty() ? "" : "+")) + "xyz"[j - 1];
    }
    const float t = g.set.TRANS(i, s);
    if (t != 0.0f) {
      const int n = static_cast<int>(std::lround(t * 12.0f));
      const int d = std::gcd(n, 12);
      row += "+" + std::to_string(n / d) + "/" + std::to_string(12 / d);
    }
    out += (i > 1 ? "," : "") + row;
  }
  return out;
}

// R,3B,2/C,,R on rhombohedral axes reports lattice P, while its hexagonal setting reports R with
// the centring left out of the cards.
const Listed LISTED[] = {
    {"P,1,,", "P", 1, 1, {"x,y,z"}},
    {"P,1B,,", "P", 1, 2, {"x,y,z"}},
    {"P,1,21/C,1", "P", 12, 2, {"x,y,z", "-x,y+1/2,-z+1/2"}},
    {"P,61,,", "P", 8, 1, {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"}},
    {"P,4/N,,,2", "P", 4, 2, {"x,y,z", "-x+1/2,-y+1/2,z", "-y+1/2,x,z", "y,-x+1/2,z"}},
    {"P,2/N,2/N,2/N,1", "P", 3, 1,
     {"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "-x+1/2,-y+1/2,-z+1/2", "x+1/2,y+1/2,-z+1/2", "x+1/2,-y+1/2,z+1/2",
      "-x+1/2,y+1/2,z+1/2"}},
    {"P,2/N,2/N,2/N,2", "P", 3, 2, {"x,y,z", "-x+1/2,-y+1/2,z", "-x+1/2,y,-z+1/2", "x,-y+1/2,-z+1/2"}},
    {"R,3B,2/C,,R", "P", 14, 2,
     {"x,y,z", "z,x,y", "y,z,x", "-y+1/2,-x+1/2,-z+1/2", "-x+1/2,-z+1/2,-y+1/2", "-z+1/2,-y+1/2,-x+1/2"}},
    {"R,3B,2/C,,H", "R", 7, 2, {"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,-z+1/2", "x-y,-y,-z+1/2", "-x,-x+y,-z+1/2"}},
    // A monoclinic cell choice built by rule: the glide named by the symbol.
    {"I,1,1,B", "I", 2, 1, {"x,y,z", "x,y+1/2,-z"}},
    {"B,1,1,2/N", "B", 2, 2, {"x,y,z", "-x+1/2,-y+1/2,z"}},
};

TEST(SgtabEntries, CardsAsListedInInternationalTables) {
  for (const Listed& l : LISTED) {
    Group g = take(l.symbol);
    SCOPED_TRACE(l.symbol);
    EXPECT_EQ(g.lattic, l.lattic);
    EXPECT_EQ(g.laue, l.laue);
    EXPECT_EQ(g.centro, l.centro);
    ASSERT_EQ(g.nsym, static_cast<int>(l.cards.size()));
    // Each card is compared in order, so a reordering of the table's cards fails too.
    for (int s = 1; s <= g.nsym; ++s) EXPECT_EQ(triplet(g, s), l.cards[s - 1]) << "card " << s;
  }
}

TEST(SgtabEntries, OriginChoicesAndCardCounts) {
  const struct {
    const char* symbol;
    int nsym, centro;
  } rows[] = {
      {"F,41/D,3B,2/M,1", 48, 1}, {"F,41/D,3B,2/M,2", 24, 2}, {"F,41/D,3B,2/M", 48, 1},
      {"P, 4/M, 3B, 2/M", 24, 2}, {"P,6/M,2/M,2/M", 12, 2},   {"R,3,,,H", 3, 1},
  };
  // Origin choice 1 of 227 lists all 48 cards with CENTRO 1, and choice 2 lists only 24 with
  // CENTRO 2. The symbol without a choice gets choice 1's counts, and blanks after commas are
  // accepted.
  for (const auto& r : rows) {
    Group g = take(r.symbol);
    EXPECT_EQ(g.nsym, r.nsym) << r.symbol;
    EXPECT_EQ(g.centro, r.centro) << r.symbol;
  }
}

// The symbols by which the reflection generation asks for the rotations of a
// Laue class: a half list whose rotations, with their negatives, form the
// point group of the class.
TEST(SgtabLaueOperators, HalfListsOfTheLaueClasses) {
  const struct {
    const char* symbol;
    int laue, order;
  } rows[] = {
      {"P, 1B,,", 1, 2},          {"P,1,1,2/M", 2, 4},     {"P,2/M,2/M,2/M", 3, 8},  {"P,4/M,,", 4, 8},
      {"P,4/M,2/M,2/M", 5, 16},   {"P,3B,,", 6, 6},        {"P,3B,2/M,1", 7, 12},    {"P,6/M,,", 8, 12},
      {"P,6/M,2/M,2/M", 9, 24},   {"P,2/M,3B,", 10, 24},   {"P,4/M,3B,2/M", 11, 48}, {"P,1,2/M,1", 12, 4},
      {"R,3B,,,R", 13, 6},        {"P,3B,1,2/M", 15, 12},
  };
  // Each row must have CENTRO 2 and exactly 2·NSYM distinct matrices ±R, closed under
  // multiplication. For example, P,4/M,3B,2/M has 24 cards and 48 matrices.
  for (const auto& r : rows) {
    Group g = take(r.symbol);
    SCOPED_TRACE(r.symbol);
    EXPECT_EQ(g.laue, r.laue);
    EXPECT_EQ(g.centro, 2);
    EXPECT_EQ(2 * g.nsym, r.order);
    std::set<std::vector<int>> rots;
    for (int s = 1; s <= g.nsym; ++s) {
      for (int sign : {1, -1}) {
        std::vector<int> m;
        for (int i = 1; i <= 3; ++i) for (int j = 1; j <= 3; ++j) m.push_back(sign * g.set.ROT(i, j, s));
        rots.insert(m);
      }
    }
    // Fewer matrices means a card repeats, or one card's rotation is the negative of another's.
    ASSERT_EQ(static_cast<int>(rots.size()), r.order);
    for (const auto& a : rots) {
      for (const auto& b : rots) {
        std::vector<int> c(9, 0);
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) c[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
        EXPECT_TRUE(rots.count(c));
      }
    }
  }
}

TEST(SgtabFields, SplitsLetterFieldsAndSetting) {
  const struct {
    const char* symbol;
    const char *letter, *f1, *f2, *f3, *setch;
  } rows[] = {
      {"P,1,21/C,1", "P", "1", "21/C", "1", ""},
      {"P, 4/N ,,,2", "P", "4/N", "", "", "2"},
      {"R,3B,,,R", "R", "3B", "", "", "R"},
      {"P,1,,", "P", "1", "", "", ""},
      {"F,41/D,3B,2/M,1", "F", "41/D", "3B", "2/M", "1"},
      {"P,2,2,21XYZ", "P", "2", "2", "21XY", ""},  // field 3 cut to four characters
  };
  for (const auto& r : rows) {
    FText<1> letter, setch;
    FText<4> f1, f2, f3;
    // Splits the comma form into letter, three fields and the setting character. It trims blanks
    // (second row) and cuts a field to four characters (last row).
    TABFLD(r.symbol, letter, f1, f2, f3, setch);
    EXPECT_EQ(letter, r.letter) << r.symbol;
    EXPECT_EQ(f1, r.f1) << r.symbol;
    EXPECT_EQ(f2, r.f2) << r.symbol;
    EXPECT_EQ(f3, r.f3) << r.symbol;
    EXPECT_EQ(setch, r.setch) << r.symbol;
    // f3 keeps its width of four whatever it holds, so the equalities above compare up to that
    // fill.
    EXPECT_EQ(f3.view().size(), 4u);
  }
}

// The report of a run that ends, and whether it ended.
std::string failing_report(const char* symbol) {
  // Returns whatever take reports before it stops. The Stop text must be empty, and a call that
  // does not stop fails.
  std::string out;
  attach_report(&out);
  bool stopped = false;
  try {
    Group g = take(symbol);
  } catch (const Stop& s) {
    stopped = true;
    EXPECT_EQ(s.text, "");
  }
  attach_report(nullptr);
  EXPECT_TRUE(stopped) << symbol;
  return out;
}

TEST(SgtabErrors, UnknownSymbolNamesItsSystem) {
  // Second line: letter, the three fields and the setting character, each
  // field followed by one blank.
  EXPECT_EQ(failing_report("P,4/N,2/N,2/N"), "  This space group is unknown (TET)\n P 4/N  2/N  2/N   \n");
  EXPECT_EQ(failing_report("R,3,,,"), "  This space group is unknown (RHO)\n R 3" + std::string(15, ' ') + "\n");
  EXPECT_EQ(failing_report("P,2,1,1"), "  This space group is unknown (MON)\n P 2    1    1     \n");
  EXPECT_EQ(failing_report("P,1,,,,,,,,,,,,,,,,,,,,,"), "  Too many commas in space group symbol\n");
}

}  // namespace
}  // namespace zorvel
