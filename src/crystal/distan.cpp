// Interatomic distances (DISTAN, DISMOD), primitive cell (PRICEL) and the
// distinct equivalent positions of an atom (EQVPOS).

#include "crystal/distan.h"

#include <algorithm>
#include <cmath>

#include "common/formatter.h"
#include "common/stop.h"
#include "crystal/esd.h"
#include "crystal/modfil.h"
#include "crystal/reccel.h"
#include "symmetry/idcard.h"

namespace zorvel {

namespace {

constexpr float TOL = 1e-5f;
constexpr float DEG2RAD = 0.017453292f;

// Whole cells below v: truncation, one less below -TOL. Far outside any
// sensible range the value is held where the int stays defined (the search
// then ends at the distance limit of one pair).
int cell_floor(float v) {
  constexpr float LIM = 1.0e6f;
  if (v > LIM) v = LIM;
  if (v < -LIM) v = -LIM;
  int n = static_cast<int>(v);
  if (v < -TOL) n -= 1;
  return n;
}

FArray<float, 3> vec3(float x, float y, float z) {
  FArray<float, 3> v;
  v(1) = x;
  v(2) = y;
  v(3) = z;
  return v;
}

// One distinct distance of the pair being searched.
struct Found {
  float d, sd;
  float x[3];
  int count;
};

class Search {
 public:
  Search(const DisAtoms& atoms, const float cell[6], const PhaseSym& sym, const MODWAV* mw, const float* q)
      : atoms_(atoms), sym_(sym), mw_(mw), q_(q) {
    for (int i = 0; i < 6; ++i) cell_[i] = cell[i];
    ca_ = std::cos(cell[3] * DEG2RAD);
    cb_ = std::cos(cell[4] * DEG2RAD);
    cg_ = std::cos(cell[5] * DEG2RAD);
    PRICEL(sym.LATTIC, cell, prim_);
    float rmet[13];
    RECCEL(prim_, rmet);
    for (int c = 0; c < 3; ++c) r_[c] = rmet[c];
  }

  void run(int u, float dismax);

 private:
  int atom(int i) const { return atoms_.a0 + i - 1; }
  bool modulated(int a) const { return mw_ && mw_->NPOS(a) >= 1; }

  // Modulated position n of atom a; with g also adds the derivatives of
  // the distance by the atom's waves, times sg, to grad.
  void mod_position(int a, int n, float x[3], const double* g = nullptr, double sg = 0.0,
                    EsdGrad* grad = nullptr) const;
  // The positions of the second atom j: its distinct equivalents, or its
  // file positions when modulated.
  void second_positions(int a);
  // The e.s.d. of the distance d from atom a1 at its own position to atom a2
  // at position e, g = G dX (dX in Angstrom): both ends move with their
  // parameters, so an atom and its own image move together.
  float distance_esd(int a1, const float* g, float d, int a2, int e) const;

