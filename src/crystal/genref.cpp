#include "crystal/genref.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "common/formatter.h"
#include "common/stop.h"
#include "crystal/gensat.h"
#include "crystal/lpfact.h"
#include "crystal/reccel.h"
#include "symmetry/spgset.h"

namespace zorvel {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoThetaDeg = 114.59155f;  // 360/pi: theta (radians) to 2-theta (degrees)

// 1/d^2 of integer indices.
float dstar2(int h, int k, int l, const float* rmet) {
  const float hr[3] = {float(h), float(k), float(l)};
  return DSTAR2(hr, rmet);
}

// Multiplicity by index class (rows 1..14) and Laue class (columns 1..14).
constexpr int kMult[14][14] = {
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 6, 6, 2, 6, 6},          // 1: h = k = 0
    {2, 2, 2, 4, 4, 6, 6, 6, 6, 6, 6, 2, 6, 6},          // 2: h = l = 0
    {2, 4, 4, 8, 8, 6, 6, 12, 12, 12, 24, 4, 6, 12},     // 3: h = 0, k, l != 0, k != l
    {2, 2, 2, 4, 4, 6, 6, 6, 6, 6, 6, 2, 6, 6},          // 4: k = l = 0
    {2, 4, 4, 8, 8, 6, 6, 12, 12, 12, 24, 2, 6, 12},     // 5: k = 0, h, l != 0, h != l
    {2, 2, 4, 4, 8, 6, 12, 6, 12, 12, 24, 4, 6, 12},     // 6: l = 0, h, k != 0, h != k
    {2, 4, 8, 8, 16, 6, 12, 12, 24, 24, 48, 4, 6, 12},   // 7: all nonzero, all different
    {2, 4, 4, 8, 8, 6, 6, 12, 12, 12, 12, 4, 6, 6},      // 8: h = 0, k = l
    {2, 2, 4, 4, 4, 6, 6, 6, 6, 12, 12, 4, 6, 6},        // 9: l = 0, h = k
    {2, 4, 8, 8, 8, 6, 12, 12, 12, 24, 24, 4, 6, 6},     // 10: h = k != l, all nonzero
    {2, 4, 4, 8, 8, 6, 6, 12, 12, 12, 12, 2, 6, 6},      // 11: k = 0, h = l
    {2, 4, 8, 8, 16, 6, 12, 12, 24, 24, 24, 4, 6, 6},    // 12: k = l != h, all nonzero
    {2, 4, 8, 8, 16, 6, 12, 12, 24, 24, 24, 4, 6, 6},    // 13: h = l != k, all nonzero
    {2, 4, 8, 8, 8, 6, 12, 12, 12, 8, 8, 4, 2, 2}};      // 14: h = k = l

// Index class 1..14 of signed indices: the last condition that holds.
int index_class(int h, int k, int l) {
  const bool nz = h != 0 && k != 0 && l != 0;
  int c = 0;
  if (h == 0 && k == 0) c = 1;
  if (h == 0 && l == 0) c = 2;
  if (h == 0 && k != 0 && l != 0 && k != l) c = 3;
  if (k == 0 && l == 0) c = 4;
  if (k == 0 && h != 0 && l != 0 && h != l) c = 5;
  if (l == 0 && h != 0 && k != 0 && h != k) c = 6;
  if (nz && h != k && k != l && h != l) c = 7;
  if (h == 0 && k == l) c = 8;
  if (l == 0 && h == k) c = 9;
  if (nz && h == k && k != l) c = 10;
  if (k == 0 && h == l) c = 11;
  if (nz && k == l && l != h) c = 12;
  if (nz && h == l && l != k) c = 13;
  if (h == k && k == l) c = 14;
  return c;
}

