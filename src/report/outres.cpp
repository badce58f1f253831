// The final listing of a refinement (OUTRES).

#include "report/outres.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/formatter.h"
#include "crystal/cellesd.h"
#include "crystal/distan.h"
#include "crystal/esd.h"
#include "crystal/reccel.h"
#include "crystal/scatt.h"
#include "symmetry/chkcel.h"
#include "symmetry/magnet.h"
#include "symmetry/site.h"

namespace zorvel {

namespace {

constexpr float PI_F = 3.1415927f;
constexpr float DEG2RAD = PI_F / 180.0f;
// Degrees per radian in double; the reciprocal angles are converted with it before they are
// narrowed to float.
constexpr double RAD2DEG_D = 57.295779513082321;
// A value without meaning (a zero divisor, the root of a negative number):
// no F field of the listing holds it, so it prints as asterisks.
constexpr float NOFIT = 1.0e30f;

// NaN and infinities become NOFIT, so a failed derivation prints as asterisks; finite values pass
// unchanged.
float shown(float x) { return std::isfinite(x) ? x : NOFIT; }

// The edit descriptor for a value and its e.s.d. side by side: fixed point
// with the decimals that reach the e.s.d.'s second digit (four significant
// digits of an unrefined value), E with as many digits outside 1e-4..1e7.
struct Descriptor {
  char text[24];
};
Descriptor esd_descriptor(float value, float esd) {
  const double v = std::fabs(double(value)), s = std::fabs(double(esd));
  auto decade = [](double x) { return static_cast<int>(std::floor(std::log10(x))); };
  const bool fin = std::isfinite(v) && std::isfinite(s);
  // last is the decade of the rightmost digit to show. It is one below the e.s.d.'s leading
  // decade, or three below the value's when the e.s.d. is zero, and -4 for a zero pair or
  // non-finite input. Example: value 12.345 with e.s.d. 0.0023 gives decade(s) = -3, last = -4, d
  // = 4 and w = max(9, 2 + 4 + 3) = 9, so F9.4. With e.s.d. 0 it gives last = -2 and F9.2.
  const int last = fin && s > 0.0 ? decade(s) - 1 : fin && v > 0.0 ? decade(v) - 3 : -4;
  Descriptor f;
  // The fixed-point branch also takes a zero value, whatever its e.s.d. Decimals are held to
  // 1..12, and the width is the integer digits plus decimals plus three more columns, at least 9.
  if (fin && (v == 0.0 || (v >= 1e-4 && v < 1e7))) {
    const int d = std::clamp(-last, 1, 12);
    const int w = std::max(9, (v >= 1.0 ? decade(v) + 1 : 1) + d + 3);
    std::snprintf(f.text, sizeof f.text, "F%d.%d", w, d);
  } else {
    // The mantissa digits span from the value's leading decade down to last, held to 4..9;
    // non-finite input gives E11.4. Example: 1e8 with e.s.d. 1e5 gives last = 4 and d = 5, so
    // E12.5.
    const int d = fin ? std::clamp(decade(v) - last + 1, 4, 9) : 4;
    std::snprintf(f.text, sizeof f.text, "E%d.%d", d + 7, d);
  }
  return f;
}

// The listing's e.s.d.s show at least two significant digits: the decimals
// beyond `d` that the smallest non-zero e.s.d. of a table needs (at most 6
// more).
int more_decimals(int d, std::initializer_list<float> esds) {
  int extra = 0;
  for (float e : esds) {
    const double s = std::fabs(double(e));
    if (!(s > 0.0) || !std::isfinite(s)) continue;
    // need is the decimals that reach the e.s.d.'s second significant digit. For 0.0000034,
    // floor(log10) = -6 and need = 7, so with d = 5 the table gains 2 decimals. Zero, NaN and
    // infinite e.s.d.s are skipped, and the result is never negative.
    const int need = 1 - static_cast<int>(std::floor(std::log10(s)));
    extra = std::max(extra, std::min(need - d, 6));
  }
  return extra;
}

// The format list with every Fw.d of `d` decimals widened by `extra`
// columns and decimals: the value gets as many decimals as its e.s.d.
std::string widened(std::string_view fmt, int d, int extra) {
  if (extra <= 0) return std::string(fmt);
  std::string out;
  for (std::size_t i = 0; i < fmt.size();) {
    const char c = fmt[i];
    std::size_t e = i + 1;
    int w = 0, dd = -1;
    // An F counts as a descriptor only at the start or after a comma, a parenthesis or a repeat
    // count (as in 2F9.5); its width and decimals are parsed here.
    if (c == 'F' && (i == 0 || fmt[i - 1] == ',' || fmt[i - 1] == '(' || std::isdigit(static_cast<unsigned char>(fmt[i - 1])))) {
      while (e < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[e]))) w = 10 * w + (fmt[e++] - '0');
      if (e < fmt.size() && fmt[e] == '.') {
        ++e;
        dd = 0;
        while (e < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[e]))) dd = 10 * dd + (fmt[e++] - '0');
      }
    }
    // Only F descriptors with exactly d decimals are widened, by the same amount in width and
    // decimals, so the integer part keeps its columns. For example, "(2X,A4,3(1X,2F9.5))" with d =
    // 5 and extra = 2 becomes "(2X,A4,3(1X,2F11.7))". Any other character, including the digits
    // after a non-matching F, is copied one at a time.
    if (dd == d && w > 0) {
      out += 'F' + std::to_string(w + extra) + '.' + std::to_string(d + extra);
      i = e;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Working values of one phase in one data set.
struct PhaseVals {
  // Index i - 1 holds PHPAR i; filled by phase_values.
  float s[23];        // e.s.d.s of PHPAR 1-23
  float cell[6];      // direct cell from the refined reciprocal one
  float scell[6];
  float vol, svol;
  double dvol[6];     // derivatives of the volume by PHPAR 14-19
};

// Writes the listing in one pass over the records. The covariance of the final state is built
// once, at construction, and every derived e.s.d. of the listing uses it.
class Listing {
 public:
  Listing(int u, const Records& r) : u_(u), out_(unit(u)), r_(r), cov_(final_covar(r)) {}
  void run();

 private:
  // E.s.d. of ATPAR(c, a), taken through the parameter's variable code and coefficient from the
  // ESD vector.
  float esd(int c, int a) const { return value_esd(r_.pc.ATVAR(c, a), r_.pc.ATCOEF(c, a), r_.lsq.ESD.v); }
  void phase_values(int p, int k, PhaseVals& v) const;
  void atom_section(int p, int a0, int na);
  void atom_triples(int a0, int na, int c);
  void moments(int p, int a0, int na, const float cell[6]);
  void waves(int p, int a0, int na);
  void phase_section(int p, int k, const PhaseVals& v);
  void peak_shape(int p, int k, const PhaseVals& v);
  void half_widths(int p, int k, const PhaseVals& v);
  void weight_fractions(int k, const PhaseVals* vals, const int* a0, const int* na);
  void global_parameters(int k);
  void agreement();

  int u_;
  Unit& out_;
  const Records& r_;
  const Covar cov_;  // of the final state: every derived e.s.d. is g C g'
};

// Fills v for phase p of data set k: the e.s.d.s of all 23 PHPAR values, plus the direct cell, its
// e.s.d.s, the volume and the volume derivatives that phase_cell derives with the covariance.
void Listing::phase_values(int p, int k, PhaseVals& v) const {
  for (int i = 1; i <= 23; ++i) v.s[i - 1] = value_esd(r_.pc.PHVAR(i, p, k), r_.pc.PHCOEF(i, p, k), r_.lsq.ESD.v);
  const PhaseCell c = phase_cell(r_, p, k, cov_);
  for (int i = 0; i < 6; ++i) {
    v.cell[i] = c.cell[i];
    v.scell[i] = c.esd[i];
    v.dvol[i] = c.dvol[i];
  }
  v.vol = c.vol;
  v.svol = c.svol;
}

// One line per atom: ATPAR c, c+1, c+2 with their e.s.d.s.
void Listing::atom_triples(int a0, int na, int c) {
  const ATOMS& at = r_.at;
  int extra = 0;
  // The widening is taken over every atom before any line is written, so all rows of the table
  // share one format and its columns line up.
  for (int a = a0; a < a0 + na; ++a) extra = std::max(extra, more_decimals(5, {esd(c, a), esd(c + 1, a), esd(c + 2, a)}));
  const std::string fmt = widened("(2X,A4,3(1X,2F9.5))", 5, extra);
  for (int a = a0; a < a0 + na; ++a)
    write(out_, fmt,
          {at.ATNAME(a), at.ATPAR(c, a), esd(c, a), at.ATPAR(c + 1, a), esd(c + 1, a), at.ATPAR(c + 2, a),
           esd(c + 2, a)});
}

void Listing::atom_section(int p, int a0, int na) {
  const ATOMS& at = r_.at;
  PhaseVals v;
  // The cell of data set 1 serves the moments and distances here, since run calls this section
  // only for the first data set.
  phase_values(p, 1, v);
  write(out_, "(/,/,2X,A,/,/,2X,A)",
        {"Atom parameters:", "Atom     x       dx         y       dy         z       dz"});
  atom_triples(a0, na, 1);
  write(out_, "(/,2X,A)", {"Atom     B       dB         N       dN"});
  int extra = 0;
  for (int a = a0; a < a0 + na; ++a) extra = std::max(extra, more_decimals(5, {esd(4, a), esd(5, a)}));
  const std::string fmt = widened("(2X,A4,2(1X,2F9.5))", 5, extra);
  for (int a = a0; a < a0 + na; ++a)
    write(out_, fmt, {at.ATNAME(a), at.ATPAR(4, a), esd(4, a), at.ATPAR(5, a), esd(5, a)});
  // The anisotropic tables appear only when some atom of the phase has a non-zero ATPAR 6 to 11.
  bool aniso = false;
  for (int a = a0; a < a0 + na; ++a)
    for (int c = 6; c <= 11; ++c) aniso = aniso || at.ATPAR(c, a) != 0.0f;
  if (aniso) {
    write(out_, "(/,/,2X,A,/,/,2X,A)",
          {"Anisotropic temperature factors:", "Atom    b11      db11      b22      db22      b33      db33"});
    atom_triples(a0, na, 6);
    write(out_, "(/,2X,A)", {"Atom    b12      db12      b13      db13      b23      db23"});
    atom_triples(a0, na, 9);
  }
  // Kind 2 phases get moments and no distance table. Kind 1 phases get the waves and the modulated
  // distances, with the wave vector starting at PHPAR 11 of data set 1. A DISMAX of 1e-5 or below
  // leaves the distances out.
  const int kind = r_.ph.PHKIND(p);
  if (kind == 2) moments(p, a0, na, v.cell);
  if (kind == 1) waves(p, a0, na);
  const float dismax = r_.ph.DISMAX(p);
  if (dismax > 1e-5f && kind != 2) {
    const DisAtoms atoms{&r_.at, &r_.pc, cov_, a0, na};
    const PhaseSym sym = phase_sym(r_.sym, p);
    if (kind == 1)
      DISMOD(u_, dismax, atoms, v.cell, r_.ph.PHPAR.at(11, p, 1), sym, r_.mw);
    else
      DISTAN(u_, dismax, atoms, v.cell, sym);
  }
  write_free(out_);
}

void Listing::moments(int p, int a0, int na, const float cell[6]) {
  const ATOMS& at = r_.at;
  // Cosines of the direct cell angles: the moment's length is taken in the cell metric from its
  // components along the axes.
  const float ca = std::cos(cell[3] * DEG2RAD);
  const float cb = std::cos(cell[4] * DEG2RAD);
  const float cg = std::cos(cell[5] * DEG2RAD);
  write(out_, "(/,/,2X,A,/,/,2X,A,A)",
        {"Magnetic moment parameters:", "Atom    Mx      dMx      My      dMy      Mz      dMz", "      M       dM"});
  // Rows are stored first, so the widening for the whole table is known before its first line; at
  // most MAXAT atoms are listed.
  float rows[MAXAT][8] = {};
  int extra = 0;
  for (int a = a0; a < a0 + na && a - a0 < MAXAT; ++a) {
    const float mx = at.ATPAR(12, a), my = at.ATPAR(13, a), mz = at.ATPAR(14, a);
    const float sx = esd(12, a), sy = esd(13, a), sz = esd(14, a);
    // m2 is the squared moment in that metric. With all angles at 90 degrees the cross terms
    // vanish, so components (3, 4, 0) give m = 5.
    const float m2 = mx * mx + my * my + mz * mz + 2.0f * mx * my * cg + 2.0f * mx * mz * cb + 2.0f * my * mz * ca;
    const float m = m2 > 0.0f ? std::sqrt(m2) : 0.0f;
    float sm = 0.0f;
    // At m = 0 the gradient is undefined, so the length and its e.s.d. both list as 0. Otherwise
    // dm/dMx = (Mx + My cos gamma + Mz cos beta)/m, and likewise for y and z; for (3, 4, 0) with
    // right angles the gradient is (0.6, 0.8, 0).
    if (m > 0.0f) {
      const float gx = mx + my * cg + mz * cb;
      const float gy = my + mx * cg + mz * ca;
      const float gz = mz + mx * cb + my * ca;
      EsdGrad g;
      g.add(r_.pc.ATVAR(12, a), r_.pc.ATCOEF(12, a), gx / m);
      g.add(r_.pc.ATVAR(13, a), r_.pc.ATCOEF(13, a), gy / m);
      g.add(r_.pc.ATVAR(14, a), r_.pc.ATCOEF(14, a), gz / m);
      sm = g.esd(cov_);
    }
    const float row[8] = {mx, sx, my, sy, mz, sz, m, sm};
    std::copy(row, row + 8, rows[a - a0]);
    extra = std::max(extra, more_decimals(4, {sx, sy, sz, sm}));
  }
  const std::string fmt = widened("(2X,A4,4(1X,2F8.4))", 4, extra);
  for (int a = a0; a < a0 + na && a - a0 < MAXAT; ++a) {
    const float* x = rows[a - a0];
    write(out_, fmt, {at.ATNAME(a), x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]});
  }
  write(out_, "(/,/,2X,A,/,/,2X,A)",
        {"Positions and magnetic moments:", "Atom  no     x       y       z        Mx      My      Mz"});
  const SYMOPS& sym = r_.sym;
  // Cards that put the atom on a position listed already (up to a lattice
  // vector) are the site's own symmetry: the structure factor counts the
  // site once, with the part of the moment its symmetry leaves, and so does
  // the list. Cards that form no group are listed one by one, as read.
  double seen[MAXSYM][3];
  for (int a = a0; a < a0 + na; ++a) {
    double P[3][3];
    // P comes from MAGSIT together with the site flag and is applied to the moment before any card
    // acts on it.
    const bool site = MAGSIT(sym, p, r_.at.ATPAR.at(1, a), r_.ph.PHPAR.at(11, p, 1), P);
    float M[3];
    for (int i = 0; i < 3; ++i)
      M[i] = static_cast<float>(P[i][0] * at.ATPAR(12, a) + P[i][1] * at.ATPAR(13, a) + P[i][2] * at.ATPAR(14, a));
    // nseen restarts with each atom and the card loop stops at MAXSYM, so seen holds at most
    // MAXSYM positions.
    for (int s = 1, nseen = 0; s <= sym.NSYM(p) && s <= MAXSYM; ++s) {
      Mat3 rot;
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) rot(i, j) = sym.ROT(i, j, s, p);
      // det(R) times the time-reversal flag makes the moment turn as an axial vector: inversion (R
      // = -I, det = -1) leaves it as it was, while a TIMREV of -1 flips it.
      const float sign = static_cast<float>(DET3X3(rot) * sym.TIMREV(s, p));
      float x[3], mom[3];
      for (int i = 1; i <= 3; ++i) {
        float px = sym.TRANS(i, s, p), pm = 0.0f;
        for (int j = 1; j <= 3; ++j) {
          px += static_cast<float>(rot(i, j)) * at.ATPAR(j, a);
          pm += static_cast<float>(rot(i, j)) * M[j - 1];
        }
        x[i - 1] = px;
        mom[i - 1] = sign * pm;
      }
      bool again = false;
      // The duplicate test runs only when MAGSIT reported a site; otherwise every card gets its
      // own line.
      for (int q = 0; q < nseen && site && !again; ++q) {
        const double d[3] = {x[0] - seen[q][0], x[1] - seen[q][1], x[2] - seen[q][2]};
        again = LATVEC(d);
      }
      if (again) continue;
      for (int i = 0; i < 3; ++i) seen[nseen][i] = x[i];
      ++nseen;
      write(out_, "(2X,A,I4,1X,3F8.4,2X,3F8.4)", {at.ATNAME(a), s, x[0], x[1], x[2], mom[0], mom[1], mom[2]});
    }
  }
}

