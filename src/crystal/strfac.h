#ifndef ZORVEL_CRYSTAL_STRFAC_H
#define ZORVEL_CRYSTAL_STRFAC_H

// Structure factors, intensities and their derivatives for one phase of one
// data set; preferred orientation; F(000).

#include "common/bounds.h"
#include "common/farray.h"
#include "common/records.h"

namespace zorvel {

// The common argument set of the structure-factor routines for phase p of
// data set k. Atom slices start at the phase's first atom, reflection slices
// at its first reflection in the data set's list; the type slices are those
// of data set k. The dimension arguments are the bounds of bounds.h.
// Where a refinement's trial found a squared width of 0 or below: the
// 2-theta (degrees) of the reflection; with `beyond` the trial moved it past
// 2-theta = 180 (where the width is taken at 0), and tth is its 2-theta
// before the trial.
struct TRIFLT {
  float tth = -1.0f;
  bool beyond = false;
};

// The DRVREF rows of one phase's parameter entries. A variable that drives
// parameters meeting the profile through different formulas (S/L tied to
// H/L, a zero point tied to the wavelength) keeps one formula's entries in
// its own row; each other formula's share goes to a row after NVAR, which
// the profile applies with that formula and adds back into the variable.
// Filled with the refinement's plan (PNTVAR).
struct DRVROW {
  int nrow;       // rows in use: NVAR and the extra ones
  short ph[23];   // row of PHPAR 1..23, 0 where not refined
  short ds[10];   // row of DSPAR 1..10
};

struct SFARGS {
  int RADTYP;                       // 1 X-ray, else neutron
  int GEOM;                         // geometry of the data set (LPFACT)
  float MONANG, ANAANG;             // its instrument angles (LPFACT)
  Slice<const float> WAVE;          // lambda1, lambda2
  Slice<const float> WRATIO;        // intensity of each component
  Slice<const float> POVEC;         // preferred-orientation direction (3)
  int POFUNC;                       // 0 exponential form, else Dollase
  Slice<const float> PHCELL;        // direct cell (6)
  Slice2<const float, 9> SFCOEF;    // per type
  Slice<const float> FPRIM;         // per type: f' or neutron b
  Slice<const float> FDPRIM;        // per type: f''
  Slice<const int> ATTYPE;          // per atom of the phase
  int PHKIND;
  int ANITYP;                       // 0 beta_ij, 1 B_ij, 2 U_ij
  int CENTRO;                       // 1 complete card list, 2 half list
  Slice2<const int, 9> ROT;         // ROT(i + 3 (j - 1), card): row i, column j
  Slice2<const float, 3> TRANS;     // translation of each card
  Slice<const int> TIMREV;
  int NSYM;
  Slice<const float> DSCOEF;        // (10)
  Slice<const int> DSVAR;
  Slice<const float> PHPAR;         // (23)
  Slice<const float> PHCOEF;
  Slice<const int> PHVAR;
  Slice2<const float, 14> ATPAR;    // per atom of the phase
  Slice2<const float, 14> ATCOEF;
  Slice2<const int, 14> ATVAR;
  Slice<const float> ATMULT;        // multiplicity / NSYM
  int NATOM;
  // Modulation data of the phase's atoms (modulated phases).
  const float* WVPAR;
  const float* WVCOEF;
  const int* WVVAR;
  const float* WVVEC;
  const float* POSXYZ;
  const float* POSTV;
  const int* NPOS;
  const int* NWAVE;
  Slice2<const int, 7> RFHKL;       // per reflection of the phase
  Slice<float> RFTHET;              // written: theta (radians)
  Slice<double> RFTTD;              // written: 2-theta (degrees) in double
  Slice<float> RFFWHM;              // written
  Slice<float> RFLP;                // written: LP at the current angle
  Slice<float> RFA;                 // written
  Slice<float> RFB;                 // written
  Slice<float> RFICAL;              // written
  Slice2<const int, NSATSL> RFSAT;
  int NREFPH;
  Slice2<float, MAXPAR> DRVREF;     // row of each reflection of the phase
  Slice<float> DYDA;                // scratch row (MAXPAR)
  int NVAR;
  SFDERV* SFD;                      // DADATM .. DBMAG, scratch per reflection
  // A refinement's trial: a squared width of 0 or below is told here and
  // ends the call instead of the run. Null: ends the run.
  TRIFLT* FWHFLT;
  // The phase's rows; null: every entry in the row of its variable.
  const DRVROW* DROW;
};

// The DRVREF rows the structure-factor routines write for the phase.
inline int sf_rows(const SFARGS& a) { return a.DROW ? a.DROW->nrow : a.NVAR; }

// The FWHM of a reflection at theta (radians) from U, V, W into fwhm; false
// when a refinement's trial (FWHFLT set) makes its square 0 or below, with
// the 2-theta handed over: the calculation is then to end.
bool sf_width(const SFARGS& a, float U, float V, float W, double theta, float& fwhm);

// The reciprocal metric tensor of PHPAR 14-19 and the coefficients of the
// anisotropic exponent for ANITYP 0 (beta_ij), 1 (B_ij), 2 (u_ij).
void sf_metric(const Slice<const float>& ph, int anityp, double gs[3][3], double cq[6]);

// Q = h G* h of reflection r (real indices h, reciprocal metric gs), then
// theta, (sin theta / lambda)^2 and tan theta with their floors; stores
// theta, the Lorentz-polarisation factor at theta and the FWHM of the
// reflection. False where sf_width refuses.
struct SFANG {
  double q, s2, tant;
  float fwhm;
};
bool sf_angles(const SFARGS& a, const double gs[3][3], const double h[3], int r, float U, float V, float W,
               SFANG& g);

// The argument set for phase p of data set k, whose first atom is ia1 and
// first reflection ir1 (1-based, as the driver's IATOM0 and IREF0).
SFARGS sfargs(Records& r, int k, int p, int ia1, int ir1);

// Whether a powder line of the phase is to take the Friedel mean
// (|F(h)|^2 + |F(-h)|^2) / 2: a scattering type of its atoms has f'' not 0
// and its group has no inversion (every modulated phase with f'' counts so:
// its waves may break the basic structure's centre; magnetic scattering
// obeys Friedel's law).
bool sf_friedel(const SFARGS& a);

// The Friedel mean f2 from the sums A1 = sum fr C, B1 = sum fr S, A2 = sum fi
// C, B2 = sum fi S (fr, fi the real and imaginary scattering parts, C + i S
// the atom's phase sum): F(h) = A1 - B2 + i (A2 + B1), F(-h) = A1 + B2 + i
// (A2 - B1), and f2 = A1^2 + B1^2 + A2^2 + B2^2. A and B are those of F(h)
// scaled to the magnitude sqrt(f2), so that A^2 + B^2 is the mean.
void sf_friedel_parts(double A1, double B1, double A2, double B2, double& A, double& B, double& f2);

// Structure factors of one phase by its kind.
void SFKIND(const SFARGS& a);

// Ordinary phase: theta, FWHM, A, B and intensity of every reflection, and
// with NVAR > 0 its derivative row in DRVREF. DADATM(5, atom) holds dA/dN
// (the atom's contribution per unit occupancy), so that a zero occupancy
// gives a finite derivative.
void ORDSF(const SFARGS& a);

// The terms of one reflection that the phase-parameter derivatives need:
// real indices, (sin theta / lambda)^2, tan theta, FWHM, the squared
// structure factor (for a magnetic phase its perpendicular scattering), the
// intensity without scale, with scale, the preferred-orientation factor and
// its derivatives by G1 and G2, and the intensity.
struct SFROW {
  double h[3];
  double s2, tant, fwhm, f2;
  double yns, y, pf, dpdg1, dpdg2, I;
};

// The intensity of reflection r (real indices h) from its squared structure
// factor f2, with the preferred-orientation factor when po is set; stores
// RFICAL and returns the terms its derivative entries need.
SFROW sf_intensity(const SFARGS& a, const double gs[3][3], bool po, int r, const double h[3], double s2, double tant,
                   float fwhm, double f2);

// Clears DYDA(1..NVAR) and adds the entries of the phase parameters (peak
// shape, scale, overall B, G1, G2, U V W, reciprocal cell, asymmetry) and of
// the data set's zero point, t1, t2 and wavelength, for every kind of phase.
void SFPHDV(const SFARGS& a, const SFROW& t);

// Modulated phase: positions and waves of the modulation files, satellite
// contributions summed per reflection over its coinciding orders.
void MODSF(const SFARGS& a);

// Magnetic phase: the magnetic interaction vector's perpendicular part;
// RFA holds |F_M|^2 and RFB 0.0729 |F_M perp|^2.
void MAGSF(const SFARGS& a);

// Bessel function of the first kind J_n(x) of integer order (0 for |n| >= 2
// at x <= 0), evaluated in double precision.
float BESSEL(int n, double x);
double BESSJ(int n, double x);  // n >= 2, x > 0
double BESSJ0(double x);
double BESSJ1(double x);

// Preferred-orientation factor of the reflection with indices H (s2 its
// (sin theta / lambda)^2) and its derivatives by G1 and G2; GS the reciprocal
// metric tensor. Ends the run for a zero direction, or for G1 <= 0 in the
// Dollase form, where the factor is undefined.
double PREFOR(int POFUNC, const float POVEC[3], float G1, float G2, const double GS[3][3],
              const double H[3], double S2, double& DPDG1, double& DPDG2);

// A(000) and B(000) of a phase from its atoms (slices from its first atom).
void SUMF00(float F000[2], int RADTYP, int NATOM, Slice2<const float, 14> ATPAR,
            Slice2<const float, 9> SFCOEF, Slice<const float> FPRIM, Slice<const float> FDPRIM,
            Slice<const int> ATTYPE, Slice<const float> ATMULT, int NSYM);

}  // namespace zorvel

#endif
