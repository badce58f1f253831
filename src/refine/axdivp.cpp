// Axial-divergence profile (code 9): the weight function of Finger, Cox and
// Jephcoat, J. Appl. Cryst. 27 (1994) 892, on Gauss-Legendre nodes between
// the lower limit 2phi_min and the reflection position, convolved with the
// pseudo-Voigt. Geometry, nodes and sums in double precision.

#include <cmath>
#include <cstdlib>

#include "refine/axdivp.h"
#include "refine/profil.h"

namespace zorvel {
namespace {

constexpr double RADDEG = 57.29578;  // degrees per radian
constexpr double COSMIN = 1e-15;     // smallest cosine magnitude used as a divisor
constexpr double PTSDEG = 400.0;     // quadrature points per degree of range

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

// The lower limit 2phi_min (degrees) of position tk for S + D = apb, with
// q1 = u (1 - cos^2 2theta u) for its derivative (0 where there is none).
double lower_limit(double c2, double apb, double& q1, double& tp) {
  const double u = 1.0 + apb * apb;
  tp = std::sqrt(u) * c2;
  q1 = 0.0;
  if (std::fabs(tp) <= 1.0) {
    q1 = u * (1.0 - c2 * c2 * u);
    return std::acos(tp) * RADDEG;
  }
  return tp > 0.0 ? 0.0 : 180.0;
}

// Order by the width of the range. Above 90 degrees the lower limit lies
// above the reflection, so the width is taken as a magnitude.
int range_rule(double tk, double dmin) { return GLRULE(static_cast<int>(PTSDEG * std::fabs(tk - dmin))); }

}  // namespace

int AXRULE(float s, float d, double tk) {
  double q1, tp;
  return range_rule(tk, lower_limit(std::cos(tk / RADDEG), double(s) + double(d), q1, tp));
}

void AXDSET(AXDREF& a, float s_in, float d_in, double tk, int opt, int rule_in) {
  const double s = s_in;
  const double d = d_in;
  a.tk = tk;
  a.plain = (opt & 1) == 0 || (s == 0.0 && d == 0.0);
  a.order = 0;
  a.nnode = 0;
  a.sumg = 1.0;
  a.sumgs = 0.0;
  a.sumgd = 0.0;
  if (a.plain) return;

  const double c2 = std::cos(tk / RADDEG);
  const double ac2 = std::fabs(c2);
  const double apb = s + d;
  const double amb = s - d;

  // Inflection angle of the weight function.
  const double ti = std::sqrt(1.0 + amb * amb) * c2;
  double dinfl = std::fabs(ti) <= 1.0 ? std::acos(ti) * RADDEG : std::acos(c2) * RADDEG;
  if (s == 0.0 || d == 0.0) dinfl = tk;

  // Lower limit 2phi_min and its derivative by S (= by D) per radian.
  double q1, tp;
  const double dmin = lower_limit(c2, apb, q1, tp);
  const double dmin1 = (q1 > 0.0 && std::fabs(tp) <= 1.0) ? -c2 * apb / std::sqrt(q1) : 0.0;
  const int rule = rule_in >= 0 && rule_in < GLNORD ? rule_in : range_rule(tk, dmin);
  const GLTAB& gl = GLTABL();
  a.order = GLORDR[rule];
  a.nnode = a.order / 2;
  const float* xs = gl.node + GLOFFS[rule];
  const float* ws = gl.weight + GLOFFS[rule];

  const double span = std::fabs(dinfl - dmin);
  double sg = 0.0, sgs = 0.0, sgd = 0.0;
  for (int j = 0; j < a.nnode; ++j) {
    const double x = xs[j];
    const double w = ws[j];
    const double del = dmin + (tk - dmin) * x;
    const double del1 = (1.0 - x) * dmin1;  // d delta/dS per radian
    const double sd = std::sin(del / RADDEG);
    double cd = std::cos(del / RADDEG);
    if (std::fabs(cd) < COSMIN) cd = COSMIN;
    const double r = 1.0 / cd;
    const double td = sd * r;
    const double q = cd * cd - c2 * c2;
    double f = 0.0, f1 = 0.0;
    if (q > 0.0) {
      // F = |cos 2theta| / sqrt(cos^2 delta - cos^2 2theta) and its S derivative.
      const double sq = std::sqrt(q);
      f = ac2 / sq;
      f1 = ac2 * cd * sd * del1 / (q * sq);
    }
    double g, gs, gd;
    if (std::fabs(del - dmin) > span) {
      if (s > d) {
        g = 2.0 * d * f * r;
        gs = 2.0 * d * r * (td * f * del1 + f1);
        gd = 2.0 * f * r + gs;
      } else {
        g = 2.0 * s * f * r;
        gd = 2.0 * s * r * (td * f * del1 + f1);
        gs = 2.0 * f * r + gd;
      }
    } else {
      g = (apb * f - 1.0) * r;
      gs = r * (f - td * del1 + apb * f1 + apb * f * td * del1);
      gd = gs;
    }
    a.delta[j] = del;
    a.wg[j] = w * g;
    a.wgs[j] = w * gs;
    a.wgd[j] = w * gd;
    a.wga[j] = w * g * del1 * RADDEG;
    sg += w * g;
    sgs += w * gs;
    sgd += w * gd;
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
  Pair sv, svs, svd, svx, sxvx, sdl, sva;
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
  Pair gs[GLMAXH];
  for (int j = 0; j < n; ++j) {
    const Pair x = (ti - a.delta[j]) * rh;
    gs[j] = cg * (x * x);
  }
  double* g1 = reinterpret_cast<double*>(gs);
  for (int k = 0; k < 2 * n; ++k) g1[k] = g1[k] > 23.0 ? gfloor : g0 * std::exp(-g1[k]);
  const Pair zero = {0.0, 0.0};
  PairSums s{zero, zero, zero, zero, zero, zero, zero};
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
      s.sva += a.wga[j] * vx;
    }
  }
  return s;
}

