// Identification, standard order and names of symmetry operations
// (International Tables for Crystallography Vol. A, symbols of symmetry
// operations), and the centred-to-primitive cell change.

#include "symmetry/idcard.h"

#include <cmath>
#include <string_view>

#include "common/formatter.h"
#include "common/stop.h"

namespace zorvel {

namespace {

// One standard operation: its symbol, its axis in brackets (blank for 1 and 1b), and the image
// text that parse_image turns into the rotation matrix.
struct StdOp {
  const char* name;
  const char* axis;
  const char* image;  // image of x,y,z, row by row
};

// Set 1: cubic (and lower) axes; the index is the standard order.
constexpr StdOp CUBIC[48] = {
    {"1", "", "x,y,z"},           {"3+", "[1,1,1]", "z,x,y"},    {"3+", "[1,-1,-1]", "-z,-x,y"},
    {"3+", "[-1,1,-1]", "z,-x,-y"}, {"3+", "[-1,-1,1]", "-z,x,-y"}, {"3-", "[1,1,1]", "y,z,x"},
    {"3-", "[1,-1,-1]", "-y,z,-x"}, {"3-", "[-1,1,-1]", "-y,-z,x"}, {"3-", "[-1,-1,1]", "y,-z,-x"},
    {"4+", "[1,0,0]", "x,-z,y"},   {"4+", "[0,1,0]", "z,y,-x"},    {"4+", "[0,0,1]", "-y,x,z"},
    {"4-", "[1,0,0]", "x,z,-y"},   {"4-", "[0,1,0]", "-z,y,x"},    {"4-", "[0,0,1]", "y,-x,z"},
    {"2", "[1,0,0]", "x,-y,-z"},   {"2", "[0,1,0]", "-x,y,-z"},    {"2", "[0,0,1]", "-x,-y,z"},
    {"2", "[1,1,0]", "y,x,-z"},    {"2", "[1,0,1]", "z,-y,x"},     {"2", "[0,1,1]", "-x,z,y"},
    {"2", "[1,-1,0]", "-y,-x,-z"}, {"2", "[-1,0,1]", "-z,-y,-x"},  {"2", "[0,1,-1]", "-x,-z,-y"},
    {"1b", "", "-x,-y,-z"},        {"3b+", "[1,1,1]", "-z,-x,-y"}, {"3b+", "[1,-1,-1]", "z,x,-y"},
    {"3b+", "[-1,1,-1]", "-z,x,y"}, {"3b+", "[-1,-1,1]", "z,-x,y"}, {"3b-", "[1,1,1]", "-y,-z,-x"},
    {"3b-", "[1,-1,-1]", "y,-z,x"}, {"3b-", "[-1,1,-1]", "y,z,-x"}, {"3b-", "[-1,-1,1]", "-y,z,x"},
    {"4b+", "[1,0,0]", "-x,z,-y"}, {"4b+", "[0,1,0]", "-z,-y,x"},  {"4b+", "[0,0,1]", "y,-x,-z"},
    {"4b-", "[1,0,0]", "-x,-z,y"}, {"4b-", "[0,1,0]", "z,-y,-x"},  {"4b-", "[0,0,1]", "-y,x,-z"},
    {"m", "[1,0,0]", "-x,y,z"},    {"m", "[0,1,0]", "x,-y,z"},     {"m", "[0,0,1]", "x,y,-z"},
    {"m", "[1,1,0]", "-y,-x,z"},   {"m", "[1,0,1]", "-z,y,-x"},    {"m", "[0,1,1]", "x,-z,-y"},
    {"m", "[1,-1,0]", "y,x,z"},    {"m", "[-1,0,1]", "z,y,x"},     {"m", "[0,1,-1]", "x,z,y"},
};

// Set 2: hexagonal axes.
constexpr StdOp HEXAG[24] = {
    {"1", "", "x,y,z"},           {"3+", "[0,0,1]", "-y,x-y,z"},  {"3-", "[0,0,1]", "-x+y,-x,z"},
    {"6+", "[0,0,1]", "x-y,x,z"},  {"6-", "[0,0,1]", "y,-x+y,z"},  {"2", "[0,0,1]", "-x,-y,z"},
    {"2", "[1,0,0]", "x-y,-y,-z"}, {"2", "[0,1,0]", "-x,-x+y,-z"}, {"2", "[1,1,0]", "y,x,-z"},
    {"2", "[1,-1,0]", "-y,-x,-z"}, {"2", "[1,2,0]", "-x+y,y,-z"},  {"2", "[2,1,0]", "x,x-y,-z"},
    {"1b", "", "-x,-y,-z"},        {"3b+", "[0,0,1]", "y,-x+y,-z"}, {"3b-", "[0,0,1]", "x-y,x,-z"},
    {"6b+", "[0,0,1]", "-x+y,-x,-z"}, {"6b-", "[0,0,1]", "-y,x-y,-z"}, {"m", "[0,0,1]", "x,y,-z"},
    {"m", "[1,0,0]", "-x+y,y,z"},  {"m", "[0,1,0]", "x,x-y,z"},    {"m", "[1,1,0]", "-y,-x,z"},
    {"m", "[1,-1,0]", "y,x,z"},    {"m", "[1,2,0]", "x-y,-y,z"},   {"m", "[2,1,0]", "-x,-x+y,z"},
};

// Screw axes: + name, - name, translation.
struct Screw {
  // The name used when the rotation's symbol has sense '+'; minus is the name used for '-'.
  const char* plus;
  const char* minus;
  // The intrinsic translation the operation must match, component by component.
  float t[3];
};
constexpr float T3 = 1.0f / 3.0f, T6 = 1.0f / 6.0f;
// SCRNAM takes the first entry whose leading digit and translation match. Fourfold screws appear
// once per axis direction.
constexpr Screw SCREWS[16] = {
    {"31+", "32-", {0, 0, T3}},     {"32+", "31-", {0, 0, 2 * T3}}, {"41+", "43-", {0, 0, 0.25f}},
    {"42+", "42-", {0, 0, 0.5f}},   {"43+", "41-", {0, 0, 0.75f}},  {"41+", "43-", {0, 0.25f, 0}},
    {"42+", "42-", {0, 0.5f, 0}},   {"43+", "41-", {0, 0.75f, 0}},  {"41+", "43-", {0.25f, 0, 0}},
    {"42+", "42-", {0.5f, 0, 0}},   {"43+", "41-", {0.75f, 0, 0}},  {"61+", "65-", {0, 0, T6}},
    {"62+", "64-", {0, 0, T3}},     {"63+", "63-", {0, 0, 0.5f}},   {"64+", "62-", {0, 0, 2 * T3}},
    {"65+", "61-", {0, 0, 5 * T6}},
};

// Glide planes: name, translation.
struct Glide {
  const char* name;
  float t[3];
};
// Half and quarter translations for the glide table.
constexpr float H = 0.5f, Q = 0.25f;
// Glides are matched on the full intrinsic translation, so each n and d plane appears once per
// direction of translation.
constexpr Glide GLIDES[23] = {
    {"a", {H, 0, 0}},   {"b", {0, H, 0}},   {"c", {0, 0, H}},   {"n", {H, H, 0}},    {"n", {0, H, H}},
    {"n", {H, 0, H}},   {"n", {H, H, H}},   {"n", {-H, H, H}},  {"n", {H, -H, H}},   {"n", {H, H, -H}},
    {"d", {Q, Q, 0}},   {"d", {Q, -Q, 0}},  {"d", {0, Q, Q}},   {"d", {0, Q, -Q}},   {"d", {Q, 0, Q}},
    {"d", {-Q, 0, Q}},  {"d", {Q, Q, Q}},   {"d", {-Q, Q, Q}},  {"d", {Q, -Q, Q}},   {"d", {Q, Q, -Q}},
    {"d", {-Q, -Q, Q}}, {"d", {-Q, Q, -Q}}, {"d", {Q, -Q, -Q}},
};

// Primitive basis vectors a', b', c' (columns) in conventional coordinates,
// in sixths, and the integer inverse, by lattice type P I F A B C R.
constexpr int PRMTOC[7][3][3] = {
    {{6, 0, 0}, {0, 6, 0}, {0, 0, 6}},       {{-3, 3, 3}, {3, -3, 3}, {3, 3, -3}},
    {{0, 3, 3}, {3, 0, 3}, {3, 3, 0}},       {{6, 0, 0}, {0, 3, 3}, {0, -3, 3}},
    {{3, 0, -3}, {0, 6, 0}, {3, 0, 3}},      {{3, 3, 0}, {-3, 3, 0}, {0, 0, 6}},
    {{4, -2, -2}, {2, 2, -4}, {2, 2, 2}},
};
// Its rows map conventional coordinates to primitive ones. CENTRF uses row 0 for P through row 6
// for R.
constexpr int CTOPRM[7][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},       {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}},
    {{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}},    {{1, 0, 0}, {0, 1, -1}, {0, 1, 1}},
    {{1, 0, 1}, {0, 1, 0}, {-1, 0, 1}},      {{1, -1, 0}, {1, 1, 0}, {0, 0, 1}},
    {{1, 0, 1}, {-1, 1, 1}, {0, -1, 1}},
};

