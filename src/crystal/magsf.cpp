// Structure factors of magnetic phases (MAGSF): the magnetic interaction
// vector of every reflection from the moments of the atoms on each card,
// with time reversal, and its part perpendicular to the scattering vector.

#include <cmath>

#include "crystal/lpfact.h"
#include "crystal/strfac.h"
#include "symmetry/chkcel.h"

namespace zorvel {
namespace {

// For each reflection, the magnetic interaction vector is built by rotating every atom's moment
// with each card's time-reversal matrix and summing it with the card's phase and anisotropic
// damping into the real and imaginary vectors AM and BM. The card matrices are built once per
// call. The per-card phase terms, the per-atom sums and their partial derivatives are rebuilt for
// every reflection in the file-scope g_mag. Only the part of the vector perpendicular to hq goes
// to sf_intensity. The stored partials are then chained into DYDA and copied to DRVREF.
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kMagn = 0.0729;  // (r0 gamma / 2)^2 in 1e-24 cm^2 per Bohr magneton^2

// hp is h times the card's rotation (hp_i = sum_k R(k,i) h_k), ht is h·t, and tau holds the
// cq-scaled products of hp that weigh the six anisotropic parameters.
struct CardTerms {
  double hp[3];
  double ht;
  double tau[6];
  double er[3][3];  // E det(R) R: the axial moment's transformation with time reversal
};

struct MagWork {
  CardTerms card[MAXSYM];
  // Index 0 of the derivative arrays' parameter axis is unused; p runs 1..14 as in ATVAR.
  double va[MAXAT][3], vb[MAXAT][3];  // A_a and B_a of each atom
};
MagWork g_mag;

}  // namespace

void MAGSF(const SFARGS& a) {
  const Slice<const float>& ph = a.PHPAR;
  const double cal = std::cos(a.PHCELL(4) * 0.017453292f), cbe = std::cos(a.PHCELL(5) * 0.017453292f),
               cga = std::cos(a.PHCELL(6) * 0.017453292f);
  double gs[3][3], cq[6];
  sf_metric(ph, a.ANITYP, gs, cq);
  // po is passed on to sf_intensity; it is set when phase parameter 6 or 7 is nonzero or refined.
  const bool po = ph(6) != 0.0f || ph(7) != 0.0f || a.PHVAR(6) != 0 || a.PHVAR(7) != 0;
  const float U = ph(8), V = ph(9), W = ph(10);
  const int nsym = a.NSYM, nat = a.NATOM, nvar = a.NVAR;
  SFDERV& sd = *a.SFD;
  // |V|^2 in the direct metric of unit axis vectors, and the metric product g V.
  auto norm2 = [&](const double* v) {
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + 2 * v[0] * v[1] * cga + 2 * v[0] * v[2] * cbe +
           2 * v[1] * v[2] * cal;
  };

  for (int n = 1; n <= nsym; ++n) {
    Mat3 R;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) R(i, j) = a.ROT(i + 3 * (j - 1), n);
    const double ed = double(a.TIMREV(n)) * DET3X3(R);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) g_mag.card[n - 1].er[i][j] = ed * R(i + 1, j + 1);
  }

  for (int r = 1; r <= a.NREFPH; ++r) {
    // The real position h + m q, with q taken from phase parameters 11..13.
    const double h[3] = {a.RFHKL(1, r) + double(a.RFHKL(4, r)) * ph(11), a.RFHKL(2, r) + double(a.RFHKL(4, r)) * ph(12),
                         a.RFHKL(3, r) + double(a.RFHKL(4, r)) * ph(13)};
    SFANG g;
    // A false result ends the whole call, so later reflections get no values.
    if (!sf_angles(a, gs, h, r, U, V, W, g)) return;
    const double q = g.q, s2 = g.s2, tant = g.tant;
    const float fwhm = g.fwhm;

    for (int n = 0; n < nsym; ++n) {
      CardTerms& ct = g_mag.card[n];
      const int* Rr = &a.ROT(1, n + 1);
      const float* t = &a.TRANS(1, n + 1);
      for (int i = 0; i < 3; ++i) ct.hp[i] = Rr[3 * i] * h[0] + Rr[3 * i + 1] * h[1] + Rr[3 * i + 2] * h[2];
      ct.ht = h[0] * t[0] + h[1] * t[1] + h[2] * t[2];
      const double* p = ct.hp;
      const double tau[6] = {cq[0] * p[0] * p[0], cq[1] * p[1] * p[1], cq[2] * p[2] * p[2],
                             cq[3] * p[0] * p[1], cq[4] * p[0] * p[2], cq[5] * p[1] * p[2]};
      for (int k = 0; k < 6; ++k) ct.tau[k] = tau[k];
    }

    double AM[3] = {0, 0, 0}, BM[3] = {0, 0, 0};
    for (int at = 1; at <= nat; ++at) {
      double* va = g_mag.va[at - 1];
      double* vb = g_mag.vb[at - 1];
      for (int i = 0; i < 3; ++i) va[i] = vb[i] = 0.0;
      for (int i = 1; i <= 3; ++i)
        for (int p = 1; p <= 14; ++p) sd.DAMAG(i, p, at) = sd.DBMAG(i, p, at) = 0.0f;
      const double x[3] = {a.ATPAR(1, at), a.ATPAR(2, at), a.ATPAR(3, at)};
      const double M[3] = {a.ATPAR(12, at), a.ATPAR(13, at), a.ATPAR(14, at)};
      double dA[3][15] = {}, dB[3][15] = {};
      for (int n = 0; n < nsym; ++n) {
        const CardTerms& ct = g_mag.card[n];
        const double psi = kTwoPi * (ct.hp[0] * x[0] + ct.hp[1] * x[1] + ct.hp[2] * x[2] + ct.ht);
        double ex = 0.0;
        for (int k = 0; k < 6; ++k) ex += ct.tau[k] * a.ATPAR(6 + k, at);
        const double T = std::exp(-ex);
        const double tc = T * std::cos(psi), ts = T * std::sin(psi);
        for (int i = 0; i < 3; ++i) {
          const double mi = ct.er[i][0] * M[0] + ct.er[i][1] * M[1] + ct.er[i][2] * M[2];
          va[i] += mi * tc;
          vb[i] += mi * ts;
          for (int j = 0; j < 3; ++j) {
            dA[i][12 + j] += ct.er[i][j] * tc;
            dB[i][12 + j] += ct.er[i][j] * ts;
            // The 2π of psi is left out of these partials; the fp factor applies it when they are
            // chained.
            dA[i][1 + j] -= mi * ts * ct.hp[j];
            dB[i][1 + j] += mi * tc * ct.hp[j];
          }
          for (int k = 0; k < 6; ++k) {
            dA[i][6 + k] -= mi * tc * ct.tau[k];
            dB[i][6 + k] -= mi * ts * ct.tau[k];
          }
        }
      }
      const float* c = &a.SFCOEF(1, a.ATTYPE(at));
      const double fm = c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) + c[6];
      // v combines the isotropic factor exp(-B s2), the multiplicity and the form factor; w adds
      // the occupancy ATPAR(5).
      const double v = std::exp(-double(a.ATPAR(4, at)) * s2) * a.ATMULT(at) * fm;
      const double w = v * a.ATPAR(5, at);
      for (int i = 0; i < 3; ++i) {
        // Slot 4 stores the plain sums, so with fac = w and fp = -s2 it gives the derivative with
        // respect to B. Slot 5 (occupancy) uses va and vb times v directly.
        dA[i][4] = va[i];
        dB[i][4] = vb[i];
        for (int p = 1; p <= 14; ++p) {
          const double fac = p == 5 ? v : w;
          sd.DAMAG(i + 1, p, at) = static_cast<float>((p == 5 ? va[i] : dA[i][p]) * fac);
          sd.DBMAG(i + 1, p, at) = static_cast<float>((p == 5 ? vb[i] : dB[i][p]) * fac);
        }
        AM[i] += w * va[i];
        BM[i] += w * vb[i];
      }
    }
    const double fm2 = norm2(AM) + norm2(BM);
    const double hq[3] = {h[0] / a.PHCELL(1), h[1] / a.PHCELL(2), h[2] / a.PHCELL(3)};
    const double apar = AM[0] * hq[0] + AM[1] * hq[1] + AM[2] * hq[2];
    const double bpar = BM[0] * hq[0] + BM[1] * hq[1] + BM[2] * hq[2];
    // The squared parallel part is divided by q and subtracted from |F|^2. RFA keeps the full
    // |F|^2, and RFB the perpendicular part scaled by kMagn.
    const double fperp = fm2 - (apar * apar + bpar * bpar) / q;
    a.RFA(r) = static_cast<float>(fm2);
    const float rfb = static_cast<float>(kMagn * fperp);
    a.RFB(r) = rfb;
    const SFROW t = sf_intensity(a, gs, po, r, h, s2, tant, fwhm, double(rfb));
    const double y = t.y, pf = t.pf;

    if (nvar <= 0) continue;
    Slice<float> dy = a.DYDA;
    SFPHDV(a, t);
    // Only a zero magnetic vector skips the atom entries: a moment
    // perpendicular to Q (no parallel part) still has derivatives.
    if (fm2 != 0.0) {
      // The metric product with unit diagonal: sp becomes AM·g·dAM + BM·g·dBM, half the derivative
      // of norm2. The factor 2 is applied below.
      const double gA[3] = {AM[0] + AM[1] * cga + AM[2] * cbe, AM[1] + AM[0] * cga + AM[2] * cal,
                            AM[2] + AM[0] * cbe + AM[1] * cal};
      const double gB[3] = {BM[0] + BM[1] * cga + BM[2] * cbe, BM[1] + BM[0] * cga + BM[2] * cal,
                            BM[2] + BM[0] * cbe + BM[1] * cal};
      for (int at = 1; at <= nat; ++at)
        for (int p = 1; p <= 14; ++p) {
          const int v = a.ATVAR(p, at);
          // Parameters with no variable, or with a variable number above nvar, add nothing.
          if (v == 0 || v > nvar) continue;
          double sp = 0.0, ta = 0.0, tb = 0.0;
          for (int i = 1; i <= 3; ++i) {
            sp += gA[i - 1] * sd.DAMAG(i, p, at) + gB[i - 1] * sd.DBMAG(i, p, at);
            ta += hq[i - 1] * sd.DAMAG(i, p, at);
            tb += hq[i - 1] * sd.DBMAG(i, p, at);
          }
          const double tp = apar * ta + bpar * tb;
          const double fp = p <= 3 ? kTwoPi : (p == 4 ? -s2 : 1.0);
          // fp turns the stored partials into derivatives: 2π for positions, -s2 for the isotropic
          // factor and 1 otherwise. The chain for fperp is 2(sp - tp/q).
          dy(v) = static_cast<float>(dy(v) + a.ATCOEF(p, at) * y * pf * 2.0 * kMagn * fp * (sp - tp / q));
        }
    }
    // Copies every row, also for reflections whose moment sum is zero, whose entries stay as
    // SFPHDV left them.
    for (int v = 1; v <= sf_rows(a); ++v) a.DRVREF(v, r) = dy(v);
  }
}

}  // namespace zorvel