  const DisAtoms& atoms_;
  const PhaseSym& sym_;
  const MODWAV* mw_;
  const float* q_;
  float cell_[6];
  float ca_, cb_, cg_;
  float prim_[6];
  float r_[3];
  // Positions of the current second atom.
  FArray<float, 3, MAXSYM> pos_;
  FArray<int, MAXSYM> card_, sign_;
  int npos_ = 0;
  // Modulated positions of the second atom (up to MAXPOS).
  float mpos_[MAXPOS][3];
  Found found_[MAXDIS];
};

void Search::mod_position(int a, int n, float x[3], const double* g, double sg, EsdGrad* grad) const {
  const MODWAV& mw = *mw_;
  const float tau = q_[0] * mw.POSTV(1, n, a) + q_[1] * mw.POSTV(2, n, a) + q_[2] * mw.POSTV(3, n, a);
  for (int c = 1; c <= 3; ++c) x[c - 1] = mw.POSXYZ(c, n, a);
  const int nw = mw.NWAVE(a) < MAXBV ? mw.NWAVE(a) : MAXBV;
  for (int w = 1; w <= nw; ++w) {
    const float amp = mw.WVPAR(1, w, a);
    const float phi = mw.WVPAR(2, w, a);
    double du = 0.0, dp = 0.0;  // d(position) / d(amplitude, phase), along g
    for (int c = 1; c <= 3; ++c) {
      const float e = mw.WVVEC(c, n, w, a);
      const float th = mw.WVVEC(3 + c, n, w, a) + phi + tau;
      x[c - 1] += amp * e * std::cos(th);
      if (g) {
        du += cell_[c - 1] * e * std::cos(th) * g[c - 1];
        dp -= amp * cell_[c - 1] * e * std::sin(th) * g[c - 1];
      }
    }
    if (!grad) continue;
    grad->add(atoms_.pc->WVVAR(1, w, a), atoms_.pc->WVCOEF(1, w, a), sg * du);
    grad->add(atoms_.pc->WVVAR(2, w, a), atoms_.pc->WVCOEF(2, w, a), sg * dp);
  }
}

void Search::second_positions(int a) {
  if (modulated(a)) {
    npos_ = mw_->NPOS(a) < MAXPOS ? mw_->NPOS(a) : MAXPOS;
    for (int n = 1; n <= npos_; ++n) mod_position(a, n, mpos_[n - 1]);
    return;
  }
  const float x[3] = {atoms_.at->ATPAR(1, a), atoms_.at->ATPAR(2, a), atoms_.at->ATPAR(3, a)};
  EQVPOS(x, pos_, card_, npos_, sym_, &sign_);
}

float Search::distance_esd(int a1, const float* g, float d, int a2, int e) const {
  // d(d)/d(X1_c) = a_c g_c / d; X2 = T + s R x2 + t.
  const double gd[3] = {double(g[0]) / d, double(g[1]) / d, double(g[2]) / d};
  EsdGrad grad;
  if (modulated(a1)) {
    float x[3];
    mod_position(a1, 1, x, gd, 1.0, &grad);
  } else {
    for (int c = 1; c <= 3; ++c)
      grad.add(atoms_.pc->ATVAR(c, a1), atoms_.pc->ATCOEF(c, a1), cell_[c - 1] * gd[c - 1]);
  }
  if (modulated(a2)) {
    float x[3];
    mod_position(a2, e, x, gd, -1.0, &grad);
  } else {
    const int k = card_(e);
    for (int c2 = 1; c2 <= 3; ++c2) {
      double t = 0.0;
      for (int c1 = 1; c1 <= 3; ++c1) t += sym_.rot(c1, c2, k) * cell_[c1 - 1] * gd[c1 - 1];
      grad.add(atoms_.pc->ATVAR(c2, a2), atoms_.pc->ATCOEF(c2, a2), -sign_(e) * t);
    }
  }
  return grad.esd(atoms_.cov);
}

void Search::run(int u, float dismax) {
  Unit& out = unit(u);
  const ATOMS& at = *atoms_.at;
  int total = 0;
  bool header = false;
  for (int i = 1; i <= atoms_.NATOM; ++i) {
    const int a1 = atom(i);
    float x1[3];
    if (modulated(a1))
      mod_position(a1, 1, x1);
    else
      for (int c = 0; c < 3; ++c) x1[c] = at.ATPAR(c + 1, a1);
    FArray<float, 3> xc = vec3(x1[0], x1[1], x1[2]), xp;
    CENTRF(sym_.LATTIC, xc, xp, 0);
    int nlo[3], nhi[3];
    for (int c = 0; c < 3; ++c) {
      nlo[c] = cell_floor(xp(c + 1) - dismax * r_[c]);
      nhi[c] = cell_floor(xp(c + 1) + dismax * r_[c]);
    }
    for (int j = i; j <= atoms_.NATOM; ++j) {
      const int a2 = atom(j);
      second_positions(a2);
      const bool mod2 = modulated(a2);
      int nfound = 0;
      for (int n1 = nhi[0]; n1 >= nlo[0]; --n1)
        for (int n2 = nhi[1]; n2 >= nlo[1]; --n2)
          for (int n3 = nhi[2]; n3 >= nlo[2]; --n3) {
            FArray<float, 3> tc, tp = vec3(static_cast<float>(n1), static_cast<float>(n2), static_cast<float>(n3));
            CENTRF(sym_.LATTIC, tc, tp, 1);
            for (int e = 1; e <= npos_; ++e) {
              float x2[3], dx[3];
              for (int c = 0; c < 3; ++c) {
                x2[c] = tc(c + 1) + (mod2 ? mpos_[e - 1][c] : pos_(c + 1, e));
                dx[c] = (x1[c] - x2[c]) * cell_[c];
              }
              const double dxd[3] = {dx[0], dx[1], dx[2]};
              const float d = static_cast<float>(ABSVAL(dxd, cell_, 1));
              if (!(d > TOL && d <= dismax)) continue;
              int f = 0;
              while (f < nfound && !(std::fabs(found_[f].d - d) < TOL)) ++f;
              if (f < nfound) {
                ++found_[f].count;
                continue;
              }
              if (nfound == MAXDIS) {
                write(unit(6), "(/,2X,A,A4,A,A4,A,I5,A,/,2X,A)",
                      {"Too many distances between ", at.ATNAME(a1), " and ", at.ATNAME(a2), ". Only ", MAXDIS,
                       " are allowed.", "Please select a smaller max. distance."});
                stop();
              }
              const float g[3] = {dx[0] + dx[1] * cg_ + dx[2] * cb_, dx[1] + dx[0] * cg_ + dx[2] * ca_,
                                  dx[2] + dx[0] * cb_ + dx[1] * ca_};
              Found& n = found_[nfound++];
              n.d = d;
              n.sd = distance_esd(a1, g, d, a2, e);
              for (int c = 0; c < 3; ++c) n.x[c] = x2[c];
              n.count = 1;
            }
          }
      total += nfound;
      if (nfound > 0 && !header) {
        header = true;
        write(out, "(/,/,2X,A,F8.4)", {"Atomic distances:                  d_max = ", dismax});
        write(out, "(/,2X,A,A)", {"atom 1    atom 2        d        sd", "       position of atom 2     mult"});
      }
      for (int f = 0; f < nfound; ++f) {
        const Found& n = found_[f];
        write(out, "(3X,A4,A,A4,5X,F8.4,3X,F7.4,1X,3(1X,F7.4),2X,I4)",
              {at.ATNAME(a1), "  -   ", at.ATNAME(a2), n.d, n.sd, n.x[0], n.x[1], n.x[2], n.count});
      }
    }
  }
  if (total == 0)
    write(out, "(/,2X,A,F8.4,A,/,2X,A,/)",
          {"WARNING: No distances smaller than ", dismax, " found.", "Please select a larger max. distance."});
  if (sym_.LATTIC != 'P')
    write(unit(6), "(/,2X,A,6(/,2X,A,F11.6))",
          {"Primitive cell parameters: ", "A     = ", prim_[0], "B     = ", prim_[1], "C     = ", prim_[2],
           "Alpha = ", prim_[3], "Beta  = ", prim_[4], "Gamma = ", prim_[5]});
}

void check_atoms(const DisAtoms& atoms) {
  if (atoms.NATOM > 0 && (atoms.a0 < 1 || atoms.a0 + atoms.NATOM - 1 > MAXAT))
    stop(" Atoms of the phase outside the atom table");
}

}  // namespace

void PRICEL(char letter, const float cell[6], float prim[6]) {
  if (letter == 'P') {
    for (int i = 0; i < 6; ++i) prim[i] = cell[i];
    return;
  }
  // The angles in double: 60 degrees of a face-centred cube stay 60.000000.
  const double ca = std::cos(cell[3] * static_cast<double>(DEG2RAD));
  const double cb = std::cos(cell[4] * static_cast<double>(DEG2RAD));
  const double cg = std::cos(cell[5] * static_cast<double>(DEG2RAD));
  double w[3][3];
  for (int j = 0; j < 3; ++j) {
    FArray<float, 3> conv, e = vec3(j == 0 ? 1.0f : 0.0f, j == 1 ? 1.0f : 0.0f, j == 2 ? 1.0f : 0.0f);
    CENTRF(letter, conv, e, 1);
    const double v[3] = {conv(1), conv(2), conv(3)};
    prim[j] = static_cast<float>(ABSVAL(v, cell, 0));
    for (int c = 0; c < 3; ++c) w[j][c] = v[c] * cell[c];
  }
  auto dot = [&](const double* u, const double* v) {
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2] + (u[0] * v[1] + u[1] * v[0]) * cg +
           (u[0] * v[2] + u[2] * v[0]) * cb + (u[1] * v[2] + u[2] * v[1]) * ca;
  };
  // A cosine a hair beyond 1 from rounding still names the angle 0 or 180.
  auto angle = [&](int i, int j) {
    const double c = dot(w[i], w[j]) / std::sqrt(dot(w[i], w[i]) * dot(w[j], w[j]));
    return static_cast<float>(std::acos(std::clamp(c, -1.0, 1.0)) * 57.29578);
  };
  prim[3] = angle(1, 2);
  prim[4] = angle(0, 2);
  prim[5] = angle(0, 1);
}

