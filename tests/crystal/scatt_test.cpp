// Scattering data of a data set and atomic masses.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "crystal/scatt.h"
#include "crystal/scattab.h"

namespace zorvel {
namespace {

// Atoms of one phase as scattering-table names; kind is copied to PHKIND, and the neutron tests
// use 2 for the phase that makes SCATFC take magnetic coefficients.
struct Phase {
  int kind;
  std::vector<std::string> atoms;  // scattering-table names
};

// One data set (k = 1) with the given radiation, wavelength, listed types and
// phases; SCATFC is then run on it.
struct ScatCase {
  std::unique_ptr<Records> r = std::make_unique<Records>();
  // Collects what SCATFC writes while attach_report points at it; run() attaches it only for the
  // call.
  std::string report;

  // Atoms are numbered on across phases from 1, so phases of 3 and 3 atoms give atoms 1-3 and 4-6;
  // listed names fill TYPNAM 1..n with NTYPE = n, and SCATFC appends any further types after them.
  ScatCase(int radtyp, float wave, std::vector<Phase> phases, std::vector<std::string> listed = {}) {
    r->ds.RADTYP(1) = radtyp;
    r->ds.WAVE(1, 1) = wave;
    r->ds.NPHASE(1) = static_cast<int>(phases.size());
    // Running atom count over all phases, pre-incremented so the first atom written is ATSCAT(1,
    // 1).
    int a = 0;
    for (std::size_t p = 0; p < phases.size(); ++p) {
      r->ph.PHKIND(p + 1) = phases[p].kind;
      r->ph.NATOM(p + 1) = static_cast<int>(phases[p].atoms.size());
      for (const std::string& n : phases[p].atoms) r->at.ATSCAT(++a, 1).set(n);
    }
    r->sc.NTYPE(1) = static_cast<int>(listed.size());
    for (std::size_t t = 0; t < listed.size(); ++t) r->sc.TYPNAM(t + 1, 1).set(listed[t]);
  }
  // Detaches the report so no report target is left pointing at this case's string once it is
  // destroyed.
  ~ScatCase() { attach_report(nullptr); }

