#include "crystal/modfil.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;

std::string get(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs in a fresh folder of its own: modulation files are found in the
// current directory.
class InFolder {
 public:
  explicit InFolder(const std::string& name) : old_(fs::current_path()) {
    forget_files();  // each test a run of its own
    const fs::path d = test_dir() / "modfil_test" / name;
    fs::remove_all(d);
    fs::create_directories(d);
    fs::current_path(d);
  }
  ~InFolder() { fs::current_path(old_); }
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(name, std::ios::binary) << text;
  }

 private:
  fs::path old_;
};

const float kCell[6] = {5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f};
const float kXyz[3] = {0.1f, 0.2f, 0.3f};

struct Read {
  std::unique_ptr<Records> r = std::make_unique<Records>();
  std::string report;
  bool stopped = false;
  std::string stop_text;
};

// RDMOD for atom 2 named `atom`, with the report collected.
// A read of its own: the run that reads the file (again) starts afresh.
Read read_mod(const char* atom = "Fe1") {
  forget_files();
  Read rd;
  rd.r->at.ATNAME(2).set(atom);
  attach_report(&rd.report);
  try {
    RDMOD(unit(1), 2, rd.r->at.ATNAME(2), kXyz, kCell, rd.r->mw);
  } catch (const Stop& s) {
    rd.stopped = true;
    rd.stop_text = s.text;
    close(unit(1));
  }
  attach_report(nullptr);
  return rd;
}

const std::string kHead = "TIT> test\nBAS> 1\nPAR> 1\n";
const std::string kPos = "POS> 1 0 0 0 0 0 0\n";
const std::string kMod = "MOD> Fe1 x 1 1 0.1 0.5\n";
const std::string kVec = "VEC> 1 1 0 0 0 0 0\n";

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct MsgCase {
  const char* name;
  std::string file;
  std::string tail;  // the end of the report
};

const std::string E = "\n  Error in file Fe1.mod: ";
// The line after the message: where the line stands, or where the search ended.
std::string at(int n, const std::string& text) {
  char num[8];
  std::snprintf(num, sizeof num, "%4d", n);
  return std::string("  Fe1.mod, line ") + num + ": " + text + "\n";
}
std::string eof(int n) {
  char num[8];
  std::snprintf(num, sizeof num, "%4d", n);
  return std::string("  Fe1.mod: the search reached the end of the file after line ") + num + "\n";
}

