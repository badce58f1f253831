// Structure factors of ordinary phases (ORDSF), the dispatch by phase kind
// (SFKIND), preferred orientation (PREFOR) and F(000) (SUMF00).
//
// Per reflection and atom the card sum runs in double precision: the phase
// 2 pi (h'.x + h.t) loses digits in float from indices of about 20 on.
// Stored values are float.

#include <cmath>

#include "common/formatter.h"
#include "common/stop.h"
#include "crystal/lpfact.h"
#include "crystal/strfac.h"

namespace zorvel {
namespace {

// The 2 pi of every card phase and the pi of the degree conversions are taken in double here, to
// match the double card sums.
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Per-card quantities of one reflection that do not depend on the atom.
struct CardTerms {
  // Filled per reflection at the card loop of ORDSF: component i is the sum over j of R(j, i) h_j,
  // so h' is the row vector h times R.
  double hp[MAXSYM][3];   // h' = h R
  double ht[MAXSYM];      // h . t
  // Written only when some atom of the call has anisotropic terms; otherwise it keeps values from
  // an earlier reflection or call, and no atom reads it.
  double tau[MAXSYM][6];  // anisotropic terms c_q h'_i h'_j
};

// Per-atom quantities of one call.
struct AtomTerms {
  const float* coef;  // SFCOEF of the type
  double fp, fpp;     // f' (neutron b), f''
  double x[3];
  // ATPAR 4 and 5 and the atom's ATMULT: isotropic B, occupancy, multiplicity weight.
  double b, n, mult;
  double beta[6];
  bool aniso;         // any anisotropic value non-zero
  // Stays false whenever NVAR is 0 or below, so no derivative work is done for a run without
  // refined variables.
  bool refined;       // any of parameters 1..11 refined
};

// Per atom and reflection, what the Friedel mean's derivatives need: the
// scattering parts (per unit occupancy too), the card sums C, S and their
// derivatives by parameters 1..3 and 6..11 (without 2 pi).
struct FriedelTerms {
  // fr and fi include the occupancy; fr1 and fi1 are the same parts per unit occupancy, used for
  // parameter 5.
  double fr, fi, fr1, fi1, C, S;
  // Slots 0-2 hold the derivatives by the positions and 5-10 by the six anisotropic values; slots
  // 3 and 4 stay 0, since parameters 4 and 5 use C and S themselves.
  double X[11], Y[11];
};

// Scratch of ORDSF, valid during one call.
struct OrdWork {
  CardTerms card;
  AtomTerms atom[MAXAT];
  FriedelTerms fried[MAXAT];
};
// One file-scope instance, rewritten by every ORDSF call; fried[i] is filled only for refined
// atoms of a Friedel-mean phase, and is read only then.
OrdWork g_work;

// Whether the cards hold an inversion (-1 with any translation): a centre
// anywhere gives |F(-h)| = |F(h)| whatever f''.
bool has_inversion(const SFARGS& a) {
  for (int n = 1; n <= a.NSYM; ++n) {
    const int* R = &a.ROT(1, n);
    bool inv = true;
    // Inversion means R equals minus the unit matrix: flat indices 0, 4 and 8 are the diagonal and
    // must be -1, all six others 0. The translation of the card is not looked at.
    for (int i = 0; i < 9 && inv; ++i) inv = R[i] == (i % 4 == 0 ? -1 : 0);
    if (inv) return true;
  }
  return false;
}

}  // namespace

// Builds views into the shared records: per-type slices start at type 1 of data set k, per-atom
// slices at atom ia1, per-reflection slices at reflection ir1 of data set k.
SFARGS sfargs(Records& r, int k, int p, int ia1, int ir1) {
  // A phase without atoms (or reflections) may start one past the table's
  // end: its slices are then empty.
  const int na = ia1 <= MAXAT ? MAXAT - ia1 + 1 : 0;
  const int nr = ir1 <= MAXREF ? MAXREF - ir1 + 1 : 0;
  // The start is clamped so that at() addresses an existing element, while the length computed
  // above stays 0 for such a phase.
  if (ia1 > MAXAT) ia1 = MAXAT;
  if (ir1 > MAXREF) ir1 = MAXREF;
  SFARGS a{};
  a.RADTYP = r.ds.RADTYP(k);
  a.GEOM = r.ds.GEOM(k);
  a.MONANG = r.ds.MONANG(k);
  a.ANAANG = r.ds.ANAANG(k);
  a.WAVE = {r.ds.WAVE.at(1, k), 2};
  a.WRATIO = {r.ds.WRATIO.at(1, k), 2};
  a.POVEC = {r.ph.POVEC.at(1, p, k), 3};
  a.POFUNC = r.job.POFUNC;
  a.PHCELL = {r.ph.PHCELL.at(1, p, k), 6};
  a.SFCOEF = {r.sc.SFCOEF.at(1, 1, k), MAXAT};
  a.FPRIM = {r.sc.FPRIM.at(1, k), MAXAT};
  a.FDPRIM = {r.sc.FDPRIM.at(1, k), MAXAT};
  a.ATTYPE = {r.sc.ATTYPE.at(ia1, k), na};
  a.PHKIND = r.ph.PHKIND(p);
  a.ANITYP = r.ph.ANITYP(p);
  a.CENTRO = r.sym.CENTRO(p);
  a.ROT = {r.sym.ROT.at(1, 1, 1, p), MAXSYM};
  a.TRANS = {r.sym.TRANS.at(1, 1, p), MAXSYM};
  a.TIMREV = {r.sym.TIMREV.at(1, p), MAXSYM};
  a.NSYM = r.sym.NSYM(p);
  a.DSCOEF = {r.pc.DSCOEF.at(1, k), 10};
  a.DSVAR = {r.pc.DSVAR.at(1, k), 10};
  a.PHPAR = {r.ph.PHPAR.at(1, p, k), 23};
  a.PHCOEF = {r.pc.PHCOEF.at(1, p, k), 23};
  a.PHVAR = {r.pc.PHVAR.at(1, p, k), 23};
  a.ATPAR = {r.at.ATPAR.at(1, ia1), na};
  a.ATCOEF = {r.pc.ATCOEF.at(1, ia1), na};
  a.ATVAR = {r.pc.ATVAR.at(1, ia1), na};
  a.ATMULT = {r.at.ATMULT.at(ia1), na};
  a.NATOM = r.ph.NATOM(p);
  // The modulation data are handed on as raw pointers from atom ia1, with no length attached.
  a.WVPAR = r.mw.WVPAR.at(1, 1, ia1);
  a.WVCOEF = r.pc.WVCOEF.at(1, 1, ia1);
  a.WVVAR = r.pc.WVVAR.at(1, 1, ia1);
  a.WVVEC = r.mw.WVVEC.at(1, 1, 1, ia1);
  a.POSXYZ = r.mw.POSXYZ.at(1, 1, ia1);
  a.POSTV = r.mw.POSTV.at(1, 1, ia1);
  a.NPOS = r.mw.NPOS.at(ia1);
  a.NWAVE = r.mw.NWAVE.at(ia1);
  a.RFHKL = {r.rf.RFHKL.at(1, ir1, k), nr};
  a.RFTHET = {r.rf.RFTHET.at(ir1, k), nr};
  a.RFTTD = {r.rf.RFTTD.at(ir1, k), nr};
  a.RFFWHM = {r.rf.RFFWHM.at(ir1, k), nr};
  a.RFLP = {r.rf.RFLP.at(ir1, k), nr};
  a.RFA = {r.rf.RFA.at(ir1, k), nr};
  a.RFB = {r.rf.RFB.at(ir1, k), nr};
  a.RFICAL = {r.rf.RFICAL.at(ir1, k), nr};
  a.RFSAT = {r.rf.RFSAT.at(1, ir1, k), nr};
  a.NREFPH = r.rf.NREFPH(p, k);
  a.DRVREF = {r.lsq.DRVREF.at(1, ir1), nr};
  // DYDA spans all MAXPAR rows, so the extra rows after NVAR that DRVROW may use fit in it.
  a.DYDA = {r.lsq.DYDA.at(1), MAXPAR};
  a.NVAR = r.pc.NVAR;
  a.SFD = &r.sfd;
  return a;
}

bool sf_width(const SFARGS& a, float U, float V, float W, double theta, float& fwhm) {
  // The negated test also refuses a NaN square. theta * 360 / pi is 2-theta in degrees, for
  // example theta = pi/6 gives tth = 60; only tth is set, beyond keeps its default false.
  if (a.FWHFLT && !(FWHM2(U, V, W, static_cast<float>(theta)) > 0.0)) {
    a.FWHFLT->tth = static_cast<float>(theta * 360.0 / kPi);
    return false;
  }
  fwhm = FWHMTH(U, V, W, static_cast<float>(theta));
  return true;
}

bool sf_friedel(const SFARGS& a) {
  // Magnetic phases never take the mean, and no phase does unless one of its atoms' types has f''
  // not 0.
  if (a.PHKIND == 2) return false;
  bool anomalous = false;
  for (int i = 1; i <= a.NATOM && !anomalous; ++i) anomalous = a.FDPRIM(a.ATTYPE(i)) != 0.0f;
  if (!anomalous) return false;
  // Modulated phases take the mean whenever f'' is present. An ordinary phase takes it only with a
  // complete card list (CENTRO 1) that holds no -1 card; with CENTRO 2 the centre is implied and
  // the mean is not taken.
  if (a.PHKIND == 1) return true;
  return a.CENTRO == 1 && !has_inversion(a);
}

// Worked example: A1 = 3, B1 = 0, A2 = 0, B2 = 1 gives f2 = 10, F(h) = 2 and F(-h) = 4, whose
// squares average to 10; m = 4 and k = sqrt(10/4), so A = 3.162 and B = 0, and A^2 + B^2 = 10.
void sf_friedel_parts(double A1, double B1, double A2, double B2, double& A, double& B, double& f2) {
  f2 = A1 * A1 + B1 * B1 + A2 * A2 + B2 * B2;
  const double a = A1 - B2, b = A2 + B1;
  const double m = a * a + b * b;
  if (m > 0.0) {
    const double k = std::sqrt(f2 / m);
    A = a * k;
    B = b * k;
  } else {
    // F(h) is 0 here, so it gives no direction; the whole magnitude is put on A.
    A = std::sqrt(f2);
    B = 0.0;
  }
}

void SFKIND(const SFARGS& a) {
  // PHKIND 1 is the modulated routine and 2 the magnetic one; any other value is computed as an
  // ordinary phase.
  if (a.PHKIND == 1) MODSF(a);
  else if (a.PHKIND == 2) MAGSF(a);
  else ORDSF(a);
}

double PREFOR(int POFUNC, const float POVEC[3], float G1, float G2, const double GS[3][3],
              const double H[3], double S2, double& DPDG1, double& DPDG2) {
  // l2 is the squared length of the direction in the reciprocal metric, and d is its scalar
  // product with H.
  double l2 = 0.0, d = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      l2 += double(POVEC[i]) * POVEC[j] * GS[i][j];
      d += double(POVEC[i]) * H[j] * GS[i][j];
    }
  if (!(l2 > 0.0)) {
    write(unit(6), "(/,2X,A)", {"ERROR: The preferred orientation vector is zero."});
    stop();
  }
  // Since S2 = (h G* h) / 4, the denominator is |POVEC|^2 |H|^2, and cos2 is the squared cosine of
  // the angle between the two. S2 may carry the 0.0001 floor of sf_angles.
  const double cos2 = d * d / (4.0 * S2 * l2);
  if (POFUNC != 0) {
    // Dollase (1986): P = (G1^2 cos^2 + sin^2 / G1)^(-3/2).
    if (!(G1 > 0.0f)) {
      write(unit(6), "(/,2X,A)",
            {"ERROR: The preferred orientation parameter G1 must be above 0 in the Dollase function."});
      stop();
    }
    const double g = G1;
    const double x = g * g * cos2 + (1.0 - cos2) / g;
    const double p = std::pow(x, -1.5);
    // The chain rule gives dP/dG1 = -1.5 x^(-2.5) dx/dG1 = -1.5 (P / x) dx/dG1. With G1 = 1, x = 1
    // and P = 1 for every angle: no texture.
    DPDG1 = -1.5 * p / x * (2.0 * g * cos2 - (1.0 - cos2) / (g * g));
    DPDG2 = 0.0;
    return p;
  }
  // Exponential form: P = G2 + (1 - G2) exp(-G1 alpha^2).
  const double alpha = cos2 == 0.0 ? 1.570796 : std::atan(std::sqrt(std::fabs((1.0 - cos2) / cos2)));
  const double e = std::exp(-double(G1) * alpha * alpha);
  // dP/dG1 = -(1 - G2) alpha^2 e and dP/dG2 = 1 - e, with e = exp(-G1 alpha^2).
  DPDG1 = -(1.0 - G2) * e * alpha * alpha;
  DPDG2 = 1.0 - e;
  return G2 + (1.0 - G2) * e;
}