void Listing::waves(int p, int a0, int na) {
  const ATOMS& at = r_.at;
  const MODWAV& mw = r_.mw;
  const PARCOD& pc = r_.pc;
  const float* esdv = r_.lsq.ESD.v;
  // Counts read from the records are held to the array sizes, and negative counts to 0.
  auto nwave = [&](int a) { return std::clamp(mw.NWAVE(a), 0, MAXBV); };
  auto npos = [&](int a) { return std::clamp(mw.NPOS(a), 0, MAXPOS); };
  int total = 0;
  for (int a = a0; a < a0 + na; ++a) total += nwave(a);
  // The amplitude table is listed only when some atom has a wave; the positions table follows in
  // any case.
  if (total > 0) {
    write(out_, "(/,/,2X,A,/,/,2X,A,A)",
          {"Displacement amplitudes and phases:", "Atom   Base vector  no.      u      du", "        phi     dphi"});
    for (int a = a0; a < a0 + na; ++a)
      for (int w = 1; w <= nwave(a); ++w)
        write(out_, "(2X,A4,3X,A10,I6,2X,2F8.4,2X,2F8.4)",
              {at.ATNAME(a), mw.WVLABL(w, a), mw.WVBVNO(w, a), mw.WVPAR(1, w, a),
               value_esd(pc.WVVAR(1, w, a), pc.WVCOEF(1, w, a), esdv), mw.WVPAR(2, w, a),
               value_esd(pc.WVVAR(2, w, a), pc.WVCOEF(2, w, a), esdv)});
  }
  write(out_, "(/,/,2X,A)", {"Positions and displacement amplitudes:"});
  write(out_, "(/,2X,A)", {"Atom  no    x/a     y/b     z/c       Ux/a    Uy/b    Uz/c"});
  const float* q = r_.ph.PHPAR.at(11, p, 1);
  for (int a = a0; a < a0 + na; ++a)
    for (int n = 1; n <= npos(a); ++n) {
      // psi is q . r for the position's POSTV vector, with q the wave vector from PHPAR 11-13 of
      // data set 1.
      const float psi = q[0] * mw.POSTV(1, n, a) + q[1] * mw.POSTV(2, n, a) + q[2] * mw.POSTV(3, n, a);
      float d[3] = {0.0f, 0.0f, 0.0f};
      // Each wave adds u * WVVEC(i) * cos(psi + phi + WVVEC(3 + i)) to component i. For example,
      // one wave with u = 0.02, WVVEC(1) = 1 and psi + phi = 0 moves x/a by 0.02.
      for (int w = 1; w <= nwave(a); ++w)
        for (int i = 1; i <= 3; ++i)
          d[i - 1] += mw.WVPAR(1, w, a) * mw.WVVEC(i, n, w, a) *
                      std::cos(psi + mw.WVPAR(2, w, a) + mw.WVVEC(3 + i, n, w, a));
      write(out_, "(2X,A4,I4,1X,3F8.4,2X,3F8.4)",
            {at.ATNAME(a), n, mw.POSXYZ(1, n, a), mw.POSXYZ(2, n, a), mw.POSXYZ(3, n, a), d[0], d[1], d[2]});
    }
}