const std::vector<MsgCase> kMessages = {
    {"1_title", "BAS> 1\nPAR> 1\n", E + "title is missing\n" + eof(2)},
    {"2_bas", "TIT> t\nPAR> 1\n", E + "line \"BAS> ...\" is missing\n" + eof(2)},
    {"3_bas_49", "TIT> t\nBAS> 1_40 41 42_49\nPAR> 1\n", E + "to many base vectors selected\n" + at(2, "BAS> 1_40 41 42_49")},
    {"4_par", "TIT> t\nBAS> 1\n", E + "line \"PAR> ...\" is missing\n" + eof(2)},
    {"5_amplitude", "TIT> t\nBAS> 1\nPAR> 1 2\n",
     E + "Amplitude of base vector   2 could not be refined,\n  base vector not selected.\n" + at(3, "PAR> 1 2")},
    {"6_phase", "TIT> t\nBAS> 1\nPAR> -1 -2\n",
     E + "Phase of base vector   2 could not be refined,\n  base vector not selected.\n" + at(3, "PAR> -1 -2")},
    {"6_phase_beyond_int", "TIT> t\nBAS> 1\nPAR> -99999999999999\n",
     E + "Phase of base vector *** could not be refined,\n  base vector not selected.\n" +
         at(3, "PAR> -99999999999999")},
    {"7_pos_fields", kHead + kPos + "POS> 2 0 0 0 0 0\n" + kMod,
     E + "wrong number of parameters, it should be 7,\n" + std::string(24, ' ') + "line \"POS> ...\", position   2\n" +
         at(5, "POS> 2 0 0 0 0 0")},
    {"8_no_mod", kHead + kPos + kPos, "\n  Error in file Fe1.mod. Data missing.\n" + eof(5)},
    {"9_mod_fields", kHead + kPos + kMod + "MOD> Fe1 x 1 2 0.1\n",
     E + "wrong number of parameters, it should be 6,\n" + std::string(24, ' ') + "line \"MOD> ...\", base vector   2\n" +
         at(6, "MOD> Fe1 x 1 2 0.1")},
    {"10_vec_fields", kHead + kPos + kMod + kVec + "VEC> 1 1 0 0 0 0\n",
     E + "wrong number of parameters, it should be 7,\n" + std::string(21, ' ') +
         "line \"VEC> ...\", position  2, base vector   1\n" + at(7, "VEC> 1 1 0 0 0 0")},
    {"11_bas_unknown", "TIT> t\nBAS> 1 3\nPAR> 1\n" + kPos + kMod + kMod,
     E + "base vector   3 in line \"BAS> ...\" is unknown\n" + at(2, "BAS> 1 3")},
    {"11_bas_zero", "TIT> t\nBAS> 0 1\nPAR> 1\n" + kPos + kMod, E + "base vector   0 in line \"BAS> ...\" is unknown\n" +
         at(2, "BAS> 0 1")},
    {"12_par_unknown", kHead + kPos + "MOD> Fe1 x 1 5 0.1 0.5\n", E + "base vector   1 in line \"PAR> ...\" is unknown\n" +
         at(3, "PAR> 1")},
    // fields read as numbers, and list entries that are no range
    {"pos_not_a_number", kHead + "POS> 1 0 0 O.5 0 0 0\n" + kMod,
     "\n  Error in modulation file Fe1.mod at line    4:\n  Not a number: O.5\n"},
    {"mod_not_a_number", kHead + kPos + "MOD> Fe1 x 1 1 l 0.5\n",
     "\n  Error in modulation file Fe1.mod at line    5:\n  Not a number: l\n"},
    {"bas_not_a_number", "TIT> t\nBAS> 1_2 x3\nPAR> 1\n",
     "\n  Error in modulation file Fe1.mod at line    2:\n  Not a number: x3\n"},
    // the bounds of the tables
    {"positions_49", kHead + repeat(kPos, 49) + kMod, E + "to many positions, only  48 are allowed\n" + at(52, "POS> 1 0 0 0 0 0 0")},
    {"vec_position_49", kHead + kPos + kMod + "VEC> 49 1 0 0 0 0 0\n",
     E + "position          49 in line \"VEC> ...\" is not between 1 and  48\n" + at(6, "VEC> 49 1 0 0 0 0 0")},
    {"vec_position_0", kHead + kPos + kMod + "VEC> 0 1 0 0 0 0 0\n",
     E + "position           0 in line \"VEC> ...\" is not between 1 and  48\n" + at(6, "VEC> 0 1 0 0 0 0 0")},
    // the label keeps its number in three columns
    {"label_number_1000", kHead + kPos + "MOD> Fe1 x 1000 1 0.1 0.5\n",
     E + "label number in line \"MOD> ...\", base vector   1 must lie in -99 to 999\n" +
         at(5, "MOD> Fe1 x 1000 1 0.1 0.5")},
    // and is written back: a part longer than its columns would be cut there
    {"label_part_too_long", kHead + kPos + "MOD> Fe1x xy1 1 1 0.1 0.5\n",
     E + "label in line \"MOD> ...\", base vector   1 is longer than its 4 and 2 characters\n" +
         at(5, "MOD> Fe1x xy1 1 1 0.1 0.5")},
};

class ModMessage : public ::testing::TestWithParam<MsgCase> {};

TEST_P(ModMessage, EndsWithItsMessage) {
  const MsgCase& c = GetParam();
  InFolder f(std::string("msg_") + c.name);
  f.put("Fe1.mod", c.file);
  const Read rd = read_mod();
  ASSERT_TRUE(rd.stopped);
  EXPECT_EQ(rd.stop_text, "");
  ASSERT_GE(rd.report.size(), c.tail.size()) << rd.report;
  EXPECT_EQ(rd.report.substr(rd.report.size() - c.tail.size()), c.tail) << rd.report;
}

INSTANTIATE_TEST_SUITE_P(Files, ModMessage, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rdmod, NoFileNoWaves) {
  InFolder f("none");
  const Read rd = read_mod();
  EXPECT_FALSE(rd.stopped);
  EXPECT_EQ(rd.report, "");
  EXPECT_EQ(rd.r->mw.NWAVE(2), 0);
}

TEST(Rdmod, AFileThatCannotBeOpened) {
  InFolder f("unopened");
  fs::create_directory("Fe1.mod");
  const Read rd = read_mod();
  ASSERT_TRUE(rd.stopped);
  EXPECT_NE(rd.report.find("\n Error: Cannot open file Fe1.mod\n"), std::string::npos) << rd.report;
}

