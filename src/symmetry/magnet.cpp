// Magnetic space groups: primed generators, their closure over the group,
// the ferromagnetic test and the magnetic wave vector.

#include "symmetry/magnet.h"

#include <cmath>
#include <string_view>

#include "common/formatter.h"
#include "common/stop.h"
#include "symmetry/chkcel.h"
#include "symmetry/site.h"

namespace zorvel {

namespace {

bool has(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

bool has_any(std::string_view s, std::initializer_list<std::string_view> what) {
  for (std::string_view w : what)
    if (has(s, w)) return true;
  return false;
}

// The standard-operation name an element of a symbol stands for.
const char* reduce_element(std::string_view e) {
  // Order matters: the bar forms and screw axes are tested before the plain digits they contain,
  // so "4b'" gives "4b+" and "21'" gives "  2", not "  2" from "2" or " 1" from "1".
  if (has(e, "1b")) return " 1b";
  if (has(e, "3b")) return "3b+";
  if (has(e, "4b")) return "4b+";
  if (has(e, "6b")) return "6b+";
  if (has(e, "21")) return "  2";
  if (has_any(e, {"31", "32"})) return " 3+";
  if (has_any(e, {"41", "42", "43"})) return " 4+";
  if (has_any(e, {"61", "62", "63", "64", "65"})) return " 6+";
  if (has(e, "2")) return "  2";
  if (has(e, "3")) return " 3+";
  if (has(e, "4")) return " 4+";
  if (has(e, "6")) return " 6+";
  // Glide letters reduce to the mirror, as REDNAM does for the cards' names; the 'b' of "4b" never
  // gets here because the bar forms return earlier.
  if (has_any(e, {"m", "a", "b", "c", "d", "n"})) return "  m";
  // Anything else, such as "1" or "1'", is taken as the identity.
  return "  1";
}

void add_gen(Generators& g, const FText<3>& name, const char* axis, int prime) {
  // Two elements of part 1 and one of each further part: MAXGEN is never passed.
  if (g.NGEN >= MAXGEN) return;
  // The count is raised first because the arrays are indexed from 1.
  ++g.NGEN;
  g.GENNAM(g.NGEN) = name;
  g.GENAXI(g.NGEN).set(axis);
  g.GENPRM(g.NGEN) = prime;
}

Mat3 rotation(Cards cards, int s) {
  Mat3 m;
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) m(a, b) = cards.R(a, b, s);
  return m;
}

bool equal(const Mat3& a, const Mat3& b) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      if (a(i, j) != b(i, j)) return false;
  return true;
}

// True when E(g1 g2) = E(g1) E(g2) for every pair of cards whose product
// of rotations is a card.
bool homomorphic(Cards cards, int nsym) {
  for (int i = 1; i <= nsym; ++i) {
    const Mat3 ri = rotation(cards, i);
    for (int j = 1; j <= nsym; ++j) {
      Mat3 p;
      MUL3X3(p, ri, rotation(cards, j));
      // Only the first card whose rotation equals the product is tested; a pair whose product is
      // no card is skipped.
      for (int k = 1; k <= nsym; ++k) {
        if (!equal(rotation(cards, k), p)) continue;
        if (cards.E(k) != cards.E(i) * cards.E(j)) return false;
        break;
      }
    }
  }
  return true;
}

// Centring letter, magnetic cell code and wave vector.
struct MagCell {
  char letter;
  const char* code;
  float k[3];
};
constexpr float H = 0.5f;
// MAGVEC searches this table for the pair of centring letter and two-character cell code, with
// codes padded by a space, and takes the first match.
constexpr MagCell MAGKVC[] = {
    {'P', "1 ", {0, 0, 0}}, {'P', "2a", {H, 0, 0}}, {'P', "2b", {0, H, 0}}, {'P', "2c", {0, 0, H}},
    {'P', "C ", {H, H, 0}}, {'P', "B ", {H, 0, H}}, {'P', "A ", {0, H, H}}, {'P', "F ", {H, H, H}},
    {'P', "P ", {H, H, 0}}, {'P', "I ", {H, H, H}}, {'A', "1 ", {0, 0, 0}}, {'A', "2a", {H, 0, 0}},
    {'A', "P ", {0, 1, 0}}, {'A', "I ", {H, 1, 0}}, {'R', "1 ", {0, 0, 0}}, {'B', "1 ", {0, 0, 0}},
    {'B', "2b", {0, H, 0}}, {'B', "P ", {1, 0, 0}}, {'B', "I ", {1, H, 0}}, {'C', "1 ", {0, 0, 0}},
    {'C', "2c", {0, 0, H}}, {'C', "P ", {1, 0, 0}}, {'C', "I ", {1, 0, H}}, {'I', "1 ", {0, 0, 0}},
    {'I', "P ", {1, 0, 0}}, {'F', "1 ", {0, 0, 0}}, {'F', "A ", {1, 0, 0}}, {'F', "B ", {0, 1, 0}},
    {'F', "C ", {0, 0, 1}}, {'R', "R ", {H, H, H}},
};

}  // namespace