void Listing::peak_shape(int p, int k, const PhaseVals& v) {
  const float* ph = r_.ph.PHPAR.at(1, p, k);
  const int shape = r_.ds.PKSHAP(k);
  const float* s = v.s;
  // Shape 5 lists the Edgeworth skewness and excess from PHPAR 1-2. Shapes 6 and 9 are
  // pseudo-Voigt and shape 7 is Pearson VII, each with its mixing value at 20, 60 and 100 degrees
  // 2-theta.
  if (shape == 5) {
    write(out_, "(/,2X,A,2(/,2X,2(A,F8.3)))",
          {"Peak shape function parameters (Edgeworth serie):", "Skewness = ", ph[0], " +- ", s[0], "Excess   = ",
           ph[1], " +- ", s[1]});
  } else if (shape == 6 || shape == 7 || shape == 9) {
    const bool voigt = shape != 7;
    if (voigt)
      write(out_, "(/,2X,A,A)", {"Pseudo-Voigt function parameters:", "       2-Theta    Eta     SEta"});
    else
      write(out_, "(/,2X,A,A)", {"Pearson-VII function parameters:", "      2-Theta     M      SM"});
    for (int i = 1; i <= 3; ++i) {
      const float t = 20.0f + 40.0f * static_cast<float>(i - 1);
      float val;
      double d[3];
      // eta is quadratic in 2-theta, and M runs in 1/t. d holds the derivatives by PHPAR 1-3 that
      // give the e.s.d. of the value at t, e.g. (1, 60, 3600) for eta at 60 degrees.
      if (voigt) {
        val = ph[0] + ph[1] * t + ph[2] * t * t;
        d[0] = 1.0, d[1] = t, d[2] = double(t) * t;
      } else {
        val = ph[0] + ph[1] / t + ph[2] / (t * t);
        d[0] = 1.0, d[1] = 1.0 / t, d[2] = 1.0 / (double(t) * t);
      }
      EsdGrad g;
      for (int j = 0; j < 3; ++j) g.add(r_.pc.PHVAR(j + 1, p, k), r_.pc.PHCOEF(j + 1, p, k), d[j]);
      const float sig = g.esd(cov_);
      write(out_, "(2X,A,I1,A,G11.4,A,G11.4,8X,F6.2,2F8.3)",
            {voigt ? "Eta" : "M", i, " = ", ph[i - 1], " +- ", s[i - 1], t, val, sig});
    }
  }
  // Shape 9 lists only S/L and H/L (PHPAR 20, 21); every other shape lists A0, B0, A1 and B1
  // (PHPAR 20-23).
  const int extra = more_decimals(5, {s[19], s[20], s[21], s[22]});
  if (shape == 9)
    write(out_, widened("(/,2X,A,2(/,2X,A,F9.5,A,F8.5))", 5, more_decimals(5, {s[19], s[20]})),
          {"Asymmetry correction parameters:", "S/L = ", ph[19], " +- ", s[19], "H/L = ", ph[20], " +- ", s[20]});
  else
    write(out_, widened("(/,2X,A,4(/,2X,A,F9.5,A,F8.5))", 5, extra),
          {"Asymmetry correction parameters:", "A0 = ", ph[19], " +- ", s[19], "B0 = ", ph[20], " +- ", s[20],
           "A1 = ", ph[21], " +- ", s[21], "B1 = ", ph[22], " +- ", s[22]});
}