// Three MOD lines of which BAS keeps the first and the third (the second
// with its VEC line passed over); PAR refines amplitude and then phase of 1
// (the last entry counts) and the amplitude of 3. The atom name's blank is
// squeezed out of the file name.
TEST(Rdmod, ReadsAndListsTheSelectedWaves) {
  InFolder f("listing");
  f.put("Fe1.mod",
        "TIT> Fe in a modulated cell\n"
        "BAS> 1,3\n"
        "PAR> 1 -1 3\n"
        "POS> 1 0.1 0.2 0.3 0 0 0\n"
        "\\ a comment\n"
        "POS> 2 0.6 0.7 0.8 1 0 0\n"
        "MOD> Fe1 x 1 1 0.1 0.5\n"
        "VEC> 1 1 0 0 90 0 -45\n"
        "VEC> 2 0 0 0 0 0 0\n"
        "MOD> Fe1 y 1 2 0.2 0.6\n"
        "VEC> 1 0 1 0 0 0 0\n"
        "MOD> Fe1 z 12 3 0.3 \\\n"
        " 0.7\n"
        "VEC> 2 0 1 1 30 60 90\n");
  const Read rd = read_mod("Fe 1");
  ASSERT_FALSE(rd.stopped) << rd.report;
  const MODWAV& mw = rd.r->mw;
  EXPECT_EQ(rd.report,
            "\n\n  Atom: Fe 1   x =    0.1000  0.2000  0.3000\n"
            "\n  Pos      x/a       y/b       z/c       t_x       t_y       t_z\n"
            "    1     0.10000   0.20000   0.30000   0.00000   0.00000   0.00000\n"
            "    2     0.60000   0.70000   0.80000   1.00000   0.00000   0.00000\n"
            "\n  Base vector  No.       u        phi     pos         p_abs          p_phase\n"
            "  Fe1  x   1     1    0.10000   0.50000     1    0.20  0.00  0.00   90   0 -45\n"
            "                                            2    0.00  0.00  0.00    0   0   0\n"
            "  Fe1  z  12     3    0.30000   0.70000     2    0.00  0.11  0.11   30  60  90\n");
  EXPECT_EQ(mw.NPOS(2), 2);
  EXPECT_EQ(mw.POSXYZ(1, 2, 2), 0.6f);
  EXPECT_EQ(mw.POSTV(1, 2, 2), 1.0f);
  ASSERT_EQ(mw.NWAVE(2), 2);
  EXPECT_EQ(mw.WVLABL(1, 2).view(), "Fe1  x   1");
  EXPECT_EQ(mw.WVLABL(2, 2).view(), "Fe1  z  12");
  EXPECT_EQ(mw.WVBVNO(2, 2), 3);
  EXPECT_EQ(mw.WVORD(2, 2), 3);
  EXPECT_EQ(mw.WVPAR(2, 2, 2), 0.7f);
  EXPECT_EQ(mw.WVCODE(1, 2), -1);
  EXPECT_EQ(mw.WVCODE(2, 2), 3);
  // (1, 0, 0) along a = 5 has unit length as (0.2, 0, 0); (0, 0, 0) stays.
  EXPECT_FLOAT_EQ(mw.WVVEC(1, 1, 1, 2), 0.2f);
  EXPECT_EQ(mw.WVVEC(1, 2, 1, 2), 0.0f);
  EXPECT_FLOAT_EQ(mw.WVVEC(4, 1, 1, 2), static_cast<float>(90 * 0.017453292));
  const double d[3] = {mw.WVVEC(1, 2, 2, 2), mw.WVVEC(2, 2, 2, 2), mw.WVVEC(3, 2, 2, 2)};
  EXPECT_NEAR(ABSVAL(d, kCell, 0), 1.0, 1e-6);
}

