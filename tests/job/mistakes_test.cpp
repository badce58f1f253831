// The usual mistakes of a first INPUT or data file, made on the shipped
// garnet and rock-salt examples: each row runs the program on the edited
// files and expects its exit status, its lines on the report and its lines
// on standard error.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/real_data.h"
#include "fixture.h"
#include "job/runjob.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;
using testing_job::lines;
using testing_job::read_file;

const fs::path kExamples = fs::path(ZORVEL_SOURCE_DIR) / "examples";

struct Edit {
  std::string line;  // the first line starting with this text ...
  std::string by;    // ... becomes this text (several lines allowed; empty: deleted)
};

struct Mistake {
  const char* name;
  const char* example;  // "garnet" or "nacl"
  std::vector<Edit> inp;
  std::string data;  // garnet: the data file's text in place of the example's
  std::vector<std::string> args;  // the command line; empty: the INPUT file
  int status;
  std::vector<std::string> report;  // consecutive lines of the report
  std::vector<std::string> err;     // standard error, every line
  std::vector<Edit> par;            // garnet: edits of the PARAMETER file
  std::vector<std::pair<std::string, std::string>> files;  // more files: name, text
  std::string inp_name;             // the INPUT file's name; empty: the example's
};

void PrintTo(const Mistake& m, std::ostream* os) { *os << m.name; }

std::string edited(std::string text, const std::vector<Edit>& edits) {
  for (const Edit& e : edits) {
    const std::size_t at = text.rfind("\n" + e.line) + 1;
    EXPECT_NE(at, 0u) << e.line;
    const std::size_t end = text.find('\n', at) + 1;
    text.replace(at, end - at, e.by.empty() ? "" : e.by + "\n");
  }
  return text;
}

// The garnet data file with the NEU records of n points from 21.5 degrees
// on (every count 162; the reflection 2 1 1 lies at 22.1), the record at
// line `bad` (from 3) holding a letter.
std::string garnet_neu(int n, int bad = 0) {
  char head[64];
  std::snprintf(head, sizeof head, "NEU 0 21.50 0.05 %.2f 295 0 0\n", 21.5 + 0.05 * (n - 1));
  std::string d = std::string("Short garnet\n") + head;
  for (int i = 0, line = 3; i < n; ++line) {
    for (int j = 0; j < 10 && i < n; ++j, ++i) d += line == bad && j == 1 ? " 1   1x2" : " 1   162";
    d += "\n";
  }
  return d;
}

// A garnet data file of 30 points with its last line of values taken away.
std::string garnet_short() {
  std::string d = garnet_neu(30);
  d.pop_back();
  return d.substr(0, d.rfind('\n') + 1);
}

// The garnet data file as DUO records of 30 counts from 21.5 degrees, the
// record at line `cut` (from 3) cut after its third value.
std::string garnet_duo(int cut) {
  std::string d = "Short garnet\nDUO 0 21.50 0.05 22.95 295 0 0\n";
  for (int i = 0, line = 3; i < 30; ++line) {
    std::string rec;
    for (int j = 0; j < 8 && i < 30; ++j, ++i) rec += "    162 ";
    if (line == cut) rec.resize(24);
    d += rec + "\n";
  }
  return d;
}

// NEU records under the DUO key.
std::string garnet_neu_as_duo() {
  std::string d = garnet_neu(30);
  d.replace(d.find("NEU"), 3, "DUO");
  return d;
}

// Background and SCALE files in place of the INPUT values.
const Edit kBkgFile = {"BAC>", "BAC> garnet.bkg"};
const Edit kBkgCode = {"COD>", "COD> 5 1 6 0 0 1 0 0 0 0 0"};
const Edit kSclFile = {"BAC>", "BAC> 140 0 0 0 0 0\nSCL> garnet.scl"};
const Edit kSclCode = {"COD>", "COD> 5 1 6 0 0 0 1 0 0 0 0"};
// Garnet as a profile refinement with its own reflections and an intensity file.
const std::vector<Edit> kProfile = {{"INI>", "INI> 5 1 0 0 0 0 0 0 0"},
                                    {"COD>", "COD> 5 1 6 0 0 0 0 0 0 0 1"},
                                    {"SPG>", "SPG> I a 3b d\nINT> garnet.int"}};

std::string pairs(int n) {
  std::string t = "Standards\n";
  for (int i = 1; i <= n; ++i) t += std::to_string(20 + 2 * i) + " " + std::to_string(20 + 2 * i) + ".05\n";
  return t;
}

const std::string B23(23, ' ');
const std::string kXraySpelling =
    "The X-ray table names elements and ions in upper case, the charge after the symbol: FE, FE+3, O-2, CL-1";

