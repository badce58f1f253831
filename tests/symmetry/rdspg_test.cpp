// Space group files: the same set-up as the built-in setting of the group,
// the identity and the time reversals, and every message of a bad file.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "symmetry/spgset.h"
#include "../common/file_text.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

struct Phase {
  SYMOPS sym{};
  float wavevec[3] = {};
};

// Every case reuses this one path, so each set_up overwrites the previous case's file.
std::string spg_file() {
  return (test_dir() / "group.spg").string();
}

// SPGSET of phase 1 from the symbol, or (symbol blank) from the file
// holding `text`; the report of the call, a stop as "<stop text>".
std::string set_up(Phase& ph, const std::string& symbol, int phkind, const std::string& text = "") {
  FText<60> sgsymb;
  sgsymb.set(symbol);
  Text80 sgfile;
  sgfile.set(spg_file());
  // The temporary ofstream is flushed and closed at the end of this statement, before SPGSET opens
  // the file.
  if (symbol.empty()) std::ofstream(spg_file()) << text;
  std::string out;
  attach_report(&out);
  try {
    SPGSET(1, sgfile, phkind, 1, sgsymb, ph.sym.LATTIC(1), ph.sym.LAUE(1), ph.sym.CENTRO(1), phase_cards(ph.sym, 1),
           ph.sym.NSYM(1), ph.wavevec);
  } catch (const Stop& s) {
    out += "<stop " + s.text + ">\n";
  }
  // This runs after a Stop as well as after a normal return, so no case leaves unit 1 open.
  close(unit(1));
  attach_report(nullptr);
  return out;
}

// The listing from the number of cards on (the lines naming the source differ).
std::string from_count(const std::string& rep) {
  // Without the count line the whole report is returned, so a report missing it is compared in
  // full.
  const std::size_t at = rep.find("  Number of symmetry cards");
  return at == std::string::npos ? rep : rep.substr(at);
}

// "SYM>" lines of the first n signed permutation matrices (identity first),
// only those of determinant +1 when `proper`, or without the identity.
std::string cubic_cards(int n, bool proper, bool identity = true) {
  // Rows 0 to 2 are cyclic permutations (even) and rows 3 to 5 swap two axes (odd), which sets the
  // sign of the determinant.
  const int perm[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};
  std::string s;
  int k = 0;
  for (int p = 0; p < 6; ++p) {
    for (int sg = 0; sg < 8; ++sg) {
      // The bits of sg pick the negated rows; for example, sg = 5 gives signs (-1, 1, -1).
      const int sign[3] = {sg & 1 ? -1 : 1, sg & 2 ? -1 : 1, sg & 4 ? -1 : 1};
      // For example, p = 3 with sg = 0 swaps two axes with no signs, giving det -1, so proper
      // lists skip it.
      const int det = (p < 3 ? 1 : -1) * sign[0] * sign[1] * sign[2];
      // There are 6 x 8 = 48 matrices, 24 of them proper. The identity is p = 0, sg = 0, so it is
      // the first card, and identity = false drops just it. Once k reaches n, every later matrix
      // is skipped.
      if ((proper && det < 0) || (!identity && p == 0 && sg == 0) || k >= n) continue;
      s += "SYM> ";
      // Card numbers count only the written cards, so they run 1 to k without gaps.
      s += std::to_string(++k);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s += perm[p][i] != j ? " 0" : sign[i] > 0 ? " 1" : " -1";
      s += " 0 0 0\n";
    }
  }
  return s;
}

struct Group {
  std::string file, symbol;
};

// Each line reads file | symbol | ..., and blank and # lines are passed over. With no second " |
// ", b is npos and the symbol runs to the end of the line.
std::vector<Group> groups() {
  std::vector<Group> g;
  std::ifstream in(std::string(ZORVEL_SOURCE_DIR) + "/tests/symmetry/data/spgfile/groups.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t a = line.find(" | "), b = line.find(" | ", a + 3);
    g.push_back({line.substr(0, a), line.substr(a + 3, b - a - 3)});
  }
  return g;
}

