// Satellite and magnetic reflections: lists of an incommensurate, a
// commensurate and a magnetic case against an independent enumeration
// (tools/satellite_reference.py), main reflections against the ordinary
// generator, the satellites of a modulated structure against a direct
// integration over the internal coordinate, the Laue operators and the
// coincidences.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "crystal/gensat.h"
#include "crystal/reccel.h"
#include "crystal/strfac.h"
#include "symmetry/spgset.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

// Multiplying a stored RFTHET by 360/pi gives 2theta in degrees, the unit of the reference files
// and of the window limits.
constexpr float kTwoThetaDeg = 114.59155f;

// One reflection of a reference case: multiplicity, 2theta in degrees, and the values expected in
// the satellite coincidence slots, in slot order.
struct Ref {
  int mult = 0;
  double tt = 0;
  std::vector<int> sat;
};
using Key = std::tuple<int, int, int, int, int>;

// One reference case; refl is keyed by h, k, l, satellite order m and wavelength component, so the
// generated list can be matched entry by entry whatever its order.
struct Case {
  std::string name, symbol;
  int kind = 0, laue = 0, satord = 0;
  float q[3]{}, cell[6]{}, wave[2]{};
  float lo = 0, hi = 0;
  std::map<Key, Ref> refl;
};

// Reads the reference file line by line, dispatching on the first word; each "case" line opens a
// new Case and the tagged lines after it fill that case. A missing file yields no cases, which the
// test's count assertion then reports.
std::vector<Case> reference() {
  std::ifstream in(std::string(ZORVEL_SOURCE_DIR) + "/tests/crystal/data/satellite_reference.txt");
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string tag;
    ls >> tag;
    if (tag == "case") {
      cases.emplace_back();
      cases.back().name = line.substr(5);
      continue;
    }
    // Tagged lines before the first "case" have no case to fill and are skipped.
    if (cases.empty()) continue;
    Case& c = cases.back();
    if (tag == "kind") {
      ls >> c.kind;
      // The symbol can contain spaces, so it is cut out between "symbol " and " | " instead of
      // being read with >>; after the bar come two word-value pairs, the Laue class and the
      // satellite order.
      const std::size_t s = line.find("symbol ") + 7, bar = line.find(" | ");
      c.symbol = line.substr(s, bar - s);
      std::istringstream rest(line.substr(bar + 3));
      std::string w;
      rest >> w >> c.laue >> w >> c.satord;
    } else if (tag == "q") {
      ls >> c.q[0] >> c.q[1] >> c.q[2];
    } else if (tag == "cell") {
      for (float& x : c.cell) ls >> x;
    } else if (tag == "wave") {
      std::string w;
      // Two wavelengths, a label word, then the 2theta window limits.
      ls >> c.wave[0] >> c.wave[1] >> w >> c.lo >> c.hi;
    } else if (tag == "refl") {
      int h, k, l, m, comp;
      Ref r;
      ls >> h >> k >> l >> m >> comp >> r.mult >> r.tt;
      // Whatever integers follow the 2theta are the expected coincidence slots; there may be none.
      for (int s; ls >> s;) r.sat.push_back(s);
      c.refl[{h, k, l, m, comp}] = r;
    }
  }
  return cases;
}