  void run() {
    attach_report(&report);
    Records& q = *r;
    // Each array goes in as its first element of data set 1 and a bound, MAXAT for type and atom
    // arrays and MAXPH for phase arrays.
    SCATFC(q.ds.WAVE(1, 1), q.job.LSCATT, q.ds.RADTYP(1), q.sc.NTYPE(1), q.ds.NPHASE(1),
           {q.at.ATSCAT.at(1, 1), MAXAT}, {q.ph.NATOM.at(1), MAXPH}, {q.ph.PHKIND.at(1), MAXPH},
           {q.sc.ATTYPE.at(1, 1), MAXAT}, {q.sc.TYPNAM.at(1, 1), MAXAT},
           {q.sc.SFCOEF.at(1, 1, 1), MAXAT}, {q.sc.FPRIM.at(1, 1), MAXAT},
           {q.sc.FDPRIM.at(1, 1), MAXAT});
    attach_report(nullptr);
  }
  // Runs and returns the stop it ends with.
  Stop run_stop() {
    // A Stop thrown from SCATFC skips the detach at the end of run(), so the catch does it before
    // handing back the Stop with its text and status.
    try {
      run();
    } catch (const Stop& s) {
      attach_report(nullptr);
      return s;
    }
    // Reaching here means SCATFC returned normally; the test is marked failed and a default Stop
    // is returned so callers can still compare fields.
    ADD_FAILURE() << "SCATFC did not stop";
    return {};
  }
  // ATTYPE maps an atom to its type, and fp, fpp and coef read through it, so atoms that share a
  // type read the same values; c in coef is the 1-based coefficient index, 9 being the constant c
  // for X-rays.
  int type(int atom) const { return r->sc.ATTYPE(atom, 1); }
  float fp(int atom) const { return r->sc.FPRIM(type(atom), 1); }
  float fpp(int atom) const { return r->sc.FDPRIM(type(atom), 1); }
  float coef(int atom, int c) const { return r->sc.SFCOEF(c, type(atom), 1); }
};

// Every value quoted for the built-in tables is held exactly.
TEST(ScatteringTables, QuotedValuesHeldExactly) {
  // Compared with EXPECT_EQ, not a tolerance, so each literal must round to exactly the float
  // stored in the table.
  struct Row { const char* what; float got, want; };
  const Row rows[] = {
      {"XRCOEF FE a1", XRCOEF[52][0], 11.7695f}, {"XRCOEF FE b1", XRCOEF[52][1], 4.7611f},
      {"XRCOEF FE a2", XRCOEF[52][2], 7.3573f},  {"XRCOEF FE b2", XRCOEF[52][3], 0.3072f},
      {"XRCOEF FE a3", XRCOEF[52][4], 3.5222f},  {"XRCOEF FE b3", XRCOEF[52][5], 15.3535f},
      {"XRCOEF FE a4", XRCOEF[52][6], 2.3045f},  {"XRCOEF FE b4", XRCOEF[52][7], 76.8805f},
      {"XRCOEF FE c", XRCOEF[52][8], 1.0369f},
      {"XRCOEF H a1", XRCOEF[0][0], 0.493002f},  {"XRCOEF H b1", XRCOEF[0][1], 10.5109f},
      {"XRCOEF H a2", XRCOEF[0][2], 0.322912f},  {"XRCOEF H b2", XRCOEF[0][3], 26.1257f},
      {"XRCOEF H a3", XRCOEF[0][4], 0.140191f},  {"XRCOEF H b3", XRCOEF[0][5], 3.14236f},
      {"XRCOEF H a4", XRCOEF[0][6], 0.04081f},   {"XRCOEF H b4", XRCOEF[0][7], 57.7997f},
      {"XRCOEF H c", XRCOEF[0][8], 0.003038f},
      {"XRCOEF bonded H a1", XRCOEF[1][0], 0.489918f}, {"XRCOEF bonded H b1", XRCOEF[1][1], 20.6593f},
      {"KALPHA Cr", KALPHA[0], 2.28962f}, {"KALPHA Fe", KALPHA[1], 1.93597f},
      {"KALPHA Cu", KALPHA[2], 1.54051f}, {"KALPHA Mo", KALPHA[3], 0.70926f},
      {"KALPHA Ag", KALPHA[4], 0.556363f},
      {"f' Fe Cu", FPTAB[24][2], -1.179f}, {"f'' Fe Cu", FPPTAB[24][2], 3.204f},
      {"NBLEN H", NBLEN[0], -0.37409f}, {"NBLEN D", NBLEN[1], 0.6674f},
      {"NBLEN C", NBLEN[7], 0.66484f},  {"NBLEN O", NBLEN[9], 0.5805f},
      {"NBLEN V", NBLEN[24], -0.03824f}, {"NBLEN MN", NBLEN[26], -0.373f},
      {"NBLEN FE", NBLEN[27], 0.954f},  {"NBLEN NI", NBLEN[29], 1.03f},
      {"NBLEN TH 86", NBLEN[85], 0.99f}, {"NBLEN TH 88", NBLEN[87], 0.984f},
      {"ELMASS H", ELMASS[0], 1.00794f}, {"ELMASS He", ELMASS[1], 4.002602f},
      {"ELMASS C", ELMASS[5], 12.011f},  {"ELMASS O", ELMASS[7], 15.9994f},
      {"ELMASS Fe", ELMASS[25], 55.847f}, {"ELMASS Cu", ELMASS[28], 63.546f},
      {"ELMASS U", ELMASS[91], 238.0289f}, {"ELMASS Mt", ELMASS[108], 266.0f},
      {"ELMASS E110", ELMASS[109], 270.0f}, {"ELMASS E111", ELMASS[110], 272.0f},
      {"ELMASS D", ELMASS[111], 2.014f},
  };
  for (const Row& w : rows) EXPECT_EQ(w.got, w.want) << w.what;
  // Eight magnetic coefficients per ion, in the order the neutron listing labels A a B b C c D e.
  const float fe3[8] = {0.3972f, 13.244f, 0.6295f, 4.903f, -0.0314f, 0.35f, 0.0044f, 0.0441f};
  const float fe2[8] = {0.0263f, 34.96f, 0.3668f, 15.943f, 0.6188f, 5.594f, -0.0119f, 0.1437f};
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(MGCOEF[25][c], fe3[c]) << "FE+3 " << c;
    EXPECT_EQ(MGCOEF[24][c], fe2[c]) << "FE+2 " << c;
  }
  // Row 0 of the f' tables is zero in every K-alpha column; hydrogen is sent to this row.
  for (int c = 0; c < NKALPH; ++c) {
    EXPECT_EQ(FPTAB[0][c], 0.0f);
    EXPECT_EQ(FPPTAB[0][c], 0.0f);
  }
  // Names at the positions the lookups rely on.
  EXPECT_EQ(std::string(XRNAME[52]), "FE  ");
  EXPECT_EQ(std::string(XRNAME[212]), "O-2 ");
  EXPECT_EQ(std::string(NBNAME[85]), "TH  ");
  EXPECT_EQ(std::string(MGNAME[16]), "Cr+4");
  EXPECT_EQ(std::string(ELSYMB[108]), "Mt  ");
  EXPECT_EQ(std::string(ELSYMB[111]), "D   ");
  // XRAROW holds a 1-based f' row: 25 selects FPTAB[24], the Fe row quoted above, and 1 selects
  // the zero row 0.
  EXPECT_EQ(XRAROW[52], 25.0f);  // Fe, Z - 1
  EXPECT_EQ(XRAROW[2], 1.0f);    // H-1 uses row 1
}

// The f' column follows lambda1: the first K-alpha1 line below lambda1 + 0.1.
TEST(Scatfc, WavelengthSelectsColumn) {
  // col is 1-based in KALPHA order Cr, Fe, Cu, Mo, Ag. For 1.2 the limit is 1.3: Cr 2.29, Fe 1.94
  // and Cu 1.54 are above it, Mo 0.709 is the first below, so column 4. For 0.4564 the limit
  // 0.5564 is just above Ag 0.556363, so column 5.
  struct Row { float wave; int col; };
  const Row rows[] = {{1.5406f, 3}, {0.7107f, 4}, {1.2f, 4}, {2.29f, 1}, {1.9f, 2}, {0.5f, 5},
                      {0.4564f, 5}};
  for (const Row& w : rows) {
    ScatCase c(1, w.wave, {{0, {"FE"}}});
    c.run();
    // w.col - 1 turns the 1-based column into the C array index.
    EXPECT_EQ(c.fp(1), FPTAB[24][w.col - 1]) << w.wave;
    EXPECT_EQ(c.fpp(1), FPPTAB[24][w.col - 1]) << w.wave;
  }
}

// Below the shortest line an added X-ray type has no f' column: the run ends
// asking for f' and f''; a type listed on a SCA> line is not affected.
TEST(Scatfc, NoColumnBelowShortestLine) {
  // At 0.4 the limit is 0.5, and even Ag 0.556363 lies above it, so no column is found for the
  // added type FE.
  ScatCase added(1, 0.4f, {{0, {"FE"}}});
  Stop s = added.run_stop();
  EXPECT_EQ(s.text, " Scattering data missing\nGive f' and f'' of each type at lambda1 on a SCA> line: SCA> name f' "
                    "f'' (tools/anomalous_sca.py prints them)");
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(added.report.find("No f' and f'' tabulated for FE"), std::string::npos) << added.report;
  EXPECT_NE(added.report.find("SCA>"), std::string::npos);

  ScatCase listed(1, 0.4f, {{0, {"FE"}}}, {"FE"});
  // A listed type keeps the f' it was given; presetting 0.3 shows SCATFC does not overwrite it,
  // while the form-factor coefficients still come from the table.
  listed.r->sc.FPRIM(1, 1) = 0.3f;
  listed.run();
  EXPECT_EQ(listed.type(1), 1);
  EXPECT_EQ(listed.fp(1), 0.3f);                 // as read
  EXPECT_EQ(listed.coef(1, 1), 11.7695f);        // coefficients from the table
}

// A wavelength more than 0.01 A off the line whose f', f'' the tables give
// is named in a warning; types listed on SCA> lines need none.
TEST(Scatfc, WarningForAnotherWavelength) {
  // Each wavelength picks its line as in WavelengthSelectsColumn. 1.5505 picks Cu 1.54051, off by
  // 0.00999, so it has no warning; 1.5606 picks Cu too but is 0.02 off, so it has one.
  struct Row { float wave; const char* line; };  // line: nullptr for no warning
  const Row rows[] = {{1.39222f, "Mo K-alpha1 ( 0.70926 A), not of lambda1 =  1.39222 A."},  // Cu K-beta
                      {1.78897f, "Cu K-alpha1 ( 1.54051 A), not of lambda1 =  1.78897 A."},  // Co K-alpha1
                      {2.5f, "Cr K-alpha1 ( 2.28962 A), not of lambda1 =  2.50000 A."},
                      {1.5606f, "Cu K-alpha1 ( 1.54051 A), not of lambda1 =  1.56060 A."},
                      {1.5406f, nullptr}, {1.5505f, nullptr}, {0.7093f, nullptr}};
  for (const Row& w : rows) {
    ScatCase c(1, w.wave, {{0, {"FE"}}});
    c.run();
    if (!w.line) {
      EXPECT_EQ(c.report.find("WARNING"), std::string::npos) << w.wave << c.report;
      continue;
    }
    // The whole report is compared, so the wording, blank-line layout and the five-decimal
    // wavelengths must match character for character.
    EXPECT_EQ(c.report, std::string("\n  WARNING: f' and f'' of the types from the tables are those of ") + w.line +
                            "\n  Give f' and f'' of each type at lambda1 on a SCA> line: SCA> name f' f'' "
                            "(tools/anomalous_sca.py prints them)\n")
        << w.wave;
  }
  // 1.39222 warns for an added FE above, but the same wavelength with FE listed writes nothing at
  // all.
  ScatCase listed(1, 1.39222f, {{0, {"FE"}}}, {"FE"});
  listed.run();
  EXPECT_EQ(listed.report, "");
}

TEST(Scatfc, XrayTypesAddedAndShared) {
  // Atoms 1-3 are H, FE+3, O and atoms 4-6 are O, FE+3, CVAL. Listed O is type 1; added types
  // follow in order of first appearance: H 2, FE+3 3, CVAL 4.
  ScatCase c(1, 1.5406f, {{0, {"H", "FE+3", "O"}}, {0, {"O", "FE+3", "CVAL"}}}, {"O"});
  c.r->sc.SFCOEF(9, 1, 1) = 0.5f;  // listed with coefficients: kept
  c.run();
  EXPECT_EQ(c.type(3), 1);
  EXPECT_EQ(c.type(4), 1);
  // Coefficient 1 stays 0, so a listed type given any coefficient gets no table values at all.
  EXPECT_EQ(c.coef(3, 1), 0.0f);
  EXPECT_EQ(c.coef(3, 9), 0.5f);
  EXPECT_EQ(c.type(1), 2);
  EXPECT_EQ(c.type(2), 3);
  EXPECT_EQ(c.type(5), 3);  // the same name finds the added type
  EXPECT_EQ(c.type(6), 4);
  // NTYPE still counts only listed types after the run, although TYPNAM goes up to 4.
  EXPECT_EQ(c.r->sc.NTYPE(1), 1);
  EXPECT_EQ(c.r->sc.TYPNAM(4, 1).view(), "CVAL");
  EXPECT_EQ(c.coef(1, 1), 0.493002f);  // the first "H", free atom
  // H's X-ray row points at the all-zero f' row, so f' is 0 at any wavelength.
  EXPECT_EQ(c.fp(1), 0.0f);            // hydrogen: row 1
  EXPECT_EQ(c.fp(2), -1.179f);         // FE+3 takes iron's row
  EXPECT_EQ(c.fpp(6), FPPTAB[4][2]);   // CVAL: carbon
}

TEST(Scatfc, NeutronLengthsAndMagneticFactors) {
  // Atoms 1-4 are TH, FE+3, CR+4, D in a kind-0 phase; atoms 5-6 are FE+3, FE in the kind-2 phase.
  // With radiation 2, FPRIM holds the scattering length and SFCOEF the magnetic coefficients.
  ScatCase c(2, 1.5f, {{0, {"TH", "FE+3", "CR+4", "D"}}, {2, {"FE+3", "FE"}}});
  c.run();
  EXPECT_EQ(c.fp(1), 0.99f);  // the first "TH"
  EXPECT_EQ(c.fp(2), 0.954f);
  EXPECT_EQ(c.r->sc.TYPNAM(2, 1).view(), "FE+3");
  // FE+3 takes its length from the neutron FE entry, the charge passed over, but keeps its name
  // and the FE+3 magnetic row.
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(c.coef(2, i), MGCOEF[25][i - 1]) << i;
  EXPECT_EQ(c.fp(3), NBLEN[25]);  // CR
  // CR+4 sits in the kind-0 phase yet still gets magnetic coefficients, since another phase is of
  // kind 2.
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(c.coef(3, i), MGCOEF[16][i - 1]) << i;  // the table spells "Cr+4"
  EXPECT_EQ(c.fp(4), 0.6674f);
  EXPECT_EQ(c.type(5), c.type(2));
  // Uncharged FE gets row 22 of MGCOEF.
  EXPECT_EQ(c.coef(6, 2), MGCOEF[22][1]);

  // Without a magnetic phase no <j0> coefficients are taken.
  ScatCase plain(2, 1.5f, {{0, {"FE+3"}}});
  plain.run();
  EXPECT_EQ(plain.fp(1), 0.954f);
  // All nine coefficients stay zero when no phase is of kind 2.
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(plain.coef(1, i), 0.0f);
}

// Names missing from the tables end the run with the type's or atom's name.
TEST(Scatfc, MissingNames) {
  struct Row { int rad; std::vector<std::string> atoms, listed; const char* line; };
  // A listed name is looked up too: XX fails even though the atom FE is valid. X-ray names are
  // padded to four characters in the message; the neutron name QQ-1 fills all four.
  const Row rows[] = {
      {1, {"FE"}, {"XX"}, "Scattering coefficients not found for XX  "},
      {1, {"Xx"}, {}, "Scattering coefficients not found for Xx  "},
      {2, {"QQ-1"}, {}, "Scattering length not found for QQ-1"},
  };
  for (const Row& w : rows) {
    ScatCase c(w.rad, 1.5406f, {{0, w.atoms}}, w.listed);
    Stop s = c.run_stop();
    // The stop text asks for the fields of a SCA> line, which differ by radiation: f', f'' and
    // nine coefficients for X-rays, one length b for neutrons.
    EXPECT_EQ(s.text, std::string(" Scattering data missing\nOr give the type on a SCA> line: SCA> name ") +
                          (w.rad == 1 ? "f' f'' a1 b1 a2 b2 a3 b3 a4 b4 c" : "b"));
    const std::string spelling =
        w.rad == 1 ? "The X-ray table names elements and ions in upper case, the charge after the symbol: FE, FE+3, "
                     "O-2, CL-1"
                   : "The neutron table names elements and isotopes in upper case, a charge after the symbol is "
                     "passed over: FE, D, CL";
    EXPECT_EQ(c.report, std::string("\n  ") + w.line + "\n  " + spelling + "\n");
  }
}

// An element symbol in any case finds the table's entry, and all spellings
// share the one type named as the table spells it.
TEST(Scatfc, NamesInAnyCase) {
  // Cl, cl and CL all become type 1, named as the table spells it; Fe+3 becomes FE+3 and gets
  // iron's f'.
  ScatCase x(1, 1.5406f, {{0, {"Cl", "cl", "CL", "Fe+3"}}});
  x.run();
  EXPECT_EQ(x.type(1), 1);
  EXPECT_EQ(x.type(2), 1);
  EXPECT_EQ(x.type(3), 1);
  EXPECT_EQ(x.r->sc.TYPNAM(1, 1).view(), "CL  ");
  EXPECT_EQ(x.r->sc.TYPNAM(2, 1).view(), "FE+3");
  EXPECT_EQ(x.fp(4), -1.179f);

  // For neutrons Fe+3 and fe stay two types, FE+3 and FE, though both take the FE length.
  ScatCase n(2, 1.5f, {{2, {"Fe+3", "fe"}}});
  n.run();
  EXPECT_EQ(n.fp(1), 0.954f);
  EXPECT_EQ(n.r->sc.TYPNAM(1, 1).view(), "FE+3");
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(n.coef(1, i), MGCOEF[25][i - 1]) << i;
  EXPECT_EQ(n.r->sc.TYPNAM(2, 1).view(), "FE  ");
}

// Listed plus added types never pass MAXAT.
TEST(Scatfc, TypesBoundedByMaxat) {
  std::vector<std::string> names;
  // Takes four-character names from XRNAME starting at entry 3 until MAXAT atoms, each of its own
  // type, fill the phase.
  for (int i = 3; names.size() < std::size_t(MAXAT); ++i) names.emplace_back(XRNAME[i], 4);
  ScatCase full(1, 1.5406f, {{0, names}});
  full.run();
  // With no listed types the MAXAT added types exactly fit, the last atom being type MAXAT.
  EXPECT_EQ(full.type(MAXAT), MAXAT);

  // One listed type plus the same MAXAT names needs MAXAT + 1 slots, so the run stops.
  ScatCase over(1, 1.5406f, {{0, names}}, {"H"});
  Stop s = over.run_stop();
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(over.report.find("Too many scattering types. Only  64 are allowed."), std::string::npos)
      << over.report;
}

// LSCATT = 1 turns the listing on. X-ray types print f' and f'' to three decimals and the nine
// coefficients to six, three per line; b4 shows as 76.880501, the float nearest 76.8805 printed to
// six places.
TEST(Scatfc, Listing) {
  ScatCase x(1, 1.5406f, {{0, {"FE"}}});
  x.r->job.LSCATT = 1;
  x.run();
  EXPECT_EQ(x.report,
            "\n  X-ray scattering coefficients:\n"
            "\n  FE  :   df' =  -1.179,   df'' =   3.204\n"
            "          a1 =  11.769500,  b1 =   4.761100,  a2 =   7.357300,\n"
            "          b2 =   0.307200,  a3 =   3.522200,  b3 =  15.353500,\n"
            "          a4 =   2.304500,  b4 =  76.880501,  c  =   1.036900\n");

  // Neutrons print the length, then, for a magnetic phase, eight coefficients labelled A a B b C c
  // D e.
  ScatCase n(2, 1.5f, {{2, {"FE+3"}}});
  n.r->job.LSCATT = 1;
  n.run();
  EXPECT_EQ(n.report,
            "\n  Scattering lengths for neutrons:\n\n"
            "  FE+3:    0.954000\n"
            "          A =   0.397200,  a =  13.244000,  B =   0.629500,\n"
            "          b =   4.903000,  C =  -0.031400,  c =   0.350000,\n"
            "          D =   0.004400,  e =   0.044100\n");
}

TEST(Atmass, ElementOfName) {
  struct Row { const char* name; float mass; };
  // The mass comes from the element part of the name: a charge is dropped, case is ignored, D has
  // its own entry, and CVAL and SIV reduce to C and Si.
  const Row rows[] = {{"FE+3", 55.847f}, {"O-2", 15.9994f}, {"D", 2.014f}, {"H-1", 1.00794f},
                      {"CU", 63.546f},   {"U+6", 238.0289f}, {"Fe", 55.847f},
                      {"CVAL", 12.011f}, {"SIV", 28.0855f}, {"TI+4", 47.867f}};
  for (const Row& w : rows) {
    FText<4> n;
    n.set(w.name);
    EXPECT_EQ(ATMASS(n), w.mass) << w.name;
  }
}

TEST(Atmass, UnknownSymbolStops) {
  struct Row { const char* name; const char* line; };
  // An unknown symbol is reported with the first letter upper case and the second lower, padded,
  // so XX+2 is written as Xx; the Stop itself carries empty text and status 1.
  const Row rows[] = {{"T", "\n  Element T    not found.\n"}, {"XX+2", "\n  Element Xx   not found.\n"}};
  for (const Row& w : rows) {
    std::string rep;
    // The catch is inside the loop, so the report is detached on both the throwing and the
    // non-throwing path before rep is compared.
    attach_report(&rep);
    FText<4> n;
    n.set(w.name);
    try {
      ATMASS(n);
      ADD_FAILURE() << w.name;
    } catch (const Stop& s) {
      EXPECT_EQ(s.text, "");
      EXPECT_EQ(s.status, 1);
    }
    attach_report(nullptr);
    EXPECT_EQ(rep, w.line);
  }
}

TEST(Locase, LowersOnlyCapitals) {
  // Covers the edges of A-Z, letters already lower case, signs, a digit, a blank and '[', so only
  // 'A'..'Z' may change.
  const char in[] = "AZaz+-0 [";
  const char want[] = "azaz+-0 [";
  for (int i = 0; in[i]; ++i) {
    char out = 0;
    LOCASE(out, in[i]);
    EXPECT_EQ(out, want[i]);
  }
}

}  // namespace
}  // namespace zorvel
