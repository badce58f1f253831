// The PARAMETER file against the listing, the variable count, the listed
// numbers, the variable map and the decoded variables and coefficients.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "refine/pntcal.h"
#include "rdpar_fixture.h"

namespace zorvel {
namespace {

using namespace testing_par;
using Make = std::unique_ptr<Records> (*)();

// One decoded parameter: 'D' DSVAR(i, j), 'P' PHVAR(i, j, l), 'A' ATVAR(i, j),
// 'W' WVVAR(i, j, l), 'R' RIVAR(i), with its variable and coefficient.
struct Decoded {
  // Which code array the entry reads, as listed in the comment on Decoded; check_code treats any
  // letter other than D, P, A and W as R.
  char kind;
  // Indices passed straight to the chosen array; indices the array does not take stay 0 in the
  // tables.
  int i, j, l;
  // Expected variable number, where 0 means the parameter is held.
  int var;
  // Expected coefficient, for example 0.5 for a "=x.5" tie, -1 for "%-1" or "=-45", and 0 when
  // held.
  float coef;
};

// One row of CodesListingAndVariables: a model, the file text, the expected counts, a few decoded
// codes, the full variable map and the listing.
struct Case {
  const char* name;
  Make make;
  std::string par;
  // nvar is pc.NVAR, the number of distinct variables. nlist is pc.NLIST, the count of listed
  // entries over all blocks. In the "%1 and %-1" row, 14 15 is listed in both blocks, which gives
  // 4 entries but 2 variables.
  int nvar, nlist;
  // Only the parameters named here are checked, while varmap is compared over every cell.
  std::vector<Decoded> codes;
  std::vector<std::array<int, 2>> varmap;  // (variable, data set) pairs set, all others 0
  std::string listing;                     // the report after the heading
};

// Reads the variable and coefficient from the array chosen by kind and compares both. The stream
// text after each EXPECT names the entry when it fails.
void check_code(Records& r, const Decoded& d) {
  int var = 0;
  float coef = 0.0f;
  switch (d.kind) {
    // The comma operator sets both values in one statement per case.
    case 'D': var = r.pc.DSVAR(d.i, d.j), coef = r.pc.DSCOEF(d.i, d.j); break;
    case 'P': var = r.pc.PHVAR(d.i, d.j, d.l), coef = r.pc.PHCOEF(d.i, d.j, d.l); break;
    case 'A': var = r.pc.ATVAR(d.i, d.j), coef = r.pc.ATCOEF(d.i, d.j); break;
    case 'W': var = r.pc.WVVAR(d.i, d.j, d.l), coef = r.pc.WVCOEF(d.i, d.j, d.l); break;
    default: var = r.pc.RIVAR(d.i), coef = r.pc.RICOEF(d.i); break;
  }
  EXPECT_EQ(var, d.var) << d.kind << " " << d.i << " " << d.j << " " << d.l;
  // Compares within 1e-6 so that float rounding of coefficients like 0.25 or -1 does not fail the
  // check.
  EXPECT_NEAR(coef, d.coef, 1e-6f) << d.kind << " " << d.i << " " << d.j << " " << d.l;
}

// The same title line as in the messages test; each test file defines its own copy in an anonymous
// namespace.
const std::string T = "TIT> block\n";

// The warnings for coded parameters from..to of line `tag` that are not listed.
std::string unlisted(int from, int to, const char* tag) {
  // Builds one warning per parameter from from to to inclusive, each naming line tag. For example,
  // unlisted(1, 10, "GLB") gives ten warnings for ten coded GLB fields. It returns an empty string
  // when from > to.
  std::string s;
  for (int n = from; n <= to; ++n)
    s += "\n  WARNING: Parameter no. " + std::to_string(n) + " (phase 1, data set 1) is coded in line \"" + tag +
         "> ...\" but not listed in \"PAR> ...\": it is not refined.\n";
  return s;
}

std::vector<Case> cases() {
  // The listing prints each code as ten times its variable plus its coefficient: variable 1 at 0.5
  // shows as 10.50, and variable 13 at 1 shows as 131.00. In the "empty range" row, 5_3 adds
  // nothing, so nlist is 1, and every coded field draws its own not-listed warning in parameter
  // order.
  return {
      {"ranges", rietveld, T + "PAR> 1_3 14\nGLB> 1 1 1 0 0 0 0 0 0 0\nPRO> 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0\n" + M0 + A0 + A0,
       4, 4, {{'D', 1, 1, 0, 1, 1}, {'D', 2, 1, 0, 2, 1}, {'D', 3, 1, 0, 3, 1}, {'P', 4, 1, 1, 4, 1}, {'D', 4, 1, 0, 0, 0}},
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}},
       "\n     4 parameters are adjusted\n\n"
       "  Zeropoint, peak-shift param. =    11.00   21.00   31.00\n"
       "  Overall scale factor =    41.00\n"},
      // 25 names the intensities of a profile refinement: said, not refined.
      {"empty range and a number no line codes", rietveld,
       T + "PAR> 5_3 25\nGLB> 1 1 1 1 1 1 1 1 1 1\nPRO> 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n" + M0 + A0 + A0, 0, 1,
       {{'D', 1, 1, 0, 0, 0}, {'P', 4, 1, 1, 0, 0}}, {},
       "\n  WARNING: Parameter no. 25 (phase 1, data set 1) is not refined: only a profile refinement (job type 5) "
       "refines intensities, in data set 1.\n" +
           unlisted(1, 10, "GLB") + unlisted(11, 24, "PRO") + "\n     0 parameters are adjusted\n\n"},
      {"=1.5 ties the wavelength to the zero point", rietveld,
       T + "PAR> 1 10\nGLB> 1 0 0 0 0 0 0 0 0 =1.5\n" + P0 + M0 + A0 + A0, 1, 2,
       {{'D', 1, 1, 0, 1, 1}, {'D', 10, 1, 0, 1, 0.5f}}, {{1, 1}},
       "\n     1 parameter is adjusted\n\n"
       "  Zeropoint, peak-shift param. =    11.00    0.00    0.00\n"
       "  Wavelength =    10.50\n"},
      {"%1 and %-1 take the code of data set 1", two_data_sets,
       T + "PAR> 14 15\n" + G0 + "PRO> 0 0 0 1 1 0 0 0 0 0 0 0 0 0 0\n" + M0 + A0 + A0 + T + "PAR> 14 15\n" + G0 +
           "PRO> 0 0 0 %1 %-1 0 0 0 0 0 0 0 0 0 0\n" + M0,
       2, 4, {{'P', 4, 1, 2, 1, 1}, {'P', 5, 1, 2, 2, -1}}, {{1, 1}, {2, 1}, {1, 2}, {2, 2}},
       "\n     2 parameters are adjusted\n\n"
       "  Data set  1:\n  ------------\n"
       "  Overall scale factor =    11.00\n"
       "  Overall temperature factor =    21.00\n\n"
       "  Data set  2:\n  ------------\n"
       "  Overall scale factor =    11.00\n"},
      {"= to a negative code names its variable", two_data_sets,
       T + "PAR> 14\n" + G0 + "PRO> 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0\n" + M0 + A0 + A0 + T + "PAR> 14 16\n" + G0 +
           "PRO> 0 0 0 %-1 0 =14.5 0 0 0 0 0 0 0 0 0\n" + M0,
       1, 3, {{'P', 4, 1, 2, 1, -1}, {'P', 6, 1, 2, 1, 0.5f}}, {{1, 1}, {1, 2}},
       "\n     1 parameter is adjusted\n\n"
       "  Data set  1:\n  ------------\n"
       "  Overall scale factor =    11.00\n\n"
       "  Data set  2:\n  ------------\n"
       "  Preferred orientation parameters =    10.50    0.00\n"},
      {"&1 in an atom line takes the atom of the same name", two_phases,
       T + "PAR> 41\n" + G0 + P0 + M0 + "ATO> 1 0 0 0 0 0 0 0 0 0 0\n" + A0 + T + "PAR> 61\n" + P0 + M0 + A0 +
           "ATO> &1 0 0 0 0 0 0 0 0 0 0\n",
       1, 2, {{'A', 1, 1, 0, 1, 1}, {'A', 1, 4, 0, 1, 1}, {'A', 1, 3, 0, 0, 0}}, {{1, 1}},
       "\n     1 parameter is adjusted\n\n\n"
       "  Phase  1:\n\n"
       "  Atom        x         y         z         B         N\n"
       "  Si1       11.00      0.00      0.00      0.00      0.00\n"
       "  O1         0.00      0.00      0.00      0.00      0.00\n\n"
       "  Phase  2:\n\n"
       "  Atom        x         y         z         B         N\n"
       "  Na         0.00      0.00      0.00      0.00      0.00\n"
       "  Si1       11.00      0.00      0.00      0.00      0.00\n"},
      {"=41 and =42.5 tie atom 2 to atom 1", rietveld,
       T + "PAR> 41 42 61 62\n" + G0 + P0 + M0 + "ATO> 1 1 0 0 0 0 0 0 0 0 0\nATO> =41 =42.5 0 0 0 0 0 0 0 0 0\n", 2,
       4, {{'A', 1, 2, 0, 1, 1}, {'A', 2, 2, 0, 2, 0.5f}}, {{1, 1}, {2, 1}},
       "\n     2 parameters are adjusted\n\n\n"
       "  Atom        x         y         z         B         N\n"
       "  Si1       11.00     21.00      0.00      0.00      0.00\n"
       "  O1        11.00     20.50      0.00      0.00      0.00\n"},
      {"two occupancies tied with -1", rietveld,
       T + "PAR> 45 65\n" + G0 + P0 + M0 + "ATO> 0 0 0 0 1 0 0 0 0 0 0\nATO> 0 0 0 0 =-45 0 0 0 0 0 0\n", 1, 2,
       {{'A', 5, 1, 0, 1, 1}, {'A', 5, 2, 0, 1, -1}}, {{1, 1}},
       "\n     1 parameter is adjusted\n\n\n"
       "  Atom        x         y         z         B         N\n"
       "  Si1        0.00      0.00      0.00      0.00     11.00\n"
       "  O1         0.00      0.00      0.00      0.00    -11.00\n"},
      {"refine flags, a second component and an excluded reflection", profile, T + "PAR> 25\n" + G0 + P0 + M0, 3, 1,
       {{'R', 1, 0, 0, 1, 1}, {'R', 2, 0, 0, 2, 1}, {'R', 3, 0, 0, 0, 0}, {'R', 4, 0, 0, 1, 0.5f}, {'R', 5, 0, 0, 3, 1}},
       {{1, 1}, {2, 1}, {3, 1}},
       "\n     3 parameters are adjusted\n\n"
       "  Intensities =      11.00   21.00    0.00   10.50   31.00\n\n"},
      {"a repeated atom name takes the waves of the first", modulated,
       T + "PAR>\n" + G0 + P0 + M0 + A0 + A0 + A0, 2, 0,
       {{'W', 1, 1, 1, 1, 1}, {'W', 2, 1, 1, 0, 0}, {'W', 2, 2, 1, 2, 1}, {'W', 1, 1, 3, 1, 1}, {'W', 2, 2, 3, 2, 1}},
       {{1, 1}, {2, 1}},
       "\n     2 parameters are adjusted\n\n\n"
       "  Atom   base vector    No.         u        phi\n"
       "  Mn1    cos1             1       11.00      0.00\n"
       "  Mn1    sin1             2        0.00     21.00\n"
       "  Mn1    cos1             1       11.00      0.00\n"
       "  Mn1    sin1             2        0.00     21.00\n"},
      {"= to a parameter without a code refines nothing", rietveld,
       T + "PAR> 14 16\n" + G0 + "PRO> 0 0 0 =15.005 0 =17.5 0 0 0 0 0 0 0 0 0\n" + M0 + A0 + A0, 0, 2,
       {{'P', 4, 1, 1, 0, 0.0f}, {'P', 6, 1, 1, 0, 0.0f}}, {},
       "\n  WARNING: Parameter no. 14 (phase 1, data set 1) is tied by \"=15\" to parameter no. 15, which is not "
       "refined: it is not refined either.\n"
       "\n  WARNING: Parameter no. 16 (phase 1, data set 1) is tied by \"=17\" to parameter no. 17, which is not "
       "refined: it is not refined either.\n"
       "\n     0 parameters are adjusted\n\n"},
      {"a listed field applied in list order", rietveld,
       T + "PAR> 10 1\nGLB> 1 0 0 0 0 0 0 0 0 1\n" + P0 + M0 + A0 + A0, 2, 2,
       {{'D', 10, 1, 0, 1, 1}, {'D', 1, 1, 0, 2, 1}}, {{1, 1}, {2, 1}},
       "\n     2 parameters are adjusted\n\n"
       "  Zeropoint, peak-shift param. =    21.00    0.00    0.00\n"
       "  Wavelength =    11.00\n"},
      {"codes of every phase line, with comments and continuations", rietveld,
       "\\ a comment\n" + T + "PAR> 11_13 16 17 21_24 31_36 \\\n\\ more\n 18_20\n" + G0 +
           "PRO> 1 =11.5 =11.25 0 0 1 1 1 1 1 1 =21 =21 =21 0\nMET> 1 1 1 1 1 1 0 0 0\n" + A0 + A0,
       13, 18,
       {{'P', 2, 1, 1, 1, 0.5f}, {'P', 3, 1, 1, 1, 0.25f}, {'P', 23, 1, 1, 4, 1}, {'P', 14, 1, 1, 8, 1},
        {'P', 8, 1, 1, 5, 1}},
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}},
       "\n    13 parameters are adjusted\n\n"
       "  Eta (Pseudo-Voigt) =    11.00   10.50   10.25\n"
       "  Asymmetry parameters =    41.00   41.00   41.00   41.00\n"
       "  Preferred orientation parameters =    21.00   31.00\n"
       "  Halfwidth parameters =    51.00   61.00   71.00\n"
       "  Cell constants =    81.00   91.00  101.00  111.00  121.00  131.00\n"},
  };
}