// Test harness: owns a full Records block and routes the report into rep for as long as it lives,
// so each test can inspect the messages of its own run.
struct Gen {
  std::unique_ptr<Records> r = std::make_unique<Records>();
  std::string rep;
  float wavevec[3]{};
  float uvw[3] = {0, 0, 0.01f};
  float mon = 0, ana = 0;
  Gen() { attach_report(&rep); }
  ~Gen() { attach_report(nullptr); }
  // From the symbol, or (symbol blank) from the space group file `file`.
  void symmetry(const std::string& symbol, int kind, const char* file = "") {
    FText<60> s;
    s.set(symbol);
    Text80 f;
    f.set(file);
    SPGSET(1, f, kind, 0, s, r->sym.LATTIC(1), r->sym.LAUE(1), r->sym.CENTRO(1), phase_cards(r->sym, 1),
           r->sym.NSYM(1), wavevec);
  }
  void generate(int kind, int laue, int satord, const float* q, const float* cell, const float* wave, float lo,
                float hi) {
    // Geometry 3 and no peak base; the list starts at reflection 1 of data set 1 for phase 1, and
    // GENREF stores its count in NREFPH(1, 1).
    GENREF(kind, phase_sym(r->sym, 1), laue, 3, satord, uvw, q, cell, wave, mon, ana, lo, hi,
           ref_block(r->rf, 1, 1, 1), r->rf.NREFPH(1, 1));
  }
  int n() const { return r->rf.NREFPH(1, 1); }
  // Column i of reflection r_: 1 to 3 are h, k, l, 4 the satellite order, 5 the wavelength
  // component, 6 the multiplicity.
  int hkl(int i, int r_) const { return r->rf.RFHKL(i, r_, 1); }
};

// Every generated reflection must exist in the reference with the same multiplicity and 2theta
// within 2e-4 degrees, the list must rise in theta, and the counts must match, so nothing is
// missing or extra.
TEST(GENSAT, ListsMatchAnIndependentEnumeration) {
  const std::vector<Case> cases = reference();
  ASSERT_EQ(cases.size(), 4u);
  for (const Case& c : cases) {
    Gen run;
    run.symmetry(c.symbol, c.kind);
    if (c.kind == 2) {
      // For kind 2 the wave vector that SPGSET hands back must equal the reference q exactly.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(run.wavevec[i], c.q[i]) << c.name;
    }
    run.generate(c.kind, c.laue, c.satord, c.q, c.cell, c.wave, c.lo, c.hi);
    ASSERT_EQ(run.n(), static_cast<int>(c.refl.size())) << c.name;
    for (int i = 1; i <= run.n(); ++i) {
      const Key key{run.hkl(1, i), run.hkl(2, i), run.hkl(3, i), run.hkl(4, i), run.hkl(5, i)};
      const auto it = c.refl.find(key);
      ASSERT_NE(it, c.refl.end()) << c.name << " reflection " << i;
      EXPECT_EQ(run.hkl(6, i), it->second.mult) << c.name << " reflection " << i;
      EXPECT_NEAR(run.r->rf.RFTHET(i, 1) * kTwoThetaDeg, it->second.tt, 2e-4) << c.name << " reflection " << i;
      if (i > 1) {
        EXPECT_LE(run.r->rf.RFTHET(i - 1, 1), run.r->rf.RFTHET(i, 1));
      }
      // Coincidence slots are compared only for kind 1.
      if (c.kind != 1) continue;
      std::vector<int> slots;
      for (int s = 1; s <= NSATSL; ++s) {
        const int v = run.r->rf.RFSAT(s, i, 1);
        // 999 marks an empty slot; a filled slot after an empty one fails the packing check,
        // because slots.size() then lags behind s - 1.
        if (v != 999) {
          EXPECT_EQ(static_cast<int>(slots.size()), s - 1) << "slots packed from 1";
          slots.push_back(v);
        }
      }
      EXPECT_EQ(slots, it->second.sat) << c.name << " reflection " << i;
    }
  }
}

// The groups of tests/symmetry/data/spgfile: file name, symbol, cell.
std::vector<std::tuple<std::string, std::string, std::vector<float>>> file_groups() {
  const std::string dir = std::string(ZORVEL_SOURCE_DIR) + "/tests/symmetry/data/spgfile/";
  std::ifstream in(dir + "groups.txt");
  std::vector<std::tuple<std::string, std::string, std::vector<float>>> g;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t a = line.find(" | "), b = line.find(" | ", a + 3);
    std::istringstream cs(line.substr(b + 3));
    std::vector<float> cell(6);
    for (float& x : cell) cs >> x;
    g.emplace_back(dir + line.substr(0, a) + ".spg", line.substr(a + 3, b - a - 3), cell);
  }
  return g;
}