TEST(SpaceGroupFile, GroupsFromGemmiMatchTheBuiltInSettings) {
  const std::vector<Group> gs = groups();
  // A missing or unreadable list yields no groups, which fails here instead of letting the loop
  // pass empty.
  ASSERT_EQ(gs.size(), 12u);
  for (const Group& g : gs) {
    const std::string text = file_text(std::string(ZORVEL_SOURCE_DIR) + "/tests/symmetry/data/spgfile/" + g.file + ".spg");
    for (int kind : {0, 1}) {
      Phase a, b;
      const std::string file_rep = set_up(a, "", kind, text);
      const std::string sym_rep = set_up(b, g.symbol, kind);
      // The length 26 is the 21 characters of "\n  Space group file: " plus the 5 of "\n  Nu".
      // This checks that the file's name line is followed directly by the count line.
      EXPECT_EQ(file_rep.substr(0, 26 + spg_file().size()), "\n  Space group file: " + spg_file() + "\n  Nu")
          << g.file;
      // Only the listing from the count line on must agree, since the two reports name different
      // sources.
      EXPECT_EQ(from_count(file_rep), from_count(sym_rep)) << g.file << " kind " << kind;
      EXPECT_EQ(a.sym.NSYM(1), b.sym.NSYM(1));
      EXPECT_EQ(a.sym.CENTRO(1), b.sym.CENTRO(1));
      EXPECT_EQ(a.sym.LAUE(1), b.sym.LAUE(1));
      EXPECT_EQ(a.sym.LATTIC(1), b.sym.LATTIC(1));
    }
  }
}

TEST(SpaceGroupFile, IdentityIsAppendedAndOrderedFirst) {
  Phase ph;
  // The file holds a half list (flag 2) with a single card and no identity. The identity is added
  // as card 1 and the given card becomes card 2, while CENTRO stays 2.
  set_up(ph, "", 0, "\\ P 1 21/c 1 without the identity\nCOD> P, 12, 2\nSYM> 2 -1 0 0 0 1 0 0 0 -1 0 0.5 0.5\n");
  EXPECT_EQ(ph.sym.NSYM(1), 2);
  EXPECT_EQ(ph.sym.CENTRO(1), 2);
  EXPECT_EQ(ph.sym.LAUE(1), 12);
  EXPECT_EQ(ph.sym.ROT(1, 1, 1, 1), 1);
  EXPECT_EQ(ph.sym.TRANS(2, 1, 1), 0.0f);
  EXPECT_EQ(ph.sym.ROT(1, 1, 2, 1), -1);
  EXPECT_EQ(ph.sym.TRANS(2, 2, 1), 0.5f);
}

TEST(SpaceGroupFile, MagneticTimeReversalsTravelWithTheirCards) {
  Phase ph;
  // Phase kind 2 needs 14 fields per card, the last being E. Here the identity is given second.
  const std::string rep = set_up(ph, "", 2,
                                 "COD> P 1 12 1\n"
                                 "TIT> lines with other tags are passed over\n"
                                 "SYM> 1 -1 0 0 0 1 0 0 0 -1 0 0 0 -1\n"
                                 "SYM> 2 1 0 0 0 1 0 0 0 1 0 0 0 1\n"
                                 "SYM> 3 -1 0 0 0 -1 0 0 0 -1 0 0 0 1\n"
                                 "SYM> 4 1 0 0 0 -1 0 0 0 1 0 0 0 -1\n");
  ASSERT_EQ(ph.sym.NSYM(1), 4) << rep;
  EXPECT_EQ(ph.sym.CENTRO(1), 1);
  // Ordering moves the identity to card 1 with E 1, and the two-fold to card 2 with its E -1.
  const int want[4] = {1, -1, 1, -1};  // 1, 2 [0,1,0], 1b, m [0,1,0]
  for (int s = 1; s <= 4; ++s) EXPECT_EQ(ph.sym.TIMREV(s, 1), want[s - 1]) << s;
  EXPECT_EQ(ph.sym.ROT(2, 2, 2, 1), 1);
  EXPECT_EQ(ph.sym.ROT(1, 1, 2, 1), -1);
  // A whole list that holds the inversion is centrosymmetric all the same.
  EXPECT_NE(rep.find("  This space group is non-centrosymmetric\n"
                     "  (the cards include the inversion centre at  0.0000  0.0000  0.0000: the group itself is "
                     "centrosymmetric)\n"
                     "  Centring type : P        Laue-group : 2/m (B) \n"
                     "  This space group is ferromagnetic.\n"
                     "  Magnetic cell : 1 \n"
                     "  Wave vector of the magnetic structure:  0.00000 0.00000 0.00000\n"),
            std::string::npos)
      << rep;
  // The card listing shows each card's E, here -1 for a primed card.
  EXPECT_NE(rep.find("    T=   0.00    Tp=  0.00   E= -1\n"), std::string::npos);
}

