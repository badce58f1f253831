// SHELX instruction files and KOF files on small hand-made phases.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/formatter.h"
#include "crystal/reccel.h"
#include "report/shxins.h"
#include "symmetry/spgset.h"
#include "symmetry/sgtab.h"
#include "../common/file_text.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

// Fractions such as 1/2, 1/3 and 11/12 are written without a sign, so -0.25 gives 1/4. Zero gives
// empty text, and other values get four rounded decimals. len returns the length written.
TEST(Fractx, TableAndDecimals) {
  struct Case {
    float t;
    const char* text;
  } cases[] = {{0.5f, "1/2"}, {-0.25f, "1/4"}, {11.0f / 12, "11/12"}, {1.0f / 3, "1/3"},
               {0.0f, ""},    {0.3f, "0.3000"}, {0.123456f, "0.1235"}};
  for (const Case& c : cases) {
    FText<6> text;
    int len = -1;
    FRACTX(c.t, text, len);
    EXPECT_EQ(std::string(text.c, len), c.text) << c.t;
  }
}

// One phase of data set 1: group, cell, atoms (type number, mult, x y z B N).
struct Phase {
  const char* symbol;
  float cell[6];
  struct Atom {
    const char* name;
    const char* scat;
    int type;
    float mult;
    // The first values are x, y, z, B and N. The sixth, par[5], is read as b11 in the anisotropic
    // case below.
    float par[11];
  };
  std::vector<Atom> atoms;
};

// Builds one data set with one phase per entry and numbers atoms across phases in order. The
// report output of the space-group setup is captured and discarded.
std::unique_ptr<Records> records(const std::vector<Phase>& phases, int radtyp = 1, float temper = 295.0f) {
  auto rp = std::make_unique<Records>();
  Records& r = *rp;
  r.ds.DSTITL(1).set("Test title");
  r.ds.RADTYP(1) = radtyp;
  r.ds.TEMPER(1) = temper;
  r.ds.WAVE(1, 1) = 1.5406f;
  r.ds.NPHASE(1) = static_cast<int>(phases.size());
  int a = 0;
  std::string report;
  attach_report(&report);
  for (int p = 1; p <= static_cast<int>(phases.size()); ++p) {
    const Phase& ph = phases[p - 1];
    FText<60> sg;
    sg.set(ph.symbol);
    Text80 none;
    int laue = 0, centro = 0, nsym = 0;
    // SPGSET supplies the lattice, Laue class, centre flag, cards and nsym, and nsym then scales
    // the atom multiplicities.
    SPGSET(1, none, 0, 0, sg, r.sym.LATTIC(p), laue, centro, phase_cards(r.sym, p), nsym, nullptr);
    r.sym.LAUE(p) = laue;
    r.sym.CENTRO(p) = centro;
    r.sym.NSYM(p) = nsym;
    float rmet[13];
    RECCEL(ph.cell, rmet);
    for (int j = 0; j < 6; ++j) {
      // PHPAR 14..19 hold the first six reciprocal metric values, and PHCELL holds the direct
      // cell.
      r.ph.PHPAR(14 + j, p, 1) = rmet[j];
      r.ph.PHCELL(j + 1, p, 1) = ph.cell[j];
    }
    r.ph.NATOM(p) = static_cast<int>(ph.atoms.size());
    for (const Phase::Atom& at : ph.atoms) {
      ++a;
      r.at.ATNAME(a).set(at.name);
      r.at.ATSCAT(a, 1).set(at.scat);
      r.sc.ATTYPE(a, 1) = at.type;
      // Every type gets 0.5803, which appears as 5.8030 in the neutron SFAC line.
      r.sc.FPRIM(at.type, 1) = 0.5803f;
      // ATMULT is the given multiplicity divided by nsym. The file derives its occupation from it,
      // 2/16 = 0.125 for Ti in rutile.
      r.at.ATMULT(a) = at.mult / static_cast<float>(nsym);
      for (int j = 0; j < 11; ++j) r.at.ATPAR(j + 1, a) = at.par[j];
    }
  }
  attach_report(nullptr);
  return rp;
}