// For each group, a phase read from its file and a phase built from the built-in symbol must give
// identical lists, ordinary and modulated, down to exact angles and coincidence slots.
TEST(GENSAT, SpaceGroupFilesGiveTheReflectionsOfTheBuiltInSettings) {
  const float wave[2] = {1.5406f, 1.5444f};
  const float q[3] = {0.1f, 0.0f, 0.27f};
  const auto groups = file_groups();
  ASSERT_EQ(groups.size(), 12u);
  const std::string spg = (test_dir() / "group.spg").string();
  for (const auto& [path, symbol, cell] : groups) {
    std::ifstream src(path);
    // The temporary ofstream is closed at the end of this statement, so the copy is complete
    // before SPGSET opens group.spg.
    std::ofstream(spg) << src.rdbuf();
    for (int kind : {0, 1}) {
      Gen a, b;
      a.symmetry("", kind, spg.c_str());
      b.symmetry(symbol, kind);
      // Both runs use the Laue class read from the file, so any difference comes from the cards
      // alone.
      const int laue = a.r->sym.LAUE(1);
      // Satellites extinct by no operation that turns q round fill the
      // list of the large cubic cell beyond 60 degrees.
      const float hi = kind == 1 ? 60.0f : 80.0f;
      a.generate(kind, laue, 1, q, cell.data(), wave, 5, hi);
      b.generate(kind, laue, 1, q, cell.data(), wave, 5, hi);
      ASSERT_EQ(a.n(), b.n()) << symbol << " kind " << kind;
      for (int i = 1; i <= a.n(); ++i) {
        for (int j = 1; j <= 6; ++j) EXPECT_EQ(a.hkl(j, i), b.hkl(j, i)) << symbol << " reflection " << i;
        // Exact equality is intended: the same cards, cell and window must give bit-identical
        // angles.
        EXPECT_EQ(a.r->rf.RFTHET(i, 1), b.r->rf.RFTHET(i, 1));
        for (int s = 1; s <= NSATSL; ++s) EXPECT_EQ(a.r->rf.RFSAT(s, i, 1), b.r->rf.RFSAT(s, i, 1));
      }
    }
  }
}

// A primitive phase with the identity alone: no extinction.
struct Plain : Gen {
  // Only the diagonal of the first card is set to 1, giving the identity as the single card.
  explicit Plain(int laue) {
    r->sym.NSYM(1) = 1;
    r->sym.CENTRO(1) = 1;
    r->sym.LAUE(1) = laue;
    r->sym.LATTIC(1) = "P";
    for (int i = 1; i <= 3; ++i) r->sym.ROT(i, i, 1, 1) = 1;
  }
};