// The variants of base triple (h, k, l) tested after it, by Laue class, so
// that every class of equivalent reflections is tested once.
int variants(int laue, int h, int k, int l, int (*v)[3]) {
  int n = 0;
  auto add = [&](int a, int b, int c) {
    v[n][0] = a;
    v[n][1] = b;
    v[n][2] = c;
    ++n;
  };
  switch (laue) {
    case 1:
      if (k == 0 && l == 0) break;
      if (l == 0) {
        if (h != 0) add(-h, k, 0);
      } else {
        if (h != 0) add(-h, k, l);
        if (k != 0) add(-h, -k, l);  // (0, -k, l) when h = 0
        if (h != 0 && k != 0) add(h, -k, l);
      }
      break;
    case 2:
      if (h != 0 && k != 0) add(-h, k, l);
      break;
    case 12:
      if (h != 0 && l != 0) add(-h, k, l);
      break;
    case 4:
      if (h != 0 && k != h) add(k, h, l);
      break;
    case 6:
      if (l != 0 && !(h == 0 && k == 0)) add(h, k, -l);
      break;
    case 7:
      if (l != 0 && k != h) add(h, k, -l);
      break;
    case 15:
      if (l != 0 && h != 0) add(h, k, -l);
      break;
    case 10:
      if (k != h && l != k) add(h, l, k);
      break;
    case 13:
    case 14: {
      const bool full = laue == 13;  // 3b (R); 3b m (R) keeps only the mirror-free part
      if (h == 0 && k == 0) break;
      if (h == 0 && k == l) {
        add(0, k, -k);
      } else if (h == 0) {
        if (full) add(0, l, k);
        add(0, k, -l);
        if (full) add(0, -l, k);
      } else if (h == k && k == l) {
        add(h, h, -h);
      } else if (h == k) {
        add(h, h, -l);
        add(h, -h, l);
        if (full) add(h, l, -h);
      } else if (k == l) {
        add(h, k, -k);
        if (full) add(h, -k, k);
        add(-h, k, k);
      } else {
        if (full) add(h, l, k);
        add(h, k, -l);
        if (full) add(h, -l, k);
        add(h, -k, l);
        if (full) add(h, l, -k);
        add(-h, k, l);
        if (full) add(-h, l, k);
      }
      break;
    }
    default:
      break;
  }
  return n;
}

// Translation of card s in units of 1/24 when it is a multiple of 1/24
// (every translation of the built-in tables is), else false.
bool trans24(const PhaseSym& sym, int s, int* t) {
  for (int i = 1; i <= 3; ++i) {
    const double x = double(sym.trans(i, s)) * 24.0;
    const double r = std::nearbyint(x);
    // A translation far outside the cell (from a space group file) is no
    // table entry either, and would not fit an int.
    if (std::fabs(x - r) > 1e-4 || std::fabs(r) > 1e6) return false;
    t[i - 1] = int(r);
  }
  return true;
}

}  // namespace

PhaseSym phase_sym(const SYMOPS& sym, int p) {
  PhaseSym s;
  s.LATTIC = sym.LATTIC(p).c[0];
  s.LAUE = sym.LAUE(p);
  s.CENTRO = sym.CENTRO(p);
  s.NSYM = sym.NSYM(p);
  s.ROT = sym.ROT.at(1, 1, 1, p);
  s.TRANS = sym.TRANS.at(1, 1, p);
  return s;
}

RefBlock ref_block(REFLS& rf, int ids, int iref0, int iph) {
  RefBlock b;
  b.room = MAXREF - (iref0 - 1);
  b.iph = iph;
  b.ids = ids;
  const int r0 = b.room > 0 ? iref0 : 1;  // a full list gets empty slices
  const int n = b.room > 0 ? b.room : 0;
  b.RFHKL = {rf.RFHKL.at(1, r0, ids), n};
  b.RFTHET = {rf.RFTHET.at(r0, ids), n};
  b.RFLP = {rf.RFLP.at(r0, ids), n};
  b.RFFWHM = {rf.RFFWHM.at(r0, ids), n};
  b.RFSAT = {rf.RFSAT.at(1, r0, ids), n};
  b.RFHMAG = {rf.RFHMAG.at(1, 1), n};
  return b;
}