void MAGPRS(const FText<10>& part, FArray<FText<3>, 2>& elem, FArray<int, 2>& prime, int& nelem) {
  const std::string_view p = part.view();
  const std::size_t slash = p.find('/');
  std::string_view e[2];
  // Around a slash, the element before it keeps at most three characters, and so does the element
  // after it; for example "4'/m" gives "4'" and "m", reduced to " 4+" and "  m" with primes -1 and
  // 1.
  if (slash != std::string_view::npos) {
    e[0] = p.substr(0, slash < 3 ? slash : 3);
    e[1] = p.substr(slash + 1, 3);
    nelem = 2;
  } else {
    e[0] = p.substr(0, 3);
    nelem = 1;
  }
  for (int i = 0; i < nelem; ++i) {
    // A prime anywhere in the element makes its time reversal -1.
    prime(i + 1) = has(e[i], "'") ? -1 : 1;
    elem(i + 1).set(reduce_element(e[i]));
  }
}

FText<3> REDNAM(const FText<3>& name) {
  FText<3> r = name;
  const std::string_view n = name.view();
  const std::string_view two = n.substr(0, 2);
  // Mirrors and glides share one reduced name, so a glide card matches a mirror generator.
  if (n == "  a" || n == "  b" || n == "  c" || n == "  d" || n == "  n" || n == "  m") {
    r.set("  m");
  } else if (n == " 21") {
    r.set("  2");
  } else if (two == "31" || two == "32") {
    r.c[0] = ' ';
    r.c[1] = '3';
  } else if (two == "41" || two == "42" || two == "43") {
    r.c[0] = ' ';
    r.c[1] = '4';
  } else if (two[0] == '6' && two[1] >= '1' && two[1] <= '5') {
    r.c[0] = ' ';
    r.c[1] = '6';
  }
  return r;
}

void MAGELM(const SymParts& raw, int nraw, int sgnum, int ihex, Generators& gen) {
  gen.NGEN = 0;
  const int nd = nraw - 2;  // direction parts follow the letter and the cell code
  // Direction part j (1..nd); a blank part counts as absent.
  auto part = [&](int j) -> const FText<10>* {
    // Direction part j is stored at raw(j + 2); a part past nd, past MAXPRT or blank gives no
    // generators.
    if (j > nd || j + 2 > MAXPRT || raw(j + 2).blank()) return nullptr;
    return &raw(j + 2);
  };
  // With `every`, both elements of a slash part become generators, as in "2/m"; otherwise only the
  // first element is used.
  auto take = [&](int j, bool every, const char* axis) {
    const FText<10>* p = part(j);
    if (!p) return;
    FArray<FText<3>, 2> el;
    FArray<int, 2> pr;
    int ne = 0;
    MAGPRS(*p, el, pr, ne);
    for (int i = 1; i <= (every ? ne : 1); ++i) {
      const bool hex_trig = sgnum >= 143 && sgnum <= 167 && ihex == 2;
      // For the trigonal groups on hexagonal axes, an identity element gets a blank axis, matching
      // the blank axis text of 1 and 1b.
      if (hex_trig && el(i).view() == "  1") {
        add_gen(gen, el(i), "", pr(i));
      } else if (sgnum >= 195 && j == 2 && el(i).view() == "3b+") {
        FText<3> three;
        three.set(" 3+");
        add_gen(gen, three, axis, pr(i));
      } else {
        add_gen(gen, el(i), axis, pr(i));
      }
    }
  };
  // The branches follow the space group number: 1-2, 3-15, 16-74, 75-142 together with 168-194,
  // 143-167, and from 195 the cubic groups.
  if (sgnum <= 2) {
    take(1, false, "");
  } else if (sgnum <= 15) {
    take(1, true, "  [0,1,0]");
  } else if (sgnum <= 74) {
    take(1, false, "  [1,0,0]");
    take(2, false, "  [0,1,0]");
    take(3, false, "  [0,0,1]");
  } else if (sgnum <= 142 || (sgnum >= 168 && sgnum <= 194)) {
    take(1, true, "  [0,0,1]");
    take(2, false, "  [1,0,0]");
    take(3, false, " [1,-1,0]");
  } else if (sgnum <= 167) {
    // With ihex 1, the trigonal group is on rhombohedral axes, where the threefold axis is
    // [1,1,1].
    if (ihex == 1) {
      take(1, false, "  [1,1,1]");
      take(2, false, " [1,-1,0]");
    } else {
      take(1, false, "  [0,0,1]");
      take(2, false, "  [1,0,0]");
      take(3, false, " [1,-1,0]");
    }
  } else {
    take(1, true, "  [0,0,1]");
    take(2, false, "  [1,1,1]");
    // Below 207 only two direction parts are read; the axis of the third part changes at 221.
    if (sgnum >= 207) take(3, false, sgnum <= 220 ? "  [1,1,0]" : " [1,-1,0]");
  }
}