// For each row, asserts that the run did not stop, then checks NVAR, NLIST and the named codes. It
// then scans every cell of VARMAP: the pairs in varmap must map variable v to v, and every other
// cell must be 0.
TEST(Rdpar, CodesListingAndVariables) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto r = c.make();
    const Outcome o = run(*r, c.par);
    // An unexpected stop ends this row's checks, since the arrays are then only partly filled.
    ASSERT_FALSE(o.stopped) << o.st.text << "\n" << o.report;
    EXPECT_EQ(r->pc.NVAR, c.nvar);
    EXPECT_EQ(r->pc.NLIST, c.nlist);
    for (const Decoded& d : c.codes) check_code(*r, d);
    // Covers every data set up to MAXDS and every variable up to MAXPAR, so stray entries beyond
    // the model's own data sets are caught too.
    for (int k = 1; k <= MAXDS; ++k)
      for (int v = 1; v <= MAXPAR; ++v) {
        bool want = false;
        // A linear search of the row's pairs for each cell; the lists are short.
        for (const auto& m : c.varmap) want = want || (m[0] == v && m[1] == k);
        EXPECT_EQ(r->pc.VARMAP(v, k), want ? v : 0) << "variable " << v << ", data set " << k;
      }
    // Compared last, so that a mismatch in the codes is reported before the longer text diff.
    EXPECT_EQ(o.report, c.listing);
  }
}