// Lattice absences by the exact integer condition of each centring letter
// (the sum over the lattice points vanishes exactly when these fail).
int CENEXT(int h, int k, int l, char letter) {
  auto odd = [](int x) { return (x % 2) != 0; };
  switch (letter) {
    case 'I': return odd(h + k + l) ? 1 : 0;
    case 'A': return odd(k + l) ? 1 : 0;
    case 'B': return odd(h + l) ? 1 : 0;
    case 'C': return odd(h + k) ? 1 : 0;
    case 'F': return (odd(h + k) || odd(h + l) || odd(k + l)) ? 1 : 0;
    case 'R': return ((-h + k + l) % 3 != 0) ? 1 : 0;  // obverse setting
    default: return 0;
  }
}

// An operation that leaves h fixed (or, for a half list, turns it into -h)
// extinguishes h when h.t is not an integer. With q, an operation counts only
// when it keeps q as well (q R = q, or q R = -q for the -R of a half list).
int SPGEXT(int h, int k, int l, const PhaseSym& sym, const float* q) {
  const int hv[3] = {h, k, l};
  for (int s = 1; s <= sym.NSYM; ++s) {
    int hp[3];
    for (int i = 1; i <= 3; ++i)
      hp[i - 1] = sym.rot(1, i, s) * h + sym.rot(2, i, s) * k + sym.rot(3, i, s) * l;
    bool same = hp[0] == h && hp[1] == k && hp[2] == l;
    bool minus = sym.CENTRO == 2 && hp[0] == -h && hp[1] == -k && hp[2] == -l;
    if (q && (same || minus)) {
      bool qsame = true, qminus = true;
      for (int i = 1; i <= 3; ++i) {
        const float qp = float(sym.rot(1, i, s)) * q[0] + float(sym.rot(2, i, s)) * q[1] +
                         float(sym.rot(3, i, s)) * q[2];
        qsame = qsame && std::fabs(qp - q[i - 1]) < 1e-5f;
        qminus = qminus && std::fabs(qp + q[i - 1]) < 1e-5f;
      }
      same = same && qsame;
      minus = minus && qminus;
    }
    if (!same && !minus) continue;
    int t[3];
    if (trans24(sym, s, t)) {
      if ((hv[0] * t[0] + hv[1] * t[1] + hv[2] * t[2]) % 24 != 0) return 1;
    } else {
      const double phi = double(h) * sym.trans(1, s) + double(k) * sym.trans(2, s) +
                         double(l) * sym.trans(3, s);
      if (std::fabs(phi - std::nearbyint(phi)) > 1e-5) return 1;
    }
  }
  return 0;
}

int MULTIP(int h, int k, int l, int laue) {
  int ic = index_class(h, k, l);
  int col = laue;
  if (laue == 15) {
    col = 7;
    if (ic == 3 || ic == 5 || ic == 8)
      ic = 10;
    else if (ic == 10 || ic == 14)
      ic = 3;
  }
  if (col < 1 || col > 14) return 1;
  if (laue == 14 && (ic == 3 || ic == 5 || ic == 6)) {
    const int a = std::abs(h), b = std::abs(k), c = std::abs(l);
    if ((ic == 3 && b == c) || (ic == 5 && a == c) || (ic == 6 && a == b)) return 6;
  }
  return kMult[ic - 1][col - 1];
}

float window_theta(const GenWindow& win, float dst2, int c) {
  const float s = dst2 * win.wave[c - 1] * win.wave[c - 1] / 4.0f;
  if (!(s < 1.0f)) return -1.0f;
  const float theta = float(std::asin(std::sqrt(double(s))));
  const float tt = theta * kTwoThetaDeg;
  if (tt < win.ttlo || tt > win.tthi) return -1.0f;
  return theta;
}