// For each Laue class, kind 1 with satellite order 0 must give as many reflections as the ordinary
// generator, all with m = 0 and the same summed multiplicity at each angle; summing per angle lets
// equal-angle classes be listed differently.
TEST(GENSAT, MainReflectionsAreTheOrdinaryOnesOfEveryLaueClass) {
  const float wave[2] = {1.5406f, 0.0f};
  const float q[3] = {0.1f, 0.2f, 0.3f};
  for (int laue = 1; laue <= 15; ++laue) {
    if (laue == 14) continue;  // its multiplicities are those of the mirror-free class 13
    float cell[6] = {5.1f, 6.2f, 7.3f, 90, 90, 90};
    // The cell is shaped to each class's metric: angles for 1, gamma for 2, beta for 12, a = b for
    // 4 to 9 and 15, gamma 120 for 6 to 9 and 15, a = b = c for 10 and 11, and equal edges and
    // angles of 75 for 13.
    if (laue == 1) cell[3] = 80, cell[4] = 95, cell[5] = 101;
    if (laue == 2) cell[5] = 97;
    if (laue == 12) cell[4] = 103;
    if ((laue >= 4 && laue <= 9) || laue == 15) cell[1] = cell[0];
    if ((laue >= 6 && laue <= 9) || laue == 15) cell[5] = 120;
    if (laue == 10 || laue == 11) cell[1] = cell[2] = cell[0];
    if (laue == 13) {
      for (int i = 0; i < 3; ++i) cell[i] = 5.1f, cell[3 + i] = 75;
    }
    Plain ord(laue), mod(laue);
    ord.generate(0, laue, 0, q, cell, wave, 5, 70);
    mod.generate(1, laue, 0, q, cell, wave, 5, 70);
    ASSERT_EQ(mod.n(), ord.n()) << "Laue class " << laue;
    std::map<double, int> a, b;  // multiplicities summed per angle
    for (int i = 1; i <= ord.n(); ++i) {
      // Angles are keyed after rounding to 1e-5 radians, so float noise between the two generators
      // does not split a key.
      a[std::round(ord.r->rf.RFTHET(i, 1) * 1e5)] += ord.hkl(6, i);
      b[std::round(mod.r->rf.RFTHET(i, 1) * 1e5)] += mod.hkl(6, i);
      EXPECT_EQ(mod.hkl(4, i), 0);
    }
    EXPECT_EQ(a, b) << "Laue class " << laue;
  }
}

// With q zero, classes 14 and 13 must give identical lists, and no multiplicity may exceed 6.
TEST(GENSAT, RhombohedralMirrorRelatedPositionsStaySeparate) {
  const float wave[2] = {1.5406f, 0.0f};
  const float q[3] = {0, 0, 0};
  const float cell[6] = {5.1f, 5.1f, 5.1f, 75, 75, 75};
  Plain m14(14), m13(13);
  m14.generate(1, 14, 0, q, cell, wave, 5, 40);
  m13.generate(1, 13, 0, q, cell, wave, 5, 40);
  ASSERT_EQ(m14.n(), m13.n());
  for (int i = 1; i <= m14.n(); ++i) {
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(m14.hkl(j, i), m13.hkl(j, i));
    EXPECT_LE(m14.hkl(6, i), 6);
  }
}

