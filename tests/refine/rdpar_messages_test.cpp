// Every message of the PARAMETER file reader and of the code listing, with
// its exact text; the warnings of the listing that leave the run going.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rdpar_fixture.h"

namespace zorvel {
namespace {

using namespace testing_par;
using Make = std::unique_ptr<Records> (*)();

// One row of the ExactTexts table: a model builder, the PARAMETER file text that run writes out,
// the report expected after the listing heading, and what the Stop must say. An empty stoptext
// still demands a stop, but one whose first text line is empty, so the whole message is in the
// report. BAD demands a stop whose first line is "Bad coding of variables".
struct Message {
  const char* name;
  Make make;
  std::string par;
  std::string report;    // after the heading
  const char* stoptext;  // nullptr: the run goes on
};

// Title line that opens each block. A block is the group of lines for one phase in one data set,
// so a test with two blocks repeats it.
const std::string T = "TIT> block\n";
const std::string ONE = T + "PAR> 14\n" + G0;  // up to the "PRO>" line
// Plain code 1 in field 4, which the messages below report as parameter no. 14, so it satisfies
// the list in ONE.
const std::string PRO14 = "PRO> 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0\n";

// The base models with one setting changed.
template <Make base, void (*change)(Records&)>
std::unique_ptr<Records> with() {
  // Builds the base model and then changes one setting. Because both functions are template
  // arguments, each combination is a plain function that fits Make.
  auto r = base();
  change(*r);
  return r;
}
// With PHKIND 2 the reader wants 14 fields on each ATO line; the "ATO count of a magnetic phase"
// row expects exactly that message for the 11-field A0.
void set_magnetic(Records& r) { r.ph.PHKIND(1) = 2; }
// With peak shape 5, the "third Edgeworth parameter" row expects parameter 13 to be refused as
// "Eta2/M2" while parameter 11 passes.
void set_edgeworth(Records& r) { r.ds.PKSHAP(1) = 5; }
// Shape 1 is the one the "shape parameter of a Gaussian" row uses to refuse parameter 11, the
// "Skewness/Eta/Pearson-M" field.
void set_gaussian(Records& r) { r.ds.PKSHAP(1) = 1; }
// Shape 9 turns a listed parameter 21 into a variable that only draws the "cannot change the
// calculated pattern" warning, and the run goes on.
void set_axial(Records& r) { r.ds.PKSHAP(1) = 9; }
// At 10 degrees the limit lies below all three reflections of the base model (20, 30 and 50), so
// refining parameter 22 only draws the warning.
void set_low_limit(Records& r) { r.ds.ASYLIM(1) = 10.0f; }
// With BKGCOD 1 the background fields 4 and 5 still take a variable (5 ties to 4 by "=4"), but the
// listing warns that it has no effect.
void set_fixed_background(Records& r) { r.ds.BKGCOD(1) = 1; }
// A negative ratio for the second component cannot become a coefficient, so listing intensities
// (25) stops the run; the message prints the ratio as -0.5000.
void set_bad_ratio(Records& r) { r.ds.WRATIO(2, 1) = -0.5f; }
// Three data sets; phase 2 is measured in data sets 1 and 3 only.
void set_gap(Records& r) {
  r.job.NDSET = 3;
  // Data set 2 holds only phase 1, while data set 3 holds both. A "%2" written in phase 2's block
  // of data set 3 therefore names a data set without that phase.
  r.ds.NPHASE(2) = 1;
  r.ds.NPHASE(3) = 2;
}
// Each name is the address of one template instantiation, which is a constant, so the rows below
// can use these like the plain builders.
constexpr Make magnetic = with<rietveld, set_magnetic>;
constexpr Make edgeworth = with<rietveld, set_edgeworth>;
constexpr Make gaussian = with<rietveld, set_gaussian>;
constexpr Make axial = with<rietveld, set_axial>;
constexpr Make low_limit = with<rietveld, set_low_limit>;
constexpr Make fixed_background = with<rietveld, set_fixed_background>;
constexpr Make bad_ratio = with<profile, set_bad_ratio>;
constexpr Make gap = with<two_phases, set_gap>;

// 201 numbers on a line continued once (a physical line holds 250 columns).
std::string many_numbers() {
  std::string s = T + "PAR>";
  // The loop runs from 0 to MAXPAR inclusive, which gives MAXPAR + 1 entries. At i == 100 the
  // entry ends the first physical line with a backslash, so the line stays within the 250-column
  // limit and only the count is exceeded.
  for (int i = 0; i <= MAXPAR; ++i) s += i == 100 ? " \\\n 1" : " 1";
  return s + "\n";
}

// The first line of the Stop text for bad codes. The duplicate, plain-0 and 10-or-more rows pair
// it with a report message, while the rows for undecodable fields have an empty report.
const char* const BAD = "Bad coding of variables";
// ATO line of 14 fields, the count a magnetic phase needs. The "wave vector" row uses it so that
// the atom lines pass and the wave-vector check is the one that fails.
const std::string A14 = "ATO> 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";

// Each row is built fresh by its own make function and runs against its own file, so the order of
// rows carries no state.
std::vector<Message> messages() {
  // The lines after GLB and PRO that complete a block of the base model: one MET line and one ATO
  // line for each of its two atoms.
  const std::string atoms = M0 + A0 + A0;
  // Expected listings print each code as ten times its variable plus its coefficient. Variable 1
  // with coefficient 0.5 (from "=14.5") shows as 10.50, and variable 2 with coefficient 1 shows as
  // 21.00. A tie such as "=12.5" is named in warnings by its whole part, "=12".
  return {
      {"no title", rietveld, "", "\n  Error in PARAMETER file: Line \"TIT> ...\" is missing,\n  phase  1, data set  1\n"
       "  FILE: the file is empty\n", ""},
      {"no list", rietveld, T, "\n  Error in PARAMETER file: Line \"PAR> ...\" is missing,\n  phase  1, data set  1\n"
       "  FILE: the search reached the end of the file after line    1\n", ""},
      {"no GLB", rietveld, T + "PAR> 1\n",
       "\n  Error in PARAMETER file: Line \"GLB> ...\" is missing, data set  1\n"
       "  FILE: the search reached the end of the file after line    2\n", ""},
      {"no PRO", rietveld, ONE, "\n  Error in PARAMETER file: Line \"PRO> ...\" is missing,\n  phase  1, data set  1\n"
       "  FILE: the search reached the end of the file after line    3\n",
       ""},
      {"no MET", rietveld, ONE + PRO14,
       "\n  Error in PARAMETER file: Line \"MET> ...\" is missing,\n  phase  1, data set  1\n"
       "  FILE: the search reached the end of the file after line    4\n", ""},
      {"no ATO at the end", rietveld, ONE + PRO14 + M0,
       "\n  Error in PARAMETER file: Line \"ATO> ...\" is missing,\n  atom  1, phase  1, data set  1\n"
       "  FILE: the search reached the end of the file after line    5\n", ""},
      {"no ATO before the next title", rietveld, ONE + PRO14 + M0 + A0 + T + A0,
       "\n  Error in PARAMETER file: Line \"ATO> ...\" is missing,\n  atom  2, phase  1, data set  1\n"
       "  FILE, line    7: the search stopped at TIT> block\n", ""},
      {"no title of data set 2", two_data_sets, ONE + PRO14 + atoms,
       "\n  Error in PARAMETER file: Line \"TIT> ...\" is missing,\n  phase  1, data set  2\n"
       "  FILE: the search reached the end of the file after line    7\n", ""},
      {"GLB count", rietveld, T + "PAR> 1\nGLB> 1 0 0\n",
       "\n  Error in PARAMETER file: wrong number of parameters, it should be 10,\n"
       "                       line: \"GLB>...\", data set  1\n"
       "  FILE, line    3: GLB> 1 0 0\n",
       ""},
      {"PRO count", rietveld, ONE + "PRO> 0 0 0 1 0 0 0 0 0 0 0 0 0 0\n",
       "\n  Error in PARAMETER file: wrong number of parameters, it should be 15,\n"
       "                       line: \"PRO> ...\", phase  1, data set  1\n"
       "  FILE, line    4: PRO> 0 0 0 1 0 0 0 0 0 0 0 0 0 0\n",
       ""},
      {"MET count", rietveld, ONE + PRO14 + "MET> 0 0 0 0 0 0 0 0 0 0\n",
       "\n  Error in PARAMETER file: wrong number of parameters, it should be  9,\n"
       "                       line: \"MET> ...\", phase  1, data set  1\n"
       "  FILE, line    5: MET> 0 0 0 0 0 0 0 0 0 0\n",
       ""},
      {"ATO count", rietveld, ONE + PRO14 + M0 + A0 + "ATO> 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
       "\n  Error in PARAMETER file: wrong number of parameters, it should be 11,\n"
       "                       line \"ATO> ...\" , atom   2, phase  1, data set  1\n"
       "  FILE, line    7: ATO> 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
       ""},
      {"ATO count of a magnetic phase", magnetic, ONE + PRO14 + atoms,
       "\n  Error in PARAMETER file: wrong number of parameters, it should be 14,\n"
       "                       line \"ATO> ...\" , atom   1, phase  1, data set  1\n"
       "  FILE, line    6: ATO> 0 0 0 0 0 0 0 0 0 0 0\n",
       ""},
      {"number past the last atom", rietveld, T + "PAR> 1 75\n",
       "\n  Unknown parameter number in line \"PAR> ...\": phase  1, data set  1: no.   75\n"
       "  FILE, line    2: PAR> 1 75\n", ""},
      {"number 40", rietveld, T + "PAR> 40\n",
       "\n  Unknown parameter number in line \"PAR> ...\": phase  1, data set  1: no.   40\n"
       "  FILE, line    2: PAR> 40\n", ""},
      {"number 26", rietveld, T + "PAR> 26_30\n",
       "\n  Unknown parameter number in line \"PAR> ...\": phase  1, data set  1: no.   26\n"
       "  FILE, line    2: PAR> 26_30\n", ""},
      {"atom number in profile refinement", profile, T + "PAR> 41\n",
       "\n  Unknown parameter number in line \"PAR> ...\": phase  1, data set  1: no.   41\n"
       "  FILE, line    2: PAR> 41\n", ""},
      {"coordinate of a modulated atom", modulated, T + "PAR> 45 63\n",
       "\n  Parameter cannot be refined for modulated structures:\n"
       "  line \"PAR> ...\", phase  1, data set  1, parameter no.   63\n"
       "  FILE, line    2: PAR> 45 63\n",
       ""},
      {"more than 200 numbers", rietveld, many_numbers(),
       "\n  Error in PARAMETER file: more than 200 numbers in line \"PAR> ...\",\n  phase  1, data set  1\n"
       "  FILE, line    3: PAR> 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n", ""},
      {"range past 200 entries", rietveld, T + "PAR> 1_201\n",
       "\n  Error: a list of numbers expands to more than  200 entries\n", ""},
      {"bad range", rietveld, T + "PAR> 1_x\n", "\n  Error: bad range in a list of numbers: 1_x\n", ""},
      {"plain 1.5, not listed", rietveld, T + "PAR> 14\nGLB> 1.5 0 0 0 0 0 0 0 0 0\n", "", BAD},
      {"plain -1", rietveld, ONE + "PRO> 0 0 0 0 0 0 0 0 0 0 0 0 0 -1 0\n", "", BAD},
      {"plain letter", rietveld, ONE + "PRO> 0 0 0 x 0 0 0 0 0 0 0 0 0 0 0\n", "", BAD},
      {"reference to 0", rietveld, ONE + "PRO> 0 0 0 %0.000001 0 0 0 0 0 0 0 0 0 0 0\n", "", BAD},
      {"reference without a number", rietveld, ONE + "PRO> 0 0 0 = 0 0 0 0 0 0 0 0 0 0 0\n", "", BAD},
      {"reference not a number", rietveld, ONE + "PRO> 0 0 0 &a 0 0 0 0 0 0 0 0 0 0 0\n", "", BAD},
      {"listed twice", rietveld, T + "PAR> 14 14\n" + G0 + PRO14,
       "\n  ERROR: Parameter listed twice with a plain code\n"
       "  line \"PRO> ...\", phase  1, data set  1, parameter no.   14\n"
       "  FILE, line    4: PRO> 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0\n",
       BAD},
      {"listed twice in a range", rietveld, T + "PAR> 1_3 2\nGLB> 1 1 1 0 0 0 0 0 0 0\n",
       "\n  ERROR: Parameter listed twice with a plain code\n"
       "  line \"GLB> ...\", phase  1, data set  1, parameter no.    2\n"
       "  FILE, line    3: GLB> 1 1 1 0 0 0 0 0 0 0\n",
       BAD},
      {"plain 0 on a listed parameter", rietveld, ONE + P0,
       "\n  ERROR: Plain code 0 for a refined parameter\n"
       "  line \"PRO> ...\", phase  1, data set  1, parameter no.   14\n"
       "  FILE, line    4: PRO> 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
       BAD},
      {"plain 10 or more", rietveld, ONE + "PRO> 0 0 0 12 0 0 0 0 0 0 0 0 0 0 0\n",
       "\n  ERROR: Plain code of 10 or more\n"
       "  line \"PRO> ...\", phase  1, data set  1, parameter no.   14\n"
       "  FILE, line    4: PRO> 0 0 0 12 0 0 0 0 0 0 0 0 0 0 0\n",
       BAD},
      {"reference to a later data set", rietveld, ONE + "PRO> 0 0 0 %2 0 0 0 0 0 0 0 0 0 0 0\n",
       "\n  Error in PARAMETER file: reference to a later or missing data set\n"
       "  line \"PRO> ...\", phase  1, data set  1, parameter no.   14\n"
       "  FILE, line    4: PRO> 0 0 0 %2 0 0 0 0 0 0 0 0 0 0 0\n",
       ""},
      {"reference to a data set without the phase", gap,
       ONE + PRO14 + atoms + T + "PAR>\n" + P0 + M0 + A0 + A0 + T + "PAR>\n" + G0 + P0 + M0 + T + "PAR> 14\n" +
           G0 + PRO14 + M0 + T + "PAR> 14\n" + "PRO> 0 0 0 %2 0 0 0 0 0 0 0 0 0 0 0\n",
       "\n  Error in PARAMETER file: the data set referred to lacks this phase\n"
       "  line \"PRO> ...\", phase  2, data set  3, parameter no.   14\n"
       "  FILE, line   26: PRO> 0 0 0 %2 0 0 0 0 0 0 0 0 0 0 0\n",
       ""},
      {"reference to the same phase", rietveld, ONE + "PRO> 0 0 0 &1 0 0 0 0 0 0 0 0 0 0 0\n",
       "\n  Error in PARAMETER file: reference to a later or missing phase\n"
       "  line \"PRO> ...\", phase  1, data set  1, parameter no.   14\n"
       "  FILE, line    4: PRO> 0 0 0 &1 0 0 0 0 0 0 0 0 0 0 0\n",
       ""},
      {"= outside the line", rietveld, T + "PAR> 1\nGLB> =11 0 0 0 0 0 0 0 0 0\n",
       "\n  Error in PARAMETER file: reference to a parameter outside the line\n"
       "  line \"GLB> ...\", phase  1, data set  1, parameter no.    1\n"
       "  FILE, line    3: GLB> =11 0 0 0 0 0 0 0 0 0\n",
       ""},
      {"= to a field past the atom line", rietveld, T + "PAR> 41\n" + G0 + P0 + M0 + "ATO> =55 0 0 0 0 0 0 0 0 0 0\n",
       "\n  Error in PARAMETER file: reference to a parameter outside the line\n"
       "  line \"ATO> ...\", phase  1, data set  1, parameter no.   41\n"
       "  FILE, line    6: ATO> =55 0 0 0 0 0 0 0 0 0 0\n",
       ""},
      {"huge reference", rietveld, ONE + "PRO> 0 0 0 =1e30 0 0 0 0 0 0 0 0 0 0 0\n",
       "\n  Error in PARAMETER file: reference to a parameter outside the line\n"
       "  line \"PRO> ...\", phase  1, data set  1, parameter no.   14\n"
       "  FILE, line    4: PRO> 0 0 0 =1e30 0 0 0 0 0 0 0 0 0 0 0\n",
       ""},
      {"& to a phase without the atom name", two_phases,
       T + "PAR>\n" + G0 + P0 + atoms + T + "PAR> 41\n" + P0 + M0 + "ATO> &1 0 0 0 0 0 0 0 0 0 0\n",
       "\n  Error in PARAMETER file: no atom of the same name in the phase referred to\n"
       "  line \"ATO> ...\", phase  2, data set  1, parameter no.   41\n"
       "  FILE, line   12: ATO> &1 0 0 0 0 0 0 0 0 0 0\n",
       ""},
      {"intensity ratio that cannot be coded", bad_ratio, T + "PAR> 25\n" + G0 + P0 + M0,
       "\n  Error in PARAMETER file: intensities cannot be tied with the intensity ratio    -0.5000\n", ""},
      {"shape parameter of a Gaussian", gaussian, T + "PAR> 11\n" + G0 + "PRO> 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n" + atoms,
       "\n     1 parameter is adjusted\n\n\n  ERROR: Profile parameter \"Skewness/Eta/Pearson-M\" cannot be refined\n", ""},
      // Held, so its code is 0: the shape's check has nothing to refuse.
      {"= to a parameter without a code is held", gaussian,
       T + "PAR> 11\n" + G0 + "PRO> =12.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n" + atoms,
       "\n  WARNING: Parameter no. 11 (phase 1, data set 1) is tied by \"=12\" to parameter no. 12, which is not "
       "refined: it is not refined either.\n"
       "\n     0 parameters are adjusted\n\n",
       nullptr},
      {"third Edgeworth parameter", edgeworth,
       T + "PAR> 11 13\n" + G0 + "PRO> 1 0 1 0 0 0 0 0 0 0 0 0 0 0 0\n" + atoms,
       "\n     2 parameters are adjusted\n\n  Skewness, Excess =    11.00    0.00\n\n"
       "  ERROR: Profile parameter \"Eta2/M2\" cannot be refined\n",
       ""},
      {"wave vector of a magnetic phase", magnetic,
       T + "PAR> 37\n" + G0 + P0 + "MET> 0 0 0 0 0 0 1 0 0\n" + A14 + A14,
       "\n     1 parameter is adjusted\n\n\n  ERROR: Wave vector cannot be refined\n", ""},
      // Warnings: the listing goes on.
      {"A1 of the axial-divergence profile", axial,
       T + "PAR> 21 23\n" + G0 + "PRO> 0 0 0 0 0 0 0 0 0 0 1 0 1 0 0\n" + atoms,
       "\n     2 parameters are adjusted\n\n  Asymmetry parameters =    11.00    0.00   21.00    0.00\n\n"
       "  WARNING: Variable    2 cannot change the calculated pattern\n",
       nullptr},
      {"asymmetry above the limit", low_limit, T + "PAR> 22\n" + G0 + "PRO> 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0\n" + atoms,
       "\n     1 parameter is adjusted\n\n  Asymmetry parameters =     0.00   11.00    0.00    0.00\n\n"
       "  WARNING: Variable    1 cannot change the calculated pattern\n",
       nullptr},
      {"background of a fixed background", fixed_background, T + "PAR> 4 5\nGLB> 0 0 0 1 =4 0 0 0 0 0\n" + P0 + atoms,
       "\n     1 parameter is adjusted\n\n  Background parameters =    11.00   11.00    0.00    0.00    0.00    0.00\n\n"
       "  WARNING: Variable    1 cannot change the calculated pattern\n",
       nullptr},
      {"scale of a profile refinement", profile, T + "PAR> 14\n" + G0 + PRO14 + M0,
       "\n     1 parameter is adjusted\n\n  Overall scale factor =    11.00\n\n"
       "  WARNING: Variable    1 cannot change the calculated pattern\n",
       nullptr},
      // A line passed over is named: the second "PAR>" line lists nothing.
      {"second list line", rietveld, T + "PAR> 14\nPAR> 18\n" + G0 + "PRO> 0 0 0 1 0 0 0 1 0 0 0 0 0 0 0\n" + atoms,
       "  WARNING: line    3 of the PARAMETER file is not read: PAR> 18\n"
       "\n  WARNING: Parameter no. 18 (phase 1, data set 1) is coded in line \"PRO> ...\" but not listed in \"PAR> "
       "...\": it is not refined.\n"
       "\n     1 parameter is adjusted\n\n  Overall scale factor =    11.00\n",
       nullptr},
      {"scale tied to U", rietveld, T + "PAR> 14 18\n" + G0 + "PRO> 0 0 0 1 0 0 0 =14.5 0 0 0 0 0 0 0\n" + atoms,
       "\n     1 parameter is adjusted\n\n  Overall scale factor =    11.00\n"
       "  Halfwidth parameters =    10.50    0.00    0.00\n",
       nullptr},
  };
}

// Runs every row through the fixture, which swaps the temporary path for FILE, strips trailing
// blanks and removes the heading. The report must then match exactly. On a stop, only the first
// line of the Stop text and its status are compared.
TEST(RdparMessages, ExactTexts) {
  for (const Message& m : messages()) {
    SCOPED_TRACE(m.name);
    // A new model per row, because RDPAR and CODSET fill the code arrays of the Records they are
    // given.
    auto r = m.make();
    const Outcome o = run(*r, m.par);
    EXPECT_EQ(o.report, m.report);
    if (m.stoptext) {
      EXPECT_TRUE(o.stopped);
      // find returns npos when there is no newline, and substr then takes the whole text, so a
      // one-line Stop text compares whole.
      EXPECT_EQ(o.st.text.substr(0, o.st.text.find('\n')), m.stoptext);
      // Every expected stop in this table carries status 1.
      EXPECT_EQ(o.st.status, 1);
    } else {
      // Streams the Stop text so that an unexpected stop shows its message in the failure.
      EXPECT_FALSE(o.stopped) << o.st.text;
    }
  }
}

// A field that cannot be decoded is named on the line after the message:
// the file, the line, the field and the line's text.
TEST(RdparMessages, BadCodingNamesTheField) {
  // The file text for each row, and the second line of the Stop text as it must read once the path
  // has become FILE.
  const struct {
    std::string par;
    std::string where;
  } rows[] = {
      {T + "PAR> 14\nGLB> 1.5 0 0 0 0 0 0 0 0 0\n", ", line 3, field 1 \"1.5\": GLB> 1.5 0 0 0 0 0 0 0 0 0"},
      {ONE + "PRO> 0 0 0 x 0 0 0 0 0 0 0 0 0 0 0\n", ", line 4, field 4 \"x\": PRO> 0 0 0 x 0 0 0 0 0 0 0 0 0 0 0"},
      {ONE + "PRO> 0 0 0 0 0 0 0 0 0 0 0 0 0 -1 0\n", ", line 4, field 14 \"-1\": PRO> 0 0 0 0 0 0 0 0 0 0 0 0 0 -1 0"},
  };
  // Fields count from 1 after the tag. In "PRO> 0 0 0 0 0 0 0 0 0 0 0 0 0 -1 0" the -1 is field
  // 14, and the message quotes the field's text and then the whole line.
  for (const auto& row : rows) {
    auto r = rietveld();
    const Outcome o = run(*r, row.par);
    ASSERT_TRUE(o.stopped);
    // The ASSERT makes sure a second line exists before substr(nl + 1) reads past the newline.
    const std::size_t nl = o.st.text.find('\n');
    ASSERT_NE(nl, std::string::npos) << o.st.text;
    EXPECT_EQ(o.st.text.substr(0, nl), BAD);
    EXPECT_EQ(o.st.text.substr(nl + 1), "FILE" + row.where);  // the file's name, as the fixture shows it
  }
}

// A "PAR>" list continues over as many lines as its numbers need, past the
// 500 characters of other lines: its last entry is read, not cut.
TEST(RdparMessages, LongListOnContinuedLines) {
  // One title line followed by a list that spans four physical lines.
  std::string list = T + "PAR>";
  // Each " 05_3" is a range running from 5 down to 3, which lists nothing. Every 40th entry also
  // ends its physical line with a backslash (after entries 40, 80 and 120), so the list needs four
  // physical lines.
  for (int i = 1; i <= 150; ++i) list += i % 40 == 0 ? " 05_3 \\\n" : " 05_3";  // empty ranges
  list += " 14\n";
  // 11 title characters + "PAR>" (4) + 150 entries of 5 + 3 extra characters at each of 3 breaks
  // (9) + " 14\n" (4) come to 778. That passes 760 and so the length the other lines are cut at.
  ASSERT_GT(list.size(), 760u);
  auto r = rietveld();
  // The rest of a complete single-block file, so that parameter 14's plain code on the PRO line
  // meets its list entry.
  const Outcome o = run(*r, list + G0 + PRO14 + M0 + A0 + A0);
  EXPECT_FALSE(o.stopped) << o.st.text;
  EXPECT_NE(o.report.find("     1 parameter is adjusted"), std::string::npos) << o.report;
  // The empty ranges add no entries, so the 14 at the very end is the only one counted. If the
  // line were cut short, this would be 0.
  EXPECT_EQ(r->pc.NLIST, 1);
}

// "=" to a parameter refined but listed after: the order is what is wrong.
TEST(RdparMessages, TieToAParameterListedAfter) {
  // PAR lists 32 before 31. MET field 1 codes 31 with plain 1, and field 2 ties 32 to it with
  // "=31", so when 32 is handled, 31 has no variable yet.
  auto r = rietveld();
  const Outcome o = run(*r, T + "PAR> 32 31\n" + G0 + P0 + "MET> 1 =31 0 0 0 0 0 0 0\n" + A0 + A0);
  EXPECT_FALSE(o.stopped) << o.st.text;
  // Two warnings in one: the held tie, and a second line that blames the list order because 31 is
  // in fact refined.
  EXPECT_NE(o.report.find("  WARNING: Parameter no. 32 (phase 1, data set 1) is tied by \"=31\" to parameter no. 31, "
                          "which is not refined: it is not refined either.\n"
                          "  Parameter no. 31 is refined, but listed after no. 32 in \"PAR> ...\": a tie must follow "
                          "the parameter it names; list no. 31 before no. 32 to tie the two.\n"),
            std::string::npos)
      << o.report;
  // Held, so its code is 0 (the code listing prints the raw code).
  EXPECT_EQ(r->pc.PHCOEF(15, 1, 1), 0.0f);
}

// A "PAR>" entry that is no number and no range was parameter 0 before.
TEST(RdparMessages, ListEntryThatIsNoNumber) {
  // "l4" is neither a number nor a range, so the list is rejected before any code line is read.
  auto r = rietveld();
  const Outcome o = run(*r, T + "PAR> 1_3 l4\n" + G0 + PRO14 + M0);
  EXPECT_TRUE(o.stopped);
  EXPECT_EQ(o.report, "\n  Error in PARAMETER file FILE at line    2:\n  Not a number: l4\n");
}

// Calls RDPAR directly instead of through run, so no temporary file is written and the name
// appears in the Stop text unchanged.
TEST(RdparMessages, MissingFile) {
  auto r = rietveld();
  std::string report;
  attach_report(&report);
  Stop st;
  try {
    // The name has a blank in it and refers to no file, so opening it fails with ENOENT.
    RDPAR(unit(1), "no such file.par", r->job, r->ds, r->ph, r->at, r->mw, r->rf, r->pc);
  } catch (const Stop& s) {
    st = s;
  }
  attach_report(nullptr);
  // The Stop text joins the reader's message and the name with its system error text, on two
  // lines.
  EXPECT_EQ(st.text, " Cannot open PARAMETER file\nno such file.par: No such file or directory");
  // The heading is written before the file is opened, so it is the whole report even when opening
  // fails.
  EXPECT_EQ(report, "\n\n  Coding of variables:\n  ====================\n");
}

}  // namespace
}  // namespace zorvel
