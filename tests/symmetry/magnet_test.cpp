// Magnetic space groups from their symbols: time reversals of the cards,
// the ferromagnetic test, the wave vector and the messages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "symmetry/magnet.h"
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

}  // namespace
}  // namespace zorvel