// Ti has type 1 and multiplicity 2; O has type 2 and multiplicity 4. B = 0.6 gives U = 0.6 / (8π²)
// = 0.00760.
const Phase kRutile = {"P 42/m n m",
                       {4.5937f, 4.5937f, 2.9587f, 90, 90, 90},
                       {{"Ti", "TI+4", 1, 2, {0, 0, 0, 0.6f, 1}}, {"O", "O-2", 2, 4, {0.3048f, 0.3048f, 0, 0.9f, 1}}}};

// CELL starts with the wavelength. LATT 1 keeps only half of the operators and omits the identity.
// UNIT holds the multiplicities 2 and 4, and TEMP is 295 − 273.15 = 21.85.
TEST(Shxins, RutileFile) {
  auto r = records({kRutile});
  const std::string name = test_dir().string() + "/shxins_rutile.res";
  SHXINS(2, name, *r, 1);
  const std::string f = file_text(name);
  EXPECT_NE(f.find("TITL Test title"), std::string::npos);
  EXPECT_NE(f.find("CELL    1.54060   4.59370   4.59370   2.95870  90.00000  90.00000  90.00000\n"),
            std::string::npos);
  EXPECT_NE(f.find("LATT  1\n"), std::string::npos);  // half list: the inversion is implied
  EXPECT_NE(f.find("SYMM -x+1/2,y+1/2,-z+1/2 "), std::string::npos);
  EXPECT_EQ(f.find("SYMM x,y,z"), std::string::npos);
  EXPECT_NE(f.find("SFAC Ti   O\n"), std::string::npos);
  EXPECT_NE(f.find("UNIT    2   4\n"), std::string::npos);
  EXPECT_NE(f.find("TEMP    21.85\n"), std::string::npos);
  // Occupation 2/16 and 4/16 of the general multiplicity; U = B / 8 pi^2.
  EXPECT_NE(f.find("Ti     1  0.00000  0.00000  0.00000  0.12500  0.00760\n"), std::string::npos);
  // For O, U = 0.9 / (8π²) = 0.01140, with occupation 4/16.
  EXPECT_NE(f.find("O      2  0.30480  0.30480  0.00000  0.25000  0.01140\n"), std::string::npos);
  EXPECT_NE(f.find("\nL.S.  1\nACTA\n"), std::string::npos);
  EXPECT_NE(f.find("HKLF 4\nEND\n"), std::string::npos);
}

// Scattering numbers follow the phase's own types in order of type number, so C (type 3) becomes 1
// and Fe (type 5) becomes 2.
TEST(Shxins, TypesRenumberedPerPhaseAndNeutronSfac) {
  // Phase 2 uses the data set's types 3 and 5 only: it calls them 1 and 2.
  const Phase si = {"F d 3b m 1", {5.431f, 5.431f, 5.431f, 90, 90, 90}, {{"Si", "SIV", 5, 8, {0, 0, 0, 0.5f, 1}}}};
  Phase mixed = {"P 1", {5, 6, 7, 90, 90, 90},
                 {{"Fe1", "FE+3", 5, 1, {0.1f, 0.2f, 0.3f, 0.5f, 1}},
                  {"C1", "CVAL", 3, 1, {0.4f, 0.5f, 0.6f, 0.5f, 0.5f, 0.01f}}}};
  // Radiation type 2 writes the SFAC lines in numeric form with 5.8030, and a temperature of 0
  // leaves out TEMP.
  auto r = records({si, mixed}, 2, 0.0f);
  const std::string name = test_dir().string() + "/shxins_two.res";
  SHXINS(2, name, *r, 2);
  const std::string f = file_text(name);
  // P 1 gives LATT -1, a primitive lattice with no inversion.
  EXPECT_NE(f.find("LATT -1\n"), std::string::npos);
  EXPECT_EQ(f.find("SYMM"), std::string::npos);  // the identity only
  EXPECT_NE(f.find("SFAC C    0. 0. 0. 0. 0. 0. 0. 0.   5.8030 0. 0. 0. 1. 1.\n"), std::string::npos);
  EXPECT_NE(f.find("SFAC Fe   0. 0. 0. 0. 0. 0. 0. 0.   5.8030 0. 0. 0. 1. 1.\n"), std::string::npos);
  EXPECT_NE(f.find("UNIT    1   1\n"), std::string::npos);
  EXPECT_EQ(f.find("TEMP"), std::string::npos);  // unknown temperature
  // Fe1 has scattering number 2, occupation 1.00000 and U = 0.5 / (8π²) = 0.00633.
  EXPECT_NE(f.find("Fe1    2  0.10000  0.20000  0.30000  1.00000  0.00633\n"), std::string::npos);
  // b11 = 0.01 with a* = 0.2: U11 = 0.01 / (2 pi^2 0.04).
  EXPECT_NE(f.find("C1     1  0.40000  0.50000  0.60000  0.50000  0.01267  0.00000 =\n"
                   "          0.00000  0.00000  0.00000  0.00000\n"),
            std::string::npos);
  // Phase 1 goes to a file of its own, where the Si occupation is 0.04167 = 1/24.
  SHXINS(2, name + "1", *r, 1);  // Si: F lattice, four centring translations
  EXPECT_NE(file_text(name + "1").find("Si     1  0.00000  0.00000  0.00000  0.04167"), std::string::npos);
}