// One point's profile and derivatives from its sums.
struct Sums {
  double sv, svs, svd, svx, sxvx, sdl, sva;
};

float finish(const AXDREF& a, const Sums& s, double rh, float& dtk, float& dh, float& deta, float& ds, float& dd) {
  // Sums of the kernel R = V/H and its derivatives: by the centre
  // Rc = -V'/H^2, by H RH = -(V + x V')/H^2, by eta (L - G)/H.
  const double sgr = s.sv * rh;
  const double sgrc = -s.svx * rh * rh;
  const double sgrh = -(s.sv + s.sxvx) * rh * rh;
  const double sgre = s.sdl * rh;
  const double sgra = -s.sva * rh * rh;  // sum w G dR/dS, the node shift with S in degrees
  const double rg = 1.0 / a.sumg;
  const double y = sgr * rg;
  dtk = static_cast<float>(sgrc * rg);
  dh = static_cast<float>(sgrh * rg);
  deta = static_cast<float>(sgre * rg);
  // Quotient rule on sum(w G R) / sum(w G).
  ds = static_cast<float>((sgra + s.svs * rh) * rg - a.sumgs * y * rg);
  dd = static_cast<float>((sgra + s.svd * rh) * rg - a.sumgd * y * rg);
  return static_cast<float>(y);
}

Sums lane(const PairSums& p, int i) { return {p.sv[i], p.svs[i], p.svd[i], p.svx[i], p.sxvx[i], p.sdl[i], p.sva[i]}; }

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
  double sv = 0.0, svs = 0.0, svd = 0.0, svx = 0.0, sxvx = 0.0, sdl = 0.0, sva = 0.0;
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
    sva += a.wga[j] * vx;
  }
  return finish(a, Sums{sv, svs, svd, svx, sxvx, sdl, sva}, rh, dtk, dh, deta, ds, dd);
}

float AXDIVP(float eta, float h, float s, float d, float ti, float tk, float& dtk, float& dh, float& deta, float& ds,
             float& dd, int opt) {
  static AXDREF a;  // scratch only: filled anew on every call
  AXDSET(a, s, d, tk, opt);
  return AXDVAL(a, ti, eta, h, dtk, dh, deta, ds, dd);
}

}  // namespace zorvel
