// Set-up listings of SPGSET, compared exactly.
//
// Golden listings live in tests/symmetry/data/spgset_<name>.txt; after their
// first line (a header) each holds the report of one set-up. Regenerate them
// with ZORVEL_REGEN_GOLDEN=1 build/debug/tests/test_symmetry
// --gtest_filter='SpgsetGolden*' and review the diff.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "symmetry/spgset.h"

namespace zorvel {
namespace {

struct Phase {
  // Symmetry record for phases; set_up fills phase 1 only, and wavevec is passed through to
  // SPGSET.
  SYMOPS sym{};
  float wavevec[3] = {};
};

// Sets up phase 1 from the symbol; the report of the call.
std::string set_up(Phase& ph, const char* symbol, int phkind, int lsymop) {
  FText<60> sgsymb;
  sgsymb.set(symbol);
  Text80 sgfile;
  sgfile.set("");
  std::string out;
  attach_report(&out);
  // The report goes to a string. A Stop is appended as "<stop text>" so the listing shows where
  // the run ended, and the string is detached on both paths.
  try {
    SPGSET(1, sgfile, phkind, lsymop, sgsymb, ph.sym.LATTIC(1), ph.sym.LAUE(1), ph.sym.CENTRO(1),
           phase_cards(ph.sym, 1), ph.sym.NSYM(1), ph.wavevec);
  } catch (const Stop& s) {
    out += "<stop " + s.text + ">\n";
  }
  attach_report(nullptr);
  return out;
}

// The empty record and the symbol line that open the listing.
std::string symbol_line(const char* symbol) {
  // The leading newline is the empty record. resize pads or cuts the whole string, newline
  // included, to 76 characters.
  std::string s = "\n  Space group: ";
  s += symbol;
  s.resize(76, ' ');
  return s;
}

// One card block: name, axis, rows of R, T and Tp.
std::string block(const char* name, const char* axis, const char* r1, const char* t1, const char* p1, const char* r2,
                  const char* t2, const char* p2, const char* r3, const char* t3, const char* p3) {
  // A card takes three lines and a blank one. The first carries the name and axis before the first
  // rows of R, T and Tp, the second the labels, and the third the last rows at column 25.
  std::string s = "  " + std::string(name) + " " + axis + " :" + std::string(8, ' ') + r1 + std::string(8, ' ') + t1 +
                  std::string(8, ' ') + p1 + "\n";
  s += std::string(21, ' ') + "R=  " + r2 + "    T=  " + t2 + "    Tp= " + p2 + "\n";
  s += std::string(25, ' ') + r3 + std::string(8, ' ') + t3 + std::string(8, ' ') + p3 + "\n\n";
  return s;
}

TEST(SpgsetListing, MonoclinicHalfListByHand) {
  Phase ph;
  // With PHKIND 0 and LSYMOP 1 the group keeps its half list of 2 cards and lists them. The 21
  // card's T is (0, 1/2, 1/2) while its Tp is (0, 1/2, 0).
  const std::string got = set_up(ph, "P 21/c 1", 0, 1);
  const std::string want =
      symbol_line("P 21/c 1") + "\n" +
      "  Complete space group symbol: P,1,21/C,1" + std::string(30, ' ') + "\n" +
      "  Space group no.  14,   cell choice 1\n"
      "  Number of symmetry cards =    2\n"
      "  This space group is centrosymmetric\n"
      "  Centring type : P        Laue-group : 2/m (B) \n"
      "\n  S y m m e t r y   c a r d s\n\n" +
      block("  1", "         ", "  1.0  0.0  0.0", " 0.00", " 0.00", "  0.0  1.0  0.0", " 0.00", " 0.00",
            "  0.0  0.0  1.0", " 0.00", " 0.00") +
      block(" 21", "  [0,1,0]", " -1.0  0.0  0.0", " 0.00", " 0.00", "  0.0  1.0  0.0", " 0.50", " 0.50",
            "  0.0  0.0 -1.0", " 0.50", " 0.00");
  EXPECT_EQ(got, want);
  EXPECT_EQ(ph.sym.NSYM(1), 2);
  EXPECT_EQ(ph.sym.CENTRO(1), 2);
  EXPECT_EQ(ph.sym.LAUE(1), 12);
  EXPECT_EQ(ph.sym.LATTIC(1), "P");
}

TEST(SpgsetListing, ModulatedPhaseGetsTheWholeList) {
  Phase ph;
  // PHKIND 1 expands the same group to all 4 cards with CENTRO 1. LSYMOP 0 keeps the card blocks
  // out of the report.
  const std::string got = set_up(ph, "P 1 21/c 1", 1, 0);
  EXPECT_NE(got.find("  Number of symmetry cards =    4\n  This space group is centrosymmetric\n"), std::string::npos)
      << got;
  EXPECT_EQ(ph.sym.NSYM(1), 4);
  EXPECT_EQ(ph.sym.CENTRO(1), 1);
  // x,y,z; -x,y+1/2,-z+1/2; -x,-y,-z; x,-y+1/2,z+1/2 in standard order.
  EXPECT_EQ(ph.sym.ROT(2, 2, 4, 1), -1);
  EXPECT_EQ(ph.sym.TRANS(2, 4, 1), 0.5f);
  EXPECT_EQ(ph.sym.TRANS(3, 4, 1), 0.5f);
  EXPECT_EQ(got.find("S y m m e t r y"), std::string::npos);  // LSYMOP 0 lists no card
}

TEST(SpgsetListing, NonCentrosymmetricKeepsItsCardsInEveryKind) {
  for (int kind : {0, 1}) {
    Phase ph;
    // Without inversion, both kinds keep all 4 cards with CENTRO 1.
    const std::string got = set_up(ph, "P 21 21 21", kind, 0);
    EXPECT_NE(got.find("  This space group is non-centrosymmetric\n"), std::string::npos);
    EXPECT_EQ(ph.sym.NSYM(1), 4);
    EXPECT_EQ(ph.sym.CENTRO(1), 1);
  }
}

TEST(SpgsetListing, SymbolNotFoundEndsTheRun) {
  Phase ph;
  const std::string got = set_up(ph, "P 2 21/c", 0, 1);
  // The report ends after the symbol line and the error, with no settings lines, and the Stop text
  // is empty.
  EXPECT_EQ(got, symbol_line("P 2 21/c") + "\n\n  Error: bad space group symbol: P,2,21/C" +
                     std::string(32, ' ') + "\n<stop >\n");
}

// The short monoclinic symbol without its axis digit is the same group,
// listed the same, as the symbol with it.
TEST(SpgsetListing, MonoclinicWithoutAxisDigitIsUniqueAxisB) {
  Phase with, without;
  const std::string a = set_up(with, "P 21/c 1", 0, 1);
  const std::string b = set_up(without, "P 21/c", 0, 1);
  // Compared from "Complete" on, because the symbol lines differ.
  EXPECT_EQ(b.substr(b.find("Complete")), a.substr(a.find("Complete")));
  EXPECT_EQ(without.sym.NSYM(1), 2);
}

// The number form of a group with two origins takes origin choice 1 and
// says so; its inversion, off the origin, is named under the Part's line.
TEST(SpgsetListing, NumberFormNamesItsOrigin) {
  Phase ph;
  // "70" alone takes choice 1, with 8 cards and CENTRO 1, and names the inversion at 1/8,1/8,1/8.
  // "70 2" gives 4 cards, CENTRO 2 and no origin line.
  const std::string got = set_up(ph, "70", 0, 0);
  EXPECT_NE(got.find("  Space group no.  70,   cell choice 1\n"
                     "  Origin choice 1: the origin is not at an inversion centre (origin choice 2 is cell choice "
                     "2)\n  Number of symmetry cards =    8\n"
                     "  This space group is non-centrosymmetric\n"
                     "  (the cards include the inversion centre at  0.1250  0.1250  0.1250: the group itself is "
                     "centrosymmetric)\n"),
            std::string::npos)
      << got;
  // The same phase is set up again, so phase 1 is overwritten.
  const std::string two = set_up(ph, "70 2", 0, 0);
  EXPECT_NE(two.find("  Space group no.  70,   cell choice 2\n  Number of symmetry cards =    4\n"
                     "  This space group is centrosymmetric\n  Centring"),
            std::string::npos)
      << two;
}

struct Golden {
  const char* name;
  const char* symbol;
  int phkind;
};

const Golden GOLDEN[] = {
    {"p21c_modulated", "P 21/c 1", 1},   {"c2c_b", "C 1 2/c 1", 0},
    {"pnma", "P n m a", 0},              {"i41amd_1", "I 41/a m d 1", 0},
    {"i41amd_2", "I 41/a m d 2", 0},     {"fd3m_1", "F d 3b m 1", 0},
    {"fd3m_2", "F d 3b m 2", 0},         {"r3c_h", "R 3b c H", 0},
    {"r3c_r", "R 3b c R", 0},            {"p6122", "P 61 2 2", 0},
    {"p63mmc", "P 63/m m c", 0},         {"pm3m_modulated", "225", 1},
};

class SpgsetGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(SpgsetGolden, ListingWithCards) {
  const Golden& g = GetParam();
  Phase ph;
  const std::string got = set_up(ph, g.symbol, g.phkind, 1);
  const std::string path = std::string(ZORVEL_SOURCE_DIR) + "/tests/symmetry/data/spgset_" + g.name + ".txt";
  const std::string header = std::string("# SPGSET listing of \"") + g.symbol + "\", PHKIND " +
                             std::to_string(g.phkind) + ", LSYMOP 1 (regenerate: see spgset_test.cpp)\n";
  // Any value of the variable, even 0, writes the file and skips the comparison.
  if (std::getenv("ZORVEL_REGEN_GOLDEN")) {
    std::ofstream(path) << header << got;
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string file = ss.str();
  // The header holds the symbol and PHKIND, so changing a row means regenerating its file; the
  // rest must match byte for byte.
  ASSERT_EQ(file.substr(0, header.size()), header);
  EXPECT_EQ(got, file.substr(header.size()));
}

// Test names come from the name field, so names must stay unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Settings, SpgsetGolden, ::testing::ValuesIn(GOLDEN),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvel
