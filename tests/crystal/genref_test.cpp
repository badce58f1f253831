// Reflection generation of ordinary phases: extinctions, multiplicities,
// wavelength components and order, checked against reference lists made
// with an independent crystallographic library (tools/reflist_reference.py).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/records.h"
#include "crystal/genref.h"
#include "symmetry/sgtab.h"

namespace zorvel {
namespace {

using HKL = std::array<int, 3>;

struct RefCase {
  std::string name;
  std::string symbol;  // the setting in the program's comma form
  char lattice = 'P';
  int laue = 1;
  int centro = 1;
  float cell[6]{};
  float wave = 0, tlo = 0, thi = 0;
  std::vector<int> rot;      // 9 per card
  std::vector<float> trans;  // 3 per card
  std::vector<std::array<int, 9>> laueops;
  struct Cls {
    HKL hkl;
    int mult;
    double d;
  };
  std::vector<Cls> refl;
};

std::vector<RefCase> load_cases() {
  std::ifstream in(std::string(ZORVEL_SOURCE_DIR) + "/tests/crystal/data/reflist_reference.txt");
  std::vector<RefCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("case ", 0) != 0) continue;
    RefCase c;
    c.name = line.substr(5);
    std::string w, setting;
    std::getline(in, line);
    {
      std::istringstream s(line.substr(line.find(" symbol ")));
      std::string letter;
      s >> w >> c.symbol >> w >> letter >> w >> c.laue >> w >> c.centro;
      c.lattice = letter[0];
    }
    in >> w;
    for (float& x : c.cell) in >> x;
    in >> w >> c.wave >> w >> c.tlo >> c.thi;
    int n;
    in >> w >> n;
    for (int s = 0; s < n; ++s) {
      int r[9], t[3];
      for (int& x : r) in >> x;
      for (int& x : t) in >> x;
      // SYMOPS holds ROT(i, j, s) with the row index fastest.
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) c.rot.push_back(0);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) c.rot[9 * s + i + 3 * j] = r[3 * i + j];
      for (int x : t) c.trans.push_back(float(x) / 24.0f);
    }
    in >> w >> n;
    c.laueops.resize(n);
    for (auto& op : c.laueops)
      for (int& x : op) in >> x;
    in >> w >> n;
    c.refl.resize(n);
    for (auto& r : c.refl) in >> r.hkl[0] >> r.hkl[1] >> r.hkl[2] >> r.mult >> r.d;
    cases.push_back(std::move(c));
  }
  return cases;
}

// The largest image h R over the Laue rotations names a class of equivalents.
HKL canonical(const RefCase& c, HKL h) {
  HKL best = h;
  for (const auto& r : c.laueops) {
    HKL g;
    for (int i = 0; i < 3; ++i) g[i] = h[0] * r[0 + i] + h[1] * r[3 + i] + h[2] * r[6 + i];
    if (g > best) best = g;
  }
  return best;
}

struct Gen {
  std::unique_ptr<REFLS> rf = std::make_unique<REFLS>();
  RefBlock out;
  int n = 0;
  Gen() { out = ref_block(*rf, 1, 1, 1); }
};

PhaseSym sym_of(const RefCase& c) {
  PhaseSym s;
  s.LATTIC = c.lattice;
  s.LAUE = c.laue;
  s.CENTRO = c.centro;
  s.NSYM = int(c.rot.size() / 9);
  s.ROT = c.rot.data();
  s.TRANS = c.trans.data();
  return s;
}

// A phase whose only card is the identity: centring absences alone.
PhaseSym identity_only(char letter, int laue) {
  static const int rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  static const float trans[3] = {0, 0, 0};
  return PhaseSym{letter, laue, 2, 1, rot, trans};
}

// The reflections of such a phase in a window.
Gen generate(char letter, int laue, std::array<float, 6> cell, std::array<float, 2> wave, float lo,
             float hi) {
  Gen g;
  GENHKL(identity_only(letter, laue), laue, gen_window(cell.data(), wave.data(), lo, hi), g.out, g.n);
  return g;
}

const std::vector<RefCase>& all_cases() {
  static const std::vector<RefCase> cases = load_cases();
  return cases;
}