// P 21 21 21 with q = (0, 0, 0.2813) and one atom on four positions whose
// displacement d_n cos(2 pi q.r) follows the group (phases 360 q.x_n): the
// twofold screws along a and b turn q into -q and extinguish no satellite.
// Every position h + m q with a non-zero structure factor by a direct
// integration over the internal coordinate must be listed once per class of
// m m m, with that structure factor; satellites (0 0 l odd) stay extinct.
TEST(GENSAT, SatellitesAreExtinctOnlyByTheOperationsThatKeepQ) {
  constexpr double kPi = 3.14159265358979323846;
  const float q[3] = {0.0f, 0.0f, 0.2813f};
  const float cell[6] = {5.2f, 6.1f, 4.3f, 90, 90, 90};
  const float wave[2] = {1.5406f, 0.0f};
  const double x[4][3] = {{0.11, 0.21, 0.07}, {0.39, 0.79, 0.57}, {0.89, 0.71, 0.43}, {0.61, 0.29, 0.93}};
  // The sign pattern of the four displacements matches the sign pattern of the four positions'
  // coordinates, as the header describes.
  const double d[4][3] = {{0.02, 0.015, 0.01}, {-0.02, -0.015, 0.01}, {-0.02, 0.015, -0.01}, {0.02, -0.015, -0.01}};
  const int satord = 2;
  const float lo = 5.0f, hi = 60.0f;

  // F(h + m q) = sum_n exp(2 pi i h.x_n) int_0^1 exp(2 pi i H.d_n cos(2 pi y)) exp(2 pi i m y) dy
  // for f = 1, from the sum over the cells of the displaced atoms.
  auto reference = [&](int h, int k, int l, int m) {
    // The position h + m q; only its l component moves, because q lies along c.
    const double H[3] = {h + m * double(q[0]), k + m * double(q[1]), l + m * double(q[2])};
    std::complex<double> f = 0.0;
    // 256 equally spaced samples over one period of y; for this smooth periodic integrand the
    // plain mean is already a close value of the integral.
    const int ny = 256;
    for (int n = 0; n < 4; ++n) {
      const double hd = H[0] * d[n][0] + H[1] * d[n][1] + H[2] * d[n][2];
      std::complex<double> c = 0.0;
      for (int j = 0; j < ny; ++j) {
        const double y = double(j) / ny;
        c += std::polar(1.0, 2.0 * kPi * (hd * std::cos(2.0 * kPi * y) + m * y));
      }
      f += c / double(ny) * std::polar(1.0, 2.0 * kPi * (h * x[n][0] + k * x[n][1] + l * x[n][2]));
    }
    // Returns |F|^2, so the overall phase, which depends on the origin, does not enter the
    // comparison.
    return std::norm(f);
  };
  // Class of a position under m m m: the magnitudes of its components.
  auto key = [](const double* H) {
    // Rounding the magnitudes to 1e-4 merges positions that differ only in signs: (1, 0, -1) with
    // m = 1 is (1, 0, -0.7187) and gets the key (10000, 0, 7187).
    return std::make_tuple(std::lround(std::fabs(H[0]) * 1e4), std::lround(std::fabs(H[1]) * 1e4),
                           std::lround(std::fabs(H[2]) * 1e4));
  };
  using Class = decltype(key(nullptr));
  std::map<Class, double> expected;  // |F|^2 of every class in the window
  // Diagonal reciprocal metric of the orthogonal cell, so s below is lambda |H| / 2, the sine of
  // theta.
  const double g[3] = {1.0 / (5.2 * 5.2), 1.0 / (6.1 * 6.1), 1.0 / (4.3 * 4.3)};
  for (int m = -satord; m <= satord; ++m)
    for (int h = -8; h <= 8; ++h)
      for (int k = -8; k <= 8; ++k)
        for (int l = -8; l <= 8; ++l) {
          const double H[3] = {double(h), double(k), l + m * double(q[2])};
          const double s = std::sqrt(g[0] * H[0] * H[0] + g[1] * H[1] * H[1] + g[2] * H[2] * H[2]) * wave[0] / 2;
          if (s >= 1.0) continue;
          const double tt = 2.0 * std::asin(s) * 180.0 / kPi;
          // A position within 1e-3 degrees of an edge could fall on different sides in float and
          // in double, so such a case is refused outright.
          ASSERT_TRUE(std::fabs(tt - lo) > 1e-3 && std::fabs(tt - hi) > 1e-3) << "a position on the window's edge";
          if (tt < lo || tt > hi) continue;
          const double f2 = reference(h, k, l, m);
          // The first position of a class sets its |F|^2; every later one must agree to 1e-9,
          // which checks that the integral follows the m m m symmetry.
          const auto [it, fresh] = expected.emplace(key(H), f2);
          if (!fresh) {
            EXPECT_NEAR(it->second, f2, 1e-9) << "class of " << h << " " << k << " " << l << " " << m;
          }
        }

  Gen run;
  run.symmetry("P 21 21 21", 1);
  Records& r = *run.r;
  // PHPAR 11 to 13 of phase 1 carry the wave vector.
  for (int i = 0; i < 3; ++i) r.ph.PHPAR(11 + i, 1, 1) = q[i];
  // The list is generated before the atom is described, because SFKIND computes the structure
  // factors of reflections already in the list.
  run.generate(1, 3, satord, q, cell, wave, lo, hi);
  // One atom of constant form factor 1 on the four positions, no B.
  r.ds.RADTYP(1) = 1;
  r.ds.WAVE(1, 1) = wave[0];
  r.ds.WRATIO(1, 1) = 1.0f;
  r.ds.NPHASE(1) = 1;
  r.ph.PHKIND(1) = 1;
  for (int i = 0; i < 6; ++i) r.ph.PHCELL(i + 1, 1, 1) = cell[i];
  float rmet[13];
  RECCEL(cell, rmet);
  for (int i = 0; i < 6; ++i) r.ph.PHPAR(14 + i, 1, 1) = rmet[i];
  r.ph.PHPAR(4, 1, 1) = 1.0f;
  r.ph.PHPAR(10, 1, 1) = 0.01f;
  r.ph.NATOM(1) = 1;
  r.sc.NTYPE(1) = 1;
  r.sc.SFCOEF(9, 1, 1) = 1.0f;
  r.sc.ATTYPE(1, 1) = 1;
  r.at.ATMULT(1) = 1.0f;
  r.at.ATPAR(5, 1) = 1.0f;
  r.mw.NPOS(1) = 4;
  r.mw.NWAVE(1) = 1;
  r.mw.WVPAR(1, 1, 1) = 1.0f;
  for (int n = 1; n <= 4; ++n)
    for (int i = 1; i <= 3; ++i) {
      r.mw.POSXYZ(i, n, 1) = float(x[n - 1][i - 1]);
      r.mw.WVVEC(i, n, 1, 1) = float(d[n - 1][i - 1]);
      // WVVEC 4 to 6 hold the phase 2 pi q.x_n of each position in radians, here only the z term
      // because q lies along c.
      r.mw.WVVEC(3 + i, n, 1, 1) = float(2.0 * kPi * q[2] * x[n - 1][2]);
    }
  SFKIND(sfargs(r, 1, 1, 1, 1));

  std::map<Class, int> listed;
  for (int i = 1; i <= run.n(); ++i) {
    const double H[3] = {double(run.hkl(1, i)), double(run.hkl(2, i)), run.hkl(3, i) + run.hkl(4, i) * double(q[2])};
    const Class c = key(H);
    ++listed[c];
    const auto it = expected.find(c);
    ASSERT_NE(it, expected.end()) << "reflection " << i;
    // |F|^2 from the real and imaginary parts SFKIND stored with the reflection.
    const double f2 = double(r.rf.RFA(i, 1)) * r.rf.RFA(i, 1) + double(r.rf.RFB(i, 1)) * r.rf.RFB(i, 1);
    // The tolerance is 1e-4 relative, plus 1e-6 absolute so that very weak classes are not held to
    // zero.
    EXPECT_NEAR(f2, it->second, 1e-6 + 1e-4 * it->second)
        << run.hkl(1, i) << " " << run.hkl(2, i) << " " << run.hkl(3, i) << " " << run.hkl(4, i);
  }
  int satellites = 0;
  for (const auto& [c, f2] : expected) {
    // Classes with vanishing |F|^2 are extinct and may be left out; the assertion above already
    // rules out listing anything outside the window.
    if (f2 < 1e-8) continue;
    EXPECT_EQ(listed[c], 1) << "class " << std::get<0>(c) << " " << std::get<1>(c) << " " << std::get<2>(c)
                            << " |F|^2 " << f2;
    // A non-integer l component, for example the 7187 of the key above, marks a satellite.
    if (std::get<2>(c) % 10000 != 0) ++satellites;
  }
  EXPECT_GT(satellites, 50);
  // Among them the satellites the screws along a and b would have taken.
  for (const auto& [h, k, l] : {std::tuple{0, 1, 0}, std::tuple{1, 0, 0}, std::tuple{0, 3, 0}}) {
    const double H[3] = {double(h), double(k), l + double(q[2])};
    EXPECT_EQ(listed[key(H)], 1) << h << " " << k << " " << l << " 1";
    EXPECT_GT(reference(h, k, l, 1), 1e-5);
  }
  // (0 0 1) + q is truly extinct: the integral vanishes and the list must not hold it; listed[]
  // inserts a zero count here.
  const double H001[3] = {0, 0, 1 + double(q[2])};
  EXPECT_LT(reference(0, 0, 1, 1), 1e-20);
  EXPECT_EQ(listed[key(H001)], 0);
}