// Rows leave out the trailing fields they do not need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const Mistake kMistakes[] = {
    // Read as something else before: a letter O for a zero.
    {"occupancy_letter_o", "nacl", {{"ATO> Cl", "ATO> Cl CL 4 0.5 0.5 0.5 0.9 1.O 0 0 0 0 0 0"}}, "", {}, 1,
     {"  Error in INPUT file at line  19:", "  Not a number: 1.O"},
     {"Error in INPUT file at line  19:", "Not a number: 1.O"}},
    {"coordinate_letter_o", "garnet", {{"ATO> Y", "ATO> Y   Y   24  0.125 0     O.25  0.5 1   0 0 0 0 0 0"}}, "", {},
     1, {"  Error in INPUT file at line  23:", "  Not a number: O.25"},
     {"Error in INPUT file at line  23:", "Not a number: O.25"}},
    // The synchrotron's polarisation K is a fraction; the degrees of a
    // monochromator in its place are refused, naming the field.
    {"polarisation_k_in_degrees", "nacl", {{"COD>", "COD> 4 1 6 1 0 0 0 0 1 0 0"}, {"COR>", "COR> 0 8 10 0 40 0 0 0"}},
     "", {}, 1,
     {"  Polarisation parameter K =  10.0000", "", "  Error in INPUT file at line  10:",
      "  Polarisation parameter K (COR> field 3) must lie between 0 and 1"},
     {"Error in INPUT file at line  10:", "Polarisation parameter K (COR> field 3) must lie between 0 and 1"}},
    {"polarisation_k_negative", "nacl", {{"COD>", "COD> 4 1 6 1 0 0 0 0 1 0 0"}, {"COR>", "COR> 0 8 -0.01 0 40 0 0 0"}},
     "", {}, 1, {"  Error in INPUT file at line  10:", "  Polarisation parameter K (COR> field 3) must lie between 0 and 1"},
     {"Error in INPUT file at line  10:", "Polarisation parameter K (COR> field 3) must lie between 0 and 1"}},
    {"polarisation_k_one", "nacl", {{"COD>", "COD> 4 1 6 1 0 0 0 0 1 0 0"}, {"COR>", "COR> 0 8 1 0 40 0 26 0"}},
     "", {}, 0, {"  Polarisation parameter K =   1.0000", "  Analysator angle =  26.0000 degrees"}, {}},
    // An empty field between two commas is 0, as before.
    {"empty_field_is_zero", "nacl", {{"ATO> Na", "ATO> Na,NA,4,,0,0,1.2,1,0,0,0,0,0,0"}}, "", {}, 0,
     {"  Na   NA        4     0.00000   0.00000   0.00000   1.20000   1.00000"}, {}},
    // Tabs separate fields like blanks.
    {"tabs", "nacl", {{"PRO>", "PRO>\t0.01\t0.3\t0.02 -0.01\t0.01"}}, "", {}, 0,
     {"  Scale factor = 0.10E-01", "  Overall-Temp. factor =      0.30000"}, {}},
    // Lines no reader takes are named, and the run goes on.
    {"unknown_tag", "nacl", {{"ETA>", "ETA> 0.4 0.004 0\nFOO> 1 2"}}, "", {}, 0,
     {"  WARNING: line   16 of the INPUT file is not read: FOO> 1 2"}, {}},
    {"second_met_line", "garnet", {{"MET>", "MET> 12.19 12.19 12.19 90 90 90\nMET> 12.2 12.2 12.2 90 90 90"}}, "",
     {}, 0, {"  WARNING: line   19 of the INPUT file is not read: MET> 12.2 12.2 12.2 90 90 90"}, {}},
    // Data files.
    {"two_column_data", "garnet", {}, "Two columns\nDAT 0 24 0.05 24.1 295 0 0\n24.00 162\n24.05 178\n24.10 155\n",
     {}, 1, {"  Data file: garnet.dat", "  Title: Two columns"},
     {" Error reading data file",
      "garnet.dat, line 3: fewer than the four values of a point (2theta, intensity, sigma, background)"}},
    {"data_ends_early", "garnet", {}, garnet_short(), {}, 2, {"  Title: Short garnet"},
     {"zorvel: formatter error: end of file on unit 1 (file garnet.dat)",
      "garnet.dat: the file ends after line 4: 30 values expected, 20 read"}},
    {"two_theta_beyond_180", "garnet", {}, "DAT 0 179.9 0.1 180.1 295 0 0\n179.9 5 1 0\n180.0 6 1 0\n180.1 7 1 0\n",
     {}, 1, {"  Data file: garnet.dat"},
     {" Error reading data file", "garnet.dat, line 4: 2theta 180.1 lies outside 0 to 180 degrees"}},
    // The bar written with a minus sign.
    {"minus_bar_rock_salt", "nacl", {{"SPG>", "SPG> F m -3 m"}}, "", {}, 0, {"  Space group: F m -3 m"}, {}},
    {"minus_bar_garnet", "garnet", {{"SPG>", "SPG> I a -3 d"}}, "", {}, 0, {"  Space group: I a -3 d"}, {}},
    // Space-group symbols the tables hold in another writing: the next line says which.
    {"symbol_without_blanks", "nacl", {{"SPG>", "SPG> Fm-3m"}}, "", {}, 1,
     {"  Error: bad space group symbol: FM-3M",
      "  Write the parts of the symbol with blanks between them: \"F m -3 m\""},
     {"Error: bad space group symbol: FM-3M", "Write the parts of the symbol with blanks between them: \"F m -3 m\""}},
    {"symbol_without_origin", "garnet", {{"SPG>", "SPG> F d -3 m"}}, "", {}, 1, {},
     {"Error: bad space group symbol: F,D,3B,M",
      "The group has two origins: write \"F d -3 m 1\" or \"F d -3 m 2\" (origin choice 2 puts the origin at the "
      "inversion centre)"}},
    // Messages that say where.
    {"atom_line_short", "nacl", {{"ATO> Na", "ATO> Na NA 4 0 0 0 1.2 1 0 0 0 0 0"}}, "", {}, 1,
     {"  Error in INPUT file: wrong number of parameters, it should be 14,", B23 + "line \"ATO> ...\" , phase  1",
      "  Line   18 holds  13 fields: ATO> Na NA 4 0 0 0 1.2 1 0 0 0 0 0"},
     {"Error in INPUT file: wrong number of parameters, it should be 14,", "                     line \"ATO> ...\" , phase  1",
      "Line   18 holds  13 fields: ATO> Na NA 4 0 0 0 1.2 1 0 0 0 0 0"}},
    {"met_after_pro", "nacl", {{"MET>", ""}, {"PRO>", "PRO> 0.01 0.3 0.02 -0.01 0.01\nMET> 5.6402 5.6402 5.6402 90 90 90"}},
     "", {}, 1,
     {"  Error in INPUT file: Line \"PRO> ...\" is missing, phase  1, data set  1",
      "  \"PRO> ...\" stands at line   13, before \"MET> ...\" of line   14: the lines are out of order"},
     {"Error in INPUT file: Line \"PRO> ...\" is missing, phase  1, data set  1",
      "\"PRO> ...\" stands at line   13, before \"MET> ...\" of line   14: the lines are out of order"}},
    {"gt_missing", "nacl", {{"PRO>", "PRO 0.01 0.3 0.02 -0.01 0.01"}}, "", {}, 1, {"  Space group: F m 3b m"},
     {"ERROR: \">\" is missing", "nacl.inp, line 14: PRO 0.01 0.3 0.02 -0.01 0.01"}},
    {"element_in_lower_case", "nacl", {{"ATO> Cl", "ATO> Cl cl 4 0.5 0.5 0.5 0.9 1 0 0 0 0 0 0"}}, "", {}, 0,
     {"  Writing on file pattern.dat"}, {}},
    {"element_unknown", "nacl", {{"ATO> Cl", "ATO> Cl Xx 4 0.5 0.5 0.5 0.9 1 0 0 0 0 0 0"}}, "", {}, 1,
     {"  Scattering coefficients not found for Xx", "  " + kXraySpelling},
     {"Scattering coefficients not found for Xx", kXraySpelling, " Scattering data missing",
      "Or give the type on a SCA> line: SCA> name f' f'' a1 b1 a2 b2 a3 b3 a4 b4 c"}},
    {"input_missing", "nacl", {}, "", {"nothere.inp"}, 1, {" zorvel: cannot open input file nothere.inp"},
     {"zorvel: cannot open input file nothere.inp", "nothere.inp: No such file or directory"}},
    {"data_missing", "nacl", {{"INI>", "INI> 1 1 0 0 0 0 0 0 0\nFIT> 1 0.1 1 1 1 1 1 1 1 1\nPAR> nacl.par"},
                              {"COD>", "COD> 3 1 6 1 0 0 0 0 1 0 0\nDAT> nacl.dat"}},
     "", {}, 1, {"  Data file: nacl.dat", "", "  Cannot open data file", "  nacl.dat: No such file or directory"},
     {" Cannot open data file", "nacl.dat: No such file or directory"}},
    // Background and SCALE files: one point or pair per line, in rising
    // 2-theta; a forgotten intensity no longer takes the next line's angle.
    {"background_one_value", "garnet", {kBkgCode, kBkgFile}, "", {}, 1,
     {"  Error reading background data", "  garnet.bkg, line 3: holds one value, two expected: 60"},
     {" Error reading background data", "garnet.bkg, line 3: holds one value, two expected: 60"}, {},
     {{"garnet.bkg", "Background\n20 140\n60\n100 140\n"}}},
    {"background_falling", "garnet", {kBkgCode, kBkgFile}, "", {}, 1,
     {"  Error reading background data",
      "  garnet.bkg, line 4: 2theta 50 below the 100 of the point before; the points go in rising 2theta"},
     {" Error reading background data",
      "garnet.bkg, line 4: 2theta 50 below the 100 of the point before; the points go in rising 2theta"},
     {}, {{"garnet.bkg", "Background\n20 140\n100 140\n50 140\n"}}},
    {"background_region_swapped", "garnet", {kBkgCode, kBkgFile}, "", {}, 1,
     {"  Error reading excluded regions",
      "  garnet.bkg, line 4: the region starts at 60 above its end 50; write it as from, to"},
     {" Error reading excluded regions",
      "garnet.bkg, line 4: the region starts at 60 above its end 50; write it as from, to"},
     {}, {{"garnet.bkg", "Background\n20 140\nEXC\n60 50\n"}}},
    {"exc_line_swapped", "garnet", {{"BAC>", "EXC> 60 50\nBAC> 140 0 0 0 0 0"}}, "", {}, 1,
     {"  Error in INPUT file at line  12:", "  Excluded region starts above its end (from, to): EXC> 60 50"},
     {"Error in INPUT file at line  12:", "Excluded region starts above its end (from, to): EXC> 60 50"}},
    {"scale_one_value", "garnet", {kSclCode, kSclFile}, "", {}, 1,
     {"  Error reading SCALE file", "  garnet.scl, line 3: holds one value, two expected: 50.0"},
     {"Error reading SCALE file", "garnet.scl, line 3: holds one value, two expected: 50.0"}, {},
     {{"garnet.scl", "Standards\n40.0 40.1\n50.0\n60.0 60.2\n"}}},
    // More than 30 SCALE pairs stop as 31 background points do.
    {"scale_31_pairs", "garnet", {kSclCode, kSclFile}, "", {}, 1,
     {"  Scale file: garnet.scl", "  Number of reflections >  30", "  Only  30 reflections are allowed"},
     {"Number of reflections >  30", "Only  30 reflections are allowed"}, {}, {{"garnet.scl", pairs(31)}}},
    // Empty files are input mistakes (status 1), not formatter errors.
    {"background_empty", "garnet", {kBkgCode, kBkgFile}, "", {}, 1,
     {"  Error reading background data", "  garnet.bkg: the file is empty"},
     {" Error reading background data", "garnet.bkg: the file is empty"}, {}, {{"garnet.bkg", ""}}},
    {"scale_empty", "garnet", {kSclCode, kSclFile}, "", {}, 1,
     {"  Error reading SCALE file", "  garnet.scl: the file is empty"},
     {"Error reading SCALE file", "garnet.scl: the file is empty"}, {}, {{"garnet.scl", ""}}},
    {"intensity_file_empty", "garnet", kProfile, "", {}, 1,
     {"  Error reading intensity file.", "  garnet.int: the file is empty"},
     {"Error reading intensity file.", "garnet.int: the file is empty"}, {}, {{"garnet.int", ""}}},
    // Text past column 250 is an error, not a cut number.
    {"line_past_250", "garnet", {{"PRO>", "PRO> 0.03 0 0.196 -0.422" + std::string(230, ' ') + "0.361"}}, "", {}, 1,
     {"  ERROR: line 19 is longer than 250 characters", "  garnet.inp, line 19: PRO> 0.03 0 0.196 -0.422 ..."},
     {"ERROR: line 19 is longer than 250 characters", "garnet.inp, line 19: PRO> 0.03 0 0.196 -0.422 ..."}},
    // A PAR> list on continued lines.
    {"par_list_continued", "garnet", {}, "", {}, 0, {"    21 parameters are adjusted"}, {},
     {{"PAR>", "PAR> 1 4_9 14 18_20 31_33 44 64 65 \\\n\\ the other sites\n     84 85 104 105 124 125 141_144"}}},
    // Names longer than their field are refused, never cut.
    {"data_name_too_long", "garnet", {{"DAT>", "DAT> " + std::string(100, 'd')}}, "", {}, 1,
     {"  Error in INPUT file at line  11:",
      "  File name longer than 80 characters (100): " + std::string(60, 'd') + " ..."},
     {"Error in INPUT file at line  11:", "File name longer than 80 characters (100): " + std::string(60, 'd') + " ..."}},
    {"input_name_too_long", "nacl", {}, "", {std::string(93, 'n')}, 1,
     {"  zorvel: the INPUT file name is longer than 80 characters (93)", "  " + std::string(93, 'n')},
     {"zorvel: the INPUT file name is longer than 80 characters (93)", std::string(93, 'n')}},
    // The output stem keeps its blank and loses only the directory and the extension.
    {"stem_with_blank", "nacl", {{"INI>", "INI> 4 1 0 0 0 0 0 0 0"}}, "", {"./my nacl.inp"}, 0,
     {"  Writing on file my nacl.hkl"}, {}, {}, {}, "my nacl.inp"},
    // Stops of the other readers name the file, the line and the text.
    {"bad_coding_letter", "garnet", {}, "", {}, 1,
     {"  Bad coding of variables", "  garnet.par, line 8, field 2 \"x\": GLB> 1 x 0 1 1 1 1 1 1 0"},
     {"Bad coding of variables", "garnet.par, line 8, field 2 \"x\": GLB> 1 x 0 1 1 1 1 1 1 0"},
     {{"GLB>", "GLB> 1 x 0 1 1 1 1 1 1 0"}}},
    {"neu_value_not_a_number", "garnet", {}, garnet_neu(21, 4), {}, 1,
     {"  Title: Short garnet"},
     {" Error reading data file",
      "garnet.dat, line 4: a value is not a number in (10(I2,F6.0)):  1   162 1   1x2 1   162 1   162 1   162 1   "
      "162 1   162 1   162 1   162 1   162"}},
    {"space_group_file_card", "nacl", {{"SPG>", "SYM> nacl.spg"}}, "", {}, 1,
     {"  Error in space group file: wrong number of parameters,", "  it should be 13, line \"SYM> ...\", symmetry card  2",
      "  nacl.spg, line    3: SYM> 2 -1 0 0 0 1 0 0 0 -1 0 0"},
     {"Error in space group file: wrong number of parameters,", "it should be 13, line \"SYM> ...\", symmetry card  2",
      "nacl.spg, line    3: SYM> 2 -1 0 0 0 1 0 0 0 -1 0 0"},
     {}, {{"nacl.spg", "COD> F 11 2\nSYM> 1 1 0 0 0 1 0 0 0 1 0 0 0\nSYM> 2 -1 0 0 0 1 0 0 0 -1 0 0\n"}}},
    // A tie to a parameter refined but listed after it says so.
    {"tie_listed_after", "garnet", {}, "", {}, 0,
     {"  WARNING: Parameter no. 32 (phase 1, data set 1) is tied by \"=31\" to parameter no. 31, which is not "
      "refined: it is not refined either.",
      "  Parameter no. 31 is refined, but listed after no. 32 in \"PAR> ...\": a tie must follow the parameter it "
      "names; list no. 31 before no. 32 to tie the two."},
     {}, {{"PAR>", "PAR> 1 4_9 14 18_20 32 33 31 44 64 65 84 85 104 105 124 125 141_144"}}},
    // A vanishing diagonal names one of the variables that add nothing
    // (which of them, rounding decides).
    {"singular_vanishing_diagonal", "garnet", {{"ATO> O", "ATO> O   O   96 -0.03  0.05  0.15  3155 1   0 0 0 0 0 0"}},
     "", {}, 1,
     {"  ERROR: singular matrix in module gaussj", "  Variable 19 (phase 1, O y) depends on the other variables"},
     {"ERROR: singular matrix in module gaussj", "Variable 19 (phase 1, O y) depends on the other variables"}},
    {"as_many_points_as_variables", "garnet", {}, garnet_neu(21), {}, 1,
     {"  ERROR: N-P = 0: no more counted points (21) than variables (21)"},
     {"ERROR: N-P = 0: no more counted points (21) than variables (21)"}},
    // What a free-form read would take silently: the file, the line and its text.
    {"data_decimal_comma", "garnet", {}, "Commas\nDAT 0 15 0.01 15.01 295 0 0\n15,0000 49 7 0\n15,0100 50 7 0\n", {}, 1,
     {"  Title: Commas"},
     {" Error reading data file", "garnet.dat, line 3: a decimal comma; write the decimal point \".\" and part the "
                                  "values by blanks: 15,0000 49 7 0"}},
    {"data_five_values", "garnet", {}, "Five\nDAT 0 15 0.01 15.01 295 0 0\n15.00 49 7 0 1\n", {}, 1, {},
     {" Error reading data file",
      "garnet.dat, line 3: more than the four values of a point (2theta, intensity, sigma, background): 15.00 49 7 0 1"}},
    {"data_slash", "garnet", {}, "Slash\nDAT 0 27 0.01 27.01 295 0 0\n27.0 8/0 1 0\n", {}, 1, {},
     {" Error reading data file", "garnet.dat, line 3: \"/\" is not part of a number: 27.0 8/0 1 0"}},
    {"data_beyond_float", "garnet", {}, "Huge\nDAT 0 27 0.01 27.01 295 0 0\n27.0 1e39 1 0\n", {}, 1, {},
     {" Error reading data file", "garnet.dat, line 3: a value is beyond single precision: 27.0 1e39 1 0"}},
    {"data_falling", "garnet", {}, "Falling\nDAT 0 20 0.1 20.2 295 0 0\n20.0 5 1 0\n20.2 6 1 0\n20.1 7 1 0\n", {}, 1, {},
     {" Error reading data file",
      "garnet.dat, line 5: 2theta 20.1 not above the 20.2 of the point before; the points go in rising 2theta"}},
    {"data_beyond_window", "garnet", {{"THE>", "THE> 170 175 0 0 0 0"}}, "", {}, 1, {},
     {" Data file is empty",
      "garnet.dat: no point lies in the 2theta window 170 to 175 of the THE> line; its points run from 24 to 157.9"}},
    {"data_without_header", "garnet", {}, "24.00 162 12.7 0\n24.05 178 13.3 0\n", {}, 1, {"  Title: 24.00 162 12.7 0"},
     {" Data file is empty", "garnet.dat: no header line (DAT, DUO or NEU and seven numbers) in its 2 lines"}},
    {"background_slash", "garnet", {kBkgCode, kBkgFile}, "", {}, 1, {},
     {" Error reading background data", "garnet.bkg, line 3: \"/\" is not part of a number: 27.0 8/0"}, {},
     {{"garnet.bkg", "Background\n20 140\n27.0 8/0\n100 140\n"}}},
    {"background_without_title", "garnet", {kBkgCode, kBkgFile}, "", {}, 1, {},
     {" Error reading background data",
      "garnet.bkg, line 1: the title line is missing: the first line reads as a background point: 20 140"},
     {}, {{"garnet.bkg", "20 140\n100 140\n"}}},
    {"scale_slash", "garnet", {kSclCode, kSclFile}, "", {}, 1, {},
     {"Error reading SCALE file", "garnet.scl, line 2: \"/\" is not part of a number: 40.0 3/4"}, {},
     {{"garnet.scl", "Standards\n40.0 3/4\n"}}},
    {"scale_without_title", "garnet", {kSclCode, kSclFile}, "", {}, 1, {},
     {"Error reading SCALE file",
      "garnet.scl, line 1: the title line is missing: the first line reads as a pair of 2theta values: 40.0 40.1"},
     {}, {{"garnet.scl", "40.0 40.1\n60.0 60.2\n"}}},
    {"intensity_file_without_header", "garnet", kProfile, "", {}, 1, {},
     {"Error reading intensity file.",
      "garnet.int, line 1: the header line is missing: the first line reads as a reflection: "
      "1 1 2 1 1 48 22.1 10.5 100.0 1.0 1"},
     {}, {{"garnet.int", "1 1 2 1 1 48 22.1 10.5 100.0 1.0 1\n2 1 2 2 0 24 25.6 8.1 50.0 1.0 1\n"}}},
    // Integer fields keep their rounding; a value out of range is an error.
    {"multiplicity_negative", "garnet", {{"ATO> Y", "ATO> Y   Y   -4  0.125 0     0.25  0.5 1   0 0 0 0 0 0"}}, "",
     {}, 1, {},
     {"Error in INPUT file at line  23:", "Multiplicity (ATO> field 3) must be above 0 and at most 192: -4"}},
    {"modulated_laue_group_out_of_range", "nacl", {{"PHS>", "PHS> NaCl 1 20 1 0 3 0"}}, "", {}, 1, {},
     {"Error in INPUT file at line  11:", "Laue group (PHS> field 3) of a modulated phase must lie between 1 and 15: 20"}},
    // Names are not cut: Site1 and Site2 would both be Site.
    {"atom_name_too_long", "garnet", {{"ATO> Y", "ATO> Site1 Y 24  0.125 0     0.25  0.5 1   0 0 0 0 0 0"}}, "", {},
     1, {}, {"Error in INPUT file at line  23:", "Atom name longer than 4 characters: Site1 (it would be cut to Site)"}},
    {"isotope_in_type_name", "garnet", {{"ATO> Al2", "ATO> Al2 Li-7 24  0.375 0     0.25  0.5 0.6 0 0 0 0 0 0"}}, "",
     {}, 0,
     {"  WARNING: Li-7 is read as natural LI: the table holds no isotopes but D and T.",
      "  Give an isotope's scattering length on a SCA> line: SCA> Li-7 b"},
     {}, {{"PAR>", "PAR> 1"}}},
    // The PARAMETER file: the message itself reaches standard error, and
    // nothing the job lacks passes without a word.
    {"par_negative_number", "garnet", {}, "", {}, 1, {},
     {"Unknown parameter number in line \"PAR> ...\": phase  1, data set  1: no.  -19",
      "garnet.par, line    7: PAR> 1 4_9 14 -19.0"},
     {{"PAR>", "PAR> 1 4_9 14 -19.0"}}},
    {"par_fortran_exponent", "garnet", {}, "", {}, 1, {},
     {"Unknown parameter number in line \"PAR> ...\": phase  1, data set  1: no.    0",
      "garnet.par, line    7: PAR> 1 14 1.0D-3"},
     {{"PAR>", "PAR> 1 14 1.0D-3"}}},
    {"par_atom_field_beyond_line", "garnet", {}, "", {}, 1, {},
     {"Unknown parameter number in line \"PAR> ...\": phase  1, data set  1: no.   55",
      "garnet.par, line    7: PAR> 1 14 55"},
     {{"PAR>", "PAR> 1 14 55"}}},
    {"par_missing_line_on_stderr", "garnet", {}, "", {}, 1, {},
     {"Error in PARAMETER file: Line \"MET> ...\" is missing,", "phase  1, data set  1",
      "garnet.par: the search reached the end of the file after line   15"},
     {{"MET>", ""}}},
    {"par_surplus_atom_line", "garnet", {}, "", {}, 1, {},
     {"Error in PARAMETER file: more \"ATO> ...\" lines than the  6 atoms of phase  1, data set  1",
      "garnet.par, line   17: ATO> 0 0 0 1 0 0 0 0 0 0 0"},
     {{"ATO> 1 1 1 1", "ATO> 1 1 1 1 0 0 0 0 0 0 0\nATO> 0 0 0 1 0 0 0 0 0 0 0"}}},
    {"par_intensities_in_rietveld", "garnet", {}, "", {}, 0,
     {"  WARNING: Parameter no. 25 (phase 1, data set 1) is not refined: only a profile refinement (job type 5) "
      "refines intensities, in data set 1."},
     {}, {{"PAR>", "PAR> 1 4_9 14 18_20 25 31_33 44 64 65 84 85 104 105 124 125 141_144"}}},
    {"par_block_beyond_data_sets", "garnet", {}, "", {}, 0,
     {"  WARNING: line   17 of the PARAMETER file begins a block that is not read:",
      "  the INPUT file has no more data sets or phases"},
     {}, {{"ATO> 1 1 1 1", "ATO> 1 1 1 1 0 0 0 0 0 0 0\nTIT> second data set\nPAR> 14"}}},
    {"space_group_file_rotation", "nacl", {{"SPG>", "SYM> nacl.spg"}}, "", {}, 1, {},
     {"ERROR: Symmetry element  2 not identified", "nacl.spg, line    3: SYM> 2 1 1 0 0 1 0 0 0 1 0 0 0"}, {},
     {{"nacl.spg", "COD> F 11 2\nSYM> 1 1 0 0 0 1 0 0 0 1 0 0 0\nSYM> 2 1 1 0 0 1 0 0 0 1 0 0 0\n"}}},
    // Space-group settings written with a colon.
    {"symbol_colon_origin", "nacl", {{"SPG>", "SPG> F d -3 m:2"}}, "", {}, 0, {"  Space group: F d -3 m:2"}, {}},
    {"symbol_glued_colon_origin", "nacl", {{"SPG>", "SPG> Fd-3m:2"}}, "", {}, 1, {},
     {"Error: bad space group symbol: FD-3M,2", "Write the parts of the symbol with blanks between them: \"F d -3 m:2\""}},
    // The nuclear structure written into the magnetic phase: its atoms carry
    // no moment and scatter nothing there.
    {"magnetic_phase_nuclear_atoms", "nacl",
     {{"PHS>", "PHS> NaCl 2 0 1 0 3 0"},
      {"SPG>", "SPG> F 1 m 3b m"},
      {"ATO> Na", "ATO> Na NA 4 0 0 0 1.2 1 0 0 0 0 0 0 0 0 0"},
      {"ATO> Cl", "ATO> Cl CL 4 0.5 0.5 0.5 0.9 1 0 0 0 0 0 0 0 0 2.5"}},
     "", {}, 0,
     {"  WARNING: Magnetic phase 1 holds 1 atom without a moment, the first at line 18 of the INPUT file:",
      "  it scatters nothing, as a magnetic phase scatters magnetically only; the nuclear structure is a phase of "
      "its own."},
     {}},
    // The command line.
    {"help", "nacl", {}, "", {"--help"}, 1, {std::string(" zorvel ") + ZORVEL_VERSION}, {"Usage: zorvel filename"}},
    {"h", "nacl", {}, "", {"-h"}, 1, {}, {"Usage: zorvel filename"}},
    {"no_argument", "nacl", {}, "", {""}, 1, {}, {"Usage: zorvel filename"}},
    {"version", "nacl", {}, "", {"--version"}, 0, {std::string(" zorvel ") + ZORVEL_VERSION}, {}},
    // Numbers as a script prints doubles: the exponent is past the 20th
    // character, and read with the rest.
    {"long_exponents", "nacl",
     {{"PRO>", "PRO> 0.01 0.3 2.0000000000000000e-02 -9.597665081394723e-05 1.0000000000000000e-02"}}, "", {}, 0,
     {"  Halfwidth Parameters (Caglioti) =      0.02000    -0.00010     0.01000"}, {}},
    // The fixed columns of a DUO file: a line cut short, NEU pairs under the key.
    {"duo_line_cut", "garnet", {}, garnet_duo(4), {}, 1, {"  Title: Short garnet"},
     {" Error reading data file", "garnet.dat, line 4: not the columns of the DUO layout (8 values of 7 columns, each followed by a blank column): value 4 (columns 25-31) is blank:     162     162     162"}},
    {"neu_counts_under_duo_key", "garnet", {}, garnet_neu_as_duo(), {}, 1, {"  Title: Short garnet"},
     {" Error reading data file",
      "garnet.dat, line 3: not the columns of the DUO layout (8 values of 7 columns, each followed by a blank column): text past column 64:  1   162 1   162 1   162 1   162 1   162 1   162 1   162 1   "
      "162 1   162 1   162",
      "The line holds the columns of the NEU layout: the key of the header line may be wrong"}},
    // Names held in 4 characters are not cut into other names.
    {"scatterer_name_cut", "garnet", {{"ATO> Y", "ATO> Y   PB+2X 24  0.125 0     0.25  0.5 1   0 0 0 0 0 0"}}, "", {}, 1,
     {}, {"Error in INPUT file at line  23:", "Scattering type name longer than 4 characters: PB+2X (it would be cut to PB+2)"}},
    {"sca_names_cut_alike", "nacl", {{"COR>", "SCA> CL37A 0.308 0.7\nSCA> CL37B 0.9 0.7\nCOR> 0 8 0 0 40 0 0 0"}}, "", {},
     1, {}, {"Error in INPUT file at line  10:", "Scattering type name longer than 4 characters: CL37A (it would be cut to CL37)"}},
    {"phase_name_cut", "nacl", {{"PHS>", "PHS> PbSO4abc 0 0 0 0 3 0"}}, "", {}, 1, {},
     {"Error in INPUT file at line  11:", "Phase name longer than 4 characters: PbSO4abc (it would be cut to PbSO)"}},
    // Codes outside their values are refused, not taken as another value.
    {"anisotropic_type_3", "nacl", {{"PHS>", "PHS> NaCl 0 0 0 3 3 0"}}, "", {}, 1, {},
     {"Error in INPUT file at line  11:",
      "Type of the anisotropic values (PHS> field 5) must be 0 (beta_ij), 1 (B_ij) or 2 (u_ij): 3"}},
    {"new_input_flag_2", "nacl", {{"INI>", "INI> 2 1 0 0 1 2 0 0 0"}}, "", {}, 1, {},
     {"Error in INPUT file at line   4:", "INI> field 6 (write the new INPUT file) must be 0 or 1: 2"}},
    {"shelx_flag_fraction", "nacl", {{"INI>", "INI> 2 1 0 0 1 0 0 1.7 0"}}, "", {}, 1, {},
     {"Error in INPUT file at line   4:", "INI> field 8 (write the SHELX instruction file) must be 0 or 1: 1.7"}},
    {"multiplicity_zero", "nacl", {{"ATO> Na", "ATO> Na NA 0 0 0 0 1.2 1 0 0 0 0 0 0"}}, "", {}, 1, {},
     {"Error in INPUT file at line  18:", "Multiplicity (ATO> field 3) must be above 0 and at most 192: 0"}},
    // A multiplicity other than the site's is said, with both.
    {"multiplicity_not_the_sites", "nacl", {{"ATO> Na", "ATO> Na NA 1 0 0 0 1.2 1 0 0 0 0 0 0"}}, "", {}, 0,
     {"  WARNING: Atom Na: multiplicity 1.0 on its ATO> line, but its site has 4 positions in the space group."}, {}},
    // A list continued without "\\" is named, not dropped in silence.
    {"par_list_continued_without_mark", "garnet", {}, "", {}, 0,
     {"  WARNING: line    8 of the PARAMETER file is not read: 104 105 124 125 141_144"}, {},
     {{"PAR>", "PAR> 1 4_9 14 18_20 31_33 44 64 65 84 85\n104 105 124 125 141_144"}}},
    // A window half outside the data: the few points left leave a variable
    // free, and the window is named with the data's range.
    {"window_beyond_the_data", "garnet", {{"THE>", "THE> 150 175 0 0 0 0"}}, "", {}, 1, {},
     {"ERROR: singular matrix in module gaussj", "Variable 8 (data set 1, phase 1, Scale) depends on the other variables",
      "Data set 1: the THE> window 150 to 175 reaches beyond the data, which give points from 150 to 157.9 only"}},
    // Values ten times off name their likely cause.
    {"wavelength_in_nm", "nacl", {{"WVL>", "WVL> 0.15406 0.15444 0.5"}}, "", {}, 1, {},
     {"No f' and f'' tabulated for NA   at the wavelength  0.15406 A.", "Give f' and f'' of this type on a SCA> line.",
      "Is the wavelength given in nm? It is read in A: 0.15406 nm is 1.5406 A.", " Scattering data missing",
      "Give f' and f'' of each type at lambda1 on a SCA> line: SCA> name f' f'' (tools/anomalous_sca.py prints them)"}},
    {"cell_in_nm", "nacl", {{"MET>", "MET> 0.56402 0.56402 0.56402 90 90 90"}}, "", {}, 1, {},
     {"No reflections in the 2theta region   20.000 -   90.000",
      "The largest cell edge, 0.56402 A, is short against the wavelength, 1.5406 A: is one of them ten times off "
      "(given in nm, not in A)?"}},
    {"cell_ten_times", "nacl", {{"MET>", "MET> 56.402 56.402 56.402 90 90 90"}}, "", {}, 1, {},
     {"Too many reflections!!!", "Phase  1 of data set  1: a data set holds at most  2500 reflections.",
      "Wavelength 1.5406 A, largest lattice spacing 56.402 A: one of them ten times off (nm for A) gives a thousand "
      "times the reflections."}},
};
#pragma GCC diagnostic pop