void sf_metric(const Slice<const float>& ph, int anityp, double gs[3][3], double cq[6]) {
  // Reciprocal metric tensor from the reciprocal cell a*, b*, c*, cos alpha*, cos beta*, cos gamma*.
  const double as = ph(14), bs = ph(15), cs = ph(16);
  const double ca = ph(17), cb = ph(18), cg = ph(19);
  // The symmetric tensor G* with off-diagonal entries a* b* cos gamma* and so on, so that h G* h =
  // 1/d^2.
  const double g[3][3] = {{as * as, as * bs * cg, as * cs * cb},
                          {as * bs * cg, bs * bs, bs * cs * ca},
                          {as * cs * cb, bs * cs * ca, cs * cs}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) gs[i][j] = g[i][j];
  // Coefficients of the anisotropic exponent; other types carry no anisotropic factor.
  for (int q = 0; q < 6; ++q) cq[q] = 0.0;
  if (anityp == 0) {
    // The cross terms carry 2 because each off-diagonal beta_ij appears twice in h beta h.
    const double c[6] = {1, 1, 1, 2, 2, 2};
    for (int q = 0; q < 6; ++q) cq[q] = c[q];
  } else if (anityp == 1) {
    const double c[6] = {0.25 * as * as, 0.25 * bs * bs, 0.25 * cs * cs,
                         0.5 * as * bs,  0.5 * as * cs,  0.5 * bs * cs};
    for (int q = 0; q < 6; ++q) cq[q] = c[q];
  } else if (anityp == 2) {
    const double p2 = 2.0 * kPi * kPi, p4 = 4.0 * kPi * kPi;
    const double c[6] = {p2 * as * as, p2 * bs * bs, p2 * cs * cs,
                         p4 * as * bs, p4 * as * cs, p4 * bs * cs};
    for (int q = 0; q < 6; ++q) cq[q] = c[q];
  }
}