// Generates the list of one reference case with the cards `sym` and compares
// it with the reference: every class once, the same classes, multiplicities
// and angles.
void expect_reference_list(const RefCase& c, const PhaseSym& sym) {
  const float wave[2] = {c.wave, 0.0f};
  const GenWindow win = gen_window(c.cell, wave, c.tlo, c.thi);
  Gen g;
  GENHKL(sym, c.laue, win, g.out, g.n);

  std::map<HKL, int> want;  // class -> index in the reference
  for (int i = 0; i < int(c.refl.size()); ++i) want[canonical(c, c.refl[i].hkl)] = i;
  std::map<HKL, HKL> got;
  for (int r = 1; r <= g.n; ++r) {
    const HKL h = {g.out.RFHKL(1, r), g.out.RFHKL(2, r), g.out.RFHKL(3, r)};
    const HKL key = canonical(c, h);
    auto [it, fresh] = got.emplace(key, h);
    EXPECT_TRUE(fresh) << h[0] << " " << h[1] << " " << h[2] << " repeats class of " << it->second[0]
                       << " " << it->second[1] << " " << it->second[2];
    auto w = want.find(key);
    if (w == want.end()) {
      ADD_FAILURE() << "not in the reference: " << h[0] << " " << h[1] << " " << h[2];
      continue;
    }
    const auto& ref = c.refl[w->second];
    EXPECT_EQ(g.out.RFHKL(6, r), ref.mult) << h[0] << " " << h[1] << " " << h[2];
    EXPECT_EQ(g.out.RFHKL(4, r), 0);
    EXPECT_EQ(g.out.RFHKL(5, r), 1);
    const double tt = 2.0 * std::asin(c.wave / (2.0 * ref.d)) * 180.0 / M_PI;
    EXPECT_NEAR(g.out.RFTHET(r) * 114.59155f, tt, 2e-3) << h[0] << " " << h[1] << " " << h[2];
  }
  for (const auto& [key, i] : want)
    EXPECT_TRUE(got.count(key)) << "missing: " << c.refl[i].hkl[0] << " " << c.refl[i].hkl[1] << " "
                                << c.refl[i].hkl[2];
  EXPECT_EQ(g.n, int(c.refl.size()));
}

class ReferenceList : public ::testing::TestWithParam<int> {};

// With the reference library's own operations as cards.
TEST_P(ReferenceList, MatchesIndependentLibrary) {
  const RefCase& c = all_cases()[GetParam()];
  SCOPED_TRACE(c.name);
  expect_reference_list(c, sym_of(c));
}

// With the cards of the built-in space-group tables for the same setting.
TEST_P(ReferenceList, BuiltInCardsMatchIndependentLibrary) {
  const RefCase& c = all_cases()[GetParam()];
  SCOPED_TRACE(c.name + " " + c.symbol);
  auto set = std::make_unique<CardSet>();
  FText<1> lattic;
  PhaseSym s;
  SGTAB(c.symbol, lattic, s.LAUE, s.CENTRO, set->cards(), s.NSYM);
  s.LATTIC = lattic.c[0];
  s.ROT = set->ROT.at(1, 1, 1);
  s.TRANS = set->TRANS.at(1, 1);
  EXPECT_EQ(s.LATTIC, c.lattice);
  EXPECT_EQ(s.LAUE, c.laue);
  EXPECT_EQ(s.CENTRO, c.centro);
  expect_reference_list(c, s);
}