// Blanks the field and puts s at its right end: "3+" in three columns becomes " 3+".
template <int N>
void rjust(FText<N>& f, std::string_view s) {
  f.set("");
  for (std::size_t i = 0; i < s.size(); ++i) f.c[N - s.size() + i] = s[i];
}

// Rotation of an image such as "-x+y,-x,z".
void parse_image(const char* img, Mat3& m) {
  // The matrix starts at zero. Each letter sets the entry of its axis in the current row to the
  // pending sign, and a comma moves to the next row. "-x+y,-x,z" gives rows (-1,1,0), (-1,0,0) and
  // (0,0,1).
  m = Mat3{};
  int row = 1;
  int sign = 1;
  for (const char* p = img; *p; ++p) {
    switch (*p) {
      case ',': ++row; sign = 1; break;
      case '-': sign = -1; break;
      case '+': sign = 1; break;
      default: m(row, *p - 'x' + 1) = sign; sign = 1; break;
    }
  }
}

// The tolerance for comparing translations with the screw and glide tables.
bool near(float a, float b) { return std::fabs(a - b) <= 1e-4f; }

bool is_unit(const Mat3& m) {
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      if (m(i, j) != (i == j ? 1 : 0)) return false;
    }
  }
  return true;
}

// True when any component of the translation exceeds 1e-4.
bool any_above(const FArray<float, 3>& t) {
  return std::fabs(t(1)) > 1e-4f || std::fabs(t(2)) > 1e-4f || std::fabs(t(3)) > 1e-4f;
}

}  // namespace