bool sf_angles(const SFARGS& a, const double gs[3][3], const double h[3], int r, float U, float V, float W,
               SFANG& g) {
  // q = 1/d^2, so sin theta = lambda / (2 d). For example d = 2 (q = 0.25) and lambda = 1.54 give
  // sin theta = 0.385 and s2 = 0.0625.
  double q = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) q += h[i] * h[j] * gs[i][j];
  // RFHKL(5, r) picks the wavelength component of the reflection, 1 or 2.
  const double lam = a.WAVE(a.RFHKL(5, r));
  double sint = std::sqrt(q) * lam / 2.0;
  double s2 = q / 4.0;
  // The floors of s2 and tan theta keep the divisions by them in SFPHDV and PREFOR finite for a
  // reflection at theta 0.
  if (s2 == 0.0) s2 = 0.0001;
  const bool beyond = !(std::fabs(sint) < 1.0);  // 2-theta = 180 too: tan theta infinite
  // A trial that takes a reflection of the list past 180 degrees cannot be
  // calculated: the reflection has no angle there, and dropping it (or
  // putting it at theta = 0) would make chi^2 jump.
  if (beyond && a.FWHFLT) {
    *a.FWHFLT = TRIFLT{static_cast<float>(a.RFTHET(r) * (360.0 / kPi)), true};
    return false;
  }
  // Outside a trial, the reflection is carried on at theta = 0.
  if (beyond) sint = 0.0;
  const double theta = std::asin(sint);
  double tant = sint / std::sqrt(1.0 - sint * sint);
  if (tant == 0.0) tant = 0.0001;
  a.RFTHET(r) = static_cast<float>(theta);
  // RFTTD is written only when the caller gave that slice.
  if (a.RFTTD.p) a.RFTTD(r) = theta * (360.0 / kPi);
  // The factor follows the angle: kept from the generation it would make the
  // fit depend on the starting cell.
  a.RFLP(r) = LPFACT(a.GEOM, a.MONANG, a.ANAANG, a.RFTHET(r));
  if (!sf_width(a, U, V, W, theta, g.fwhm)) return false;
  a.RFFWHM(r) = g.fwhm;
  g.q = q;
  g.s2 = s2;
  g.tant = tant;
  return true;
}