void Listing::half_widths(int p, int k, const PhaseVals& v) {
  const float* ph = r_.ph.PHPAR.at(1, p, k);
  const float u = ph[7], vv = ph[8], w = ph[9];
  const float su = v.s[7], sv = v.s[8], sw = v.s[9];
  float t[3], f[3], sf[3];
  for (int i = 0; i < 3; ++i) {
    t[i] = 20.0f + 40.0f * static_cast<float>(i);
    // tau is tan(theta) for t in degrees 2-theta, and Fwhm^2 = U tau^2 + V tau + W; at t = 20, tau
    // = tan 10 deg = 0.1763.
    const float tau = std::tan(PI_F * t[i] / 360.0f);
    const float f2 = u * tau * tau + vv * tau + w;
    if (f2 >= 0.0f) {
      f[i] = std::sqrt(f2);
      EsdGrad g;
      const double d[3] = {double(tau) * tau, tau, 1.0};
      for (int j = 0; j < 3; ++j) g.add(r_.pc.PHVAR(8 + j, p, k), r_.pc.PHCOEF(8 + j, p, k), d[j]);
      // Since d Fwhm = d(Fwhm^2)/(2 Fwhm), the e.s.d. of the square is divided by twice the Fwhm.
      // At Fwhm = 0 it has no value and prints as asterisks.
      sf[i] = f[i] > 0.0f ? g.esd(cov_) / (2.0f * f[i]) : NOFIT;
    } else {
      f[i] = -1.0f;  // no width at this angle
      sf[i] = 0.0f;
    }
  }
  const int extra = more_decimals(6, {su, sv, sw, sf[0] == NOFIT ? 0.0f : sf[0], sf[1] == NOFIT ? 0.0f : sf[1],
                                      sf[2] == NOFIT ? 0.0f : sf[2]});
  write(out_, widened("(/,2X,A,13X,A,3(/,2X,A,F10.6,A,F9.6,8X,F6.2,1X,2(1X,F9.6)))", 6, extra),
        {"Halfwidth parameters:", "2-Theta     Fwhm     SFwhm", "U = ", u, " +- ", su, t[0], shown(f[0]),
         shown(sf[0]), "V = ", vv, " +- ", sv, t[1], shown(f[1]), shown(sf[1]), "W = ", w, " +- ", sw, t[2],
         shown(f[2]), shown(sf[2])});
}