class Mistakes : public ::testing::TestWithParam<Mistake> {};

TEST_P(Mistakes, EndWithTheirMessages) {
  const Mistake& m = GetParam();
  if (std::string(m.example) == "garnet" && m.data.empty()) ZORVEL_NEED(garnet_dat());
  const fs::path dir = fs::temp_directory_path() / ("zorvel_mistake_" + std::string(m.name) + "_" +
                                                    std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string example = std::string(m.example) + ".inp";
  const std::string inp = m.inp_name.empty() ? example : m.inp_name;
  std::ofstream(dir / inp, std::ios::binary) << edited(read_file((kExamples / example).string()), m.inp);
  for (const auto& [name, text] : m.files) std::ofstream(dir / name, std::ios::binary) << text;
  if (std::string(m.example) == "garnet") {
    std::ofstream(dir / "garnet.par", std::ios::binary) << edited(read_file((kExamples / "garnet.par").string()), m.par);
    if (m.data.empty())
      put_real(garnet_dat(), dir / "garnet.dat");
    else
      std::ofstream(dir / "garnet.dat", std::ios::binary) << m.data;
  }
  std::string args = m.args.empty() ? "'" + inp + "'" : "";
  for (const std::string& a : m.args)
    if (!a.empty()) args += "'" + a + "' ";
  const std::string cmd = "cd '" + dir.string() + "' && '" + ZORVEL_EXE + "' " + args + " >report 2>stderr";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), m.status);

  const std::vector<std::string> report = lines(read_file((dir / "report").string()));
  if (!m.report.empty()) {
    const auto at = std::search(report.begin(), report.end(), m.report.begin(), m.report.end());
    EXPECT_NE(at, report.end()) << read_file((dir / "report").string());
  }
  EXPECT_EQ(lines(read_file((dir / "stderr").string())), m.err);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Examples, Mistakes, ::testing::ValuesIn(kMistakes),
                         [](const auto& info) { return std::string(info.param.name); });

