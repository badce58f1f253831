// Structure factors of displacively modulated phases (MODSF, SFCONT) and
// the Bessel functions of integer order.
//
// Bessel values are formed in double precision: the downward recurrence
// rescales by 1e10 and would overflow in float long before its end.

#include <algorithm>
#include <cmath>
#include <vector>

#include "crystal/lpfact.h"
#include "crystal/reccel.h"
#include "crystal/strfac.h"

namespace zorvel {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Horner's scheme, constant term first.
template <int N>
double poly(const double (&c)[N], double y) {
  double v = c[N - 1];
  for (int i = N - 2; i >= 0; --i) v = v * y + c[i];
  return v;
}

// The atom and wave slices of the modulation data (local atom a, 1-based).
struct ModView {
  const SFARGS& s;
  float wvpar(int i, int w, int a) const { return s.WVPAR[(i - 1) + 2 * (w - 1) + 2 * MAXBV * (a - 1)]; }
  float wvvec(int c, int n, int w, int a) const {
    return s.WVVEC[(c - 1) + 6 * (n - 1) + 6 * MAXPOS * (w - 1) + 6 * MAXPOS * MAXBV * (a - 1)];
  }
  float pos(int i, int n, int a) const { return s.POSXYZ[(i - 1) + 3 * (n - 1) + 3 * MAXPOS * (a - 1)]; }
  float tv(int i, int n, int a) const { return s.POSTV[(i - 1) + 3 * (n - 1) + 3 * MAXPOS * (a - 1)]; }
  int npos(int a) const { return std::max(0, std::min(s.NPOS[a - 1], MAXPOS)); }
  int nwave(int a) const { return std::max(0, std::min(s.NWAVE[a - 1], MAXBV)); }
  int wvvar(int i, int w, int a) const { return s.WVVAR[(i - 1) + 2 * (w - 1) + 2 * MAXBV * (a - 1)]; }
  float wvcoef(int i, int w, int a) const { return s.WVCOEF[(i - 1) + 2 * (w - 1) + 2 * MAXBV * (a - 1)]; }
};

// The displacement direction of each wave and position split by its
// component phases, e_i cos(psi_i + phi_w) and e_i sin(psi_i + phi_w): fixed
// within one call of MODSF, so the cosines are not taken again for every
// reflection and order.
struct WaveDirs {
  std::vector<double> v;   // 6 per (atom, position, wave)
  int base[MAXAT + 1] = {};
  const double* at(int a, int n, int w, int nw) const { return &v[base[a - 1] + 6 * ((n - 1) * nw + (w - 1))]; }
};
WaveDirs g_dirs;

void wave_dirs(const SFARGS& s) {
  const ModView mv{s};
  int total = 0;
  for (int a = 1; a <= s.NATOM; ++a) {
    g_dirs.base[a - 1] = total;
    total += 6 * mv.npos(a) * mv.nwave(a);
  }
  g_dirs.v.resize(total);
  for (int a = 1; a <= s.NATOM; ++a)
    for (int n = 1; n <= mv.npos(a); ++n)
      for (int w = 1; w <= mv.nwave(a); ++w) {
        double* d = &g_dirs.v[g_dirs.base[a - 1] + 6 * ((n - 1) * mv.nwave(a) + (w - 1))];
        const double ph = mv.wvpar(2, w, a);
        for (int i = 1; i <= 3; ++i) {
          const double e = mv.wvvec(i, n, w, a), arg = mv.wvvec(3 + i, n, w, a) + ph;
          d[i - 1] = e * std::cos(arg);
          d[2 + i] = e * std::sin(arg);
        }
      }
}

// Per-wave derivative sums of one atom within SFCONT.
struct WaveSums {
  double p[4][2][MAXBV];  // P1..P4 for the amplitude (0) and the phase (1)
};

// What the Friedel mean of one reflection needs, summed over its orders:
// the sums A1 = sum fr C, B1 = sum fr S, A2 = sum fi C, B2 = sum fi S, and
// per atom its scattering parts (per unit occupancy too), its position sums
// C, S and their derivatives by each wave's amplitude and phase.
struct ModFriedel {
  double A1, B1, A2, B2;
  double fr[MAXAT], fi[MAXAT], fr1[MAXAT], fi1[MAXAT], C[MAXAT], S[MAXAT];
  double dc[MAXAT][2][MAXBV], ds[MAXAT][2][MAXBV];
};
ModFriedel g_fried;

void clear_friedel(const SFARGS& s) {
  const ModView mv{s};
  ModFriedel& f = g_fried;
  f.A1 = f.B1 = f.A2 = f.B2 = 0.0;
  for (int a = 0; a < s.NATOM; ++a) {
    f.C[a] = f.S[a] = 0.0;
    for (int i = 0; i < 2; ++i)
      for (int w = 0; w < mv.nwave(a + 1); ++w) f.dc[a][i][w] = f.ds[a][i][w] = 0.0;
  }
}

// The contribution A_m, B_m of satellite order m at real indices H to one
// reflection; its derivatives accumulate in DADATM/DBDATM rows 4 and 5 (row 5
// per unit occupancy) and DADWAV/DBDWAV.
void SFCONT(const SFARGS& s, const double H[3], int m, double s2, double& am, double& bm, bool friedel) {
  const ModView mv{s};
  SFDERV& sd = *s.SFD;
  const double q[3] = {s.PHPAR(11), s.PHPAR(12), s.PHPAR(13)};
  const bool xray = s.RADTYP == 1;
  static WaveSums ws;
  static double dx[2][MAXBV], dy[2][MAXBV];
  double sfrc = 0.0, sfrs = 0.0, sfic = 0.0, sfis = 0.0;
  for (int a = 1; a <= s.NATOM; ++a) {
    const int ty = s.ATTYPE(a);
    double f0 = 0.0;
    if (xray) {
      const float* c = &s.SFCOEF(1, ty);
      f0 = c[8] + c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) +
           c[6] * std::exp(-c[7] * s2);
    }
    const double w1 = std::exp(-double(s.ATPAR(4, a)) * s2);
    const double w = s.ATPAR(5, a) * w1;
    const double fr = (f0 + s.FPRIM(ty)) * w, fi = double(s.FDPRIM(ty)) * w;
    const double fr1 = (f0 + s.FPRIM(ty)) * w1, fi1 = double(s.FDPRIM(ty)) * w1;
    const int nw = mv.nwave(a);
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 2; ++i)
        for (int wv = 0; wv < nw; ++wv) ws.p[k][i][wv] = 0.0;
    double C = 0.0, S = 0.0;
    for (int n = 1; n <= mv.npos(a); ++n) {
      double tau = 0.0, phi0 = 0.0;
      for (int i = 1; i <= 3; ++i) {
        tau += mv.tv(i, n, a) * q[i - 1];
        phi0 += H[i - 1] * mv.pos(i, n, a);
      }
      // The t-vector is a lattice translation in cell units: the wave's
      // phase moves by 2 pi q.t along it.
      tau *= kTwoPi;
      phi0 *= kTwoPi;
      double X = 0.0, Y = 0.0;
      for (int wv = 1; wv <= nw; ++wv) {
        const double u = mv.wvpar(1, wv, a);
        const double* d = g_dirs.at(a, n, wv, nw);
        const double cw = kTwoPi * (H[0] * d[0] + H[1] * d[1] + H[2] * d[2]);
        const double sw = kTwoPi * (H[0] * d[3] + H[1] * d[4] + H[2] * d[5]);
        X += u * cw;
        Y += u * sw;
        dx[0][wv - 1] = cw;
        dx[1][wv - 1] = -u * sw;
        dy[0][wv - 1] = sw;
        dy[1][wv - 1] = u * cw;
      }
      const double r2 = X * X + Y * Y;
      const double R = r2 > 0.0 ? std::sqrt(r2) : 0.0;
      const double Phi = Y != 0.0 ? std::atan2(Y, X) : (X >= 0.0 ? 0.0 : kPi);
      const double J = BESSEL(-m, R), Jm = BESSEL(-m - 1, R), Jp = BESSEL(1 - m, R);
      const double beta = phi0 - m * (Phi + tau + kPi / 2.0);
      const double cb = std::cos(beta), sb = std::sin(beta);
      C += J * cb;
      S += J * sb;
      if (R > 0.0) {
        for (int wv = 0; wv < nw; ++wv)
          for (int i = 0; i < 2; ++i) {
            const double dJ = (Jm - Jp) / 2.0 * (X * dx[i][wv] + Y * dy[i][wv]) / R;
            const double db = -m * (X * dy[i][wv] - Y * dx[i][wv]) / r2;
            ws.p[0][i][wv] += cb * dJ;
            ws.p[1][i][wv] += sb * dJ;
            ws.p[2][i][wv] += J * cb * db;
            ws.p[3][i][wv] += J * sb * db;
          }
      }
    }
    sd.DADATM(4, a) = static_cast<float>(sd.DADATM(4, a) + (fr * C - fi * S));
    sd.DBDATM(4, a) = static_cast<float>(sd.DBDATM(4, a) + (fr * S + fi * C));
    sd.DADATM(5, a) = static_cast<float>(sd.DADATM(5, a) + (fr1 * C - fi1 * S));
    sd.DBDATM(5, a) = static_cast<float>(sd.DBDATM(5, a) + (fr1 * S + fi1 * C));
    for (int wv = 1; wv <= nw; ++wv)
      for (int i = 1; i <= 2; ++i) {
        const double p1 = ws.p[0][i - 1][wv - 1], p2 = ws.p[1][i - 1][wv - 1];
        const double p3 = ws.p[2][i - 1][wv - 1], p4 = ws.p[3][i - 1][wv - 1];
        sd.DADWAV(i, wv, a) = static_cast<float>(sd.DADWAV(i, wv, a) + ((p1 - p4) * fr - (p2 + p3) * fi));
        sd.DBDWAV(i, wv, a) = static_cast<float>(sd.DBDWAV(i, wv, a) + ((p2 + p3) * fr + (p1 - p4) * fi));
        if (friedel) {
          g_fried.dc[a - 1][i - 1][wv - 1] += p1 - p4;
          g_fried.ds[a - 1][i - 1][wv - 1] += p2 + p3;
        }
      }
    if (friedel) {
      ModFriedel& f = g_fried;
      f.fr[a - 1] = fr;
      f.fi[a - 1] = fi;
      f.fr1[a - 1] = fr1;
      f.fi1[a - 1] = fi1;
      f.C[a - 1] += C;
      f.S[a - 1] += S;
      f.A1 += fr * C;
      f.B1 += fr * S;
      f.A2 += fi * C;
      f.B2 += fi * S;
    }
    sfrc += fr * C;
    sfrs += fr * S;
    sfic += fi * C;
    sfis += fi * S;
  }
  am = sfrc - sfis;
  bm = sfic + sfrs;
}

}  // namespace