// Writes one block per phase, each with a header and a row 0 whose FF(calc) is F000², so 10 gives
// 100. Reflection rows give 2-theta in degrees, then A and B. FF(calc) = A² + B² = 25, and FF(obs)
// = FF(calc)·obs/cal = 25·50/100 = 12.5, or 0 when cal is 0.
TEST(Wrkof, RecordsSkipsExcludedAndWarnsOnOverflow) {
  auto rp = std::make_unique<Records>();
  Records& r = *rp;
  r.ds.DSTITL(1).set("KOF title");
  r.ds.NPHASE(1) = 2;
  r.rf.NREFPH(1, 1) = 2;
  r.rf.NREFPH(2, 1) = 1;
  r.ph.F000(1, 1, 1) = 10.0f;
  // 4000² = 16000000.00 is too wide for the ten-wide field. It prints as asterisks and raises the
  // warning checked at the end.
  r.ph.F000(1, 2, 1) = 4000.0f;  // squared: too wide for F10.2
  const int hkl[3][5] = {{1, 1, 0, 0, 1}, {2, 0, 0, 0, 2}, {1, 1, 1, 0, 1}};
  // A negative observed value excludes reflection 2, so the block for phase 1 lists only
  // reflection 1.
  const float obs[3] = {50.0f, -1.0f, 5.0f};
  const float cal[3] = {100.0f, 10.0f, 0.0f};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 5; ++j) r.rf.RFHKL(j, i, 1) = hkl[i - 1][j - 1];
    // Theta is in radians: 0.1 lists as 11.459 and 0.3 as 34.377.
    r.rf.RFTHET(i, 1) = 0.1f * static_cast<float>(i);
    r.rf.RFA(i, 1) = 3.0f;
    r.rf.RFB(i, 1) = 4.0f;
    r.rf.RFICAL(i, 1) = cal[i - 1];
    r.rf.RFIOBS(i, 1) = obs[i - 1];
  }
  const std::string name = test_dir().string() + "/wrkof_test.kof";
  std::string report;
  attach_report(&report);
  WRKOF(2, name, r, 1);
  attach_report(nullptr);
  // Each phase's block repeats this header, and reflection numbering restarts at 1.
  const std::string head = "  No. Co.      h   k   l   n    Pos.       A         B    FF(calc)   FF(obs)\n";
  EXPECT_EQ(file_text(name), "KOF title" + std::string(61, ' ') + "\n" + head +
                             "    0   1      0   0   0   0   0.000     10.00      0.00    100.00      0.00\n"
                             "    1   1      1   1   0   0  11.459      3.00      4.00     25.00     12.50\n" +
                             head +
                             "    0   1      0   0   0   0   0.000   4000.00      0.00**********      0.00\n"
                             "    1   1      1   1   1   0  34.377      3.00      4.00     25.00      0.00\n");
  EXPECT_NE(report.find("WARNING: KOF file " + name), std::string::npos);
}

}  // namespace
}  // namespace zorvel
