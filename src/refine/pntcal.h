#ifndef ZORVEL_REFINE_PNTCAL_H
#define ZORVEL_REFINE_PNTCAL_H

// The calculated profile of one data set point by point: reflection windows,
// the polynomial background and the profile sum with its derivatives by the
// least-squares variables. Angles are 2-theta in degrees; a point's corrected
// 2-theta is 2-theta + POLVAL(2-theta, DSPAR 1-3, 3).

#include <memory>
#include <vector>

#include "common/bounds.h"
#include "crystal/strfac.h"
#include "refine/profil.h"

namespace zorvel {

// Degrees 2-theta per radian of theta (360/pi, single precision).
inline constexpr float TTHDEG = 114.59155f;

// Marks each point as excluded (PTFLAG -1), reached by no window (0) or by
// at least one (1), and records per phase the first and last reflection of
// the data set's list whose window, 2theta(k) -+ PKBASE * FWHM clipped to
// [lo, hi], covers the point's corrected 2-theta. TTH, PTREFL (2 x maxph per
// point) and PTFLAG start at the data set's first point; EXCL holds (from,
// to) pairs compared with the uncorrected 2-theta, both ends outside.
// With the data set's PHPAR (23 per phase) a reflection outside lo..hi
// reaches as far as PKREACH lets it: PKBASE widths at the data's end, not
// its own diverging width.
void REFPNT(const float* TTH, int* PTREFL, int* PTFLAG, int NPTS, int maxpts, int maxph, const float* DSPAR,
            float PKBASE, int NPHASE, float lo, float hi, const float* EXCL, int NEXCL, int maxexc,
            const float* RFTHET, const float* RFFWHM, const int* NREFPH, int maxref,
            const float* PHPAR = nullptr);

// The background c0..c5 = DSPAR 4-9 at corrected 2-theta t as a polynomial in
// x = (2t - hi - lo) / (hi - lo); adds DSCOEF(4 + m) x^m to DYDA(DSVAR(4 + m))
// for every coded coefficient (nothing with NVAR 0). DSPAR, DSVAR, DSCOEF are
// the data set's ten values; DYDA is 1-based through DYDA[v - 1].
float BKGPOL(float t, float lo, float hi, const float* DSPAR, const int* DSVAR, const float* DSCOEF, float* DYDA,
             int NVAR);

// The ways a variable's DRVREF entry D meets the shape derivatives (P the
// profile, Pk, PH, P1, P2, PAm its derivatives by 2theta(k), FWHM, the shape
// parameters and the asymmetry parameters; 2theta(i) uncorrected).
enum PNTTRM : unsigned char {
  TRP,     // +P D: scale, overall B, preferred orientation, atoms, waves, intensities
  TRPK,    // +Pk D: wavelength, wave vector, reciprocal cell
  TRZ0,    // -Pk D: zero point
  TRZ1,    // -Pk D 2theta(i): t1
  TRZ2,    // -Pk D 2theta(i)^2: t2
  TRPH,    // +PH D: U, V, W
  TRS1,    // +P1 D
  TRS2,    // +P2 D: Edgeworth kappa4
  TRS1K,   // +P1 D 2theta(k): pseudo-Voigt eta slope
  TRS1K2,  // +P1 D 2theta(k)^2
  TRS1R,   // +P1 D / 2theta(k): Pearson exponent terms
  TRS1R2,  // +P1 D / 2theta(k)^2
  TRA1,    // +PA1 D .. +PA4 D: asymmetry (code 9: S/L, H/L)
  TRA2,
  TRA3,
  TRA4,
  NTRM
};

// At most 27 non-intensity parameters per phase and data set, and at most one
// intensity term per variable.
inline constexpr int MAXTRM = MAXPAR + 27;

// Which variables act on each phase of one data set and through which term
// formulas: every (variable, formula) pair once, however many parameters of
// that kind the variable drives (DRVREF has summed their coefficients). A
// variable meeting several formulas in a phase has the entries of all but
// its first formula in rows of their own after NVAR (row, DRVROW), each
// applied with its formula and added back into the variable (xvar). The
// pairs are held as runs of consecutive rows sharing a formula, so that the
// loop over a run is a plain vector update. Filled by PNTVAR once after the
// codes are decoded; valid while the codes, NVAR, the peak-shape code and
// the wave counts stay as they were.
struct PNTPLN {
  int NVAR;
  int nrun[MAXPH];
  unsigned char trm[MAXPH][MAXTRM];  // PNTTRM of the run
  short first[MAXPH][MAXTRM];        // its rows first .. last
  short last[MAXPH][MAXTRM];
  bool intens[MAXPH][MAXPAR + 1];    // the variable acts through +P D already
  DRVROW row[MAXPH];                 // where each entry of the phase goes
  int nx[MAXPH];                     // rows NVAR + 1 .. NVAR + nx ...
  short xvar[MAXPH][MAXPAR];         // ... and the variable each belongs to
};

// The plan of data set k: DSVAR (10) and PHVAR (23 per phase) of the data set;
// ATVAR (14 per atom), WVVAR (2 x MAXBV per atom) and NWAVE of all atoms,
// the atoms of phase p following those of the phases before it.
void PNTVAR(PNTPLN& pln, int NVAR, int PKSHAP, int NPHASE, const int* NATOM, const int* DSVAR, const int* PHVAR,
            const int* ATVAR, const int* WVVAR, const int* NWAVE);

// Points per block of the point loop: the profiles of a block are evaluated
// reflection by reflection over its points, then summed point by point.
inline constexpr int PNTNBL = PRFMXN;

// Per-calculation working values of PNTCAL: each reflection's position and
// shape parameters, one pool of prepared profiles per phase (so that the
// windows of different phases never share a slot), and the profiles of the
// current block: reflection r of phase p in row row0[p] + r - blo[p], each
// row PNTNBL values for P and for each derivative of PRFOUT (val holds the
// nine arrays of nrow rows one after the other). Static storage or the heap.
struct PNTWRK {
  int code;
  int first[MAXPH];          // first reflection of each phase in the list
  float tk[MAXREF];          // 2theta(k)
  double tkd[MAXREF];        // 2theta(k) in double, as the profile takes it
  float rtk[MAXREF];         // 1 / 2theta(k) (0 for a reflection at 0)
  float p1[MAXREF], p2[MAXREF];
  // What else follows the position of reflection r, per degree of
  // 2theta(k): the width, the shape parameter p1, ln of the intensity (the
  // LP factor of a Rietveld intensity) and, through the tangents, the
  // asymmetry factor (as t1 times the change of alpha and of beta), so that
  // a variable that moves the peak (+Pk D) carries them all.
  float dhk[MAXREF], dek[MAXREF], dlk[MAXREF], dak[MAXREF], dbk[MAXREF];
  PRFPOL pool[MAXPH];
  bool deriv;                // the block holds derivatives
  int blo[MAXPH], bhi[MAXPH], row0[MAXPH];
  int nrow;
  std::unique_ptr<float[]> val;
  std::vector<int> ja, jb;    // scratch of PNTBLK
  std::vector<int> rja, rjb;  // per row: the first and last point filled
};

// Fills the per-reflection values for the current positions and phase
// parameters (PHPAR 23 per phase of the data set); call once per calculation,
// after positions, widths and windows are refreshed and before the points.
// PTREFL (2 x maxph per point) and PTFLAG from the data set's first point,
// NPTS points: the pools and block rows are sized for the blocks of PNTNBL
// points from there, so that no profile is prepared twice in a calculation
// however many reflections overlap. A Pearson VII exponent of 0.5 or less at
// some reflection ends the run.
void PNTSET(PNTWRK& w, int PKSHAP, int NPHASE, const float* PHPAR, const float* RFTHET, const int* NREFPH,
            const int* PTREFL, const int* PTFLAG, int NPTS, int maxph);
// The same from the positions in double, 2-theta in degrees (RFTTD).
// With LPG the intensities carry the LP factor of that geometry (Rietveld
// refinement); without it they do not follow the angle.
struct PNTLPG {
  int GEOM;
  float MONANG, ANAANG;
};
void PNTSET(PNTWRK& w, int PKSHAP, int NPHASE, const float* PHPAR, const double* TTK, const int* NREFPH,
            const int* PTREFL, const int* PTFLAG, int NPTS, int maxph, const PNTLPG* LPG = nullptr);

// Evaluates the profiles of the block of npt (<= PNTNBL) consecutive points
// from PTREFL, PTFLAG (2 x maxph entries per point) at their corrected
// 2-theta tc, with the derivatives where PNTCAL will use them (NVAR > 0 and
// variables in the plan).
void PNTBLK(PNTWRK& w, const PNTPLN& pln, int NVAR, const double* tc, const int* PTREFL, const int* PTFLAG, int npt,
            int maxph, int NPHASE, float ASYLIM, const float* PHPAR, const float* RFFWHM);
void PNTBLK(PNTWRK& w, const PNTPLN& pln, int NVAR, const float* tc, const int* PTREFL, const int* PTFLAG, int npt,
            int maxph, int NPHASE, float ASYLIM, const float* PHPAR, const float* RFFWHM);

// The corrected 2-theta of a point in double: 2-theta + POLVAL(2-theta,
// DSPAR 1-3, 3), so that a moving zero point moves it smoothly.
double PNTPOS(float tth, const float* DSPAR);

// PNTCAL's sum without derivatives for every point of the block at once,
// into y[0 .. npt-1] (0 at a point no window reaches): each point's terms
// still add in the order PNTCAL adds them. PNTBLK must have run for the
// block with the same PTREFL and PTFLAG.
void PNTSUM(const PNTWRK& w, const int* PTREFL, const int* PTFLAG, int npt, int maxph, int NPHASE,
            const float* RFICAL, float* y);

// The sum over phases and their reflections PTREFL(1, p) .. PTREFL(2, p) of
// intensity times profile at point j of the current block (uncorrected tth),
// without background; with NVAR > 0 adds every variable's derivative to
// DYDA. DRVREF holds maxpar entries per reflection; RIVAR may be null (no
// intensities refined). PNTBLK must have run for the block.
float PNTCAL(int j, float tth, const int* PTREFL, const PNTWRK& w, const PNTPLN& pln, int NPHASE,
             const float* DRVREF, int maxpar, float* DYDA, int NVAR, const float* RFICAL, const int* RIVAR);

}  // namespace zorvel

#endif