void Listing::phase_section(int p, int k, const PhaseVals& v) {
  const float* ph = r_.ph.PHPAR.at(1, p, k);
  const float* s = v.s;
  float ang[3], sang[3];
  // In double: a stored cosine of 0.5 lists 60.000000 degrees.
  for (int i = 0; i < 3; ++i) {
    // ph[16..18] hold the cosines of the reciprocal angles (PHPAR 17-19), and an angle's e.s.d. is
    // the cosine's divided by sin = sqrt(1 - c^2), in degrees. With c = 0.5 and e.s.d. 0.001, sin
    // = 0.866 and the angle lists as 60 +- 0.0662. A cosine of +-1, or one beyond 1, gives
    // asterisks.
    const double c = ph[16 + i];
    ang[i] = shown(static_cast<float>(std::acos(c) * RAD2DEG_D));
    const double sn = std::sqrt(1.0 - c * c);
    sang[i] = sn > 0.0 ? shown(static_cast<float>(RAD2DEG_D * s[16 + i] / sn)) : NOFIT;
  }
  // Scale, overall temperature factor and preferred orientation are listed only for job type 1.
  // The scale's F or E descriptor is fitted to its own value and e.s.d.
  if (r_.job.JOBTYP == 1) {
    char fmt[64];
    const std::string temp = widened("F9.4", 4, more_decimals(4, {s[4]}));
    std::snprintf(fmt, sizeof fmt, "(/,2X,2(A,%s),/,2X,2(A,%s))", esd_descriptor(ph[3], s[3]).text, temp.c_str());
    write(out_, fmt,
          {"Overall scale factor = ", shown(ph[3]), " +- ", shown(s[3]), "Overall temp. factor = ", ph[4], " +- ",
           s[4]});
    write(out_, widened("(/,2X,A,2(/,2X,2(A,F8.5)))", 5, more_decimals(5, {s[5], s[6]})),
          {"Preferred orientation parameters:", "G1 = ", ph[5], " +- ", s[5], "G2 = ", ph[6], " +- ", s[6]});
  }
  peak_shape(p, k, v);
  half_widths(p, k, v);
  if (r_.ph.PHKIND(p) == 1)
    write(out_, widened("(/,2X,A,3(/,2X,A,F9.5,A,F8.5))", 5, more_decimals(5, {s[10], s[11], s[12]})),
          {"Wave vector of the modulation:", "q1 = ", ph[10], " +- ", s[10], "q2 = ", ph[11], " +- ", s[11],
           "q3 = ", ph[12], " +- ", s[12]});
  // The e.s.d.s of a*, b*, c* are often below 1e-6: E shows their digits
  // (a value not refined keeps the plain 0.000000).
  write(out_, "(/,2X,A)", {"Reciprocal lattice parameters:"});
  const char* const star[3] = {"A*     = ", "B*     = ", "C*     = "};
  for (int i = 0; i < 3; ++i)
    write(out_, s[13 + i] == 0.0f ? "(2X,A,F11.6,A,F9.6)" : "(2X,A,F11.6,A,E9.3)",
          {star[i], ph[13 + i], " +- ", s[13 + i]});
  write(out_, widened("(2X,A,F11.6,A,F9.6,2(/,2X,A,F11.6,A,F9.6))", 6, more_decimals(6, {sang[0], sang[1], sang[2]})),
        {"Alpha* = ", ang[0], " +- ", sang[0], "Beta*  = ", ang[1], " +- ", sang[1], "Gamma* = ", ang[2], " +- ",
         sang[2]});
  // The direct cell and volume come from phase_values, derived from the refined reciprocal cell
  // rather than read from PHPAR.
  const float* c = v.cell;
  const float* sc = v.scell;
  write(out_, widened("(/,2X,A,6(/,2X,A,F11.6,A,F9.6))", 6,
                      more_decimals(6, {sc[0], sc[1], sc[2], sc[3], sc[4], sc[5]})),
        {"Cell parameters:", "A     = ", shown(c[0]), " +- ", shown(sc[0]), "B     = ", shown(c[1]), " +- ",
         shown(sc[1]), "C     = ", shown(c[2]), " +- ", shown(sc[2]), "Alpha = ", shown(c[3]), " +- ",
         shown(sc[3]), "Beta  = ", shown(c[4]), " +- ", shown(sc[4]), "Gamma = ", shown(c[5]), " +- ",
         shown(sc[5])});
  write(out_, widened("(/,2X,A,F9.3,A,F7.3)", 3, more_decimals(3, {v.svol})), {"Cell volume = ", shown(v.vol), " +- ", shown(v.svol)});
}