void EQVPOS(const float x[3], FArray<float, 3, MAXSYM>& pos, FArray<int, MAXSYM>& card, int& count,
            const PhaseSym& sym, FArray<int, MAXSYM>* sign) {
  count = 0;
  const int nsign = sym.CENTRO == 2 ? 2 : 1;
  for (int s = 1; s <= nsign; ++s) {
    const int sg = s == 1 ? 1 : -1;
    for (int k = 1; k <= sym.NSYM; ++k) {
      FArray<float, 3> pc, pp;
      for (int a = 1; a <= 3; ++a) {
        float sum = 0.0f;
        for (int l = 1; l <= 3; ++l) sum += static_cast<float>(sym.rot(a, l, k) * sg) * x[l - 1];
        pc(a) = sym.trans(a, k) + sum;
      }
      CENTRF(sym.LATTIC, pc, pp, 0);
      // Whole cells off in double, into [-TOL, 1 - TOL): no int holds a
      // coordinate of any size, and floor keeps the range where TOL is
      // below the coordinate's last digit.
      for (int a = 1; a <= 3; ++a) {
        const double p = pp(a);
        pp(a) = static_cast<float>(p - std::floor(p + TOL));
      }
      CENTRF(sym.LATTIC, pc, pp, 1);
      bool kept = false;
      for (int m = 1; m <= count && !kept; ++m)
        kept = std::fabs(pos(1, m) - pc(1)) < TOL && std::fabs(pos(2, m) - pc(2)) < TOL &&
               std::fabs(pos(3, m) - pc(3)) < TOL;
      if (kept) continue;
      if (count == MAXSYM) {
        write(unit(6), "(/,2X,A,I3,A)", {"Too many equivalent positions. Only ", MAXSYM, " are allowed."});
        stop();
      }
      ++count;
      for (int a = 1; a <= 3; ++a) pos(a, count) = pc(a);
      card(count) = k;
      if (sign) (*sign)(count) = sg;
    }
  }
}

void DISTAN(int u, float DISMAX, const DisAtoms& atoms, const float cell[6], const PhaseSym& sym) {
  check_atoms(atoms);
  Search(atoms, cell, sym, nullptr, nullptr).run(u, DISMAX);
}

void DISMOD(int u, float DISMAX, const DisAtoms& atoms, const float cell[6], const float q[3], const PhaseSym& sym,
            const MODWAV& mw) {
  check_atoms(atoms);
  Search(atoms, cell, sym, &mw, q).run(u, DISMAX);
}

}  // namespace zorvel