// Every variable number stays within 1..NVAR and every parameter outside
// the decoded ones keeps 0 (a two-phase, two-data-set file).
TEST(Rdpar, DecodedCodesFeedThePointLoop) {
  // The model has two data sets holding the same phase, with atoms Si1 and O1.
  auto r = two_data_sets();
  // Block 1 codes the zero point, scale, U (tied to the scale by "=14.5") and x of atom 1. Block 2
  // takes data set 1's zero-point variable with "%1" and gives its own scale plain code 1.
  const std::string par = T + "PAR> 1 14 18 41\nGLB> 1 0 0 0 0 0 0 0 0 0\nPRO> 0 0 0 1 0 0 0 =14.5 0 0 0 0 0 0 0\n" + M0 +
                          "ATO> 1 0 0 0 0 0 0 0 0 0 0\n" + A0 + T + "PAR> 1 14\nGLB> %1 0 0 0 0 0 0 0 0 0\n" +
                          "PRO> 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0\n" + M0;
  // Only whether the run stopped is used; the report is not compared here.
  ASSERT_FALSE(run(*r, par).stopped);
  ASSERT_EQ(r->pc.NVAR, 4);
  // Variables: 1 zero point (both data sets), 2 scale of data set 1 and,
  // by "=14.5", its U with coefficient 0.5, 3 x of Si1, 4 scale of data set 2.
  EXPECT_EQ(r->pc.DSVAR(1, 2), 1);
  EXPECT_EQ(r->pc.PHVAR(8, 1, 1), 2);
  EXPECT_FLOAT_EQ(r->pc.PHCOEF(8, 1, 1), 0.5f);
  // One plan is refilled by PNTVAR for each data set.
  auto plan = std::make_unique<PNTPLN>();
  // One expected run of a plan row: its term kind and the first and last variable it covers.
  struct Run {
    int trm, first, last;
  };
  // U's share of variable 2 goes through a row of its own (5).
  const std::vector<Run> want[2] = {{{TRP, 2, 3}, {TRZ0, 1, 1}, {TRPH, 5, 5}}, {{TRP, 3, 4}, {TRZ0, 1, 1}}};
  // The data-set arrays are passed from column k's first element, while the atom and wave arrays
  // are shared by both data sets, so atom x's variable 3 shows in both plans.
  for (int k = 1; k <= 2; ++k) {
    PNTVAR(*plan, r->pc.NVAR, r->ds.PKSHAP(k), r->ds.NPHASE(k), r->ph.NATOM.at(1), r->pc.DSVAR.at(1, k),
           r->pc.PHVAR.at(1, 1, k), r->pc.ATVAR.at(1, 1), r->pc.WVVAR.at(1, 1, 1), r->mw.NWAVE.at(1));
    // Only the first row group, nrun[0], is compared, and its count must match before its runs are
    // read.
    ASSERT_EQ(plan->nrun[0], static_cast<int>(want[k - 1].size())) << "data set " << k;
    for (int i = 0; i < plan->nrun[0]; ++i) {
      EXPECT_EQ(plan->trm[0][i], want[k - 1][i].trm) << "data set " << k << " run " << i;
      EXPECT_EQ(plan->first[0][i], want[k - 1][i].first) << "data set " << k << " run " << i;
      EXPECT_EQ(plan->last[0][i], want[k - 1][i].last) << "data set " << k << " run " << i;
    }
  }
  // The variable of each parameter is what SHIFTS applies c times its shift
  // with: U moves by half the shift of the scale, data set 2's zero point
  // with data set 1's.
  EXPECT_EQ(r->pc.VARMAP(3, 2), 3);  // atoms serve every data set
  // Variable 2 (scale and U of data set 1) has no part in data set 2, and variable 4 has none in
  // data set 1.
  EXPECT_EQ(r->pc.VARMAP(2, 2), 0);
  EXPECT_EQ(r->pc.VARMAP(4, 1), 0);
}