void MUL3X3(Mat3& p, const Mat3& a, const Mat3& b) {
  // The product is built in a temporary, so p may be the same matrix as a or b.
  Mat3 r;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      int s = 0;
      for (int k = 1; k <= 3; ++k) s += a(i, k) * b(k, j);
      r(i, j) = s;
    }
  p = r;
}

int CLOSUR(Cards cards, int nsym) {
  auto first_unset = [&]() {
    for (int k = 1; k <= nsym; ++k)
      if (cards.E(k) == 0) return k;
    return 0;
  };
  if (first_unset() == 0) return 0;
  // A pass that sets nothing ends the search: the generators given do not
  // generate the cards still without a value.
  for (;;) {
    bool set = false;
    // Each pass multiplies every pair of cards already set and gives an unset card with that
    // rotation E(i) E(j); for example, a primed 2 on z with an unprimed mirror normal to z gives
    // 1b the value -1.
    for (int i = 1; i <= nsym; ++i) {
      if (cards.E(i) == 0) continue;
      const Mat3 ri = rotation(cards, i);
      for (int j = 1; j <= nsym; ++j) {
        if (cards.E(j) == 0) continue;
        Mat3 p;
        MUL3X3(p, ri, rotation(cards, j));
        for (int k = 1; k <= nsym; ++k) {
          if (cards.E(k) != 0 || !equal(rotation(cards, k), p)) continue;
          cards.E(k) = cards.E(i) * cards.E(j);
          set = true;
          // The search ends as soon as every card has a value.
          if (first_unset() == 0) return 0;
          break;
        }
      }
    }
    if (!set) return first_unset();
  }
}

void SETPRM(const SymParts& raw, int nraw, int ihex, int sgnum, const OpNames& names, Cards cards, int nsym) {
  Unit& u6 = unit(6);
  Generators gen;
  MAGELM(raw, nraw, sgnum, ihex, gen);
  FArray<FText<3>, MAXSYM> red;
  for (int s = 1; s <= nsym; ++s) {
    // Zero marks a card as not yet set for CLOSUR.
    cards.E(s) = 0;
    // Reduced names let a glide or screw card match a generator named by its mirror or rotation.
    red(s) = REDNAM(names.OPNAME(s));
  }
  for (int g = 1; g <= gen.NGEN; ++g) {
    int hit = 0;
    for (int s = 1; s <= nsym && !hit; ++s) {
      // A generator must match both the axis text and the reduced name of a card.
      if (names.OPAXIS(s).view() == gen.GENAXI(g).view() && red(s).view() == gen.GENNAM(g).view()) hit = s;
    }
    if (!hit) {
      write(u6, "(2X,2A,2X,2A)", {"Generator ", gen.GENNAM(g), gen.GENAXI(g), " not identified."});
      stop();
    }
    cards.E(hit) = gen.GENPRM(g);
  }
  // Card 1 is set unprimed before the closure, whatever a generator wrote there.
  cards.E(1) = 1;
  const int left = CLOSUR(cards, nsym);
  if (left != 0) {
    write(u6, "(2X,A,I2,2X,A,2X,A,A)",
          {"Symmetry card ", left, names.OPNAME(left), names.OPAXIS(left),
           " gets no time reversal: the primed elements do not generate the group."});
    stop();
  }
  int primed = 0;
  for (int s = 1; s <= nsym; ++s)
    if (cards.E(s) == -1) ++primed;
  // The closure sets each card from the first product that reaches it; half
  // of the cards primed still need not form a group, so every product is
  // checked.
  if ((primed != 0 && primed != nsym / 2) || !homomorphic(cards, nsym)) {
    write(u6, "(2X,A)", {"Bad number of primed elements."});
    stop();
  }
}