double BESSJ0(double x) {
  const double ax = std::fabs(x);
  if (ax < 8.0) {
    static const double n[6] = {57568490574.0, -13362590354.0, 651619640.7, -11214424.18, 77392.33017, -184.9052456};
    static const double d[6] = {57568490411.0, 1029532985.0, 9494680.718, 59272.64853, 267.8532712, 1.0};
    const double y = x * x;
    return poly(n, y) / poly(d, y);
  }
  static const double p[5] = {1.0, -0.001098628627, 2.734510407e-5, -2.073370639e-6, 2.093887211e-7};
  static const double q[5] = {-0.01562499995, 1.430488765e-4, -6.911147651e-6, 7.621095161e-7, -9.34945152e-8};
  const double z = 8.0 / ax, y = z * z;
  const double xi = ax - double(0.7853982f);
  return std::sqrt(double(0.6366197f) / ax) * (std::cos(xi) * poly(p, y) - z * std::sin(xi) * poly(q, y));
}

double BESSJ1(double x) {
  const double ax = std::fabs(x);
  if (ax < 8.0) {
    static const double n[6] = {72362614232.0, -7895059235.0, 242396853.1, -2972611.439, 15704.4826, -30.16036606};
    static const double d[6] = {144725228442.0, 2300535178.0, 18583304.74, 99447.43394, 376.9991397, 1.0};
    const double y = x * x;
    return x * poly(n, y) / poly(d, y);
  }
  static const double p[5] = {1.0, 0.00183105, -3.516396496e-5, 2.457520174e-6, -2.40337019e-7};
  static const double q[5] = {0.04687499995, -2.002690873e-4, 8.449199096e-6, -8.8228987e-7, 1.05787412e-7};
  const double z = 8.0 / ax, y = z * z;
  const double xi = ax - double(2.356194f);
  const double v = std::sqrt(double(0.6366197f) / ax) * (std::cos(xi) * poly(p, y) - z * std::sin(xi) * poly(q, y));
  return x < 0.0 ? -v : v;
}