SFROW sf_intensity(const SFARGS& a, const double gs[3][3], bool po, int r, const double h[3], double s2, double tant,
                   float fwhm, double f2) {
  const Slice<const float>& ph = a.PHPAR;
  SFROW t{{h[0], h[1], h[2]}, s2, tant, fwhm, f2, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0};
  // yns is Y without the scale.
  t.yns = std::exp(-2.0 * ph(5) * s2) * a.RFHKL(6, r) * a.RFLP(r) * a.WRATIO(a.RFHKL(5, r));
  t.y = t.yns * ph(4);
  // Without preferred orientation, pf stays 1 and both derivatives 0, as set in the initializer
  // above.
  if (po) t.pf = PREFOR(a.POFUNC, &a.POVEC(1), ph(6), ph(7), gs, t.h, s2, t.dpdg1, t.dpdg2);
  t.I = t.y * t.pf * f2;
  a.RFICAL(r) = static_cast<float>(t.I);
  return t;
}

void SFPHDV(const SFARGS& a, const SFROW& t) {
  const Slice<const float>& ph = a.PHPAR;
  const double as = ph(14), bs = ph(15), cs = ph(16);
  const double ca = ph(17), cb = ph(18), cg = ph(19);
  Slice<float> dy = a.DYDA;
  // Clears every row the phase writes, including the extra DRVROW rows when DROW is set.
  for (int v = 1; v <= sf_rows(a); ++v) dy(v) = 0.0f;
  auto add = [&](int v, double e) {
    // Row 0 marks an unrefined entry and receives nothing.
    if (v != 0) dy(v) = static_cast<float>(dy(v) + e);
  };
  const double* h = t.h;
  const double I = t.I, H = t.fwhm, tant = t.tant;
  const double D = 28.64789 * tant / t.s2 * I;
  for (int pn = 1; pn <= 23; ++pn) {
    // With DROW set, the row comes from the refinement's plan; otherwise it is the parameter's own
    // variable.
    const int v = a.DROW ? a.DROW->ph[pn - 1] : a.PHVAR(pn);
    if (v == 0) continue;
    const double c = a.PHCOEF(pn);
    switch (pn) {
      case 1: case 2: case 3: case 20: case 21: case 22: case 23: add(v, c * I); break;
      // I = yns * scale * pf * f2, so the derivative by the scale is yns * pf * f2.
      case 4: add(v, c * t.yns * t.pf * t.f2); break;
      case 5: add(v, -c * 2.0 * t.s2 * I); break;
      case 6: add(v, c * t.dpdg1 * t.y * t.f2); break;
      case 7: add(v, c * t.dpdg2 * t.y * t.f2); break;
      // From H^2 = U tan^2 + V tan + W, dH/dU = tan^2 theta / (2H); V and W follow the same rule
      // with tan theta and 1.
      case 8: add(v, c * I * tant * tant / (2.0 * H)); break;
      case 9: add(v, c * I * tant / (2.0 * H)); break;
      case 10: add(v, c * I / (2.0 * H)); break;
      // Each bracket is half the derivative of Q = h G* h by that reciprocal-cell value, for
      // example dQ/da* = 2 (h^2 a* + h k b* cos gamma* + h l c* cos beta*).
      case 14: add(v, c * D * (h[0] * h[0] * as + h[0] * h[1] * bs * cg + h[0] * h[2] * cs * cb)); break;
      case 15: add(v, c * D * (h[1] * h[1] * bs + h[0] * h[1] * as * cg + h[1] * h[2] * cs * ca)); break;
      case 16: add(v, c * D * (h[2] * h[2] * cs + h[0] * h[2] * as * cb + h[1] * h[2] * bs * ca)); break;
      case 17: add(v, c * D * h[1] * h[2] * bs * cs); break;
      case 18: add(v, c * D * h[0] * h[2] * as * cs); break;
      case 19: add(v, c * D * h[0] * h[1] * as * bs); break;
      default: break;  // 11-13: wave vector, modulated phases only
    }
  }
  auto ds_row = [&](int pn) { return a.DROW ? int(a.DROW->ds[pn - 1]) : a.DSVAR(pn); };
  for (int pn : {1, 2, 3}) add(ds_row(pn), a.DSCOEF(pn) * I);
  // dtheta/dlambda = tan theta / lambda; times 360/pi it is in degrees of 2-theta.
  add(ds_row(10), a.DSCOEF(10) * I * tant / double(a.WAVE(1)) * 360.0 / kPi);
}

