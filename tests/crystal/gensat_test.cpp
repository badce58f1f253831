// Satellite and magnetic reflections: lists of an incommensurate, a
// commensurate and a magnetic case against an independent enumeration
// (tools/satellite_reference.py), main reflections against the ordinary
// generator, the Laue operators and the coincidences.

#include <gtest/gtest.h>

#include <cmath>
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
#include "symmetry/spgset.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

constexpr float kTwoThetaDeg = 114.59155f;

struct Ref {
  int mult = 0;
  double tt = 0;
  std::vector<int> sat;
};
using Key = std::tuple<int, int, int, int, int>;

struct Case {
  std::string name, symbol;
  int kind = 0, laue = 0, satord = 0;
  float q[3]{}, cell[6]{}, wave[2]{};
  float lo = 0, hi = 0;
  std::map<Key, Ref> refl;
};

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
    if (cases.empty()) continue;
    Case& c = cases.back();
    if (tag == "kind") {
      ls >> c.kind;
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
      ls >> c.wave[0] >> c.wave[1] >> w >> c.lo >> c.hi;
    } else if (tag == "refl") {
      int h, k, l, m, comp;
      Ref r;
      ls >> h >> k >> l >> m >> comp >> r.mult >> r.tt;
      for (int s; ls >> s;) r.sat.push_back(s);
      c.refl[{h, k, l, m, comp}] = r;
    }
  }
  return cases;
}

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
    GENREF(kind, phase_sym(r->sym, 1), laue, 3, satord, uvw, q, cell, wave, mon, ana, lo, hi,
           ref_block(r->rf, 1, 1, 1), r->rf.NREFPH(1, 1));
  }
  int n() const { return r->rf.NREFPH(1, 1); }
  int hkl(int i, int r_) const { return r->rf.RFHKL(i, r_, 1); }
};

TEST(GENSAT, ListsMatchAnIndependentEnumeration) {
  const std::vector<Case> cases = reference();
  ASSERT_EQ(cases.size(), 4u);
  for (const Case& c : cases) {
    Gen run;
    run.symmetry(c.symbol, c.kind);
    if (c.kind == 2) {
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
      if (c.kind != 1) continue;
      std::vector<int> slots;
      for (int s = 1; s <= NSATSL; ++s) {
        const int v = run.r->rf.RFSAT(s, i, 1);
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

TEST(GENSAT, SpaceGroupFilesGiveTheReflectionsOfTheBuiltInSettings) {
  const float wave[2] = {1.5406f, 1.5444f};
  const float q[3] = {0.1f, 0.0f, 0.27f};
  const auto groups = file_groups();
  ASSERT_EQ(groups.size(), 12u);
  const std::string spg = (test_dir() / "group.spg").string();
  for (const auto& [path, symbol, cell] : groups) {
    std::ifstream src(path);
    std::ofstream(spg) << src.rdbuf();
    for (int kind : {0, 1}) {
      Gen a, b;
      a.symmetry("", kind, spg.c_str());
      b.symmetry(symbol, kind);
      const int laue = a.r->sym.LAUE(1);
      a.generate(kind, laue, 1, q, cell.data(), wave, 5, 80);
      b.generate(kind, laue, 1, q, cell.data(), wave, 5, 80);
      ASSERT_EQ(a.n(), b.n()) << symbol << " kind " << kind;
      for (int i = 1; i <= a.n(); ++i) {
        for (int j = 1; j <= 6; ++j) EXPECT_EQ(a.hkl(j, i), b.hkl(j, i)) << symbol << " reflection " << i;
        EXPECT_EQ(a.r->rf.RFTHET(i, 1), b.r->rf.RFTHET(i, 1));
        for (int s = 1; s <= NSATSL; ++s) EXPECT_EQ(a.r->rf.RFSAT(s, i, 1), b.r->rf.RFSAT(s, i, 1));
      }
    }
  }
}

// A primitive phase with the identity alone: no extinction.
struct Plain : Gen {
  explicit Plain(int laue) {
    r->sym.NSYM(1) = 1;
    r->sym.CENTRO(1) = 1;
    r->sym.LAUE(1) = laue;
    r->sym.LATTIC(1) = "P";
    for (int i = 1; i <= 3; ++i) r->sym.ROT(i, i, 1, 1) = 1;
  }
};

TEST(GENSAT, MainReflectionsAreTheOrdinaryOnesOfEveryLaueClass) {
  const float wave[2] = {1.5406f, 0.0f};
  const float q[3] = {0.1f, 0.2f, 0.3f};
  for (int laue = 1; laue <= 15; ++laue) {
    if (laue == 14) continue;  // its multiplicities are those of the mirror-free class 13
    float cell[6] = {5.1f, 6.2f, 7.3f, 90, 90, 90};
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
      a[std::round(ord.r->rf.RFTHET(i, 1) * 1e5)] += ord.hkl(6, i);
      b[std::round(mod.r->rf.RFTHET(i, 1) * 1e5)] += mod.hkl(6, i);
      EXPECT_EQ(mod.hkl(4, i), 0);
    }
    EXPECT_EQ(a, b) << "Laue class " << laue;
  }
}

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
  EQVHKL(ops, general, eqv, n);
  EXPECT_EQ(n, 48);
  EXPECT_EQ(eqv(1, 1), 1.3f);  // H itself first
  EQVHKL(ops, axis, eqv, n);
  EXPECT_EQ(n, 6);
  EQVHKL(ops, origin, eqv, n);
  EXPECT_EQ(n, 1);
}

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