void add_reflection(const GenWindow& win, float dst2, int h, int k, int l, int m, int mult,
                    const RefBlock& out, int& NREFPH, const float* H, bool hint) {
  for (int c = 1; c <= win.ncomp; ++c) {
    const float theta = window_theta(win, dst2, c);
    if (theta < 0.0f) continue;
    if (NREFPH >= out.room && out.full) {
      *out.full = true;
      return;
    }
    if (NREFPH >= out.room) {
      Unit& u6 = unit(6);
      begin_message();
      if (hint)
        write(u6, "(/,2X,A,/,2X,A)", {"Too many reflections!!!", "Please, select a smaller theta region."});
      else
        write(u6, "(/,2X,A)", {"Too many reflections!!!"});
      write(u6, "(2X,A,I2,A,I2,A,I5,A)",
            {"Phase ", out.iph, " of data set ", out.ids, ": a data set holds at most ", MAXREF,
             " reflections."});
      // A spacing above 40 A or a wavelength below 0.35 A: most often a
      // value in the wrong unit, ten times off.
      const float dmax = 1.0f / std::fmin(win.rmet[0], std::fmin(win.rmet[1], win.rmet[2]));
      if (dmax > 40.0f || win.wave[0] < 0.35f)
        write(u6, "(2X,A)",
              {"Wavelength " + exact_text(win.wave[0]) + " A, largest lattice spacing " + exact_text(dmax) +
               " A: one of them ten times off (nm for A) gives a thousand times the reflections."});
      stop();
    }
    ++NREFPH;
    const int r = NREFPH;
    out.RFTHET(r) = theta;
    out.RFHKL(1, r) = h;
    out.RFHKL(2, r) = k;
    out.RFHKL(3, r) = l;
    out.RFHKL(4, r) = m;
    out.RFHKL(5, r) = c;
    out.RFHKL(6, r) = mult;
    if (H)
      for (int i = 1; i <= 3; ++i) out.RFHMAG(i, r) = H[i - 1];
  }
}

void GENHKL(const PhaseSym& sym, int LAUECU, const GenWindow& win, const RefBlock& out,
            int& NREFPH) {
  const int hmax = int(win.dstmax * win.cell[0]);
  const int kmax = int(win.dstmax * win.cell[1]);
  const int lmax = int(win.dstmax * win.cell[2]);
  const int c = LAUECU;
  const int fk = (c == 4 || c == 5 || c == 7 || c == 9 || c == 10 || c == 11 || c == 13 ||
                  c == 14 || c == 15) ? 1 : 0;
  const int fl = (c == 10 || c == 11 || c == 13 || c == 14) ? 1 : 0;
  NREFPH = 0;
  int v[8][3];
  for (int h = 0; h <= hmax; ++h) {
    for (int k = fk * h; k <= kmax; ++k) {
      if ((c == 6 || c == 8) && h > 0 && k == 0) continue;
      for (int l = fl * k; l <= lmax; ++l) {
        v[0][0] = h;
        v[0][1] = k;
        v[0][2] = l;
        const int n = 1 + variants(c, h, k, l, v + 1);
        for (int j = 0; j < n; ++j) {
          const int H = v[j][0], K = v[j][1], L = v[j][2];
          if (CENEXT(H, K, L, sym.LATTIC) || SPGEXT(H, K, L, sym)) continue;
          add_reflection(win, dstar2(H, K, L, win.rmet), H, K, L, 0, MULTIP(H, K, L, c), out, NREFPH);
        }
      }
    }
  }
}

