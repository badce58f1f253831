#ifndef ZORVEL_CRYSTAL_GENREF_H
#define ZORVEL_CRYSTAL_GENREF_H

// Reflection generation: the reflection list of one phase in one data set,
// with extinction rules, multiplicities, both wavelength components, sorted
// by Bragg angle and completed with Lorentz-polarisation factors and widths.

#include "common/bounds.h"
#include "common/farray.h"
#include "common/ftext.h"
#include "common/records.h"

namespace zorvel {

// The symmetry of one phase as the extinction tests read it (a view into
// SYMOPS): ROT(i, j, s) row i column j, TRANS(i, s).
struct PhaseSym {
  char LATTIC = 'P';
  int LAUE = 1;
  int CENTRO = 1;
  int NSYM = 0;
  const int* ROT = nullptr;
  const float* TRANS = nullptr;
  int rot(int i, int j, int s) const { return ROT[(i - 1) + 3 * (j - 1) + 9 * (s - 1)]; }
  float trans(int i, int s) const { return TRANS[(i - 1) + 3 * (s - 1)]; }
};
PhaseSym phase_sym(const SYMOPS& sym, int p);

// The block of one phase in a data set's reflection list, seen from 1, and
// the room left in the list (MAXREF less the reflections of earlier phases).
// iph and ids name the phase and data set in the capacity message.
struct RefBlock {
  Slice2<int, 7> RFHKL;
  Slice<float> RFTHET;
  Slice<float> RFLP;
  Slice<float> RFFWHM;
  Slice2<int, NSATSL> RFSAT;
  Slice2<float, 3> RFHMAG;
  int room = 0;
  int iph = 1;
  int ids = 1;
  // Set: a full list sets *full instead of ending the run (a regeneration
  // during a refinement keeps the list it has).
  bool* full = nullptr;
};
// The block of phase iph in data set ids from reflection iref0 on.
RefBlock ref_block(REFLS& rf, int ids, int iref0, int iph);

// Largest index a generation box may need (d down to a cell edge / 1000).
inline constexpr int kMaxIndex = 1000;

// The generation window and wavelengths shared by the generators.
struct GenWindow {
  float ttlo = 0;      // lower 2-theta limit (degrees, inclusive)
  float tthi = 0;      // upper 2-theta limit (degrees, inclusive)
  float dstmax = 0;    // largest 1/d generated
  int ncomp = 1;       // wavelength components, 1 or 2
  float wave[2]{};     // lambda1, lambda2
  float cell[6]{};     // direct cell
  float rmet[13]{};    // reciprocal metric of the cell
};

// The window of a generation: number of wavelength components, largest 1/d,
// 2-theta limits and the reciprocal metric of the cell. Ends the run when the
// first wavelength is not positive or the indices would pass kMaxIndex.
GenWindow gen_window(const float* cell, const float* wave, float TTGLO, float TTGHI);

// Default instrument angles of the geometry (first wavelength l1) where the
// data set gives none, each with a line on the report; they stay in the data
// set for the rest of the run.
void LPDEFS(int GEOM, float l1, float& MONANG, float& ANAANG);

// Generates the reflections of one phase between TTGLO and TTGHI into `out`
// and sets NREFPH (ordinary, PHKIND 1 satellites of q up to SATORD, PHKIND 2
// magnetic reflections of q); sorts them by angle and fills RFLP and RFFWHM,
// and for a modulated phase the coincidence slots RFSAT. May replace
// MONANG and ANAANG by the defaults of the geometry. Stops on an unknown Laue
// class, an empty window, a full list or a non-positive width.
//
// With PKBASE > 0 the list holds every reflection whose peak window,
// 2theta -+ PKBASE * FWHM, reaches TTGLO..TTGHI, also those whose position
// lies just outside (their tails are part of the pattern there).
void GENREF(int PHKIND, const PhaseSym& sym, int LAUECU, int GEOM, int SATORD,
            const float* UVW, const float* q, const float* cell, const float* wave,
            float& MONANG, float& ANAANG, float TTGLO, float TTGHI, const RefBlock& out,
            int& NREFPH, float PKBASE = 0.0f);

// GENREF without a line on the report and without ending the run, for a
// list generated anew from refined values: false (and the list not to be
// used) when it would be empty or full, or a reflection inside TTGLO..TTGHI
// has no width.
bool GENQUI(int PHKIND, const PhaseSym& sym, int LAUECU, int GEOM, int SATORD, const float* UVW, const float* q,
            const float* cell, const float* wave, float MONANG, float ANAANG, float TTGLO, float TTGHI,
            float PKBASE, const RefBlock& out, int& NREFPH);

// Ordinary reflections (satellite order 0) of the window into `out`; NREFPH
// counts them.
void GENHKL(const PhaseSym& sym, int LAUECU, const GenWindow& win, const RefBlock& out,
            int& NREFPH);

// Bragg angle (radians) of component c (1 or 2) for 1/d^2 = dst2 when its
// 2-theta falls into the window, else -1.
float window_theta(const GenWindow& win, float dst2, int c);

// Adds one reflection of 1/d^2 = dst2 for every wavelength component whose
// 2-theta falls into the window (the window and component logic of all
// generators). H, when given, is its real position, kept in RFHMAG for the
// equivalence test of the satellite and magnetic generators; `hint` adds
// their advice to the capacity message. Stops when the list is full.
void add_reflection(const GenWindow& win, float dst2, int h, int k, int l, int m, int mult,
                    const RefBlock& out, int& NREFPH, const float* H = nullptr, bool hint = false);

// 1 when (h, k, l) is extinct by the lattice centring of `letter`, else 0.
int CENEXT(int h, int k, int l, char letter);
// 1 when (h, k, l) is extinct by a symmetry operation with a translation.
// For a satellite of wave vector q (q given) only the operations that keep q
// count: one that turns q into -q maps the satellite onto one of the
// opposite order and extinguishes nothing.
int SPGEXT(int h, int k, int l, const PhaseSym& sym, const float* q = nullptr);
// Multiplicity of (h, k, l) in Laue class `laue` (1..15).
int MULTIP(int h, int k, int l, int laue);
// Sorts the first n reflections of `out` by theta (stable) and permutes their
// records; RFHMAG is not permuted.
void THSORT(const RefBlock& out, int n);

}  // namespace zorvel

#endif
