#ifndef ZORVEL_REFINE_AXDIVP_H
#define ZORVEL_REFINE_AXDIVP_H

// Axial-divergence profile (peak-shape code 9): the pseudo-Voigt convolved
// with the axial-divergence weight function of Finger, Cox and Jephcoat,
// J. Appl. Cryst. 27 (1994) 892, integrated by composite Gauss-Legendre
// quadrature.
// Angles are 2-theta in degrees; S = S/L and D = H/L are dimensionless.

namespace zorvel {

// Gauss-Legendre rules on [-1, 1] of orders 1..GLMAXN, nodes ascending, in
// double precision (computed once on first use).
inline constexpr int GLMAXN = 16;
struct GLRULE {
  int n;
  double x[GLMAXN];
  double w[GLMAXN];
};
const GLRULE& GLRULN(int n);

// Pseudo-Voigt V/H at position t for a peak at c: eta*L + (1-eta)*G of the
// Gaussian and Lorentzian of FWHM h. Writes d/dc, d/dh, d/deta.
float PVKERN(float t, float c, float eta, float h, float& dc, float& dh, float& deta);

// Point-independent part of one reflection's code-9 profile: the quadrature
// nodes in 2-theta and the weight function with its S and D derivatives at
// fixed 2-theta, each already times its quadrature weight. Valid while
// 2-theta(k), S, D, H and the option word stay as they were when AXDSET
// filled it.
inline constexpr int AXNMAX = 2048;  // nodes at most
struct AXDREF {
  bool plain;    // no convolution: the plain pseudo-Voigt
  int nnode;     // nodes used
  double tk;     // reflection position
  double sumg;   // sum w*G (1 when it would be 0)
  double sumgs;  // sum w*dG/dS
  double sumgd;  // sum w*dG/dD
  double delta[AXNMAX];  // node positions (degrees)
  double wg[AXNMAX];     // w*G
  double wgs[AXNMAX];    // w*dG/dS
  double wgd[AXNMAX];    // w*dG/dD
};

// Fills the reflection part for position tk, S, D, FWHM h and the option
// word (bit 0 set: convolution on). The range from 2phi_min to tk is cut
// into equal panels of at most AXPANW FWHM (up to a range of about 220
// FWHM; beyond, AXNMAX nodes on wider panels), 3 to GLMAXN nodes each by
// its width; the panel at tk is integrated in the square root of the
// distance from tk, which takes away the weight function's singularity
// there, and the inflection point (a kink) is made a panel edge. The result
// is within a few 1e-6 of the peak maximum of the converged integral and a
// function of these inputs alone.
inline constexpr double AXPANW = 1.0;
void AXDSET(AXDREF& a, float s, float d, double tk, float h, int opt);

// The profile at point ti from a prepared reflection: returns Y and writes
// dY/d2theta(k), dY/dH, dY/deta, dY/dS, dY/dD.
float AXDVAL(const AXDREF& a, double ti, float eta, float h, float& dtk, float& dh, float& deta, float& ds,
             float& dd);

// AXDVAL at n points ti[0..n-1], two at a time, the same values to the bit:
// p always; the derivatives (by 2-theta(k), H, eta, S, D) when dtk is set.
struct AXDOUT {
  float* p;
  float* dtk;
  float* dh;
  float* deta;
  float* ds;
  float* dd;
};
void AXDROW(const AXDREF& a, const double* ti, int n, float eta, float h, const AXDOUT& o);

// The whole code-9 evaluation for one point and reflection (AXDSET, then
// AXDVAL). The derivative by 2-theta(k) holds the integration limits fixed.
float AXDIVP(float eta, float h, float s, float d, float ti, float tk, float& dtk, float& dh, float& deta, float& ds,
             float& dd, int opt);

}  // namespace zorvel

#endif
