#ifndef ZORVEL_REFINE_PROFIL_H
#define ZORVEL_REFINE_PROFIL_H

// Peak-shape functions with their asymmetry correction. A shape of codes 1
// to 8 is f(x) of x = (2theta(i) - 2theta(k)) / H with unit area and FWHM 1
// in x, so that f/H has unit area over 2-theta (degrees); code 9 is the
// axial-divergence profile (axdivp.h).

#include <array>
#include <memory>
#include <vector>

#include "refine/axdivp.h"

namespace zorvel {

// Shape constants, stored in single precision.
inline constexpr float GAUSEX = 2.7725887f;   // 4 ln 2
inline constexpr float GAUSNM = 0.93943727f;  // 2 sqrt(ln 2 / pi)
inline constexpr float LORENM = 0.63661975f;  // 2 / pi
inline constexpr float ILORFC = 2.3496041f;   // 4 (2^(2/3) - 1)
inline constexpr float ILORNM = 0.76642096f;  // sqrt(2^(2/3) - 1)
inline constexpr float MLORFC = 1.6568543f;   // 4 (sqrt 2 - 1)
inline constexpr float MLORNM = 0.81944966f;  // 4 sqrt(sqrt 2 - 1) / pi
inline constexpr float DGAUSK = 0.7786267f;   // 2 exp(-ln2 k^2) + exp(-4 ln2 k^2) = 1.5: FWHM 1
inline constexpr float PKPI = 3.1415927f;

inline constexpr int NPKSHP = 9;
// Peak-shape names by code (index code - 1), blank-padded to 23 characters
// in the input echo and the listings.
inline constexpr const char* PKNAME[NPKSHP] = {
    "Gaussian",        "Lorentzian",   "intermediate Lorentzian", "modified Lorentzian",    "Edgeworth serie",
    "pseudo-Voigt",    "Pearson VII",  "double Gaussian",         "asymmetric pseudo-Voigt"};

// The shape routines of one reduced variable; each returns f(x) and writes
// its derivatives.
float GAUSPF(float x, float& dfdx);
float LORENF(float x, float& dfdx);
float ILORNF(float x, float& dfdx);
float MLORNF(float x, float& dfdx);
float EDGEWF(float x, float k3, float k4, float& dfdx, float& dfdk3, float& dfdk4);
float PSVOIF(float x, float eta, float& dfdx, float& dfdeta);
float PEARSF(float x, float m, float& dfdx, float& dfdm);  // m > 0.5; exact in m (digamma terms)
float DGAUSF(float x, float& dfdx);

// ln Gamma(v), v > 0: the six-term Lanczos series, in double precision.
double LNGAMA(double v);

// The shape parameters p1, p2 of a reflection at 2theta(k) from PHPAR 1-3 of
// its phase and data set (the same rule for every caller).
void PKPARS(int code, const float* phpar, float tk, float& p1, float& p2);

// Derivatives of the profile at one point.
struct PRFOUT {
  float dtk;    // by 2theta(k) (asymmetry tangents and code-9 limits held fixed)
  float dh;     // by the FWHM H
  float dp1;    // by p1 (kappa3, eta or m)
  float dp2;    // by p2 (kappa4)
  float da[4];  // by A0, B0, A1, B1; code 9: by S/L, H/L, then 0, 0
};

// Profile of one reflection at one point: code 1..9, the corrected point
// position ti, the reflection position tk, p1, p2, the four asymmetry
// parameters, FWHM h (never 0) and the asymmetry limit angle. Writes every
// derivative (0 where it does not apply).
float PROFIL(int code, float ti, float tk, float p1, float p2, const float* asym, float h, float asylim, float& dtk,
             float& dh, float& dp1, float& dp2, float* dasy);

// The inputs of one reflection's profile, as PROFIL takes them, with the
// position in double.
struct PRFKEY {
  int code;
  double tk;
  float p1, p2, asym[4], h, asylim;
};

// Everything of one reflection's profile that does not depend on the point:
// widths, shape constants, Pearson normalisation, asymmetry tangents, the
// code-9 nodes and weight function. Filled by PRFSET; valid as long as its
// inputs `in` are unchanged.
struct PRFSHP {
  PRFKEY in;                      // the inputs
  float rh;                       // 1/H
  double rhd;                     // 1/H in double: x = (ti - tk) / H is formed in double
  bool corr;                      // asymmetry correction applies (codes 1-8, tk <= asylim)
  float alpha, beta, rt1, rt2;    // A0/t1 + A1/t2, B0/t1 + B1/t2, 1/tan(theta), 1/tan(2 theta)
  float ea, eb, ed, e3a, e3d, e4;  // Edgeworth series coefficients and their kappa derivatives
  float pc, pn, pk, pmc;          // Pearson VII: C, N, d ln N/dm, m dC/dm
  AXDREF ax;                      // code 9 (large: keep instances in static storage)
  struct PRFPOL* pool = nullptr;  // code 9 from a pool: its rows are held there
  int r = 0;                      // as reflection r
};

void PRFSET(PRFSHP& s, int code, double tk, float p1, float p2, const float* asym, float h, float asylim);

// Profile at point ti of a prepared reflection; allocates nothing. The
// distance ti - tk is taken in double: in float it steps by the last digit
// of 2-theta, which makes the pattern jitter as positions move.
float PRFVAL(const PRFSHP& s, double ti, PRFOUT& d);

// The profile of a prepared reflection at n points ti[0..n-1], the same
// values as PRFVAL at each: p always, the derivatives (as in PRFOUT) only
// with deriv. The shape is evaluated point by point in plain loops the
// compiler vectorises, apart from the libm calls.
struct PRFROW {
  float* p;
  float* dtk;
  float* dh;
  float* dp1;
  float* dp2;
  float* da[4];
};
inline constexpr int PRFMXN = 64;  // points per inner pass
void PRFRWS(const PRFSHP& s, const double* ti, int n, const PRFROW& out, bool deriv);
void PRFRWS(const PRFSHP& s, const float* ti, int n, const PRFROW& out, bool deriv);

// Prepared reflections for the loop over points: reflection r keeps slot
// (r - 1) mod nslot, so any run of up to nslot consecutive reflections stays
// prepared from point to point. The owner of the slots sizes the pool to the
// widest run it walks, so that no reflection is prepared twice however many
// overlap. A slot of code 9 is about 64 KB.
// The code-9 rows last calculated for one reflection while its inputs stay
// as they were: point positions ascending, at each the value and the five
// derivatives (held only where asked for). The refresh after an accepted
// step asks again for most of the rows its trial calculated, at up to a
// thousand quadrature nodes each.
struct PRFMEM {
  PRFKEY key{};
  bool set = false;
  std::vector<double> t;
  std::vector<std::array<float, 6>> v;
  std::vector<char> d;
};
inline constexpr long PRFMHD = 1L << 19;  // room for points a pool's rows take at most
inline constexpr size_t PRFMRF = 4096;     // points held for one reflection at most

struct PRFPOL {
  int nslot = 0;
  std::vector<PRFMEM> memo;  // by reflection, up to MAXREF
  long held = 0;             // room for points taken in memo
  std::unique_ptr<int[]> owner;  // reflection held by the slot, 0 none
  std::unique_ptr<PRFSHP[]> slot;
  // At least n slots; a pool that grows starts empty.
  void size(int n);
};

// The prepared profile of reflection r (>= 1) for these inputs, filled anew
// when the slot holds another reflection or other inputs. An unsized pool
// takes one slot.
const PRFSHP& PRFGET(PRFPOL& pool, int r, int code, double tk, float p1, float p2, const float* asym, float h,
                     float asylim);

}  // namespace zorvel

#endif