INSTANTIATE_TEST_SUITE_P(Structures, ReferenceList,
                         ::testing::Range(0, int(all_cases().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                           std::string n;
                           for (char ch : all_cases()[i.param].name)
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

TEST(ReferenceList, CoversEveryLaueClass) {
  std::array<bool, 16> seen{};
  for (const auto& c : all_cases()) seen[c.laue] = true;
  for (int l = 1; l <= 15; ++l) EXPECT_TRUE(seen[l]) << "Laue class " << l;
}

// The lattice absences agree with the sums over the lattice points in double
// precision, far beyond the indices where single-precision sums fail.
TEST(CENEXT, MatchesLatticeSumsAtHighIndices) {
  const std::map<char, std::vector<std::array<double, 3>>> points = {
      {'P', {}},
      {'I', {{0.5, 0.5, 0.5}}},
      {'A', {{0, 0.5, 0.5}}},
      {'B', {{0.5, 0, 0.5}}},
      {'C', {{0.5, 0.5, 0}}},
      {'F', {{0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}}},
      {'R', {{1.0 / 3, 2.0 / 3, 2.0 / 3}, {2.0 / 3, 1.0 / 3, 1.0 / 3}}}};
  for (const auto& [letter, pts] : points) {
    for (int h = -40; h <= 40; ++h)
      for (int k = -40; k <= 40; k += 3)
        for (int l = -40; l <= 40; l += 7) {
          double sc = 1.0, ss = 0.0;
          for (const auto& t : pts) {
            const double phi = 2.0 * M_PI * (h * t[0] + k * t[1] + l * t[2]);
            sc += std::cos(phi);
            ss += std::sin(phi);
          }
          const int want = std::fabs(sc) < 1e-6 && std::fabs(ss) < 1e-6 ? 1 : 0;
          ASSERT_EQ(CENEXT(h, k, l, letter), want) << letter << " " << h << " " << k << " " << l;
        }
  }
}

// Cubic F with cards that carry no translations: the worked classes.
TEST(GENHKL, CubicFWithoutTranslations) {
  const Gen g = generate('F', 11, {5.0f, 5.0f, 5.0f, 90, 90, 90}, {1.5406f, 0}, 5, 150);
  const std::map<HKL, int> want = {{{1, 1, 1}, 8},  {{0, 0, 2}, 6},  {{0, 2, 2}, 12},
                                   {{1, 1, 3}, 24}, {{0, 2, 4}, 24}, {{1, 3, 5}, 48}};
  std::map<HKL, int> got;
  for (int r = 1; r <= g.n; ++r) {
    const HKL h = {g.out.RFHKL(1, r), g.out.RFHKL(2, r), g.out.RFHKL(3, r)};
    EXPECT_TRUE(h[0] <= h[1] && h[1] <= h[2] && h[0] >= 0);
    EXPECT_TRUE((h[0] + h[1]) % 2 == 0 && (h[1] + h[2]) % 2 == 0);
    got[h] = g.out.RFHKL(6, r);
  }
  for (const auto& [h, m] : want) EXPECT_EQ(got[h], m) << h[0] << h[1] << h[2];
}

// Wavelength components: one when lambda2 is 0 or lambda1; two otherwise,
// with the window's lower limit or its reach widened by the ratio.
TEST(GenWindow, WavelengthComponents) {
  const float cell[6] = {4, 4, 4, 90, 90, 90};
  struct Row {
    float l2;
    int ncomp;
    float ttlo;
    float dstmax;
  };
  const float l1 = 1.5406f;
  const float d1 = 2.0f * std::sin(100.0f * 3.1415927f / 360.0f) / l1;
  const Row rows[] = {
      {0.0f, 1, 20.0f, d1},
      {l1, 1, 20.0f, d1},
      {1.5444f, 2, 20.0f * (l1 / 1.5444f) * (l1 / 1.5444f), d1},
      {1.3922f, 2, 20.0f, d1 * l1 / 1.3922f},
  };
  for (const Row& r : rows) {
    const float wave[2] = {l1, r.l2};
    const GenWindow w = gen_window(cell, wave, 20, 100);
    EXPECT_EQ(w.ncomp, r.ncomp) << r.l2;
    EXPECT_FLOAT_EQ(w.ttlo, r.ttlo) << r.l2;
    EXPECT_FLOAT_EQ(w.dstmax, r.dstmax) << r.l2;
  }
}

TEST(GENHKL, SecondComponentReachesUpperLimit) {
  const Gen g = generate('P', 11, {4, 4, 4, 90, 90, 90}, {1.5406f, 1.3922f}, 10, 100);
  float hi[3] = {0, 0, 0};
  int per[3] = {0, 0, 0};
  for (int r = 1; r <= g.n; ++r) {
    const int c = g.out.RFHKL(5, r);
    ++per[c];
    hi[c] = std::max(hi[c], g.out.RFTHET(r) * 114.59155f);
    EXPECT_LE(g.out.RFTHET(r) * 114.59155f, 100.0f);
  }
  // lambda2 < lambda1: component 2 has more reflections within the same limit
  EXPECT_GT(per[2], per[1]);
  EXPECT_GT(hi[2], 95.0f);
}

// 4/m: (1,2,0) and (2,1,0) are separate classes of the same angle, listed in
// generation order after the sort.
TEST(THSORT, EqualAnglesKeepGenerationOrder) {
  const Gen g = generate('P', 4, {5, 5, 3, 90, 90, 90}, {1.5406f, 0}, 5, 120);
  THSORT(g.out, g.n);
  int i120 = 0, i210 = 0;
  for (int r = 1; r <= g.n; ++r) {
    if (r > 1) {
      EXPECT_LE(g.out.RFTHET(r - 1), g.out.RFTHET(r));
    }
    const HKL h = {g.out.RFHKL(1, r), g.out.RFHKL(2, r), g.out.RFHKL(3, r)};
    if (h == HKL{1, 2, 0}) i120 = r;
    if (h == HKL{2, 1, 0}) i210 = r;
  }
  ASSERT_GT(i120, 0);
  EXPECT_EQ(i210, i120 + 1);
  EXPECT_EQ(g.out.RFHKL(6, i120), 4);
  EXPECT_EQ(g.out.RFHKL(6, i210), 4);
}

// Laue class 13: (1,2,2) gives four classes of multiplicity 6; a lower limit
// of 0 admits (0,0,0) with the multiplicity of index class 14.
TEST(GENHKL, RhombohedralVariantsAndOrigin) {
  const Gen g = generate('P', 13, {5, 5, 5, 60, 60, 60}, {1.5406f, 0}, 0, 150);
  std::map<HKL, int> got;
  for (int r = 1; r <= g.n; ++r)
    got[{g.out.RFHKL(1, r), g.out.RFHKL(2, r), g.out.RFHKL(3, r)}] = g.out.RFHKL(6, r);
  for (HKL h : {HKL{1, 2, 2}, HKL{1, 2, -2}, HKL{1, -2, 2}, HKL{-1, 2, 2}}) EXPECT_EQ(got[h], 6);
  EXPECT_EQ(got[(HKL{0, 0, 0})], 2);
}

}  // namespace
}  // namespace zorvel