// Stable sort of an index permutation by angle (equal angles keep their
// generation order), then the records and angles are permuted.
void THSORT(const RefBlock& out, int n) {
  if (n <= 1) return;
  if (n > MAXREF) n = MAXREF;
  // Work arrays of the sort, kept for the run (no allocation per call).
  static int idx[MAXREF];
  static int hkl[7 * MAXREF];
  static float th[MAXREF];
  static int tmp[MAXREF];
  for (int i = 0; i < n; ++i) idx[i] = i + 1;
  // Bottom-up merge sort: the left run wins ties, so the sort is stable.
  for (int width = 1; width < n; width *= 2) {
    for (int lo = 0; lo < n; lo += 2 * width) {
      const int mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      int i = lo, j = mid, k = lo;
      while (i < mid && j < hi) tmp[k++] = out.RFTHET(idx[j]) < out.RFTHET(idx[i]) ? idx[j++] : idx[i++];
      while (i < mid) tmp[k++] = idx[i++];
      while (j < hi) tmp[k++] = idx[j++];
    }
    std::copy(tmp, tmp + n, idx);
  }
  for (int i = 0; i < n; ++i) {
    th[i] = out.RFTHET(idx[i]);
    for (int j = 1; j <= 7; ++j) hkl[7 * i + j - 1] = out.RFHKL(j, idx[i]);
  }
  for (int i = 0; i < n; ++i) {
    out.RFTHET(i + 1) = th[i];
    for (int j = 1; j <= 7; ++j) out.RFHKL(j, i + 1) = hkl[7 * i + j - 1];
  }
}

GenWindow gen_window(const float* cell, const float* wave, float TTGLO, float TTGHI) {
  GenWindow win;
  const float l1 = wave[0], l2 = wave[1];
  win.wave[0] = l1;
  win.wave[1] = l2;
  win.ncomp = (l2 <= 0.001f || l2 == l1) ? 1 : 2;
  win.dstmax = 2.0f * float(std::sin(double(TTGHI) * kPi / 360.0f)) / l1;
  if (l2 > 0.001f && l2 < l1) win.dstmax *= l1 / l2;
  win.tthi = TTGHI;
  win.ttlo = l2 > l1 ? TTGLO * (l1 / l2) * (l1 / l2) : TTGLO;
  for (int i = 0; i < 6; ++i) win.cell[i] = cell[i];
  // The reader accepts a wavelength of 0, which would make the index box
  // infinite; a box beyond kMaxIndex is no powder pattern either.
  const float amax = std::fmax(cell[0], std::fmax(cell[1], cell[2]));
  if (!(l1 > 0.0f) || !(win.dstmax * amax <= float(kMaxIndex))) {
    write(unit(6), "(/,2X,A,/,2X,A,I5,A)",
          {"ERROR: Wavelength too small for the reflection generation:",
           "indices above ", kMaxIndex, " would be needed."});
    stop();
  }
  RECCEL(cell, win.rmet);
  return win;
}

// The echo shows the angles as given; the report says where a default
// takes their place (once per data set: the default is written back).
void LPDEFS(int GEOM, float l1, float& MONANG, float& ANAANG) {
  auto monochromator = [&](float angle, const char* geometry) {
    if (MONANG > 10.0f) return;
    MONANG = angle;
    write(unit(6), "(/,2X,A,F8.4,3A)",
          {"Monochromator angle of 10 degrees or less: ", MONANG, " degrees used (", geometry,
           "); 180 for no monochromator"});
  };
  if (GEOM == 1 || GEOM == 2 || GEOM == 6) {
    monochromator(27.2f, "Guinier");
  } else if (GEOM == 3) {
    monochromator(28.06f, "Bragg-Brentano");
  } else if (GEOM == 4 && ANAANG < 0.01f) {
    // 2 arcsin(0.15373 lambda1); wavelengths beyond the arcsine's reach take 180 degrees.
    const double x = std::fmin(1.0, 0.15373 * double(l1));
    ANAANG = float(std::asin(x)) * kTwoThetaDeg;
    write(unit(6), "(/,2X,A,F8.4,A)",
          {"Analysator angle below 0.01 degrees: 2 arcsin(0.15373 lambda1) = ", ANAANG, " degrees used"});
  }
}