void STDOPR(int k, int ihex, FText<3>& name, FText<9>& axis, Mat3& mat) {
  // k is 1-based; ihex 2 selects the 24 hexagonal operations, and any other value the 48 cubic
  // ones.
  const StdOp& op = ihex == 2 ? HEXAG[k - 1] : CUBIC[k - 1];
  rjust(name, op.name);
  rjust(axis, op.axis);
  parse_image(op.image, mat);
}

// Applies (r1, t1) and then (r2, t2): r = r2·r1 and t = r2·t1 + t2.
void MULOPR(const Mat3& r1, const FArray<float, 3>& t1, const Mat3& r2, const FArray<float, 3>& t2, Mat3& r,
            FArray<float, 3>& t) {
  Mat3 p;
  FArray<float, 3> s;
  for (int i = 1; i <= 3; ++i) {
    float v = 0.0f;
    for (int j = 1; j <= 3; ++j) {
      int e = 0;
      for (int k = 1; k <= 3; ++k) e += r2(i, k) * r1(k, j);
      p(i, j) = e;
      v += static_cast<float>(r2(i, j)) * t1(j);
    }
    s(i) = v + t2(i);
  }
  // Results go through temporaries because callers pass the same objects as input and output, as
  // ORDOPR does.
  r = p;
  t = s;
}