double BESSJ(int n, double x) {
  // For small x the downward recurrence grows by up to M t per step, faster
  // than its rescaling by 1e10 takes back, and overflows; two terms of the
  // power series are exact there to double precision.
  if (x < 1e-4) {
    double v = 1.0;
    for (int j = 1; j <= n; ++j) v *= x / (2.0 * j);
    return v * (1.0 - x * x / (4.0 * (n + 1)));
  }
  const double t = 2.0 / x;
  if (x > n) {
    double jm = BESSJ0(x), j0 = BESSJ1(x);
    for (int j = 1; j <= n - 1; ++j) {
      const double jp = j * t * j0 - jm;
      jm = j0;
      j0 = jp;
    }
    return j0;
  }
  const int M = 2 * ((n + static_cast<int>(std::sqrt(40.0 * n))) / 2);
  double b = 1.0, bp = 0.0, ans = 0.0, sum = 0.0;
  bool even = false;
  for (int j = M; j >= 1; --j) {
    const double bm = j * t * b - bp;
    bp = b;
    b = bm;
    if (std::fabs(b) > 1e10) {
      b *= 1e-10;
      bp *= 1e-10;
      ans *= 1e-10;
      sum *= 1e-10;
    }
    if (even) sum += b;
    even = !even;
    if (j == n) ans = bp;
  }
  sum = 2.0 * sum - b;
  return ans / sum;
}

