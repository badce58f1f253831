// Interatomic distances, primitive cell and equivalent positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"
#include "crystal/cellesd.h"
#include "crystal/distan.h"
#include "symmetry/sgtab.h"

namespace zorvel {
namespace {

// One phase (phase 1) with its atoms in fresh records.
struct Phase {
  std::unique_ptr<Records> r = std::make_unique<Records>();
  float cell[6] = {};
  int natom = 0;

  Phase(const char* symbol, std::vector<float> c) {
    SYMOPS& s = r->sym;
    SGTAB(symbol, s.LATTIC(1), s.LAUE(1), s.CENTRO(1), phase_cards(s, 1), s.NSYM(1));
    for (int i = 0; i < 6; ++i) cell[i] = c[i];
  }
  int atom(const char* name, float x, float y, float z) {
    ++natom;
    r->at.ATNAME(natom).set(name);
    r->at.ATPAR(1, natom) = x;
    r->at.ATPAR(2, natom) = y;
    r->at.ATPAR(3, natom) = z;
    return natom;
  }
  // Coordinate c of atom a refined through variable v with coefficient coef.
  void refine(int a, int c, int v, float coef, float esd) {
    r->pc.ATVAR(c, a) = v;
    r->pc.ATCOEF(c, a) = coef;
    r->lsq.ESD(v) = esd;
    r->lsq.COVMAT(v, v) = esd * esd;
    r->pc.NVAR = std::max(r->pc.NVAR, v);
  }
  DisAtoms atoms() const { return DisAtoms{&r->at, &r->pc, final_covar(*r), 1, natom}; }
  std::string distan(float dmax) {
    std::string rep;
    attach_report(&rep);
    DISTAN(6, dmax, atoms(), cell, phase_sym(r->sym, 1));
    attach_report(nullptr);
    return rep;
  }
  std::string dismod(float dmax, const float q[3]) {
    std::string rep;
    attach_report(&rep);
    DISMOD(6, dmax, atoms(), cell, q, phase_sym(r->sym, 1), r->mw);
    attach_report(nullptr);
    return rep;
  }
};

// The table lines of a listing: (atom 1, atom 2) -> (d, sd, count) in order.
struct Line {
  std::string a1, a2;
  float d, sd, x[3];
  int count;
};
std::vector<Line> table(const std::string& rep) {
  std::vector<Line> out;
  std::istringstream in(rep);
  std::string s;
  while (std::getline(in, s)) {
    if (s.size() < 20 || s.substr(7, 6) != "  -   ") continue;
    Line l;
    std::istringstream f(s);
    std::string dash;
    f >> l.a1 >> dash >> l.a2 >> l.d >> l.sd >> l.x[0] >> l.x[1] >> l.x[2] >> l.count;
    out.push_back(l);
  }
  return out;
}

TEST(Distan, FaceCentredCubicAndItsPrimitiveCell) {
  Phase ph("F,4/M,3B,2/M", {4, 4, 4, 90, 90, 90});
  ph.atom("Cu", 0, 0, 0);
  EXPECT_EQ(ph.distan(3.0f),
            "\n\n  Atomic distances:                  d_max =   3.0000\n"
            "\n  atom 1    atom 2        d        sd       position of atom 2     mult\n"
            "   Cu    -   Cu         2.8284    0.0000   0.0000  0.5000  0.5000    12\n"
            "\n  Primitive cell parameters: "
            "\n  A     =    2.828427\n  B     =    2.828427\n  C     =    2.828427"
            "\n  Alpha =   60.000000\n  Beta  =   60.000000\n  Gamma =   60.000000\n");
}

TEST(Distan, PrimitiveCellWarningAndLimits) {
  Phase ph("P,1", {4, 4, 4, 90, 90, 90});
  ph.atom("A", 0, 0, 0);
  ph.atom("B", 0.5f, 0, 0);
  // Below every distance: the warning, and no primitive-cell block for P.
  EXPECT_EQ(ph.distan(1.5f),
            "\n  WARNING: No distances smaller than   1.5000 found.\n"
            "  Please select a larger max. distance.\n\n");
  // A distance of exactly the limit is listed (A-B twice along a); the pair
  // (i, i) and the atom itself are not, below 4.
  const std::vector<Line> t = table(ph.distan(2.0f));
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].a1, "A");
  EXPECT_EQ(t[0].a2, "B");
  EXPECT_FLOAT_EQ(t[0].d, 2.0f);
  EXPECT_EQ(t[0].count, 2);
}