// A symbol with the minus sign and the same symbol with the letter b give
// the same report, symmetry cards included, but for the symbol as written.
TEST(Mistakes, MinusBarGivesTheSameListing) {
  const fs::path dir = fs::temp_directory_path() / "zorvel_minus_bar";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string base = read_file((kExamples / "nacl.inp").string());
  std::string reports[2];
  const char* symbols[2] = {"SPG> F m 3b m", "SPG> F m -3 m"};
  for (int i = 0; i < 2; ++i) {
    std::string text = edited(base, {{"SPG>", symbols[i]}});
    text = edited(text, {{"INI>", "INI> 2 1 1 0 1 0 0 0 0"}});  // with the symmetry cards
    std::ofstream(dir / "nacl.inp", std::ios::binary) << text;
    const std::string cmd = "cd '" + dir.string() + "' && '" + ZORVEL_EXE + "' nacl.inp >report 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    reports[i] = read_file((dir / "report").string());
  }
  // The symbol stands as written; dates and times differ between the runs.
  auto masked = [](std::vector<std::string> l) {
    for (std::string& s : l) {
      if (s.rfind("  Space group: ", 0) == 0) s = "<symbol>";
      if (s.size() > 10 && s[s.size() - 3] == ':' && s[s.size() - 6] == ':') s = "<date and time>";
    }
    return l;
  };
  EXPECT_EQ(masked(lines(reports[0])), masked(lines(reports[1])));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zorvel