int FERTST(Cards cards, int nsym) {
  Mat3 s;
  for (int n = 1; n <= nsym; ++n) {
    const Mat3 r = rotation(cards, n);
    // The factor is det(R) E; for the group {1, 2'} on z the sum is diag(2,2,0), which is not
    // zero, so the function returns 1.
    const int f = DET3X3(r) * cards.E(n);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) s(i, j) += f * r(i, j);
  }
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      if (s(i, j) != 0) return 1;
  return 0;
}

void MAGVEC(char letter, const FText<2>& magcel, float* wavevec) {
  for (const MagCell& m : MAGKVC) {
    // Only the first two characters of the table code are compared.
    if (m.letter == letter && magcel.view() == std::string_view(m.code, 2)) {
      for (int i = 0; i < 3; ++i) wavevec[i] = m.k[i];
      return;
    }
  }
  const char lt[2] = {letter, '\0'};
  write(unit(6), "(/,2X,A,A,A,A,A)",
        {"ERROR: Magnetic cell \"", magcel, "\" is not defined for centring type ", std::string_view(lt, 1), "."});
  stop();
}

bool MAGSIT(const SYMOPS& sym, int p, const float* x, const float* kvec, double P[3][3]) {
  constexpr double TWOPI = 6.283185307179586;
  double t[4][3];
  // CENTRS fills t with the nc centring translations of the phase's lattice letter.
  const int nc = CENTRS(sym.LATTIC(p).c[0], t);
  int m = 0;
  double S[3][3] = {};
  for (int s = 1; s <= sym.NSYM(p) && s <= MAXSYM; ++s) {
    double y[3];
    for (int i = 0; i < 3; ++i) {
      // y = R x + T is the image of the site under card s.
      y[i] = sym.TRANS(i + 1, s, p);
      for (int j = 0; j < 3; ++j) y[i] += sym.ROT(i + 1, j + 1, s, p) * double(x[j]);
    }
    for (int c = 0; c < nc; ++c) {
      double d[3], shift[3];
      for (int i = 0; i < 3; ++i) d[i] = y[i] - x[i] - t[c][i];
      // The card counts only when LATVEC accepts the difference of y from x plus this centring.
      if (!LATVEC(d)) continue;
      // shift = L + c, with L the rounded lattice part.
      for (int i = 0; i < 3; ++i) shift[i] = std::round(d[i]) + t[c][i];
      const double phase = TWOPI * (kvec[0] * shift[0] + kvec[1] * shift[1] + kvec[2] * shift[2]);
      const double sg = std::cos(phase);
      // With k = (1/2,0,0), shift (1,0,0) gives cos pi = -1; shift (1/2,1/2,0) gives cos(pi/2) =
      // 0, so the card is left out and its other centrings are not tried.
      if (std::fabs(std::fabs(sg) - 1.0) > 1e-4) break;
      Mat3 R;
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) R(i, j) = sym.ROT(i, j, s, p);
      const double f = (sg > 0 ? 1.0 : -1.0) * sym.TIMREV(s, p) * DET3X3(R);
      ++m;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) S[i][j] += f * R(i + 1, j + 1);
      // Only the first centring that maps the site counts for each card.
      break;
    }
  }
  // When no card maps the site, P is not a projector, and the identity is returned.
  bool ok = m > 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) P[i][j] = ok ? S[i][j] / m : 0.0;
  // The test is that P P = P within 1e-6; for example, the group {1, 2} on z with E = 1 on a site
  // on the axis gives P = diag(0,0,1), which passes.
  for (int i = 0; i < 3 && ok; ++i)
    for (int j = 0; j < 3; ++j) {
      double pp = 0.0;
      for (int l = 0; l < 3; ++l) pp += P[i][l] * P[l][j];
      ok = ok && std::fabs(pp - P[i][j]) < 1e-6;
    }
  if (!ok)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) P[i][j] = i == j ? 1.0 : 0.0;
  return ok;
}

}  // namespace zorvel