// The e.s.d. by hand: sd(d) = |dd/dx| sigma(x), with sigma(x) = |coef| ESD.
TEST(Distan, EsdOfRefinedCoordinates) {
  Phase ph("P,1", {4, 4, 4, 90, 90, 90});
  ph.atom("A", 0, 0, 0);
  const int b = ph.atom("B", 0.25f, 0.25f, 0);
  ph.refine(b, 1, 3, -2.0f, 0.005f);  // sigma(x_B) = 0.01
  std::vector<Line> t = table(ph.distan(1.5f));
  ASSERT_EQ(t.size(), 1u);
  EXPECT_NEAR(t[0].d, 1.4142f, 1e-4);
  EXPECT_NEAR(t[0].sd, 4.0f * 0.25f / std::sqrt(0.125f) * 0.01f, 1e-4);  // 0.0283
  // The first atom's coordinate adds its own term (treated as uncorrelated).
  ph.refine(1, 2, 4, 1.0f, 0.02f);
  t = table(ph.distan(1.5f));
  const float dd = 4.0f * 0.25f / std::sqrt(0.125f);
  EXPECT_NEAR(t[0].sd, std::sqrt(dd * dd * (0.01f * 0.01f + 0.02f * 0.02f)), 1e-4);
  // Correlated: d(d)/d(v3) = -2 * 4/sqrt(2), d(d)/d(v4) = -4/sqrt(2), so a
  // positive correlation of the variables adds.
  const double rho = 0.6, e3 = 0.005, e4 = 0.02;
  ph.r->lsq.COVMAT(3, 4) = ph.r->lsq.COVMAT(4, 3) = static_cast<float>(rho * e3 * e4);
  t = table(ph.distan(1.5f));
  const double g3 = -8.0 / std::sqrt(2.0), g4 = -4.0 / std::sqrt(2.0);
  EXPECT_NEAR(t[0].sd, std::sqrt(g3 * g3 * e3 * e3 + g4 * g4 * e4 * e4 + 2 * g3 * g4 * rho * e3 * e4), 1e-4);
}

// The second atom's e.s.d. goes through the rotation and sign of the card
// that made its position, and an atom moves together with its image: in
// P -1, A at x and its inverse at -x are d = 2 a x apart, sd = 2 a sigma(x);
// A to its own translate (d = a) does not move at all.
TEST(Distan, EsdThroughTheCardOfThePosition) {
  Phase ph("P,1B", {5, 5, 5, 90, 90, 90});
  const int a = ph.atom("A", 0.1f, 0, 0);
  ph.refine(a, 1, 1, 1.0f, 0.002f);
  const std::vector<Line> t = table(ph.distan(5.0f));
  int seen = 0;
  for (const Line& l : t) {
    if (std::fabs(l.d - 1.0f) < 1e-4f) {  // A to its inverse at -0.1
      ++seen;
      EXPECT_NEAR(l.sd, 2.0f * 5.0f * 0.002f, 1e-6);
    }
    if (std::fabs(l.d - 5.0f) < 1e-4f) {  // A to A + (1, 0, 0)
      ++seen;
      EXPECT_EQ(l.sd, 0.0f);
    }
  }
  EXPECT_EQ(seen, 2);
}

// Every distinct distance with its count against cctbx and gemmi.
TEST(Distan, AgreesWithIndependentNeighbourSearch) {
  std::ifstream in(std::string(ZORVEL_SOURCE_DIR) + "/tests/crystal/data/distances_reference.txt");
  ASSERT_TRUE(in) << "distances_reference.txt";
  std::string key, name, symbol;
  std::vector<float> cell(6);
  float dmax = 0;
  std::vector<std::string> labels;
  std::vector<std::vector<float>> xyz;
  std::map<std::pair<std::string, std::string>, std::vector<std::pair<float, int>>> want;
  int structures = 0;
  while (in >> key) {
    if (key[0] == '#') {
      std::getline(in, key);
    } else if (key == "structure") {
      in >> name;
      labels.clear();
      xyz.clear();
      want.clear();
    } else if (key == "symbol") {
      in >> symbol;
    } else if (key == "cell") {
      for (float& c : cell) in >> c;
    } else if (key == "dmax") {
      in >> dmax;
    } else if (key == "atom") {
      std::string l;
      std::vector<float> x(3);
      in >> l >> x[0] >> x[1] >> x[2];
      labels.push_back(l);
      xyz.push_back(x);
    } else if (key == "pair") {
      int i, j, n;
      float d;
      in >> i >> j >> d >> n;
      want[{labels[i - 1], labels[j - 1]}].push_back({d, n});
    } else if (key == "end") {
      ++structures;
      Phase ph(symbol.c_str(), cell);
      for (std::size_t a = 0; a < labels.size(); ++a) ph.atom(labels[a].c_str(), xyz[a][0], xyz[a][1], xyz[a][2]);
      std::map<std::pair<std::string, std::string>, std::vector<std::pair<float, int>>> got;
      for (const Line& l : table(ph.distan(dmax))) {
        got[{l.a1, l.a2}].push_back({l.d, l.count});
        EXPECT_EQ(l.sd, 0.0f) << name;
      }
      ASSERT_EQ(got.size(), want.size()) << name;
      for (auto& [pair, list] : got) {
        std::sort(list.begin(), list.end());
        const auto& ref = want[pair];
        ASSERT_EQ(list.size(), ref.size()) << name << " " << pair.first << "-" << pair.second;
        for (std::size_t n = 0; n < ref.size(); ++n) {
          EXPECT_NEAR(list[n].first, ref[n].first, 6e-5) << name << " " << pair.first << "-" << pair.second;
          EXPECT_EQ(list[n].second, ref[n].second) << name << " " << pair.first << "-" << pair.second << " d "
                                                   << ref[n].first;
        }
      }
    }
  }
  EXPECT_EQ(structures, 4);
}

