#ifndef ZORVEL_REFINE_POSFWH_H
#define ZORVEL_REFINE_POSFWH_H

// Peak positions and widths from the current parameters, with the
// derivative factors of the profile refinement; the 2-theta polynomial.

#include "crystal/strfac.h"

namespace zorvel {

// c(1) + c(2) x + ... + c(n) x^(n-1); n <= 1 gives c(1). With DSPAR 1-3 of a
// data set it is the 2-theta correction added to measured 2-theta.
float POLVAL(float x, const float* c, int n);

// Recomputes RFTHET and RFFWHM of the phase's NREFPH reflections from the
// reciprocal cell rcell (PHPAR 14-19), wave vector q (PHPAR 11-13), U, V, W
// and the wavelengths WAVE(1..2), and writes DRVREF(1..NVAR, r) (leading
// dimension maxpar) with the factors the profile multiplies with the shape
// derivatives. work holds at least NVAR values. All reflection arrays start
// at the phase's first reflection (RFHKL 7 integers per reflection). A
// squared width of 0 or below ends the run, or, with fwhflt (a refinement's
// trial), is told there (TRIFLT) and ends the call. drow: the rows of the
// phase's entries (DRVROW); null, each in its variable's row.
void POSFWH(int NVAR, float* DRVREF, float* work, const float* WAVE, float U, float V, float W,
            const float* q, const float* rcell, const float* PHCOEF, const int* PHVAR,
            const float* DSCOEF, const int* DSVAR, const float* RICOEF, const int* RIVAR,
            const int* RFHKL, float* RFTHET, float* RFFWHM, const float* RFICAL, int NREFPH,
            int maxref, int maxpar, TRIFLT* fwhflt = nullptr, const DRVROW* drow = nullptr,
            double* RFTTD = nullptr);

}  // namespace zorvel

#endif