namespace {

// Full width at 2-theta tt (degrees) from U, V, W, 0 where there is none.
float width_at(const float* UVW, float tt) {
  const double s = FWHM2(UVW[0], UVW[1], UVW[2], tt / kTwoThetaDeg);
  return s > 0.0 ? float(std::sqrt(s)) : 0.0f;
}

// The generation limits that take in every window reaching lo..hi: a
// reflection outside the range reaches PKBASE widths at the range's nearer
// end into it, and from no further than half way to 0 or 180 degrees
// (PKREACH).
void widened(const float* UVW, float PKBASE, float lo, float hi, float& glo, float& ghi) {
  glo = lo;
  ghi = hi;
  if (!(PKBASE > 0.0f)) return;
  // A hundredth of a degree more: the filter below is the exact test.
  glo = std::fmax(std::fmax(lo - PKBASE * width_at(UVW, lo), 0.5f * lo) - 0.01f, 0.0f);
  ghi = std::fmin(std::fmin(hi + PKBASE * width_at(UVW, hi), 0.5f * (hi + 180.0f)) + 0.01f, 179.999f);
}

// Generation into `out`: the generator of the phase kind, the sort, the
// windows (with PKBASE > 0) and then LP, FWHM and coincidence slots. The
// count in NREFPH; false where `quiet` must keep the old list.
bool generate(int PHKIND, const PhaseSym& sym, int LAUECU, int SATORD, const float* UVW, const float* q,
              const float* cell, const float* wave, float TTGLO, float TTGHI, float PKBASE, const RefBlock& out,
              int& NREFPH, bool quiet) {
  float glo, ghi;
  widened(UVW, PKBASE, TTGLO, TTGHI, glo, ghi);
  const GenWindow win = gen_window(cell, wave, glo, ghi);
  NREFPH = 0;
  if (PHKIND == 1)
    GENSAT(sym, LAUECU, SATORD, win, q, out, NREFPH);
  else if (PHKIND == 2)
    GENMAG(sym, LAUECU, win, q, out, NREFPH);
  else
    GENHKL(sym, LAUECU, win, out, NREFPH);
  if (out.full && *out.full) return false;
  THSORT(out, NREFPH);
  if (PKBASE > 0.0f) {
    // Only the windows that reach the range stay, in the float arithmetic of
    // the point assignment: those inside the range, and those outside whose
    // reach at the range's end (PKREACH) meets it. A reflection near 180
    // degrees, whose own width diverges, is thus never in the list (none
    // beyond half way from the data's end to 180), and a reflection enters or
    // leaves the list only where its window just touches the data, so that
    // a new list leaves chi^2 as it was. An end without a width reaches
    // nothing.
    int n = 0;
    for (int r = 1; r <= NREFPH; ++r) {
      const float th = out.RFTHET(r);
      const float c = th * kTwoThetaDeg;
      const bool inside = c >= TTGLO && c <= TTGHI;
      const float reach = PKREACH(PKBASE, UVW[0], UVW[1], UVW[2], 0.0f, c, TTGLO, TTGHI);
      if (!inside && !(reach >= 0.0f && c - reach <= TTGHI && c + reach >= TTGLO)) continue;
      ++n;
      if (n == r) continue;
      out.RFTHET(n) = th;
      for (int j = 1; j <= 7; ++j) out.RFHKL(j, n) = out.RFHKL(j, r);
    }
    NREFPH = n;
  }
  if (NREFPH == 0 && quiet) return false;
  for (int r = 1; r <= NREFPH; ++r) {
    const float th = out.RFTHET(r);
    if (quiet && !(FWHM2(UVW[0], UVW[1], UVW[2], th) > 0.0)) return false;
  }
  return true;
}

void complete(int PHKIND, const PhaseSym& sym, int GEOM, int SATORD, const float* UVW, const float* q,
              float MONANG, float ANAANG, const RefBlock& out, int NREFPH) {
  for (int r = 1; r <= NREFPH; ++r) {
    const float th = out.RFTHET(r);
    if (PHKIND == 1) SATCOI(&out.RFHKL(1, r), SATORD, q, sym, &out.RFSAT(1, r));
    out.RFLP(r) = LPFACT(GEOM, MONANG, ANAANG, th);
    out.RFFWHM(r) = FWHMTH(UVW[0], UVW[1], UVW[2], th);
  }
}

}  // namespace