// Expected operator counts of Laue classes 1 to 15, and each list must end with the negatives of
// its first half.
TEST(GENSAT, LaueOperatorsAndEquivalents) {
  const int counts[15] = {2, 4, 8, 8, 16, 6, 12, 12, 24, 24, 48, 4, 6, 6, 12};
  for (int laue = 1; laue <= 15; ++laue) {
    LaueOps ops;
    LAUOPS(laue, ops);
    EXPECT_EQ(ops.n, counts[laue - 1]) << laue;
    // The second half is the negated first half.
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b) EXPECT_EQ(ops.R(a, b, ops.n / 2 + 1), -ops.R(a, b, 1));
  }
  LaueOps ops;
  LAUOPS(11, ops);
  FArray<float, 3, 2 * MAXSYM> eqv;
  int n = 0;
  const float general[3] = {1.3f, 0.2f, 3.0f}, axis[3] = {0, 0, 1.5f}, origin[3] = {0, 0, 0};
  // EQVHKL counts distinct images: 48 for a general position, 6 on the fourfold axis of class 11,
  // 1 at the origin.
  EQVHKL(ops, general, eqv, n);
  EXPECT_EQ(n, 48);
  EXPECT_EQ(eqv(1, 1), 1.3f);  // H itself first
  EQVHKL(ops, axis, eqv, n);
  EXPECT_EQ(n, 6);
  EQVHKL(ops, origin, eqv, n);
  EXPECT_EQ(n, 1);
}