TEST(Distan, TooManyDistinctDistancesEndsTheRun) {
  Phase ph("P,1", {1, 1, 1, 90, 90, 90});
  ph.atom("A", 0, 0, 0);
  std::string rep;
  attach_report(&rep);
  EXPECT_THROW(DISTAN(6, 40.0f, ph.atoms(), ph.cell, phase_sym(ph.r->sym, 1)), Stop);
  attach_report(nullptr);
  EXPECT_EQ(rep,
            "\n  Too many distances between A    and A   . Only  1000 are allowed.\n"
            "  Please select a smaller max. distance.\n");
}

TEST(Eqvpos, DistinctPositionsInThePrimitiveCell) {
  struct Row { const char* symbol; float x[3]; int count; };
  const Row rows[] = {
      {"P,1,21/C,1", {0.1f, 0.2f, 0.3f}, 4},  // general position, inversion half added
      {"P,1,21/C,1", {0, 0, 0}, 2},           // on the inversion centre
      {"F,4/M,3B,2/M", {0, 0, 0}, 1},         // centring translations are not positions
      {"F,4/M,3B,2/M", {0.25f, 0.25f, 0.25f}, 2},
      {"I,41/A,2/M,2/D,2", {0, 0.0661f, 0.1953f}, 8},  // 16h: 16 in the I cell
  };
  for (const Row& w : rows) {
    Phase ph(w.symbol, {5, 5, 5, 90, 90, 90});
    FArray<float, 3, MAXSYM> pos;
    FArray<int, MAXSYM> card;
    int count = 0;
    EQVPOS(w.x, pos, card, count, phase_sym(ph.r->sym, 1));
    EXPECT_EQ(count, w.count) << w.symbol;
    EXPECT_EQ(card(1), 1);
    for (int n = 1; n <= count; ++n)
      for (int c = 1; c <= 3; ++c) {
        EXPECT_GT(pos(c, n), -1.0f - 1e-5f) << w.symbol;
        EXPECT_LT(pos(c, n), 1.0f + 1e-5f) << w.symbol;
      }
  }
}

// Coordinates beyond any int (2^31 and up) are brought into the cell in
// double: the positions lie in [0, 1), and the distance search still ends.
TEST(Eqvpos, CoordinatesOfAnySizeReduceIntoTheCell) {
  Phase ph("P,1,21/C,1", {5, 6, 7, 90, 100, 90});
  const float x[3] = {2.2e9f, -3.0e9f, 1.0e12f};
  FArray<float, 3, MAXSYM> pos;
  FArray<int, MAXSYM> card;
  int count = 0;
  EQVPOS(x, pos, card, count, phase_sym(ph.r->sym, 1));
  ASSERT_GE(count, 1);
  for (int n = 1; n <= count; ++n)
    for (int c = 1; c <= 3; ++c) {
      EXPECT_GE(pos(c, n), -1e-5f);
      EXPECT_LT(pos(c, n), 1.0f);
    }
  ph.atom("A", x[0], x[1], x[2]);
  ph.atom("B", 0.1f, 0.2f, 0.3f);
  EXPECT_NO_THROW(ph.distan(3.0f));
}