TEST(SpaceGroupFile, BadFilesEndTheRunWithTheirMessage) {
  // A card has 13 fields: its number, nine rotation elements and three translations.
  const std::string id = "SYM> 1 1 0 0 0 1 0 0 0 1 0 0 0\n";
  const std::string two = "SYM> 2 -1 0 0 0 1 0 0 0 -1 0 0.5 0.5\n";
  const std::string cod = "\n  Error in space group file: ";
  // The line after the message: the file, the line and its text.
  auto at = [](int n, const std::string& text) {
    char num[8];
    std::snprintf(num, sizeof num, "%4d", n);
    return "  " + spg_file() + ", line " + num + ": " + text + "\n<stop >\n";
  };
  auto eof = [](int n) {
    char num[8];
    std::snprintf(num, sizeof num, "%4d", n);
    return "  " + spg_file() + ": the search reached the end of the file after line " + num + "\n<stop >\n";
  };
  struct Row {
    int phkind;
    std::string text, want;
  };
  const std::vector<Row> rows = {
      {0, "SYM> 1 1 0 0 0 1 0 0 0 1 0 0 0\n", cod + "Line \"COD> ...\" is missing\n" + eof(1)},
      {0, "COD> P 12 2\n", cod + "Line \"SYM> ...\" is missing\n" + eof(1)},
      {0, "COD> P 12 2 1\n" + id,
       cod + "wrong number of parameters,\n  it should be 3, line \"COD> ...\"\n" + at(1, "COD> P 12 2 1")},
      {2, "COD> P 1 12\n" + id, cod + "wrong number of parameters,\n  it should be 4, line \"COD> ...\"\n" + at(1, "COD> P 1 12")},
      {0, "COD> P 12 2\n" + id + "SYM> 2 -1 0 0 0 1 0 0 0 -1 0 0.5 0.5 1\n",
       cod + "wrong number of parameters,\n  it should be 13, line \"SYM> ...\", symmetry card  2\n" +
           at(3, "SYM> 2 -1 0 0 0 1 0 0 0 -1 0 0.5 0.5 1")},
      {2, "COD> P 1 12 1\n" + id,
       cod + "wrong number of parameters,\n  it should be 14, line \"SYM> ...\", symmetry card  1\n" +
           at(2, "SYM> 1 1 0 0 0 1 0 0 0 1 0 0 0")},
      {0, "COD> p 12 2\n" + id,
       cod + "bad centring type,\n  it should be P, I, F, A, B, C or R, line \"COD> ...\"\n" + at(1, "COD> p 12 2")},
      {0, "COD> P 16 2\n" + id, cod + "bad Laue class,\n  it should be 1 to 15, line \"COD> ...\"\n" + at(1, "COD> P 16 2")},
      {0, "COD> P 0 2\n" + id, cod + "bad Laue class,\n  it should be 1 to 15, line \"COD> ...\"\n" + at(1, "COD> P 0 2")},
      {1, "COD> P 12 3\n" + id, cod + "bad flag,\n  it should be 1 or 2, line \"COD> ...\"\n" + at(1, "COD> P 12 3")},
      {2, "COD> P 1 12 2\n" + id,
       cod + "half list for a magnetic phase,\n  it should be the full list of cards with flag 1, line \"COD> ...\"\n" +
           at(1, "COD> P 1 12 2")},
      {2, "COD> P 1 12 1\nSYM> 1 1 0 0 0 1 0 0 0 1 0 0 0 0\n",
       cod + "bad time reversal,\n  it should be +1 or -1, line \"SYM> ...\", symmetry card  1\n" +
           at(2, "SYM> 1 1 0 0 0 1 0 0 0 1 0 0 0 0")},
      {0, "COD> P 12 1\n" + id + two + two,
       cod + "rotation given twice,\n  it should be given once, line \"SYM> ...\", symmetry card  3\n" +
           at(4, "SYM> 2 -1 0 0 0 1 0 0 0 -1 0 0.5 0.5")},
      {0, "COD> P 12 2\n" + id + "SYM> 2 -1 0 0 0 -1 0 0 0 -1 0 0 0\n",
       cod + "rotation given twice,\n  it should be given once, line \"SYM> ...\", symmetry card  2\n" +
           at(3, "SYM> 2 -1 0 0 0 -1 0 0 0 -1 0 0 0")},
      {0, "COD> P 12 1\nSYM> 1 1 0 0 0 1 0 0 0 1 0 0 0.5\n",
       cod + "unit rotation with a translation,\n  the identity x,y,z should be given, line \"SYM> ...\", symmetry "
             "card  1\n<stop >\n"},
      {0, "COD> P 11 1\n" + cubic_cards(48, false) + id,
       cod + "too many symmetry cards,\n  only 48 are allowed, line \"SYM> ...\", symmetry card 49\n" +
           at(50, "SYM> 1 1 0 0 0 1 0 0 0 1 0 0 0")},
      {0, "COD> P 11 1\n" + cubic_cards(47, false, false) + "SYM> 48 2 0 0 0 1 0 0 0 1 0 0 0\n",
       cod + "too many symmetry cards,\n  only 48 are allowed with the identity, which is missing\n<stop >\n"},
      {1, "COD> P 11 2\n" + cubic_cards(24, true) + two,
       cod + "too many symmetry cards,\n  only 24 are allowed in a half list, line \"SYM> ...\", symmetry card 25\n" +
           at(26, "SYM> 2 -1 0 0 0 1 0 0 0 -1 0 0.5 0.5")},
      // An element at the end of the integer range, negated for the
      // inversion half: no rotation has it.
      {1, "COD> P 12 2\nSYM> 1 -2147483648 0 0 0 1 0 0 0 -1 0 0 0\n" + id,
       "\n  ERROR: Symmetry element  1 not identified\n" + at(2, "SYM> 1 -2147483648 0 0 0 1 0 0 0 -1 0 0 0")},
      // Fields read as numbers must be numbers.
      {0, "COD> P 12 2\n" + id + "SYM> 2 -1 0 0 0 1 0 0 0 -l 0 0.5 0.5\n",
       "\n  Error in space group file " + spg_file() + " at line    3:\n  Not a number: -l\n<stop >\n"},
      {0, "COD> P l2 2\n" + id,
       "\n  Error in space group file " + spg_file() + " at line    1:\n  Not a number: l2\n<stop >\n"},
      {0, "COD> P 12 2\nSYM> 1 1 0 0 0 1 0 0 0 1 0 0 0 1\n",
       cod + "wrong number of parameters,\n  it should be 13, line \"SYM> ...\", symmetry card  1\n" +
           at(2, "SYM> 1 1 0 0 0 1 0 0 0 1 0 0 0 1")},
  };
  for (const Row& row : rows) {
    Phase ph;
    const std::string rep = set_up(ph, "", row.phkind, row.text);
    // The report must match exactly, so any extra or reordered line fails.
    EXPECT_EQ(rep, "\n  Space group file: " + spg_file() + "\n" + row.want) << row.text;
  }
}