bool GENQUI(int PHKIND, const PhaseSym& sym, int LAUECU, int GEOM, int SATORD, const float* UVW, const float* q,
            const float* cell, const float* wave, float MONANG, float ANAANG, float TTGLO, float TTGHI,
            float PKBASE, const RefBlock& out, int& NREFPH) {
  if (LAUECU < 1 || LAUECU > 15 || !out.full) return false;
  *out.full = false;
  if (!generate(PHKIND, sym, LAUECU, SATORD, UVW, q, cell, wave, TTGLO, TTGHI, PKBASE, out, NREFPH, true))
    return false;
  complete(PHKIND, sym, GEOM, SATORD, UVW, q, MONANG, ANAANG, out, NREFPH);
  return true;
}

void GENREF(int PHKIND, const PhaseSym& sym, int LAUECU, int GEOM, int SATORD,
            const float* UVW, const float* q, const float* cell, const float* wave,
            float& MONANG, float& ANAANG, float TTGLO, float TTGHI, const RefBlock& out,
            int& NREFPH, float PKBASE) {
  Unit& u6 = unit(6);
  if (LAUECU < 1 || LAUECU > 15) {
    write(u6, "(/,2X,A,I2,/)", {"Unknown Laue group : ", LAUECU});
    stop();
  }
  write(u6, "(/,2X,A,A,A)",
        {"Laue symmetry ", launam(LAUECU), " will be used to generate indices."});
  if (PHKIND > 0) write(u6, "(2X,A,3F9.5)", {"Wave vector = ", q[0], q[1], q[2]});

  const float l1 = wave[0];

  const char* cond = nullptr;
  switch (sym.LATTIC) {
    case 'P': cond = "No extinction"; break;
    case 'I': cond = "h, k and l only with h + k + l = 2n"; break;
    case 'A': cond = "h, k and l only with k + l = 2n"; break;
    case 'B': cond = "h, k and l only with h + l = 2n"; break;
    case 'C': cond = "h, k and l only with h + k = 2n"; break;
    case 'F': cond = "h, k and l only with h + k = 2n, h + l = 2n and k + l = 2n"; break;
    case 'R': cond = "h, k and l only with -h + k + l = 3n"; break;
    default: break;
  }
  if (cond) write(u6, "(2X,A)", {cond});

  generate(PHKIND, sym, LAUECU, SATORD, UVW, q, cell, wave, TTGLO, TTGHI, PKBASE, out, NREFPH, false);
  if (NREFPH == 0) {
    // No spacing of the cell reaches lambda / 2: most often a wavelength
    // or a cell given in nm, ten times off.
    const float amax = std::fmax(cell[0], std::fmax(cell[1], cell[2]));
    if (2.0f * amax < l1 * 1.0001f || amax < 1.0f) {
      write(u6, "(/,2X,A,F8.3,A,F8.3,/,2X,A,/)",
            {"No reflections in the 2theta region ", TTGLO, " - ", TTGHI,
             "The largest cell edge, " + exact_text(amax) + " A, is short against the wavelength, " +
                 exact_text(l1) + " A: is one of them ten times off (given in nm, not in A)?"});
    } else {
      write(u6, "(/,2X,A,F8.3,A,F8.3,/)", {"No reflections in the 2theta region ", TTGLO, " - ", TTGHI});
    }
    stop();
  }
  write(u6, "(/,2X,A,I6)", {"Number of reflections : ", NREFPH});

  LPDEFS(GEOM, l1, MONANG, ANAANG);
  complete(PHKIND, sym, GEOM, SATORD, UVW, q, MONANG, ANAANG, out, NREFPH);
}

}  // namespace zorvel