// Exactly MAXPAR variables pass; one more ends the run with the count.
TEST(Rdpar, VariableLimit) {
  // Runs with MAXPAR and with MAXPAR + 1 reflections. The exclusion is removed and every flag is
  // "1", so with "PAR> 25" each reflection needs a variable of its own.
  for (int n : {MAXPAR, MAXPAR + 1}) {
    auto r = profile();
    r->ds.NEXCL(1) = 0;
    r->rf.NREFPH(1, 1) = n;
    for (int i = 1; i <= n; ++i) {
      // Reflection i has h = i, the first component, and lies at 10 + 0.1·i degrees (10.1, 10.2,
      // ...), so none of them is a second component tied to another.
      reflection(*r, i, i, 0, 0, 1, 10.0f + 0.1f * i);
      r->rf.RFCODE(i) = "1";
    }
    const Outcome o = run(*r, T + "PAR> 25\n" + G0 + P0 + M0);
    if (n == MAXPAR) {
      EXPECT_FALSE(o.stopped);
      EXPECT_EQ(r->pc.NVAR, MAXPAR);
      // The last reflection gets the last variable, and the map marks it for data set 1.
      EXPECT_EQ(r->pc.RIVAR(MAXPAR), MAXPAR);
      EXPECT_EQ(r->pc.VARMAP(MAXPAR, 1), MAXPAR);
    } else {
      EXPECT_TRUE(o.stopped);
      // The Stop text is empty; the count of allowed and used parameters goes to the report only.
      EXPECT_EQ(o.st.text, "");
      EXPECT_EQ(o.report, "\n  Only  200 parameters are allowed\n   201 parameters are used\n");
    }
  }
}

// A full reflection list leaves no room behind it: the empty phase after it
// is passed over.
TEST(Rdpar, EmptyPhaseAfterAFullList) {
  // Fills phase 1's reflection list to MAXREF and leaves phase 2 with none. Every flag is "0", so
  // no intensity takes a variable and NVAR stays 0.
  auto r = profile();
  r->ds.NPHASE(1) = 2;
  r->rf.NREFPH(1, 1) = MAXREF;
  r->rf.NREFPH(2, 1) = 0;
  for (int i = 1; i <= MAXREF; ++i) r->rf.RFCODE(i) = "0";
  // The second block is phase 2's: a title and list, then PRO and MET with no GLB line, since the
  // data-set line is given only in the first block.
  const Outcome o = run(*r, T + "PAR> 25\n" + G0 + P0 + M0 + T + "PAR> 25\n" + P0 + M0);
  EXPECT_FALSE(o.stopped) << o.report;
  EXPECT_EQ(r->pc.NVAR, 0);
}

}  // namespace
}  // namespace zorvel