void ORDOPR(FArray<float, 3>& tint, int& order, const Mat3& r, const FArray<float, 3>& t) {
  tint = FArray<float, 3>{};
  order = 1;
  // A negligible translation returns order 1 and a zero intrinsic translation without finding the
  // rotation's order.
  if (!any_above(t)) return;
  Mat3 p = r;
  FArray<float, 3> s = t;
  // Rotations of a lattice have order 1, 2, 3, 4 or 6; the bound only keeps a
  // matrix of no finite order from looping.
  do {
    ++order;
    // Repeats the operation until its rotation is the identity, so s ends as the translation
    // summed over one full cycle.
    MULOPR(r, t, p, s, p, s);
  } while (!is_unit(p) && order < 12);
  if (!any_above(s)) return;
  // The intrinsic part is that sum divided by the order. A twofold along z with t = (0,0,1/2)
  // closes at order 2 with s = (0,0,1), giving (0,0,1/2). A mirror normal to z with the same t
  // gives s = 0 and keeps tint zero.
  for (int i = 1; i <= 3; ++i) tint(i) = s(i) / static_cast<float>(order);
}

void SCRNAM(FText<3>& name, int order, const FArray<float, 3>& tint) {
  const std::string_view nm = name.view();
  // Symbols without 'm' are rotations, and the digit in the name gives their order.
  if (nm.find('m') == std::string_view::npos) {
    char dig = 0;
    for (char d = '1'; d <= '6' && !dig; ++d) {
      if (nm.find(d) != std::string_view::npos) dig = d;
    }
    // Every twofold with an intrinsic translation is named " 21", whatever its direction.
    if (dig == '2') {
      name.set(" 21");
      return;
    }
    for (const Screw& s : SCREWS) {
      // The digit is read from the second column, as in " 4+", and the sense from the third. " 4+"
      // with (0,0,1/4) becomes "41+"; " 4-" with the same translation becomes "43-".
      if (s.plus[0] == name.c[1] && near(s.t[0], tint(1)) && near(s.t[1], tint(2)) && near(s.t[2], tint(3))) {
        name.set(name.c[2] == '+' ? s.plus : s.minus);
        return;
      }
    }
    // A rotation that matches no screw keeps its name.
    return;
  }
  // For mirrors, the first glide whose translation matches wins.
  for (const Glide& g : GLIDES) {
    if (near(g.t[0], tint(1)) && near(g.t[1], tint(2)) && near(g.t[2], tint(3))) {
      rjust(name, g.name);
      return;
    }
  }
  for (int i = 1; i <= 3; ++i) {
    // An unmatched translation is named d when some component times the order is not a whole
    // number; otherwise it is named m.
    if (std::fabs(std::fmod(static_cast<float>(order) * tint(i), 1.0f)) > 1e-4f) {
      name.set("  d");
      return;
    }
  }
  name.set("  m");
}

bool standard_rotation(int ihex, Cards cards, int n) {
  FText<3> name;
  FText<9> axis;
  Mat3 m;
  // Compares card n's rotation with each standard rotation of the chosen set, ignoring
  // translations.
  for (int k = 1; k <= (ihex == 2 ? 24 : 48); ++k) {
    STDOPR(k, ihex, name, axis, m);
    bool same = true;
    for (int a = 1; a <= 3 && same; ++a)
      for (int b = 1; b <= 3 && same; ++b) same = m(a, b) == cards.R(a, b, n);
    if (same) return true;
  }
  return false;
}