// The masses are looked up only here, where the fractions are listed: a
// scattering name without an element leaves the fractions out. The e.s.d.s
// take in the scales, cells and occupancies with their covariances.
void Listing::weight_fractions(int k, const PhaseVals* vals, const int* a0, const int* na) {
  const int nph = r_.ds.NPHASE(k);
  double wgt[MAXPH] = {}, mass[MAXPH] = {};
  float amass[MAXAT] = {};
  double sumw = 0.0;
  for (int p = 1; p <= nph; ++p) {
    // Magnetic phases (kind 2) take no part in the sums or the list.
    if (r_.ph.PHKIND(p) == 2) continue;
    for (int a = a0[p - 1]; a < a0[p - 1] + na[p - 1]; ++a) {
      FText<4> symbol;
      // The first atom without a mass stops the whole table before any of it is written.
      if (!element_mass(r_.at.ATSCAT(a, 1), symbol, amass[a - 1])) {
        write(out_, "(/,2X,3A)",
              {"WARNING: No atomic mass for ", r_.at.ATSCAT(a, 1).trim(), ": weight fractions left out."});
        return;
      }
      // The cell's mass is multiplicity times NSYM times occupancy times atomic mass, summed over
      // the phase's atoms. W_p = volume * mass * scale (PHPAR 4), and each fraction is W_p / sum
      // W.
      mass[p - 1] += r_.at.ATMULT(a) * static_cast<float>(r_.sym.NSYM(p)) * r_.at.ATPAR(5, a) * amass[a - 1];
    }
    wgt[p - 1] = double(vals[p - 1].vol) * mass[p - 1] * r_.ph.PHPAR(4, p, k);
    sumw += wgt[p - 1];
  }
  if (sumw == 0.0 || !std::isfinite(sumw)) return;  // no atoms: no masses to weigh
  write(out_, "(/,2X,A)", {"Relative weight fractions:"});
  float frac[MAXPH] = {}, sfrac[MAXPH] = {};
  static_assert(MAXPH == 3, "the e.s.d.s of the fractions are passed as three");
  for (int p = 1; p <= nph; ++p) {
    if (r_.ph.PHKIND(p) == 2) continue;
    const double w = wgt[p - 1] / sumw;
    EsdGrad g;
    for (int q = 1; q <= nph; ++q) {
      if (r_.ph.PHKIND(q) == 2) continue;
      // The quotient rule gives d w_p / d W_q = (delta_pq - w_p)/sum W. W_q is a product, so each
      // factor's derivative is the rest of the product: V*mass for the scale, scale*mass*dvol[j]
      // for cell parameter j, and V*scale*ATMULT*NSYM*mass for an occupancy. Example: W = (3, 1)
      // gives w1 = 0.75, d w1/d W1 = 0.0625 and d w1/d W2 = -0.1875.
      const double dw = ((q == p ? 1.0 : 0.0) - w) / sumw;  // d w_p / d W_q
      const double vol = vals[q - 1].vol, scale = r_.ph.PHPAR(4, q, k);
      g.add(r_.pc.PHVAR(4, q, k), r_.pc.PHCOEF(4, q, k), dw * vol * mass[q - 1]);
      for (int j = 0; j < 6; ++j)
        g.add(r_.pc.PHVAR(14 + j, q, k), r_.pc.PHCOEF(14 + j, q, k), dw * scale * mass[q - 1] * vals[q - 1].dvol[j]);
      for (int a = a0[q - 1]; a < a0[q - 1] + na[q - 1]; ++a)
        g.add(r_.pc.ATVAR(5, a), r_.pc.ATCOEF(5, a),
              dw * vol * scale * r_.at.ATMULT(a) * static_cast<float>(r_.sym.NSYM(q)) * amass[a - 1]);
    }
    frac[p - 1] = static_cast<float>(w);
    // A fraction within 1e-5 of 1 is listed with e.s.d. 0.
    sfrac[p - 1] = std::fabs(w - 1.0) > 1e-5 ? g.esd(cov_) : 0.0f;
  }
  const std::string fmt = widened("(2X,3A,F7.4,A,F7.4)", 4, more_decimals(4, {sfrac[0], sfrac[1], sfrac[2]}));
  for (int p = 1; p <= nph; ++p)
    if (r_.ph.PHKIND(p) != 2)
      write(out_, fmt, {"Phase ", r_.ph.PHNAME(p), ": ", shown(frac[p - 1]), " +- ", shown(sfrac[p - 1])});
}