TEST(SpaceGroupFile, EmptyAndMissingFiles) {
  Phase ph;
  std::string rep = set_up(ph, "", 0, "");
  // An empty file gets "the file is empty" where other files get the end-of-search line.
  EXPECT_EQ(rep, "\n  Space group file: " + spg_file() +
                     "\n\n  Error in space group file: Line \"COD> ...\" is missing\n  " + spg_file() +
                     ": the file is empty\n<stop >\n");
  // The test file is removed, and SPGSET is pointed at a name that never exists.
  std::remove(spg_file().c_str());
  FText<60> blank;
  blank.set("");
  Text80 name;
  name.set((test_dir() / "no_such_file.spg").string());
  std::string out;
  attach_report(&out);
  try {
    SPGSET(1, name, 0, 1, blank, ph.sym.LATTIC(1), ph.sym.LAUE(1), ph.sym.CENTRO(1), phase_cards(ph.sym, 1),
           ph.sym.NSYM(1), ph.wavevec);
    // Reaching this line means SPGSET returned without a Stop.
    ADD_FAILURE() << "no stop";
  } catch (const Stop& s) {
    // Only the first line of the Stop text is compared.
    EXPECT_EQ(s.text.substr(0, s.text.find('\n')), " Error: Cannot open space group file");
  }
  attach_report(nullptr);
}

}  // namespace
}  // namespace zorvel