// With q = (0, 0, 0.5) and satellite order 2, the position 1 + 0.5 = 2 - 0.5 = 1.5 is reachable
// from two main reflections, so two slots are filled and the rest stay 999.
TEST(GENSAT, CoincidencesOfACommensurateSatellite) {
  Plain p(3);
  const float q[3] = {0, 0, 0.5f};
  const int rec[7] = {0, 0, 1, 1, 1, 2, 1};
  int sat[NSATSL];
  SATCOI(rec, 2, q, phase_sym(p.r->sym, 1), sat);
  EXPECT_EQ(sat[0], 1);  // (0, 0, 1) + q
  EXPECT_EQ(sat[1], -1);  // (0, 0, 2) - q
  for (int i = 2; i < NSATSL; ++i) EXPECT_EQ(sat[i], 999);
}

// A 20 Angstrom cell with satellite order 6 overflows the list, and a wave vector of 5000 cannot
// be generated; both runs must end by throwing Stop with their report messages.
TEST(GENSAT, FullListAndHugeWaveVectorEndTheRun) {
  const float wave[2] = {1.5406f, 0.0f};
  const float cell[6] = {20, 20, 20, 90, 90, 90};
  const float q[3] = {0.1234f, 0.2718f, 0.3141f};
  Plain full(3);
  try {
    full.generate(1, 3, 6, q, cell, wave, 5, 60);
    ADD_FAILURE() << "no stop";
  } catch (const Stop&) {
  }
  EXPECT_NE(full.rep.find("\n  Too many reflections!!!\n  Please, select a smaller theta region.\n"),
            std::string::npos);
  const float big[3] = {0, 0, 5000};
  Plain huge(3);
  try {
    huge.generate(1, 3, 1, big, cell, wave, 5, 60);
    ADD_FAILURE() << "no stop";
  } catch (const Stop&) {
  }
  EXPECT_NE(huge.rep.find("  ERROR: Wave vector too large for the reflection generation:"), std::string::npos);
}

}  // namespace
}  // namespace zorvel