void IDCARD(int ihex, OpNames& names, Cards cards, int nsym) {
  // The run ends when nsym exceeds either the global limit or the caller's card capacity.
  if (nsym > MAXSYM || nsym > cards.cap) {
    write(unit(6), "(/,2X,A,I3,A)", {"Too many symmetry cards. Only ", MAXSYM, " are allowed."});
    stop();
  }
  const int nstd = ihex == 2 ? 24 : 48;
  Mat3 std_rot[48];
  FText<3> std_name[48];
  FText<9> std_axis[48];
  for (int k = 1; k <= nstd; ++k) STDOPR(k, ihex, std_name[k - 1], std_axis[k - 1], std_rot[k - 1]);

  // Identification; the translation of the last card of each rotation is kept.
  int stdidx[MAXSYM];
  int timrev[MAXSYM];
  // kept is indexed by standard operation, so a later card with the same rotation overwrites an
  // earlier card's translation.
  FArray<float, 3> kept[48];
  for (int i = 1; i <= nsym; ++i) {
    int found = 0;
    for (int k = 1; k <= nstd && !found; ++k) {
      bool same = true;
      for (int a = 1; a <= 3 && same; ++a) {
        for (int b = 1; b <= 3 && same; ++b) same = std_rot[k - 1](a, b) == cards.R(a, b, i);
      }
      if (same) found = k;
    }
    if (!found) {
      write(unit(6), "(/,2X,A,I2,A)", {"ERROR: Symmetry element ", i, " not identified"});
      // A rotation missing from the chosen table ends the run.
      stop();
    }
    stdidx[i - 1] = found;
    timrev[i - 1] = cards.timrev ? cards.E(i) : 0;
    for (int a = 1; a <= 3; ++a) kept[found - 1](a) = cards.T(a, i);
  }

  // Standard order, names, intrinsic translations.
  int n = 0;
  // The outer loop over the standard order sorts the cards by table index. Writing back into cards
  // is possible because everything needed was first copied to stdidx, timrev and kept.
  for (int k = 1; k <= nstd; ++k) {
    for (int i = 1; i <= nsym; ++i) {
      if (stdidx[i - 1] != k) continue;
      ++n;
      for (int a = 1; a <= 3; ++a) {
        for (int b = 1; b <= 3; ++b) cards.R(a, b, n) = std_rot[k - 1](a, b);
        cards.T(a, n) = kept[k - 1](a);
      }
      // The time-reversal value follows its card to the new position.
      if (cards.timrev) cards.E(n) = timrev[i - 1];
      names.OPNAME(n) = std_name[k - 1];
      names.OPAXIS(n) = std_axis[k - 1];
    }
  }
  for (int s = 1; s <= nsym; ++s) {
    Mat3 r;
    FArray<float, 3> t, tint;
    for (int a = 1; a <= 3; ++a) {
      for (int b = 1; b <= 3; ++b) r(a, b) = cards.R(a, b, s);
      t(a) = cards.T(a, s);
    }
    int order = 1;
    // The intrinsic translation is stored for every card, and a nonzero one replaces the symbol
    // with a screw or glide name.
    ORDOPR(tint, order, r, t);
    for (int a = 1; a <= 3; ++a) names.OPTINT(a, s) = tint(a);
    if (any_above(tint)) SCRNAM(names.OPNAME(s), order, tint);
  }
}

void CENTRF(char letter, FArray<float, 3>& conv, FArray<float, 3>& prim, int direction) {
  // I, F, A, B and C pick rows 1 to 5, R and H pick row 6, and any other letter picks the identity
  // row 0.
  int type = 0;
  switch (letter) {
    case 'I': type = 1; break;
    case 'F': type = 2; break;
    case 'A': type = 3; break;
    case 'B': type = 4; break;
    case 'C': type = 5; break;
    case 'R':
    case 'H': type = 6; break;
    default: type = 0; break;
  }
  if (direction == 0) {
    FArray<float, 3> p;
    for (int i = 0; i < 3; ++i) {
      float v = 0.0f;
      // Direction 0 maps conventional to primitive coordinates: for I, conventional (1,0,0)
      // becomes primitive (0,1,1).
      for (int j = 0; j < 3; ++j) v += static_cast<float>(CTOPRM[type][i][j]) * conv(j + 1);
      p(i + 1) = v;
    }
    prim = p;
  } else {
    FArray<float, 3> c;
    for (int i = 0; i < 3; ++i) {
      float v = 0.0f;
      // Any other direction maps back through PRMTOC in sixths: for I, primitive (0,1,1) gives
      // (1,0,0) again.
      for (int j = 0; j < 3; ++j) v += static_cast<float>(PRMTOC[type][i][j]) / 6.0f * prim(j + 1);
      c(i + 1) = v;
    }
    conv = c;
  }
}

}  // namespace zorvel