void Listing::global_parameters(int k) {
  float s[10];
  // E.s.d.s of DSPAR 1-10: t0 to t2 are 1-3, the background 4-9 and the wavelength 10.
  for (int i = 1; i <= 10; ++i) s[i - 1] = value_esd(r_.pc.DSVAR(i, k), r_.pc.DSCOEF(i, k), r_.lsq.ESD.v);
  const float* d = r_.ds.DSPAR.at(1, k);
  write(out_, "(/,/,2X,A)", {"Global parameters:"});
  write(out_, "(/,2X,A,3(/,2X,2(A,G11.4)))",
        {"Peak-shift correction:", "Zeropoint t0 = ", d[0], " +- ", s[0], "Parameter t1 = ", d[1], " +- ", s[1],
         "Parameter t2 = ", d[2], " +- ", s[2]});
  const int wextra = more_decimals(6, {s[9]});
  write(out_, widened("(/,2X,A,F10.6,A,F9.6)", 6, wextra), {"Wavelength L1 = ", d[9], " +- ", s[9]});
  // A refined doublet moved its second line with the first.
  if (r_.pc.DSVAR(10, k) != 0 && r_.ds.WAVE(2, k) > 0.0f)
    write(out_, widened("(2X,A,F10.6,A,F9.6)", 6, wextra), {"Wavelength L2 = ", r_.ds.WAVE(2, k), " +- ", r_.ds.WAVRAT(k) * s[9]});
  // Background coefficients are listed only when BKGCOD is 0.
  if (r_.ds.BKGCOD(k) == 0)
    write(out_, widened("(/,2X,A,6(/,2X,A,F10.3,A,F8.3))", 3, more_decimals(3, {s[3], s[4], s[5], s[6], s[7], s[8]})),
          {"Background parameters:", "c0 = ", d[3], " +- ", s[3], "c1 = ", d[4], " +- ", s[4], "c2 = ", d[5],
           " +- ", s[5], "c3 = ", d[6], " +- ", s[6], "c4 = ", d[7], " +- ", s[7], "c5 = ", d[8], " +- ", s[8]});
}