float BESSEL(int n, double x) {
  const int a = n < 0 ? -n : n;
  double v;
  if (a == 0) v = BESSJ0(x);
  else if (a == 1) v = BESSJ1(x);
  else v = x > 0.0 ? BESSJ(a, x) : 0.0;
  if (n < 0 && (a % 2) == 1) v = -v;
  return static_cast<float>(v);
}

void MODSF(const SFARGS& a) {
  const Slice<const float>& ph = a.PHPAR;
  double gs[3][3], cq[6];
  sf_metric(ph, a.ANITYP, gs, cq);  // no anisotropic factor: the positions replace the atom
  const bool po = ph(6) != 0.0f || ph(7) != 0.0f || a.PHVAR(6) != 0 || a.PHVAR(7) != 0;
  const float qv[3] = {ph(11), ph(12), ph(13)};
  const float U = ph(8), V = ph(9), W = ph(10);
  const ModView mv{a};
  SFDERV& sd = *a.SFD;
  const int nat = a.NATOM;
  const int nvar = a.NVAR;
  const bool friedel = sf_friedel(a);
  wave_dirs(a);

  for (int r = 1; r <= a.NREFPH; ++r) {
    const int mr = a.RFHKL(4, r);
    // h + m q in double: the position follows a refined q smoothly.
    const double h[3] = {a.RFHKL(1, r) + double(mr) * qv[0], a.RFHKL(2, r) + double(mr) * qv[1],
                         a.RFHKL(3, r) + double(mr) * qv[2]};
    SFANG g;
    if (!sf_angles(a, gs, h, r, U, V, W, g)) return;
    const double s2 = g.s2, tant = g.tant;
    const float fwhm = g.fwhm;

    for (int i = 1; i <= nat; ++i) {
      sd.DADATM(4, i) = sd.DBDATM(4, i) = sd.DADATM(5, i) = sd.DBDATM(5, i) = 0.0f;
      for (int wv = 1; wv <= mv.nwave(i); ++wv)
        for (int j = 1; j <= 2; ++j) sd.DADWAV(j, wv, i) = sd.DBDWAV(j, wv, i) = 0.0f;
    }
    double A = 0.0, B = 0.0;
    if (friedel) clear_friedel(a);
    for (int slot = 1; slot <= NSATSL; ++slot) {
      const int m = a.RFSAT(slot, r);
      if (m == 999) break;
      double am = 0.0, bm = 0.0;
      SFCONT(a, h, m, s2, am, bm, friedel);
      A += am;
      B += bm;
    }
    double f2 = A * A + B * B;
    const ModFriedel& fm = g_fried;
    if (friedel) sf_friedel_parts(fm.A1, fm.B1, fm.A2, fm.B2, A, B, f2);
    // The derivative of the Friedel mean, (d|F(h)|^2 + d|F(-h)|^2) / 4, from
    // the atom's derivatives gx, gy of its sums C, S with its parts fr, fi.
    auto mean_del = [&](double gx, double gy, double fr, double fi) {
      return gx * (fm.A1 * fr + fm.A2 * fi) + gy * (fm.B1 * fr + fm.B2 * fi);
    };
    a.RFA(r) = static_cast<float>(A);
    a.RFB(r) = static_cast<float>(B);
    const SFROW t = sf_intensity(a, gs, po, r, h, s2, tant, fwhm, f2);
    const double y = t.y, pf = t.pf, I = t.I;

    if (nvar <= 0) continue;
    Slice<float> dy = a.DYDA;
    auto add = [&](int v, double e) {
      if (v != 0 && v <= sf_rows(a)) dy(v) = static_cast<float>(dy(v) + e);
    };
    SFPHDV(a, t);
    // Wave vector: the position of the satellite moves with m q.
    const double D = 28.64789 * tant / s2 * I;
    for (int i = 1; i <= 3; ++i) {
      const int v = a.DROW ? a.DROW->ph[9 + i] : a.PHVAR(10 + i);
      if (v == 0) continue;
      const double gh = gs[i - 1][0] * h[0] + gs[i - 1][1] * h[1] + gs[i - 1][2] * h[2];
      add(v, a.PHCOEF(10 + i) * D * mr * gh);
    }
    const double wp = y * pf;
    for (int i = 1; i <= nat; ++i) {
      const int n = i - 1;
      if (const int v = a.ATVAR(4, i))
        add(v, -a.ATCOEF(4, i) * wp * 2.0 * s2 *
                   (friedel ? mean_del(fm.C[n], fm.S[n], fm.fr[n], fm.fi[n])
                            : A * sd.DADATM(4, i) + B * sd.DBDATM(4, i)));
      // Row 5 holds the contribution per unit occupancy: no division by N.
      if (const int v = a.ATVAR(5, i))
        add(v, a.ATCOEF(5, i) * wp * 2.0 *
                   (friedel ? mean_del(fm.C[n], fm.S[n], fm.fr1[n], fm.fi1[n])
                            : A * sd.DADATM(5, i) + B * sd.DBDATM(5, i)));
      for (int wv = 1; wv <= mv.nwave(i); ++wv)
        for (int j = 1; j <= 2; ++j)
          if (const int v = mv.wvvar(j, wv, i))
            add(v, mv.wvcoef(j, wv, i) * wp * 2.0 *
                       (friedel ? mean_del(fm.dc[n][j - 1][wv - 1], fm.ds[n][j - 1][wv - 1], fm.fr[n], fm.fi[n])
                                : A * sd.DADWAV(j, wv, i) + B * sd.DBDWAV(j, wv, i)));
    }
    for (int v = 1; v <= sf_rows(a); ++v) a.DRVREF(v, r) = dy(v);
  }
}

}  // namespace zorvel