TEST(Rdmod, TheBasListChoosesTheWaves) {
  const struct {
    const char* bas;
    int nwave;
    int first_bvno;
  } cases[] = {{"1_3", 3, 1}, {"2", 1, 2}, {"", 0, 0}};
  for (const auto& c : cases) {
    InFolder f(std::string("bas_") + (c.bas[0] ? c.bas : "blank"));
    f.put("Fe1.mod", std::string("TIT> t\nBAS> ") + c.bas + "\nPAR>\n" + kPos + "MOD> Fe1 x 1 1 0.1 0.5\n" + kVec +
                         "MOD> Fe1 x 2 2 0.1 0.5\n" + kVec + "MOD> Fe1 x 3 3 0.1 0.5\nVEC> 1 0 1 0 0 0 0\n");
    const Read rd = read_mod();
    ASSERT_FALSE(rd.stopped) << c.bas << rd.report;
    EXPECT_EQ(rd.r->mw.NWAVE(2), c.nwave) << c.bas;
    if (c.nwave) {
      EXPECT_EQ(rd.r->mw.WVBVNO(1, 2), c.first_bvno) << c.bas;
    } else {
      EXPECT_EQ(rd.report.find("Base vector"), std::string::npos) << rd.report;  // MOD lines not even sought
    }
  }
}

TEST(Absval, LengthInTheCellMetric) {
  const double v[3] = {1, 1, 0};
  const float oblique[6] = {1, 1, 1, 90, 90, 60};
  EXPECT_NEAR(ABSVAL(v, oblique, 0), std::sqrt(3.0), 1e-6);
  const double w[3] = {3, 4, 0};
  EXPECT_NEAR(ABSVAL(w, kCell, 1), 5.0, 1e-6);  // already in lengths
  const double z[3] = {0, 0, 0};
  EXPECT_EQ(ABSVAL(z, kCell, 0), 0.0);
  std::string report;
  attach_report(&report);
  EXPECT_THROW(ABSVAL(v, kCell, 2), Stop);
  attach_report(nullptr);
  EXPECT_EQ(report, "\n  Error in function ABSVAL: unknown parameter.\n");
}

// WRMOD on the waves as RDMOD left them, with new amplitudes and phases.
std::string rewrite_mod(Read& rd, const char* inpfil = "run.inp") {
  FText<80> inp;
  inp.set(inpfil);
  std::string report;
  attach_report(&report);
  try {
    WRMOD(unit(1), unit(2), 2, rd.r->at.ATNAME(2), rd.r->mw, inp);
    commit_state_files();  // the end of the run
  } catch (const Stop& s) {
    ADD_FAILURE() << "stop: " << s.text << report;
  }
  attach_report(nullptr);
  return report;
}

// Read, rewrite with refined values, read again: the same waves. The MOD
// lines are replaced where they were read (here their own numbers run
// backwards), their continuation lines go with them, everything else stays.
TEST(Wrmod, RoundTrip) {
  InFolder f("roundtrip");
  const std::string old =
      "TIT> t\n"
      "MOD> not counted: before the PAR line\n"
      "BAS> 1 2\n"
      "PAR> 2 -1\n" +
      kPos +
      "MOD> Fe1 x 1 2 0.1 \\\n"
      "\\ inside\n"
      " 0.5\n"
      "VEC> 1 1 0 0 0 0 0\n"
      "MOD> Fe1 y 1 1 0.2 0.6\n"
      "VEC> 1 0 1 0 0 0 0\n"
      "\\ the end\n";
  f.put("Fe1.mod", old);
  Read rd = read_mod();
  ASSERT_FALSE(rd.stopped) << rd.report;
  MODWAV& mw = rd.r->mw;
  mw.WVPAR(1, 1, 2) = 0.12345678f;  // more digits than F10.5 has
  mw.WVPAR(2, 1, 2) = -3.14159f;
  mw.WVPAR(1, 2, 2) = 0.25f;        // the phase 0.6 did not move: as it was read
  EXPECT_EQ(rewrite_mod(rd), "\n  Writing on file Fe1.mod\n"
                             "  WARNING: Fe1.mod: values written wider than their fields, with the digits that read "
                             "back exactly:    1\n");
  EXPECT_EQ(get("Fe1.bak"), old);
  EXPECT_EQ(get("Fe1.mod"),
            "TIT> t\n"
            "MOD> not counted: before the PAR line\n"
            "BAS> 1 2\n"
            "PAR> 2 -1\n" +
                kPos +
                "MOD> Fe1  x   1      2       0.12345678  -3.14159\n"
                "VEC> 1 1 0 0 0 0 0\n"
                "MOD> Fe1  y   1      1          0.25000       0.6\n"
                "VEC> 1 0 1 0 0 0 0\n"
                "\\ the end\n");
  const Read again = read_mod();
  ASSERT_FALSE(again.stopped) << again.report;
  ASSERT_EQ(again.r->mw.NWAVE(2), 2);
  for (int w = 1; w <= 2; ++w) {
    EXPECT_EQ(again.r->mw.WVLABL(w, 2), mw.WVLABL(w, 2));
    EXPECT_EQ(again.r->mw.WVBVNO(w, 2), mw.WVBVNO(w, 2));
    EXPECT_EQ(again.r->mw.WVPAR(1, w, 2), mw.WVPAR(1, w, 2));
    EXPECT_EQ(again.r->mw.WVPAR(2, w, 2), mw.WVPAR(2, w, 2));
    EXPECT_EQ(again.r->mw.WVCODE(w, 2), mw.WVCODE(w, 2));
  }
  int files = 0;
  for (const auto& e : fs::directory_iterator(".")) files += e.is_regular_file();
  EXPECT_EQ(files, 2);  // no temporary file left
}

