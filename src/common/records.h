#ifndef ZORVEL_COMMON_RECORDS_H
#define ZORVEL_COMMON_RECORDS_H

// The shared records of a run. One instance of each lives in `Records`, owned by
// the job driver for the whole run, zeroed at the start; stages receive them
// (or slices of them) by reference. Indices are 1-based, first index fastest.
// Each field names, in its comment, what it holds; the stage that fills it
// gives the meaning in detail.

#include <type_traits>

#include "common/bounds.h"
#include "common/farray.h"
#include "common/ftext.h"

namespace zorvel {

using Text4 = FText<4>;
using Text80 = FText<80>;

// Job settings.
struct JOBSET {
  Text80 INPFIL;           // INPUT file name (command-line argument)
  int JOBTYP;              // 1 Rietveld, 2 pattern, 3 structure factors, 4 hkl list, 5 profile refinement
  int NDSET;               // data sets, 1..MAXDS (1 for job types 2 to 5)
  int LSYMOP;              // 1: list the symmetry cards
  int LCORRM;              // 1: list the correlation matrix
  int LSCATT;              // 1: list the scattering data
  int WRTINP;              // 1: write the new INPUT file
  int CYCWID;              // CYCLE file width: 0 80 columns, else 132
  int WRTSHX;              // 1: write SHELX instruction files
  int POFUNC;              // preferred orientation: 0 Rietveld form, else Dollase
  int NCYCLE;              // cycles, 0..MAXPAR
  float EPS;               // convergence factor
  FArray<float, 8> RELAX;  // relaxation factor per parameter class
  Text80 PARFIL;           // PARAMETER file name
  Text80 CYCFNM;           // CYCLE file name
  Text80 BAKFNM;           // save copy of the INPUT file
  Text80 OUTFNM;           // output file being written
  FText<9> RUNDAT;         // date of the start (later the end) of the run
  FText<8> RUNTIM;         // time of the start (later the end) of the run
};

// Data-set table, one row per data set k.
struct DSETS {
  FArray<FText<70>, MAXDS> DSTITL;
  FArray<int, MAXDS> GEOM;    // 1..6: Guinier transm., Guinier film, BB X-ray, BB synchrotron, DS neutron, Guinier refl.
  FArray<int, MAXDS> RADTYP;  // 2 neutron (geometry 5), 1 X-ray
  FArray<int, MAXDS> NPHASE;  // 1..MAXPH
  FArray<int, MAXDS> PKSHAP;  // peak-shape function 1..9
  FArray<int, MAXDS> LREFL;   // reflection list: 0 none, 1 short, 2+ long
  FArray<int, MAXDS> LMERGE;  // 1: merged reflection list
  FArray<int, MAXDS> BKGCOD;  // 0 refined polynomial, 1 background data file, 2 from the data file
  FArray<int, MAXDS> SCLMOD;  // 1 SCALE file, 2 silicon standard
  FArray<int, MAXDS> LSTIOB;  // 1: A(000)/B(000) and Icalc/Iobs on the report
  FArray<int, MAXDS> WRTHKL;  // 1: write the hkl file
  FArray<int, MAXDS> WRTKOF;  // 1: write the KOF file
  FArray<int, MAXDS> OWNREF;  // 1: profile refinement generates its reflections
  FArray<Text80, MAXDS> DATFNM;
  FArray<Text80, MAXDS> BKGFNM;
  FArray<Text80, MAXDS> SCLFNM;
  FArray<float, 2, MAXDS> WAVE;    // lambda1, lambda2 (Angstrom)
  FArray<float, 2, MAXDS> WRATIO;  // intensity relative to lambda1; (1,k) = 1
  FArray<float, MAXDS> WAVRAT;     // lambda2 / lambda1 as read: a doublet moves as one
  FArray<float, MAXDS> TTHMIN;
  FArray<float, MAXDS> TTHMAX;
  FArray<float, MAXDS> STEP;
  FArray<float, MAXDS> TEMPER;  // K, from the data file header
  FArray<float, MAXDS> CONBKG;  // constant background of the calculated pattern
  FArray<float, MAXDS> PKBASE;  // peak base in FWHM
  FArray<float, MAXDS> MONANG;  // monochromator angle (degrees); geometry 4: polarisation K
  FArray<float, MAXDS> MUR;     // absorption mu R
  FArray<float, MAXDS> ASYLIM;  // asymmetry correction below this 2-theta
  FArray<float, MAXDS> YOFFS;   // constant offset of the observed intensities
  FArray<float, MAXDS> ANAANG;  // analysator angle (degrees)
  FArray<float, MAXDS> SIGTTH;  // e.s.d. of the angular positions
  FArray<int, MAXDS> NEXCL;     // excluded regions, 0..MAXEXC
  FArray<float, 2, MAXEXC, MAXDS> EXCL;  // from, to (2-theta)
  FArray<int, MAXDS> NPTS;      // points of the data set
  FArray<int, MAXDS> RECALC;    // -1 while reflections must be reassigned to points
  FArray<float, 10, MAXDS> DSPAR;  // zero, t1, t2, c0..c5, wavelength
};

// The wavelengths of data set k after the refined wavelength DSPAR(10, k)
// moved: lambda1 is it, lambda2 keeps its ratio to lambda1 (the components
// of a K-alpha doublet are fixed by the anode, not by the instrument). An
// unmoved wavelength keeps lambda2 as read, to the last bit.
inline void WAVSET(DSETS& ds, int k) {
  if (ds.WAVE(1, k) == ds.DSPAR(10, k)) return;
  ds.WAVE(1, k) = ds.DSPAR(10, k);
  ds.WAVE(2, k) = static_cast<float>(double(ds.WAVRAT(k)) * ds.DSPAR(10, k));
}

// Phase table; the phases are defined by data set 1.
struct PHASES {
  FArray<Text4, MAXPH> PHNAME;
  FArray<int, MAXPH> PHKIND;   // 1 modulated, 2 magnetic, else ordinary
  FArray<int, MAXPH> PHLAUE;   // Laue code of a modulated or magnetic structure
  FArray<int, MAXPH> SATORD;   // highest satellite or magnetic order, 0..MAXSAT
  FArray<int, MAXPH> ANITYP;   // 0 beta_ij, 1 B_ij, 2 U_ij
  FArray<float, MAXPH> DISMAX; // distance limit
  FArray<float, MAXPH> PHIDEF; // default intensity (job type 5)
  FArray<FText<60>, MAXPH> SGSYMB;
  FArray<Text80, MAXPH> SGFILE;
  FArray<Text80, MAXPH> INTFNM;
  FArray<bool, MAXPH> INTEXS;  // the intensity file existed at the start
  FArray<int, MAXPH> NATOM;
  FArray<float, 6, MAXPH, MAXDS> PHCELL;  // a, b, c, alpha, beta, gamma
  FArray<float, 3, MAXPH, MAXDS> POVEC;   // preferred-orientation direction
  FArray<float, 23, MAXPH, MAXDS> PHPAR;  // shape 1-3, scale, B, G1, G2, U, V, W, q 11-13, reciprocal cell 14-19, asymmetry 20-23
  FArray<float, 2, MAXPH, MAXDS> F000;    // A(000), B(000)
};

// Atom table: all atoms of all phases, phase after phase.
struct ATOMS {
  FArray<Text4, MAXAT> ATNAME;
  FArray<Text4, MAXAT, MAXDS> ATSCAT;  // scattering-table name per data set
  FArray<float, MAXAT> ATMULT;         // site multiplicity (divided by NSYM while structure factors run)
  FArray<float, 14, MAXAT> ATPAR;      // x y z B N b11 b22 b33 b12 b13 b23 Mx My Mz
};

// Scattering types per data set.
struct SCATT {
  FArray<int, MAXDS> NTYPE;                // types listed on "SCA>" lines
  FArray<Text4, MAXAT, MAXDS> TYPNAM;
  FArray<float, 9, MAXAT, MAXDS> SFCOEF;   // X-ray a1 b1 .. a4 b4 c; neutron magnetic A a B b C c D e
  FArray<float, MAXAT, MAXDS> FPRIM;       // X-ray f'; neutron b (1e-12 cm)
  FArray<float, MAXAT, MAXDS> FDPRIM;      // X-ray f''
  FArray<int, MAXAT, MAXDS> ATTYPE;        // type index of atom a
};

// Symmetry cards per phase (set up for data set 1, used by every data set).
struct SYMOPS {
  FArray<int, MAXPH> NSYM;
  FArray<int, MAXPH> CENTRO;  // 1 complete list, 2 only the half without the inversion
  FArray<int, MAXPH> LAUE;    // Laue class 1..15
  FArray<FText<1>, MAXPH> LATTIC;  // P I F A B C R
  FArray<int, 3, 3, MAXSYM, MAXPH> ROT;  // row i, column j
  FArray<float, 3, MAXSYM, MAXPH> TRANS;
  FArray<int, MAXSYM, MAXPH> TIMREV;     // +1 or -1
};

// Modulation waves per atom (modulated phases, data set 1).
struct MODWAV {
  FArray<int, MAXAT> NPOS;
  FArray<float, 3, MAXPOS, MAXAT> POSXYZ;
  FArray<float, 3, MAXPOS, MAXAT> POSTV;
  FArray<int, MAXAT> NWAVE;
  FArray<FText<10>, MAXBV, MAXAT> WVLABL;
  FArray<int, MAXBV, MAXAT> WVBVNO;
  FArray<float, 2, MAXBV, MAXAT> WVPAR;          // amplitude, phase
  FArray<float, 6, MAXPOS, MAXBV, MAXAT> WVVEC;  // direction (3), phases (3, radians)
  FArray<int, MAXBV, MAXAT> WVCODE;              // +n amplitude, -n phase refined
  FArray<int, MAXBV, MAXAT> WVORD;               // ordinal of the wave's "MOD>" line in its file
};

// Measured points of all data sets, data set after data set.
struct POINTS {
  FArray<float, MAXPTS> TTH;
  FArray<float, MAXPTS> YOBS;
  FArray<float, MAXPTS> YVAR;
  FArray<float, MAXPTS> YBKG;
  FArray<float, MAXPTS> YCALC;
  FArray<int, MAXPTS> PTFLAG;               // -1 excluded, 0 no reflection, 1 reached
  FArray<int, 2, MAXPH, MAXPTS> PTREFL;     // first, last reflection of phase p covering point i
};

// Background points and SCALE pairs of the data set being read.
struct AUXPTS {
  int NBGPT;
  FArray<float, MAXBG> BGTTH;
  FArray<float, MAXBG> BGINT;
  int NSCPT;
  FArray<float, MAXBG> SCOBS;
  FArray<float, MAXBG> SCREF;
  FText<70> SCTITL;
};

// Reflection lists, one per data set, phase blocks in phase order.
struct REFLS {
  FArray<int, MAXPH, MAXDS> NREFPH;
  FArray<int, 7, MAXREF, MAXDS> RFHKL;  // h k l m, wavelength component, multiplicity, phase
  FArray<float, MAXREF, MAXDS> RFTHET;  // Bragg angle theta (radians)
  // 2-theta (degrees) of the last calculation in double, beside RFTHET: the
  // profile's distance from a point is formed from it, so that the pattern
  // does not step with the float angle's last digit.
  FArray<double, MAXREF, MAXDS> RFTTD;
  FArray<float, MAXREF, MAXDS> RFLP;
  FArray<float, MAXREF, MAXDS> RFFWHM;  // degrees 2-theta
  FArray<float, MAXREF, MAXDS> RFA;
  FArray<float, MAXREF, MAXDS> RFB;
  FArray<float, MAXREF, MAXDS> RFICAL;
  FArray<float, MAXREF, MAXDS> RFIOBS;
  FArray<int, NSATSL, MAXREF, MAXDS> RFSAT;  // coinciding satellite orders, unused slots 999
  FArray<int, MAXREF, MAXDS> RFINDX;         // n-th reflection in order of theta
  FArray<float, MAXREF> RFSIGI;
  FArray<FText<5>, MAXREF> RFCODE;           // character 1: refine flag
  FArray<float, 3, MAXREF> RFHMAG;           // real indices of magnetic reflections
  FArray<float, MAXREF, 3> RGWORK;           // sort work of the reflection generation
};

// Refinement codes (raw, then decoded into coefficient and variable number).
struct PARCOD {
  FArray<float, 10, MAXDS> DSCOEF;
  FArray<int, 10, MAXDS> DSVAR;
  FArray<float, 23, MAXPH, MAXDS> PHCOEF;
  FArray<int, 23, MAXPH, MAXDS> PHVAR;
  FArray<float, 14, MAXAT> ATCOEF;
  FArray<int, 14, MAXAT> ATVAR;
  FArray<float, 2, MAXBV, MAXAT> WVCOEF;
  FArray<int, 2, MAXBV, MAXAT> WVVAR;
  FArray<float, MAXREF> RICOEF;
  FArray<int, MAXREF> RIVAR;
  FArray<int, MAXPAR, MAXDS> VARMAP;  // l when variable l acts on data set k
  int NVAR;
  int NLIST;
  FArray<FText<132>, MAXPAR> PLITEM;
  FArray<float, MAXPAR> PLVAL;
  FArray<int, MAXPAR> PLRAW;
  FArray<int, MAXPAR> PLNUM;
};

// Least-squares state.
struct LSQSTA {
  FArray<float, MAXPAR, MAXPAR> NRMMAT;
  FArray<float, MAXPAR, MAXPAR> COVMAT;  // damped copy, then its inverse
  FArray<float, MAXPAR> RHSVEC;
  FArray<float, MAXPAR> SOLVEC;
  FArray<float, MAXPAR> SHFVEC;
  FArray<float, MAXPAR> ESD;
  FArray<int, MAXPAR, 3> GJWORK;
  FArray<float, MAXPAR> DYDA;             // derivatives at one point
  FArray<float, MAXPAR, MAXREF> DRVREF;   // derivatives of reflection terms
  int ICYCLE;
};

// CYCLE table.
struct CYCTAB {
  FArray<float, MAXCOL, MAXPAR> CYCVAL;
  FArray<FText<7>, MAXCOL> CYCLAB;
  FArray<int, MAXPAR> CYCBAK;  // 1: the trial of that cycle was taken back
  int NCOLS;
  int NCOLRQ;
};

// Agreement sums of the latest calculation.
struct FITSTA {
  int NOBS;
  float SUMYC, SUMYO, SUMYD, SUMWY2, RESID;
  FArray<int, MAXDS> NOBSDS;
  FArray<float, MAXDS> SWY2DS;
  FArray<float, MAXDS> RESDS;
  FArray<float, MAXDS> RPDS;
  FArray<float, MAXDS> RWPDS;
  float DWD, DWQ, DWNUM, DWDEN, DWSUMN, DWSUMD;
};

// Structure-factor derivative work.
struct SFDERV {
  FArray<float, 11, MAXAT> DADATM;
  FArray<float, 11, MAXAT> DBDATM;
  FArray<float, 2, MAXBV, MAXAT> DADWAV;
  FArray<float, 2, MAXBV, MAXAT> DBDWAV;
  FArray<float, 3, 14, MAXAT> DAMAG;
  FArray<float, 3, 14, MAXAT> DBMAG;
};

// The job driver's cursor.
struct DRVSTA {
  int IDS, IPH, IAT, ISTART, NTOT, IREF0, NREFB, IATOM0, KINDMX, LAUECU, NREFDS;
  float TTGLO, TTGHI, SIACON;
  FArray<float, 13> RCELL;
  FArray<float, 6> SICELL;
  int FNUMDS, FNUMPH, FNLEN, IHKLMD, IHKLST;
  FText<132> MSGLIN;
};

// Every shared record of one run. Several MB: allocate it once on the heap
// (value-initialised, so every field starts zero), never on the stack.
struct Records {
  JOBSET job;
  DSETS ds;
  PHASES ph;
  ATOMS at;
  SCATT sc;
  SYMOPS sym;
  MODWAV mw;
  POINTS pt;
  AUXPTS aux;
  REFLS rf;
  PARCOD pc;
  LSQSTA lsq;
  CYCTAB cyc;
  FITSTA fit;
  SFDERV sfd;
  DRVSTA drv;
};

static_assert(std::is_trivially_copyable_v<Records>);
static_assert(std::is_aggregate_v<Records>);

}  // namespace zorvel

#endif