// 48 cards with the inversion half give up to 96 positions: the table holds
// 48, and the run ends rather than writing past it.
TEST(Eqvpos, MorePositionsThanTheTableEndsTheRun) {
  std::vector<int> rot(9 * MAXSYM, 0);
  std::vector<float> trans(3 * MAXSYM, 0.0f);
  for (int s = 0; s < MAXSYM; ++s) {
    rot[9 * s] = rot[9 * s + 4] = rot[9 * s + 8] = 1;
    trans[3 * s] = static_cast<float>(s) / MAXSYM;
  }
  PhaseSym sym;
  sym.CENTRO = 2;
  sym.NSYM = MAXSYM;
  sym.ROT = rot.data();
  sym.TRANS = trans.data();
  const float x[3] = {0.1f, 0.2f, 0.3f};
  FArray<float, 3, MAXSYM> pos;
  FArray<int, MAXSYM> card;
  int count = 0;
  std::string rep;
  attach_report(&rep);
  EXPECT_THROW(EQVPOS(x, pos, card, count, sym), Stop);
  attach_report(nullptr);
  EXPECT_EQ(count, MAXSYM);
  EXPECT_EQ(rep, "\n  Too many equivalent positions. Only  48 are allowed.\n");
}

TEST(Pricel, PrimitiveCells) {
  float prim[6];
  const float fcc[6] = {4, 4, 4, 90, 90, 90};
  PRICEL('P', fcc, prim);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(prim[i], fcc[i]);
  const float bcc[6] = {2.8665f, 2.8665f, 2.8665f, 90, 90, 90};
  PRICEL('I', bcc, prim);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(prim[i], 2.8665f * std::sqrt(3.0f) / 2.0f, 1e-5);
  for (int i = 3; i < 6; ++i) EXPECT_NEAR(prim[i], 109.4712f, 1e-3);
  // Rhombohedral lattice on hexagonal axes: corundum's rhombohedral cell.
  const float hex[6] = {4.759f, 4.759f, 12.992f, 90, 90, 120};
  PRICEL('R', hex, prim);
  const float ar = std::sqrt(4.759f * 4.759f / 3.0f + 12.992f * 12.992f / 9.0f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(prim[i], ar, 1e-4);
  const float cosa = (12.992f * 12.992f / 9.0f - 4.759f * 4.759f / 6.0f) / (ar * ar);
  for (int i = 3; i < 6; ++i) EXPECT_NEAR(prim[i], std::acos(cosa) * 57.29578f, 1e-3);
}

// A modulated atom sits at its modulated file positions; the e.s.d. comes
// from the refined amplitude alone.
TEST(Dismod, ModulatedPositionsOnHandFilledWaves) {
  Phase ph("P,1", {4, 4, 4, 90, 90, 90});
  ph.atom("A", 0, 0, 0);          // not modulated
  const int m = ph.atom("M", 0, 0, 0);  // its ATPAR is not used
  MODWAV& mw = ph.r->mw;
  mw.NPOS(m) = 1;
  mw.POSXYZ(1, 1, m) = 0.5f;
  mw.POSTV(1, 1, m) = 1.0f;  // tau = q1 = 0.25
  mw.NWAVE(m) = 1;
  mw.WVPAR(1, 1, m) = 0.05f;   // amplitude
  mw.WVPAR(2, 1, m) = -0.25f;  // phase: cos(0 + (-0.25) + 0.25) = 1
  mw.WVVEC(1, 1, 1, m) = 1.0f; // along a
  ph.r->pc.WVVAR(1, 1, m) = 2;
  ph.r->pc.WVCOEF(1, 1, m) = 1.0f;
  ph.r->lsq.ESD(2) = 0.004f;
  ph.r->lsq.COVMAT(2, 2) = 0.004f * 0.004f;
  ph.r->pc.NVAR = std::max(ph.r->pc.NVAR, 2);
  const float q[3] = {0.25f, 0, 0};
  const std::vector<Line> t = table(ph.dismod(2.5f, q));
  // M at x = 0.55 + 0.05 cos(0) = 0.55: A-M to M at 0.55 (2.2) and at -0.45
  // (1.8); M's own translates lie beyond the limit.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].a2, "M");
  std::vector<float> d = {t[0].d, t[1].d};
  std::sort(d.begin(), d.end());
  EXPECT_NEAR(d[0], 1.8f, 1e-4);
  EXPECT_NEAR(d[1], 2.2f, 1e-4);
  // dd/du = a e cos(theta) = 4 along the pair direction.
  EXPECT_NEAR(t[0].sd, 4.0f * 0.004f, 1e-4);
  EXPECT_NEAR(t[1].sd, 4.0f * 0.004f, 1e-4);
}

}  // namespace
}  // namespace zorvel