void ORDSF(const SFARGS& a) {
  const Slice<const float>& ph = a.PHPAR;
  double gs[3][3], cq[6];
  sf_metric(ph, a.ANITYP, gs, cq);

  // Preferred orientation is computed when G1 or G2 is non-zero or either is refined, so that a
  // refined G1 starting at 0 still gets its derivative.
  const bool po = ph(6) != 0.0f || ph(7) != 0.0f || a.PHVAR(6) != 0 || a.PHVAR(7) != 0;
  const bool xray = a.RADTYP == 1;
  const bool centro = a.CENTRO == 1;
  const bool friedel = sf_friedel(a);
  const int nsym = a.NSYM;
  const int nat = a.NATOM;
  const int nvar = a.NVAR;

  // Atom terms of this call.
  bool any_aniso = false, any_refined = false;
  for (int i = 1; i <= nat; ++i) {
    AtomTerms& t = g_work.atom[i - 1];
    const int ty = a.ATTYPE(i);
    t.coef = &a.SFCOEF(1, ty);
    t.fp = a.FPRIM(ty);
    t.fpp = a.FDPRIM(ty);
    for (int j = 0; j < 3; ++j) t.x[j] = a.ATPAR(j + 1, i);
    t.b = a.ATPAR(4, i);
    t.n = a.ATPAR(5, i);
    t.mult = a.ATMULT(i);
    // The anisotropic terms are needed where a value is non-zero, and where
    // one is refined: its derivative at 0 is not 0.
    t.aniso = false;
    t.refined = false;
    for (int q = 0; q < 6; ++q) {
      t.beta[q] = a.ATPAR(6 + q, i);
      const bool var = nvar > 0 && a.ATVAR(6 + q, i) != 0;
      // A value whose cq is 0 (an ANITYP outside 0..2) never makes the atom anisotropic.
      t.aniso = t.aniso || ((t.beta[q] != 0.0 || var) && cq[q] != 0.0);
    }
    if (nvar > 0)
      for (int p = 1; p <= 11; ++p) t.refined = t.refined || a.ATVAR(p, i) != 0;
    any_aniso = any_aniso || t.aniso;
    any_refined = any_refined || t.refined;
  }

  SFDERV& sd = *a.SFD;
  CardTerms& ct = g_work.card;
  const float U = ph(8), V = ph(9), W = ph(10);

  for (int r = 1; r <= a.NREFPH; ++r) {
    const double h[3] = {double(a.RFHKL(1, r)), double(a.RFHKL(2, r)), double(a.RFHKL(3, r))};
    SFANG g;
    // A refused reflection ends the whole call: it and all later reflections keep their earlier
    // angle, width and intensity.
    if (!sf_angles(a, gs, h, r, U, V, W, g)) return;
    const double s2 = g.s2, tant = g.tant;
    const float fwhm = g.fwhm;

    // Card terms of this reflection.
    for (int n = 0; n < nsym; ++n) {
      const int* R = &a.ROT(1, n + 1);  // R[(i-1) + 3 (j-1)] = R(i, j)
      const float* t = &a.TRANS(1, n + 1);
      for (int i = 0; i < 3; ++i)
        ct.hp[n][i] = R[3 * i] * h[0] + R[3 * i + 1] * h[1] + R[3 * i + 2] * h[2];
      ct.ht[n] = h[0] * t[0] + h[1] * t[1] + h[2] * t[2];
      if (any_aniso) {
        const double* p = ct.hp[n];
        ct.tau[n][0] = cq[0] * p[0] * p[0];
        ct.tau[n][1] = cq[1] * p[1] * p[1];
        ct.tau[n][2] = cq[2] * p[2] * p[2];
        ct.tau[n][3] = cq[3] * p[0] * p[1];
        ct.tau[n][4] = cq[4] * p[0] * p[2];
        ct.tau[n][5] = cq[5] * p[1] * p[2];
      }
    }

    double sum_frc = 0.0, sum_frs = 0.0, sum_fic = 0.0, sum_fis = 0.0;
    for (int i = 1; i <= nat; ++i) {
      const AtomTerms& t = g_work.atom[i - 1];
      double f0 = 0.0;
      // For neutrons f0 stays 0 and FPRIM holds the scattering length b, so fr = b times the
      // weight.
      if (xray) {
        const float* c = t.coef;
        // f0 = c + sum of a_i exp(-b_i s2), with the coefficients in the order a1 b1 a2 b2 a3 b3
        // a4 b4 c.
        f0 = c[8] + c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) +
             c[4] * std::exp(-c[5] * s2) + c[6] * std::exp(-c[7] * s2);
      }
      const double w1 = t.mult * std::exp(-t.b * s2);  // weight per unit occupancy
      const double w = t.n * w1;
      const double fr = (f0 + t.fp) * w;
      const double fi = t.fpp * w;

      double C = 0.0, S = 0.0;
      double X[11] = {0}, Y[11] = {0};
      for (int n = 0; n < nsym; ++n) {
        const double* p = ct.hp[n];
        const double phi = kTwoPi * (p[0] * t.x[0] + p[1] * t.x[1] + p[2] * t.x[2] + ct.ht[n]);
        double T = 1.0;
        if (t.aniso) {
          const double* tau = ct.tau[n];
          T = std::exp(-(tau[0] * t.beta[0] + tau[1] * t.beta[1] + tau[2] * t.beta[2] +
                         tau[3] * t.beta[3] + tau[4] * t.beta[4] + tau[5] * t.beta[5]));
        }
        const double tc = T * std::cos(phi);
        const double ts = T * std::sin(phi);
        C += tc;
        // With CENTRO 2 the sine sum S stays 0, so B then comes only from f''.
        if (centro) S += ts;
        if (t.refined) {
          // X and Y are the derivatives of C and S without 2 pi: d cos(phi)/dx_j = -2 pi p_j
          // sin(phi). The anisotropic entries use dT/dbeta_q = -tau_q T.
          for (int j = 0; j < 3; ++j) X[j] -= ts * p[j];
          if (centro)
            for (int j = 0; j < 3; ++j) Y[j] += tc * p[j];
          if (t.aniso) {
            const double* tau = ct.tau[n];
            for (int j = 0; j < 6; ++j) X[5 + j] -= tc * tau[j];
            if (centro)
              for (int j = 0; j < 6; ++j) Y[5 + j] -= ts * tau[j];
          }
        }
      }
      sum_frc += fr * C;
      sum_frs += fr * S;
      sum_fic += fi * C;
      sum_fis += fi * S;
      if (friedel && t.refined) {
        FriedelTerms& ft = g_work.fried[i - 1];
        // FriedelTerms is aggregate-initialised, then its derivative arrays are copied slot by
        // slot.
        ft = FriedelTerms{fr, fi, (f0 + t.fp) * w1, t.fpp * w1, C, S, {}, {}};
        for (int j = 0; j < 11; ++j) {
          ft.X[j] = X[j];
          ft.Y[j] = Y[j];
        }
      }
      if (any_refined) {
        for (int j = 1; j <= 11; ++j) {
          // All eleven slots are cleared, so an atom that is not refined leaves zeros rather than
          // values from an earlier reflection.
          sd.DADATM(j, i) = 0.0f;
          sd.DBDATM(j, i) = 0.0f;
        }
        if (t.refined) {
          // Slots 3 and 4 (parameters 4 and 5) are skipped here; they are set just below from C
          // and S.
          for (int j : {0, 1, 2, 5, 6, 7, 8, 9, 10}) {
            sd.DADATM(j + 1, i) = static_cast<float>(fr * X[j] - fi * Y[j]);
            sd.DBDATM(j + 1, i) = static_cast<float>(fr * Y[j] + fi * X[j]);
          }
          // Parameter 4: the atom's contribution; 5: its contribution per unit occupancy.
          sd.DADATM(4, i) = static_cast<float>(fr * C - fi * S);
          sd.DBDATM(4, i) = static_cast<float>(fr * S + fi * C);
          const double fr1 = (f0 + t.fp) * w1, fi1 = t.fpp * w1;
          sd.DADATM(5, i) = static_cast<float>(fr1 * C - fi1 * S);
          sd.DBDATM(5, i) = static_cast<float>(fr1 * S + fi1 * C);
        }
      }
    }
    // F = sum of (fr + i fi)(C + i S) over the atoms, so A = sum fr C - sum fi S and B = sum fi C
    // + sum fr S.
    double A = sum_frc - sum_fis;
    double B = sum_fic + sum_frs;
    double f2 = A * A + B * B;
    if (friedel) sf_friedel_parts(sum_frc, sum_frs, sum_fic, sum_fis, A, B, f2);
    a.RFA(r) = static_cast<float>(A);
    a.RFB(r) = static_cast<float>(B);

    const SFROW t = sf_intensity(a, gs, po, r, h, s2, tant, fwhm, f2);
    const double y = t.y, pf = t.pf;

    // Intensities and A, B are stored; without refined variables no derivative row is built.
    if (nvar <= 0) continue;
    Slice<float> dy = a.DYDA;
    auto add = [&](int v, double e) {
      if (v != 0) dy(v) = static_cast<float>(dy(v) + e);
    };
    SFPHDV(a, t);
    if (any_refined) {
      const double wp = y * pf;
      for (int i = 1; i <= nat; ++i) {
        if (!g_work.atom[i - 1].refined) continue;
        // The entry holds valid data only when friedel is set, and is used only then.
        const FriedelTerms& ft = g_work.fried[i - 1];
        for (int pn = 1; pn <= 11; ++pn) {
          const int v = a.ATVAR(pn, i);
          if (v == 0) continue;
          const double c = a.ATCOEF(pn, i);
          // Half of d|F|^2 = d(A^2 + B^2); the factor 2, and 2 pi for positions (4 pi in all), is
          // applied below.
          double del = A * sd.DADATM(pn, i) + B * sd.DBDATM(pn, i);
          if (friedel) {
            // Half the sum of d|F(h)|^2 and d|F(-h)|^2: F(-h) has the
            // conjugate card sums with the same f' and f''.
            const bool own = pn == 4 || pn == 5;
            const double gx = own ? ft.C : ft.X[pn - 1], gy = own ? ft.S : ft.Y[pn - 1];
            const double fr = pn == 5 ? ft.fr1 : ft.fr, fi = pn == 5 ? ft.fi1 : ft.fi;
            // Half the derivative of A1^2 + B1^2 + A2^2 + B2^2 is A1 dA1 + B1 dB1 + A2 dA2 + B2
            // dB2. This gives gx (A1 fr + A2 fi) + gy (B1 fr + B2 fi), where gx and gy are dC and
            // dS.
            del = gx * (sum_frc * fr + sum_fic * fi) + gy * (sum_frs * fr + sum_fis * fi);
          }
          if (pn <= 3)
            add(v, c * wp * 4.0 * kPi * del);
          else if (pn == 4)
            add(v, -c * wp * 2.0 * s2 * del);
          else
            add(v, c * wp * 2.0 * del);  // occupancy (dA/dN held) and anisotropic values
        }
      }
    }
    // Copies rows 1..sf_rows of the scratch row into reflection r's derivative row.
    for (int v = 1; v <= sf_rows(a); ++v) a.DRVREF(v, r) = dy(v);
  }
}

void SUMF00(float F000[2], int RADTYP, int NATOM, Slice2<const float, 14> ATPAR,
            Slice2<const float, 9> SFCOEF, Slice<const float> FPRIM, Slice<const float> FDPRIM,
            Slice<const int> ATTYPE, Slice<const float> ATMULT, int NSYM) {
  double a000 = 0.0, b000 = 0.0;
  for (int i = 1; i <= NATOM; ++i) {
    const int t = ATTYPE(i);
    double f0 = 0.0;
    if (RADTYP == 1)
      f0 = double(SFCOEF(1, t)) + SFCOEF(3, t) + SFCOEF(5, t) + SFCOEF(7, t) + SFCOEF(9, t);
    // ATMULT times NSYM gives the atom's multiplicity in the cell, which is weighted by the
    // occupancy. For example ATMULT 0.5 with 8 cards and occupancy 1 counts 4 atoms.
    const double w = double(ATPAR(5, i)) * ATMULT(i) * NSYM;
    a000 += (f0 + FPRIM(t)) * w;
    b000 += double(FDPRIM(t)) * w;
  }
  F000[0] = static_cast<float>(a000);
  F000[1] = static_cast<float>(b000);
}

}  // namespace zorvel
