#ifndef ZORVEL_REFINE_AXDIVP_H
#define ZORVEL_REFINE_AXDIVP_H

// Axial-divergence profile (peak-shape code 9): the pseudo-Voigt convolved
// with the axial-divergence weight function of Finger, Cox and Jephcoat,
// J. Appl. Cryst. 27 (1994) 892, integrated by Gauss-Legendre quadrature.
// Angles are 2-theta in degrees; S = S/L and D = H/L are dimensionless.

namespace zorvel {

// Gauss-Legendre table: the positive halves of the rules of these orders,
// one after the other, nodes ascending.
inline constexpr int GLNORD = 14;
inline constexpr int GLORDR[GLNORD] = {6, 10, 20, 40, 60, 80, 100, 150, 200, 300, 400, 600, 800, 1000};
inline constexpr int GLOFFS[GLNORD] = {0, 3, 8, 18, 38, 68, 108, 158, 233, 333, 483, 683, 983, 1383};
inline constexpr int GLSIZE = 1883;
inline constexpr int GLMAXH = 500;  // nodes of the largest half rule
static_assert(GLOFFS[GLNORD - 1] + GLORDR[GLNORD - 1] / 2 == GLSIZE);

struct GLTAB {
  float node[GLSIZE];    // positive nodes on [-1, 1], single precision
  float weight[GLSIZE];  // their weights
};

// The table, computed once on first use (Newton iteration on the Legendre
// polynomials in double precision, rounded to single precision).
const GLTAB& GLTABL();

// Index (0-based) of the first order N >= k of the table; the largest when k
// exceeds them all.
int GLRULE(int k);

// Pseudo-Voigt V/H at position t for a peak at c: eta*L + (1-eta)*G of the
// Gaussian and Lorentzian of FWHM h. Writes d/dc, d/dh, d/deta.
float PVKERN(float t, float c, float eta, float h, float& dc, float& dh, float& deta);

// Point-independent part of one reflection's code-9 profile: the quadrature
// nodes in 2-theta and the weight function with its S and D derivatives,
// each already times its quadrature weight. Valid while 2-theta(k), S, D and
// the option word stay as they were when AXDSET filled it.
struct AXDREF {
  bool plain;    // no convolution: the plain pseudo-Voigt
  int order;     // N of the rule chosen; order/2 nodes are used
  int nnode;
  double tk;     // reflection position
  double sumg;   // sum w*G (1 when it would be 0)
  double sumgs;  // sum w*dG/dS
  double sumgd;  // sum w*dG/dD
  double delta[GLMAXH];  // node positions (degrees)
  double wg[GLMAXH];     // w*G
  double wgs[GLMAXH];    // w*dG/dS
  double wgd[GLMAXH];    // w*dG/dD
  double wga[GLMAXH];    // w*G*d(delta)/dS in degrees (the same by D)
};

// Fills the reflection part for position tk, S, D and the option word (bit 0
// set: convolution on). rule: the quadrature rule to use (index into
// GLORDR), or -1 for the first order that gives 400 points per degree of
// the range (a refinement fixes it, so that the integral does not jump
// where the range crosses a step of the table).
void AXDSET(AXDREF& a, float s, float d, double tk, int opt, int rule = -1);

// The rule AXDSET chooses by the range for position tk, S and D.
int AXRULE(float s, float d, double tk);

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
