// Axial-divergence profile (code 9): the weight function of Finger, Cox and
// Jephcoat, J. Appl. Cryst. 27 (1994) 892, on composite Gauss-Legendre
// nodes between the lower limit 2phi_min and the reflection position,
// convolved with the pseudo-Voigt. Geometry, nodes and sums in double
// precision.

#include <cmath>
#include <cstdlib>

#include "refine/axdivp.h"
#include "refine/profil.h"

namespace zorvel {
namespace {

constexpr double RADDEG = 57.29578;  // degrees per radian
constexpr double COSMIN = 1e-15;     // smallest cosine magnitude used as a divisor
constexpr double AXORD0 = 2.5;       // order of a panel of no width
constexpr double AXORD1 = 6.0;       // more per FWHM of panel width

}  // namespace

namespace {

// PVKERN at the reduced distance x = (t - c) / h.
float pv_at(float x, float eta, float h, float& dc, float& dh, float& deta) {
  float dg, dl;
  const float g = GAUSPF(x, dg);
  const float l = LORENF(x, dl);
  const float v = eta * l + (1.0f - eta) * g;
  const float dv = eta * dl + (1.0f - eta) * dg;
  deta = (l - g) / h;
  dc = -dv / (h * h);
  dh = -(v + x * dv) / (h * h);
  return v / h;
}

}  // namespace

float PVKERN(float t, float c, float eta, float h, float& dc, float& dh, float& deta) {
  return pv_at((t - c) / h, eta, h, dc, dh, deta);
}

namespace {

// The lower limit 2phi_min (degrees) of position tk for S + D = apb.
double lower_limit(double c2, double apb) {
  const double tp = std::sqrt(1.0 + apb * apb) * c2;
  if (std::fabs(tp) <= 1.0) return std::acos(tp) * RADDEG;
  return tp > 0.0 ? 0.0 : 180.0;
}

// Gauss-Legendre order of a panel ratio FWHM wide.
int panel_order(double ratio) {
  const double n = std::ceil(AXORD0 + AXORD1 * ratio);
  return n < GLMAXN ? static_cast<int>(n) : GLMAXN;  // no number: the largest
}

// The weight function at distance e = tk - delta from the reflection
// (degrees, signed as the range) and its derivatives by S and D at fixed
// delta, into node j with quadrature weight w. near: between the inflection
// point and tk.
struct Weight {
  double tk, c2, s, d;
  void node(AXDREF& a, int j, double e, double w, bool near) const {
    const double del = tk - e;
    double cd = std::cos(del / RADDEG);
    if (std::fabs(cd) < COSMIN) cd = COSMIN;
    const double r = 1.0 / cd;
    // cos^2 delta - cos^2 2theta as a product: no cancellation close to tk.
    const double q = std::sin((2.0 * tk - e) / RADDEG) * std::sin(e / RADDEG);
    const double f = q > 0.0 ? std::fabs(c2) / std::sqrt(q) : 0.0;
    double g, gs, gd;
    if (near) {
      g = 2.0 * std::fmin(s, d) * f * r;
      gs = s > d ? 0.0 : 2.0 * f * r;
      gd = s > d ? 2.0 * f * r : 0.0;
    } else {
      g = ((s + d) * f - 1.0) * r;
      gs = gd = f * r;
    }
    a.delta[j] = del;
    a.wg[j] = w * g;
    a.wgs[j] = w * gs;
    a.wgd[j] = w * gd;
  }
};

}  // namespace

void AXDSET(AXDREF& a, float s_in, float d_in, double tk, float h_in, int opt) {
  const double s = s_in;
  const double d = d_in;
  a.tk = tk;
  a.plain = (opt & 1) == 0 || (s == 0.0 && d == 0.0);
  a.nnode = 0;
  a.sumg = 1.0;
  a.sumgs = 0.0;
  a.sumgd = 0.0;
  if (a.plain) return;

  const double c2 = std::cos(tk / RADDEG);
  const double amb = s - d;

  // Inflection angle of the weight function.
  const double ti = std::sqrt(1.0 + amb * amb) * c2;
  double dinfl = std::fabs(ti) <= 1.0 ? std::acos(ti) * RADDEG : std::acos(c2) * RADDEG;
  // S = D puts it at tk itself, as does S or D at 0.
  if (s == 0.0 || d == 0.0 || amb == 0.0) dinfl = tk;
  const double dmin = lower_limit(c2, s + d);

  // The range in u = (tk - delta) / (tk - 2phi_min), 0 at tk, 1 at the
  // lower limit (above 90 degrees the limit lies above tk: the same in u);
  // the inflection point at uinf.
  const double len = tk - dmin;
  const double uinf = len != 0.0 ? (tk - dinfl) / len : 0.0;
  const double wide = std::fabs(len) / (AXPANW * static_cast<double>(h_in));
  // Panels of equal width, each of at most AXPANW FWHM as far as the nodes
  // allow; the order by the width of a panel.
  int m = wide < 1.0 ? 1 : (wide < AXNMAX ? static_cast<int>(std::ceil(wide)) : AXNMAX);
  int n = panel_order(std::fabs(len) / m / static_cast<double>(h_in));
  if ((m + 1) * n > AXNMAX) {
    m = AXNMAX / GLMAXN - 1;
    n = GLMAXN;
  }
  if (!(std::fabs(len) > 0.0)) m = 1;
  const GLRULE& gl = GLRULN(n);
  const Weight wf{tk, c2, s, d};
  int j = 0;
  for (int p = 0; p < m; ++p) {
    const double u0 = static_cast<double>(p) / m, u1 = static_cast<double>(p + 1) / m;
    // The first panel in v = sqrt(u / u1): the weight function's 1/sqrt(u)
    // times du = 2 u1 v dv is smooth. The others in u. The inflection point
    // within a panel cuts it in two.
    const bool root = p == 0;
    double cut[3] = {root ? 0.0 : u0, 1.0, 1.0};
    int ncut = 2;
    if (!root) cut[1] = u1;
    if (uinf > u0 && uinf < u1) {
      cut[2] = cut[1];
      cut[1] = root ? std::sqrt(uinf / u1) : uinf;
      ncut = 3;
    }
    for (int c = 0; c + 1 < ncut; ++c) {
      const double mid = 0.5 * (cut[c] + cut[c + 1]), half = 0.5 * (cut[c + 1] - cut[c]);
      for (int i = 0; i < n; ++i, ++j) {
        const double v = mid + half * gl.x[i];
        const double w = half * gl.w[i];
        const double u = root ? u1 * v * v : v;
        wf.node(a, j, len * u, root ? w * 2.0 * u1 * v : w, u < uinf);
      }
    }
  }
  a.nnode = j;
  double sg = 0.0, sgs = 0.0, sgd = 0.0;
  for (int i = 0; i < j; ++i) {
    sg += a.wg[i];
    sgs += a.wgs[i];
    sgd += a.wgd[i];
  }
  a.sumg = sg == 0.0 ? 1.0 : sg;
  a.sumgs = sgs;
  a.sumgd = sgd;
}

namespace {

// Two points side by side: each lane sums its own point's terms node by node
// in the order of the one-point loop, so both give the same bits.
typedef double Pair __attribute__((vector_size(16)));

struct PairSums {
  Pair sv, svs, svd, svx, sxvx, sdl;
};

template <bool DERIV>
PairSums pair_sums(const AXDREF& a, Pair ti, double eta, double rh) {
  const double cg = GAUSEX;
  const double g0 = GAUSNM;
  const double gfloor = g0 * std::exp(-23.0);
  const double l0 = LORENM;
  const double m2cg = -2.0 * cg;
  const int n = a.nnode;
  // The Gaussian of every node first, in a loop of its own: the exp calls
  // then find no sums live to save around them.
  Pair gs[AXNMAX];
  for (int j = 0; j < n; ++j) {
    const Pair x = (ti - a.delta[j]) * rh;
    gs[j] = cg * (x * x);
  }
  double* g1 = reinterpret_cast<double*>(gs);
  for (int k = 0; k < 2 * n; ++k) g1[k] = g1[k] > 23.0 ? gfloor : g0 * std::exp(-g1[k]);
  const Pair zero = {0.0, 0.0};
  PairSums s{zero, zero, zero, zero, zero, zero};
  for (int j = 0; j < n; ++j) {
    const Pair x = (ti - a.delta[j]) * rh;
    const Pair xx = x * x;
    const Pair g = gs[j];
    const Pair iu = 1.0 / (1.0 + 4.0 * xx);
    const Pair l = l0 * iu;
    const Pair v = eta * l + (1.0 - eta) * g;
    s.sv += a.wg[j] * v;
    if constexpr (DERIV) {
      const Pair gx = m2cg * x * g;
      const Pair lx = -8.0 * x * l * iu;
      const Pair vx = eta * lx + (1.0 - eta) * gx;
      s.svs += a.wgs[j] * v;
      s.svd += a.wgd[j] * v;
      s.svx += a.wg[j] * vx;
      s.sxvx += a.wg[j] * x * vx;
      s.sdl += a.wg[j] * (l - g);
    }
  }
  return s;
}

// One point's profile and derivatives from its sums.
struct Sums {
  double sv, svs, svd, svx, sxvx, sdl;
};

float finish(const AXDREF& a, const Sums& s, double rh, float& dtk, float& dh, float& deta, float& ds, float& dd) {
  // Sums of the kernel R = V/H and its derivatives: by the centre
  // Rc = -V'/H^2, by H RH = -(V + x V')/H^2, by eta (L - G)/H.
  const double sgr = s.sv * rh;
  const double sgrc = -s.svx * rh * rh;
  const double sgrh = -(s.sv + s.sxvx) * rh * rh;
  const double sgre = s.sdl * rh;
  const double rg = 1.0 / a.sumg;
  const double y = sgr * rg;
  dtk = static_cast<float>(sgrc * rg);
  dh = static_cast<float>(sgrh * rg);
  deta = static_cast<float>(sgre * rg);
  // Quotient rule on sum(w G R) / sum(w G), G differentiated at fixed
  // delta: the weight function is 0 at the lower limit and continuous at
  // the inflection point, so neither moving adds a term.
  ds = static_cast<float>(s.svs * rh * rg - a.sumgs * y * rg);
  dd = static_cast<float>(s.svd * rh * rg - a.sumgd * y * rg);
  return static_cast<float>(y);
}

Sums lane(const PairSums& p, int i) { return {p.sv[i], p.svs[i], p.svd[i], p.svx[i], p.sxvx[i], p.sdl[i]}; }

}  // namespace

void AXDROW(const AXDREF& a, const double* ti, int n, float eta_in, float h_in, const AXDOUT& o) {
  const bool deriv = o.dtk != nullptr;
  if (a.plain) {
    for (int j = 0; j < n; ++j) {
      float dtk, dh, deta, ds, dd;
      o.p[j] = AXDVAL(a, ti[j], eta_in, h_in, dtk, dh, deta, ds, dd);
      if (!deriv) continue;
      o.dtk[j] = dtk;
      o.dh[j] = dh;
      o.deta[j] = deta;
      o.ds[j] = ds;
      o.dd[j] = dd;
    }
    return;
  }
  const double eta = eta_in;
  const double rh = 1.0 / static_cast<double>(h_in);
  for (int j = 0; j < n; j += 2) {
    // An odd last point fills both lanes.
    const int m = j + 1 < n ? 2 : 1;
    const Pair t = {ti[j], ti[j + m - 1]};
    const PairSums s = deriv ? pair_sums<true>(a, t, eta, rh) : pair_sums<false>(a, t, eta, rh);
    for (int i = 0; i < m; ++i) {
      float dtk, dh, deta, ds, dd;
      o.p[j + i] = finish(a, lane(s, i), rh, dtk, dh, deta, ds, dd);
      if (!deriv) continue;
      o.dtk[j + i] = dtk;
      o.dh[j + i] = dh;
      o.deta[j + i] = deta;
      o.ds[j + i] = ds;
      o.dd[j + i] = dd;
    }
  }
}

float AXDVAL(const AXDREF& a, double ti_in, float eta_in, float h_in, float& dtk, float& dh, float& deta, float& ds,
             float& dd) {
  if (a.plain) {
    // PVKERN's distance, in double.
    ds = 0.0f;
    dd = 0.0f;
    return pv_at(static_cast<float>((ti_in - a.tk) / static_cast<double>(h_in)), eta_in, h_in, dtk, dh, deta);
  }
  // The pseudo-Voigt of FWHM h at every node, in double precision, with the
  // Gaussian floor of GAUSPF beyond z = 23.
  const double ti = ti_in;
  const double eta = eta_in;
  const double rh = 1.0 / static_cast<double>(h_in);
  const double cg = GAUSEX;
  const double g0 = GAUSNM;
  const double gfloor = g0 * std::exp(-23.0);
  const double l0 = LORENM;
  double sv = 0.0, svs = 0.0, svd = 0.0, svx = 0.0, sxvx = 0.0, sdl = 0.0;
  for (int j = 0; j < a.nnode; ++j) {
    const double x = (ti - a.delta[j]) * rh;
    const double xx = x * x;
    const double z = cg * xx;
    const double g = z > 23.0 ? gfloor : g0 * std::exp(-z);
    const double gx = -2.0 * cg * x * g;
    const double iu = 1.0 / (1.0 + 4.0 * xx);
    const double l = l0 * iu;
    const double lx = -8.0 * x * l * iu;
    const double v = eta * l + (1.0 - eta) * g;
    const double vx = eta * lx + (1.0 - eta) * gx;
    sv += a.wg[j] * v;
    svs += a.wgs[j] * v;
    svd += a.wgd[j] * v;
    svx += a.wg[j] * vx;
    sxvx += a.wg[j] * x * vx;
    sdl += a.wg[j] * (l - g);
  }
  return finish(a, Sums{sv, svs, svd, svx, sxvx, sdl}, rh, dtk, dh, deta, ds, dd);
}

float AXDIVP(float eta, float h, float s, float d, float ti, float tk, float& dtk, float& dh, float& deta, float& ds,
             float& dd, int opt) {
  static AXDREF a;  // scratch only: filled anew on every call
  AXDSET(a, s, d, tk, h, opt);
  return AXDVAL(a, ti, eta, h, dtk, dh, deta, ds, dd);
}

}  // namespace zorvel
