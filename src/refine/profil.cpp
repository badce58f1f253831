// Peak-shape functions of codes 1 to 8, the asymmetry correction and the
// per-reflection preparation shared by all nine codes.

#include "refine/profil.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "common/bounds.h"
#include "common/farray.h"
#include "common/formatter.h"
#include "common/stop.h"
#include "refine/vexpf.h"

namespace zorvel {
namespace {

// The kernels, inline so that the per-point path has no calls but libm.
// Single precision, as the stored parameters and results.

// The kernels that call exp come in two halves, the exponent and the rest
// given its exp, so that the loops over points can keep the libm call apart.
inline float gauss_arg(float x) {
  float z = GAUSEX * (x * x);
  if (z > 23.0f) z = 23.0f;  // the value stays at its floor beyond |x| ~ 2.88
  return -z;
}

inline float gauss_fin(float x, float e, float& dfdx) {
  const float g = GAUSNM * e;
  dfdx = -2.0f * GAUSEX * x * g;
  return g;
}

inline float gauss(float x, float& dfdx) { return gauss_fin(x, std::exp(gauss_arg(x)), dfdx); }

inline float lorentz(float x, float& dfdx) {
  const float u = 1.0f + 4.0f * (x * x);
  const float l = LORENM / u;
  dfdx = -8.0f * x * l / u;
  return l;
}

inline float int_lorentz_u(float x) { return 1.0f + ILORFC * (x * x); }

inline float int_lorentz_fin(float x, float sq, float& dfdx) {
  const float u = int_lorentz_u(x);
  const float f = ILORNM / (u * sq);
  dfdx = -3.0f * ILORFC * x * f / u;
  return f;
}

inline float int_lorentz(float x, float& dfdx) { return int_lorentz_fin(x, std::sqrt(int_lorentz_u(x)), dfdx); }


inline float mod_lorentz(float x, float& dfdx) {
  const float u = 1.0f + MLORFC * (x * x);
  const float f = MLORNM / (u * u);
  dfdx = -4.0f * MLORFC * x * f / u;
  return f;
}

inline float double_gauss_fin(float x, float e1, float e2, float& dfdx) {
  float d1, d2;
  const float g1 = gauss_fin(DGAUSK * x, e1, d1);
  const float g2 = gauss_fin(2.0f * DGAUSK * x, e2, d2);
  dfdx = 0.8f * DGAUSK * DGAUSK * (d1 + d2);
  return 0.4f * DGAUSK * (2.0f * g1 + g2);
}

inline float double_gauss(float x, float& dfdx) {
  return double_gauss_fin(x, std::exp(gauss_arg(DGAUSK * x)), std::exp(gauss_arg(2.0f * DGAUSK * x)), dfdx);
}

inline float pseudo_voigt_fin(float x, float e, float eta, float& dfdx, float& dfdeta) {
  float dg, dl;
  const float g = gauss_fin(x, e, dg);
  const float l = lorentz(x, dl);
  dfdx = eta * dl + (1.0f - eta) * dg;
  dfdeta = l - g;
  return eta * l + (1.0f - eta) * g;
}

inline float pseudo_voigt(float x, float eta, float& dfdx, float& dfdeta) {
  return pseudo_voigt_fin(x, std::exp(gauss_arg(x)), eta, dfdx, dfdeta);
}

// Edgeworth series about the Gaussian of FWHM 1 in Hermite polynomials of
// y = sqrt(w) x (He3, He4, He6; Kendall and Stuart, Advanced Theory of
// Statistics, 6.17): a, b, d its coefficients, e3a, e3d, e4 their kappa
// derivatives.
struct Edge {
  float a, b, d, e3a, e3d, e4;
};

constexpr float EDGEW = 2.0f * GAUSEX;

inline Edge edge_coefficients(float k3, float k4) {
  const float w = EDGEW;
  Edge e;
  e.a = w * w * k3 / 6.0f;
  e.b = w * w * k4 / 24.0f;
  e.d = w * w * w * k3 * k3 / 72.0f;
  e.e3a = w * w / 6.0f;
  e.e3d = w * w * w * k3 / 36.0f;
  e.e4 = w * w / 24.0f;
  return e;
}

inline float edgeworth_arg(float x) {
  float z = EDGEW * (x * x);
  if (z > 46.0f) z = 46.0f;  // also in the polynomials
  return -z / 2.0f;
}

inline float edgeworth_fin(const Edge& e, float x, float ex, float& dfdx, float& dk3, float& dk4) {
  const float w = EDGEW;
  float z = w * (x * x);
  if (z > 46.0f) z = 46.0f;
  const float g = GAUSNM * ex;
  const float z2 = z * z;
  const float he3 = x * (z - 3.0f);
  const float he4 = z2 - 6.0f * z + 3.0f;
  const float he6 = z2 * z - 15.0f * z2 + 45.0f * z - 15.0f;
  const float wx = w * x;
  dfdx = g * (-wx - e.a * he4 + wx * e.b * (-z2 + 10.0f * z - 15.0f) +
              wx * e.d * (-z2 * z + 21.0f * z2 - 105.0f * z + 105.0f));
  dk3 = g * (e.e3a * he3 + e.e3d * he6);
  dk4 = g * e.e4 * he4;
  return g * (1.0f + e.a * he3 + e.b * he4 + e.d * he6);
}

inline float edgeworth(const Edge& e, float x, float& dfdx, float& dk3, float& dk4) {
  return edgeworth_fin(e, x, std::exp(edgeworth_arg(x)), dfdx, dk3, dk4);
}

// Digamma function for v > 0: upward recurrence to v >= 6, then the
// asymptotic series (Abramowitz and Stegun 6.3.5, 6.3.18). Not a number for
// v <= 0, where the Pearson normalisation has none either.
double digamma(double v) {
  if (!(v > 0.0)) return std::nan("");
  double r = 0.0;
  while (v < 6.0) {
    r -= 1.0 / v;
    v += 1.0;
  }
  const double f = 1.0 / (v * v);
  return r + std::log(v) - 0.5 / v -
         f * (1.0 / 12 - f * (1.0 / 120 - f * (1.0 / 252 - f * (1.0 / 240 - f / 132))));
}

// Pearson VII, f = N / u^m with u = 1 + C x^2, C = 4 (2^(1/m) - 1) and
// N = sqrt(C/pi) Gamma(m) / Gamma(m - 1/2) for unit area. By m:
// d ln f/dm = C'/(2C) + psi(m) - psi(m - 1/2) - ln u - m x^2 C'/u,
// C' = -4 ln 2 2^(1/m) / m^2.
struct Pearson {
  float c, n, k, mc;  // C, N, the x-free part of d ln f/dm, m C'
};

Pearson pearson_constants(float m) {
  const double md = m;
  const double p = std::pow(2.0, 1.0 / md);
  const double c = 4.0 * (p - 1.0);
  const double cp = -4.0 * std::log(2.0) * p / (md * md);
  Pearson s;
  s.c = static_cast<float>(c);
  s.n = static_cast<float>(std::sqrt(c / PKPI) * std::exp(LNGAMA(md) - LNGAMA(md - 0.5)));
  s.k = static_cast<float>(cp / (2.0 * c) + digamma(md) - digamma(md - 0.5));
  s.mc = static_cast<float>(md * cp);
  return s;
}

// u = 1 + C x^2, whose log and -m log u take the libm calls.
inline float pearson_u(const Pearson& s, float x) { return 1.0f + s.c * (x * x); }

inline float pearson_fin(const Pearson& s, float m, float x, float u, float lu, float e, float& dfdx, float& dfdm) {
  const float f = s.n * e;
  dfdx = -2.0f * m * s.c * x * f / u;
  dfdm = f * (s.k - lu - s.mc * (x * x) / u);
  return f;
}

inline float pearson(const Pearson& s, float m, float x, float& dfdx, float& dfdm) {
  const float u = pearson_u(s, x);
  const float lu = std::log(u);
  return pearson_fin(s, m, x, u, lu, std::exp(-m * lu), dfdx, dfdm);
}

}  // namespace

float GAUSPF(float x, float& dfdx) { return gauss(x, dfdx); }
float LORENF(float x, float& dfdx) { return lorentz(x, dfdx); }
float ILORNF(float x, float& dfdx) { return int_lorentz(x, dfdx); }
float MLORNF(float x, float& dfdx) { return mod_lorentz(x, dfdx); }
float DGAUSF(float x, float& dfdx) { return double_gauss(x, dfdx); }
float PSVOIF(float x, float eta, float& dfdx, float& dfdeta) { return pseudo_voigt(x, eta, dfdx, dfdeta); }

float EDGEWF(float x, float k3, float k4, float& dfdx, float& dfdk3, float& dfdk4) {
  return edgeworth(edge_coefficients(k3, k4), x, dfdx, dfdk3, dfdk4);
}

float PEARSF(float x, float m, float& dfdx, float& dfdm) {
  return pearson(pearson_constants(m), m, x, dfdx, dfdm);
}

// Lanczos series with gamma = 5 and six terms (Numerical Recipes, 2nd ed.,
// 6.1), accurate to about 2e-10 for v > 0.
double LNGAMA(double v) {
  static constexpr double c[6] = {76.18009173, -86.50532033, 24.01409822, -1.231739516, 0.00120858003, -5.36382e-6};
  double y = v - 1.0;
  double t = y + 5.5;
  t = (y + 0.5) * std::log(t) - t;
  double s = 1.0;
  for (double cj : c) {
    y += 1.0;
    s += cj / y;
  }
  return std::log(2.50662827465 * s) + t;
}

void PKPARS(int code, const float* phpar, float tk, float& p1, float& p2) {
  p1 = 0.0f;
  p2 = 0.0f;
  if (code == 5) {
    p1 = phpar[0];
    p2 = phpar[1];
  } else if (code == 6 || code == 9) {
    p1 = phpar[0] + phpar[1] * tk + phpar[2] * (tk * tk);
  } else if (code == 7) {
    p1 = phpar[0] + phpar[1] / tk + phpar[2] / (tk * tk);
  }
}

namespace {

// Field by field, bit for bit (the key has padding after the code).
bool same_key(const PRFKEY& a, const PRFKEY& b) {
  static_assert(offsetof(PRFKEY, asylim) - offsetof(PRFKEY, p1) == 7 * sizeof(float), "floats of the key in a row");
  return a.code == b.code && std::memcmp(&a.tk, &b.tk, sizeof a.tk) == 0 &&
         std::memcmp(&a.p1, &b.p1, 8 * sizeof(float)) == 0;
}

}  // namespace

void PRFSET(PRFSHP& s, int code, double tk, float p1, float p2, const float* asym, float h, float asylim) {
  s.in = PRFKEY{code, tk, p1, p2, {asym[0], asym[1], asym[2], asym[3]}, h, asylim};
  s.rh = 1.0f / h;
  s.rhd = 1.0 / static_cast<double>(h);
  s.corr = false;
  s.pool = nullptr;
  s.r = 0;
  if (code == 9) {
    AXDSET(s.ax, asym[0], asym[1], tk, h, -1);
    return;
  }
  if (code == 5) {
    const Edge e = edge_coefficients(p1, p2);
    s.ea = e.a;
    s.eb = e.b;
    s.ed = e.d;
    s.e3a = e.e3a;
    s.e3d = e.e3d;
    s.e4 = e.e4;
  } else if (code == 7) {
    // ln Gamma(m - 1/2) of the normalisation has no real value for m <= 1/2.
    if (!(p1 > 0.5f)) {
      write(unit(6), "(/,2X,A,F10.5,A,F10.5,A)",
            {"ERROR: Pearson VII exponent m = ", p1, " at 2-theta = ", static_cast<float>(tk), " is not above 0.5."});
      stop();
    }
    const Pearson p = pearson_constants(p1);
    s.pc = p.c;
    s.pn = p.n;
    s.pk = p.k;
    s.pmc = p.mc;
  }
  if (static_cast<float>(tk) <= asylim) {
    // Tangents of the reflection's theta and 2 theta, each as sine over cosine.
    const double th = tk * (PKPI / 360.0);
    const double t1 = std::sin(th) / std::cos(th);
    const double t2 = std::sin(2.0 * th) / std::cos(2.0 * th);
    s.corr = true;
    s.alpha = static_cast<float>(asym[0] / t1 + asym[2] / t2);
    s.beta = static_cast<float>(asym[1] / t1 + asym[3] / t2);
    s.rt1 = static_cast<float>(1.0 / t1);
    s.rt2 = static_cast<float>(1.0 / t2);
  }
}

namespace {

// The profile and its derivatives from the shape f(x) and its derivatives
// fx, f1, f2; ea = exp(-x^2) where the asymmetry correction applies.
// The reflection's values finish needs, held apart from the profile record
// so that the loops over points keep them in registers.
struct Fin {
  float rh, alpha, beta, rt1, rt2;
};

inline Fin fin_of(const PRFSHP& s) { return Fin{s.rh, s.alpha, s.beta, s.rt1, s.rt2}; }

template <bool CORR>
inline float finish(const Fin s, float x, float f, float fx, float f1, float f2, float ea, float& dtk, float& dh,
                    float& dp1, float& dp2, float& da0, float& da1, float& da2, float& da3) {
  const float rh = s.rh;
  const float p = f * rh;
  const float pk = -fx * rh * rh;
  const float ph = -(f + fx * x) * rh * rh;
  if constexpr (!CORR) {
    dtk = pk;
    dh = ph;
    dp1 = f1 * rh;
    dp2 = f2 * rh;
    da0 = 0.0f;
    da1 = 0.0f;
    da2 = 0.0f;
    da3 = 0.0f;
    return p;
  }
  // Multiplicative asymmetry 1 + alpha Fa + beta Fb with the first two odd
  // Hermite functions, which leave the area unchanged.
  const float x2 = x * x;
  const float e = ea;
  const float fa = 2.0f * x * e;
  const float dfa = (2.0f - 4.0f * x2) * e;
  const float fb = (8.0f * x2 - 12.0f) * x * e;
  const float dfb = (48.0f * x2 - 16.0f * x2 * x2 - 12.0f) * e;
  const float a = 1.0f + s.alpha * fa + s.beta * fb;
  const float da = s.alpha * dfa + s.beta * dfb;
  dtk = a * pk - da * p * rh;
  dh = a * ph - da * p * x * rh;
  dp1 = a * f1 * rh;
  dp2 = a * f2 * rh;
  da0 = fa * p * s.rt1;
  da1 = fb * p * s.rt1;
  da2 = fa * p * s.rt2;
  da3 = fb * p * s.rt2;
  return a * p;
}

inline float asym_arg(float x) { return -(x * x); }

// The rows of one code: each stage a loop of its own over the points, the
// exp and log calls in loops apart (exp four at a time).
// The rows are filled for j < n before VEXPF reads them, which GCC cannot see
// (clang has no such warning and would warn of the unknown name).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <int CODE, bool CORR, bool DERIV>
void rows(const PRFSHP& s, const double* ti, int n, const PRFROW& o) {
  float x[PRFMXN], e1[PRFMXN], e2[PRFMXN], ea[PRFMXN], u[PRFMXN], lu[PRFMXN];
  const double tk = s.in.tk;
  const double rh = s.rhd;
  const float m = s.in.p1;
  for (int j = 0; j < n; ++j) x[j] = static_cast<float>((ti[j] - tk) * rh);
  const Pearson pe{s.pc, s.pn, s.pk, s.pmc};
  const Edge ed{s.ea, s.eb, s.ed, s.e3a, s.e3d, s.e4};
  if constexpr (CODE == 1 || CODE == 6) {
    for (int j = 0; j < n; ++j) e1[j] = gauss_arg(x[j]);
  } else if constexpr (CODE == 8) {
    for (int j = 0; j < n; ++j) e1[j] = gauss_arg(DGAUSK * x[j]);
    for (int j = 0; j < n; ++j) e2[j] = gauss_arg(2.0f * DGAUSK * x[j]);
    VEXPF(e2, e2, n);
  } else if constexpr (CODE == 3) {
    for (int j = 0; j < n; ++j) e1[j] = int_lorentz_u(x[j]);
    for (int j = 0; j < n; ++j) e1[j] = std::sqrt(e1[j]);
  } else if constexpr (CODE == 5) {
    for (int j = 0; j < n; ++j) e1[j] = edgeworth_arg(x[j]);
  } else if constexpr (CODE == 7) {
    for (int j = 0; j < n; ++j) u[j] = pearson_u(pe, x[j]);
    for (int j = 0; j < n; ++j) lu[j] = std::log(u[j]);
    for (int j = 0; j < n; ++j) e1[j] = -m * lu[j];
  }
  if constexpr (CODE == 1 || CODE >= 5)
    VEXPF(e1, e1, n);
  if constexpr (CORR) {
    for (int j = 0; j < n; ++j) ea[j] = asym_arg(x[j]);
    VEXPF(ea, ea, n);
  } else {
    for (int j = 0; j < n; ++j) ea[j] = 0.0f;
  }
  float* p = o.p;
  const Fin fn = fin_of(s);
  float fv[PRFMXN], fxv[PRFMXN], f1v[PRFMXN], f2v[PRFMXN];
  for (int j = 0; j < n; ++j) {
    float fx = 0.0f, f1 = 0.0f, f2 = 0.0f, f;
    if constexpr (CODE == 1) f = gauss_fin(x[j], e1[j], fx);
    else if constexpr (CODE == 2) f = lorentz(x[j], fx);
    else if constexpr (CODE == 3) f = int_lorentz_fin(x[j], e1[j], fx);
    else if constexpr (CODE == 4) f = mod_lorentz(x[j], fx);
    else if constexpr (CODE == 5) f = edgeworth_fin(ed, x[j], e1[j], fx, f1, f2);
    else if constexpr (CODE == 6) f = pseudo_voigt_fin(x[j], e1[j], m, fx, f1);
    else if constexpr (CODE == 7) f = pearson_fin(pe, m, x[j], u[j], lu[j], e1[j], fx, f1);
    else f = double_gauss_fin(x[j], e1[j], e2[j], fx);
    fv[j] = f;
    fxv[j] = fx;
    f1v[j] = f1;
    f2v[j] = f2;
  }
  if constexpr (!DERIV) {
    for (int j = 0; j < n; ++j) {
      float d0, d1, d2, d3, d4, d5, d6, d7;
      p[j] = finish<CORR>(fn, x[j], fv[j], fxv[j], f1v[j], f2v[j], ea[j], d0, d1, d2, d3, d4, d5, d6, d7);
    }
  } else {
    // Into local rows first: the compiler cannot tell the nine outputs apart.
    float dv[8][PRFMXN];
    for (int j = 0; j < n; ++j)
      fv[j] = finish<CORR>(fn, x[j], fv[j], fxv[j], f1v[j], f2v[j], ea[j], dv[0][j], dv[1][j], dv[2][j], dv[3][j],
                           dv[4][j], dv[5][j], dv[6][j], dv[7][j]);
    const size_t bytes = sizeof(float) * static_cast<size_t>(n);
    std::memcpy(o.p, fv, bytes);
    float* const out[8] = {o.dtk, o.dh, o.dp1, o.dp2, o.da[0], o.da[1], o.da[2], o.da[3]};
    for (int q = 0; q < 8; ++q) std::memcpy(out[q], dv[q], bytes);
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

float PRFVAL(const PRFSHP& s, double ti, PRFOUT& d) {
  const PRFKEY& in = s.in;
  if (in.code == 9) {
    d.dp2 = 0.0f;
    d.da[2] = 0.0f;
    d.da[3] = 0.0f;
    return AXDVAL(s.ax, ti, in.p1, in.h, d.dtk, d.dh, d.dp1, d.da[0], d.da[1]);
  }
  const float x = static_cast<float>((ti - in.tk) * s.rhd);
  float fx = 0.0f;
  float f1 = 0.0f;
  float f2 = 0.0f;
  float f;
  switch (in.code) {
    case 1: f = gauss(x, fx); break;
    case 2: f = lorentz(x, fx); break;
    case 3: f = int_lorentz(x, fx); break;
    case 4: f = mod_lorentz(x, fx); break;
    case 5: f = edgeworth(Edge{s.ea, s.eb, s.ed, s.e3a, s.e3d, s.e4}, x, fx, f1, f2); break;
    case 6: f = pseudo_voigt(x, in.p1, fx, f1); break;
    case 7: f = pearson(Pearson{s.pc, s.pn, s.pk, s.pmc}, in.p1, x, fx, f1); break;
    default: f = double_gauss(x, fx); break;
  }
  if (!s.corr) return finish<false>(fin_of(s), x, f, fx, f1, f2, 0.0f, d.dtk, d.dh, d.dp1, d.dp2, d.da[0], d.da[1], d.da[2], d.da[3]);
  return finish<true>(fin_of(s), x, f, fx, f1, f2, std::exp(asym_arg(x)), d.dtk, d.dh, d.dp1, d.dp2, d.da[0], d.da[1],
                      d.da[2], d.da[3]);
}

namespace {

using RowFn = void (*)(const PRFSHP&, const double*, int, const PRFROW&);

template <int CODE>
RowFn pick_code(bool corr, bool deriv) {
  if (corr) return deriv ? rows<CODE, true, true> : rows<CODE, true, false>;
  return deriv ? rows<CODE, false, true> : rows<CODE, false, false>;
}

// Codes 1 to 8 (any other code as 8, like PRFVAL).
RowFn pick(int code, bool corr, bool deriv) {
  switch (code) {
    case 1: return pick_code<1>(corr, deriv);
    case 2: return pick_code<2>(corr, deriv);
    case 3: return pick_code<3>(corr, deriv);
    case 4: return pick_code<4>(corr, deriv);
    case 5: return pick_code<5>(corr, deriv);
    case 6: return pick_code<6>(corr, deriv);
    case 7: return pick_code<7>(corr, deriv);
    default: return pick_code<8>(corr, deriv);
  }
}

}  // namespace

void PRFRWS(const PRFSHP& s, const float* ti, int n, const PRFROW& o, bool deriv) {
  double td[PRFMXN];
  for (int j0 = 0; j0 < n; j0 += PRFMXN) {
    const int m = n - j0 < PRFMXN ? n - j0 : PRFMXN;
    for (int j = 0; j < m; ++j) td[j] = ti[j0 + j];
    auto at = [&](float* p) { return p ? p + j0 : nullptr; };
    PRFRWS(s, td, m, PRFROW{o.p + j0, at(o.dtk), at(o.dh), at(o.dp1), at(o.dp2),
                            {at(o.da[0]), at(o.da[1]), at(o.da[2]), at(o.da[3])}},
           deriv);
  }
}

namespace {

void clear(PRFMEM& m) {
  m.t.clear();
  m.v.clear();
  m.d.clear();
}

void release(PRFMEM& m) {
  m.t = {};
  m.v = {};
  m.d = {};
}

// Code-9 rows through the pool's memo of reflection s.r: rows held for the
// same inputs and the same point position (the derivatives too when asked)
// are copied, the rest calculated and held. The same numbers either way.
void memo_rows(const PRFSHP& s, const double* t, int m, const PRFROW& o, bool deriv) {
  PRFPOL& pool = *s.pool;
  PRFMEM& mm = pool.memo[static_cast<size_t>(s.r - 1)];
  if (!mm.set || !same_key(mm.key, s.in)) {
    clear(mm);
    mm.key = s.in;
    mm.set = true;
  }
  auto put = [&](int j, const std::array<float, 6>& v) {
    o.p[j] = v[0];
    if (!deriv) return;
    o.dtk[j] = v[1];
    o.dh[j] = v[2];
    o.dp1[j] = v[3];
    o.da[0][j] = v[4];
    o.da[1][j] = v[5];
    o.dp2[j] = o.da[2][j] = o.da[3][j] = 0.0f;
  };
  double tm[PRFMXN];
  int im[PRFMXN];
  int nm = 0;
  for (int j = 0; j < m; ++j) {
    const auto at = std::lower_bound(mm.t.begin(), mm.t.end(), t[j]);
    const size_t k = static_cast<size_t>(at - mm.t.begin());
    if (at != mm.t.end() && *at == t[j] && (!deriv || mm.d[k])) {
      put(j, mm.v[k]);
    } else {
      tm[nm] = t[j];
      im[nm++] = j;
    }
  }
  if (nm == 0) return;
  // Not one point as before amid the points held: the points moved (a zero
  // point alone refined), and what is held will not be asked for again.
  // Held rows stay few enough that a row put in between costs little.
  const auto [lo, hi] = std::minmax_element(tm, tm + nm);
  const bool amid = !mm.t.empty() && *hi >= mm.t.front() && *lo <= mm.t.back();
  if ((nm == m && amid) || mm.t.size() + static_cast<size_t>(nm) > PRFMRF) clear(mm);
  float c[6][PRFMXN];
  AXDROW(s.ax, tm, nm, s.in.p1, s.in.h,
         deriv ? AXDOUT{c[0], c[1], c[2], c[3], c[4], c[5]} : AXDOUT{c[0], nullptr, nullptr, nullptr, nullptr, nullptr});
  // The room the rows take, capacity counted, stays bounded.
  if (pool.held + nm > PRFMHD) {
    for (PRFMEM& e : pool.memo) release(e);
    pool.held = 0;
  }
  for (int q = 0; q < nm; ++q) {
    const std::array<float, 6> v{c[0][q], deriv ? c[1][q] : 0.0f, deriv ? c[2][q] : 0.0f,
                                 deriv ? c[3][q] : 0.0f, deriv ? c[4][q] : 0.0f, deriv ? c[5][q] : 0.0f};
    put(im[q], v);
    // A position that is no number is calculated every time.
    if (!std::isfinite(tm[q])) continue;
    const auto at = std::lower_bound(mm.t.begin(), mm.t.end(), tm[q]);
    const auto k = at - mm.t.begin();
    if (at != mm.t.end() && *at == tm[q]) {
      mm.v[static_cast<size_t>(k)] = v;
      mm.d[static_cast<size_t>(k)] = deriv;
      continue;
    }
    const size_t room = mm.t.capacity();
    mm.t.insert(at, tm[q]);
    mm.v.insert(mm.v.begin() + k, v);
    mm.d.insert(mm.d.begin() + k, deriv);
    pool.held += static_cast<long>(mm.t.capacity() - room);
  }
}

}  // namespace

void PRFRWS(const PRFSHP& s, const double* ti, int n, const PRFROW& o, bool deriv) {
  for (int j0 = 0; j0 < n; j0 += PRFMXN) {
    const int m = n - j0 < PRFMXN ? n - j0 : PRFMXN;
    const PRFROW r{o.p + j0,
                   deriv ? o.dtk + j0 : nullptr,
                   deriv ? o.dh + j0 : nullptr,
                   deriv ? o.dp1 + j0 : nullptr,
                   deriv ? o.dp2 + j0 : nullptr,
                   {deriv ? o.da[0] + j0 : nullptr, deriv ? o.da[1] + j0 : nullptr, deriv ? o.da[2] + j0 : nullptr,
                    deriv ? o.da[3] + j0 : nullptr}};
    const double* t = ti + j0;
    if (s.in.code != 9) {
      pick(s.in.code, s.corr, deriv)(s, t, m, r);
      continue;
    }
    if (s.pool) {
      memo_rows(s, t, m, r, deriv);
      continue;
    }
    AXDROW(s.ax, t, m, s.in.p1, s.in.h, AXDOUT{r.p, r.dtk, r.dh, r.dp1, r.da[0], r.da[1]});
    if (!deriv) continue;
    for (int j = 0; j < m; ++j) r.dp2[j] = r.da[2][j] = r.da[3][j] = 0.0f;
  }
}

float PROFIL(int code, float ti, float tk, float p1, float p2, const float* asym, float h, float asylim, float& dtk,
             float& dh, float& dp1, float& dp2, float* dasy) {
  static PRFSHP s;  // scratch only: filled anew on every call
  PRFSET(s, code, tk, p1, p2, asym, h, asylim);
  PRFOUT d;
  const float y = PRFVAL(s, ti, d);
  dtk = d.dtk;
  dh = d.dh;
  dp1 = d.dp1;
  dp2 = d.dp2;
  for (int j = 0; j < 4; ++j) dasy[j] = d.da[j];
  return y;
}

void PRFPOL::size(int n) {
  if (n <= nslot) return;
  // Default-initialised: a slot is read only after its owner is set.
  slot.reset(new PRFSHP[static_cast<size_t>(n)]);
  owner = std::make_unique<int[]>(static_cast<size_t>(n));
  nslot = n;
}

const PRFSHP& PRFGET(PRFPOL& pool, int r, int code, double tk, float p1, float p2, const float* asym, float h,
                     float asylim) {
  index_check(r >= 1, "PRFGET reflection", r, 1);
  if (pool.nslot == 0) pool.size(1);
  const int i = (r - 1) % pool.nslot;
  PRFSHP& s = pool.slot[i];
  // Bitwise equal inputs give bitwise equal results.
  const PRFKEY key{code, tk, p1, p2, {asym[0], asym[1], asym[2], asym[3]}, h, asylim};
  const bool same = pool.owner[i] == r && same_key(s.in, key);
  if (!same) {
    PRFSET(s, code, tk, p1, p2, asym, h, asylim);
    pool.owner[i] = r;
  }
  // Set on every call: the slot's rows are those of the pool it came from.
  if (code == 9 && r <= MAXREF) {
    if (pool.memo.size() < static_cast<size_t>(r)) pool.memo.resize(static_cast<size_t>(r));
    s.pool = &pool;
    s.r = r;
  }
  return s;
}

}  // namespace zorvel