// A two-character part followed by a three-digit number would run into one
// field; a value too wide would be asterisks: both still read back.
TEST(Wrmod, EveryFieldReadsBack) {
  InFolder f("fields");
  f.put("Fe1.mod", kHead + kPos + "MOD> Fe1 xy 100 1 0.1 0.5\n");
  Read rd = read_mod();
  ASSERT_FALSE(rd.stopped) << rd.report;
  EXPECT_EQ(rd.r->mw.WVLABL(1, 2).view(), "Fe1  xy100");
  rd.r->mw.WVPAR(1, 1, 2) = 123456.5f;
  rd.r->mw.WVPAR(2, 1, 2) = -100.5f;  // fills its ten columns
  EXPECT_EQ(rewrite_mod(rd),
            "\n  Writing on file Fe1.mod\n"
            "  WARNING: Fe1.mod: values written wider than their fields, with the digits that read back exactly:    1\n");
  EXPECT_NE(get("Fe1.mod").find("MOD> Fe1  xy 100      1         123456.5 -100.50000\n"), std::string::npos)
      << get("Fe1.mod");
  const Read again = read_mod();
  ASSERT_FALSE(again.stopped) << again.report;
  EXPECT_EQ(again.r->mw.WVLABL(1, 2).view(), "Fe1  xy100");
  EXPECT_EQ(again.r->mw.WVPAR(1, 1, 2), 123456.5f);
  EXPECT_EQ(again.r->mw.WVPAR(2, 1, 2), -100.5f);
}

// An atom named like the INPUT file's stem: its save copy would replace the
// INPUT file's save copy.
TEST(Wrmod, KeepsTheSaveCopyOfTheInputFile) {
  InFolder f("collision");
  f.put("Fe1.mod", kHead + kPos + kMod);
  f.put("Fe1.bak", "the INPUT file's save copy\n");
  Read rd = read_mod();
  ASSERT_FALSE(rd.stopped) << rd.report;
  EXPECT_EQ(rewrite_mod(rd, "Fe1.inp"),
            "\n  WARNING: the save copy of Fe1.mod is Fe1.mod.bak, as Fe1.bak is the save copy of the INPUT file\n"
            "\n  Writing on file Fe1.mod\n");
  EXPECT_EQ(get("Fe1.bak"), "the INPUT file's save copy\n");
  EXPECT_EQ(get("Fe1.mod.bak"), kHead + kPos + kMod);
}

// A modulation file that cannot be replaced: Fe1.mod links to a file whose
// name leaves no room for the name of a temporary file beside it. The run
// ends with the message, and the file keeps its contents.
TEST(Wrmod, AFileThatCannotBeReplaced) {
  InFolder f("unreplaced");
  const std::string real(250, 'f');
  f.put(real, kHead + kPos + kMod);
  fs::create_symlink(real, "Fe1.mod");
  Read rd = read_mod();
  ASSERT_FALSE(rd.stopped) << rd.report;
  rd.r->mw.WVPAR(1, 1, 2) = 0.5f;
  FText<80> inp;
  inp.set("run.inp");
  std::string report;
  attach_report(&report);
  bool stopped = false;
  try {
    WRMOD(unit(1), unit(2), 2, rd.r->at.ATNAME(2), rd.r->mw, inp);
  } catch (const Stop& s) {
    stopped = true;
    EXPECT_EQ(s.status, 1);
  }
  close(unit(1));
  abandon_outputs();
  attach_report(nullptr);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(report, "\n  Writing on file Fe1.mod\n\n  Cannot open file Fe1.mod\n");
  EXPECT_EQ(get(real), kHead + kPos + kMod);
}

}  // namespace
}  // namespace zorvel