void Listing::agreement() {
  const FITSTA& f = r_.fit;
  // np is N-P. Rexp admits np = 0, while Gof and Nsig need it positive. Example: N-P = 1000 and
  // Residual = 1200 give Gof = sqrt(1.2) = 1.095 and Nsig = 200/sqrt(2000) = 4.47.
  const int np = f.NOBS - r_.pc.NVAR;
  const float npf = static_cast<float>(np);
  // Each factor falls back to NOFIT, printed as asterisks, when its divisor is zero or its root
  // would be of a negative number.
  const float rp = f.SUMYO != 0.0f ? 100.0f * f.SUMYD / f.SUMYO : NOFIT;
  const float rwp = f.SUMWY2 > 0.0f && f.RESID >= 0.0f ? 100.0f * std::sqrt(f.RESID / f.SUMWY2) : NOFIT;
  const float rexp = f.SUMWY2 > 0.0f && np >= 0 ? 100.0f * std::sqrt(npf / f.SUMWY2) : NOFIT;
  const float gof = np > 0 && f.RESID >= 0.0f ? std::sqrt(f.RESID / npf) : NOFIT;
  const float nsig = np > 0 ? (f.RESID - npf) / std::sqrt(2.0f * npf) : NOFIT;
  write(out_, "(/,/,2X,A,/,2X,A)", {"R-Factors:", "=========="});
  write(out_, "(/,2X,3(A,F8.2))", {"Rp  = ", shown(rp), "     Rwp = ", shown(rwp), "     Rexp = ", shown(rexp)});
  write(out_, "(/,2X,A,I8,A,F8.2,A,F8.2)", {"N-P = ", np, "     Gof = ", shown(gof), "     Nsig = ", shown(nsig)});
  write(out_, "(2(/,2X,2(A,E14.4)),/,2X,A,E14.4)",
        {"SumYdif  = ", f.SUMYD, "     SumYobs    = ", f.SUMYO, "SumYcalc = ", f.SUMYC, "     SumWYobsSQ = ",
         f.SUMWY2, "Residual = ", f.RESID});
}

void Listing::run() {
  write(out_, "(/,/,2X,A,/,2X,A)", {"New parameters and standard deviations:", std::string(39, '=')});
  // Counts of data sets and phases are held to the array sizes.
  const int nds = std::clamp(r_.job.NDSET, 0, MAXDS);
  for (int k = 1; k <= nds; ++k) {
    write(out_, "(/,2X,A,I2,A,/,2X,A)", {"Data set ", k, ":", "============"});
    const int nph = std::clamp(r_.ds.NPHASE(k), 0, MAXPH);
    PhaseVals vals[MAXPH] = {};
    int a0[MAXPH] = {}, na[MAXPH] = {};
    int first = 1;
    int nonmag = 0;
    for (int p = 1; p <= nph; ++p) {
      // Atoms of the phases lie one after another: phase p starts where the previous one ended,
      // counted with the full NATOM, and na is cut so that no index passes MAXAT.
      a0[p - 1] = first;
      na[p - 1] = std::clamp(r_.ph.NATOM(p), 0, std::max(MAXAT - first + 1, 0));
      first += r_.ph.NATOM(p);
      write(out_, "(/,2X,A,I2,A,A4,/,2X,A)", {"Phase ", p, ": ", r_.ph.PHNAME(p), "--------------"});
      // Atoms are listed once, with data set 1 and only for job type 1, while the phase values are
      // rebuilt for every data set.
      if (k == 1 && r_.job.JOBTYP == 1) atom_section(p, a0[p - 1], na[p - 1]);
      phase_values(p, k, vals[p - 1]);
      phase_section(p, k, vals[p - 1]);
      if (r_.ph.PHKIND(p) != 2) ++nonmag;
    }
    // Weight fractions need at least two non-magnetic phases.
    if (nph >= 2 && nonmag >= 2) weight_fractions(k, vals, a0, na);
    global_parameters(k);
  }
  agreement();
}

}  // namespace

void OUTRES(int u, const Records& r) { Listing(u, r).run(); }

}  // namespace zorvel
