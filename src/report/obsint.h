#ifndef ZORVEL_REPORT_OBSINT_H
#define ZORVEL_REPORT_OBSINT_H

// Observed intensities by partitioning the measured pattern, the Icalc/Iobs
// listing and the Bragg R-factors.

namespace zorvel {

// OBSINT: RFIOBS of the NREFPH reflections of one phase in one data set: the
// observed intensity above background shared out in the ratio of the
// calculated profiles, -1.0 for a reflection inside an excluded region or
// whose position lies outside the (corrected) data range. The
// point arrays start at the data set's first point (NPTS of them), DSPAR at
// its zero point, PHPAR at the phase's 23 values in the data set, EXCL holds
// NEXCL (from, to) pairs, the reflection arrays start at the phase's first
// reflection. Each reflection's profile is prepared once and evaluated only
// over the points of its window.
void OBSINT(int PKSHAP, float ASYLIM, float PKBASE, const float* DSPAR, const float* PHPAR, const float* YOBS,
            const float* YCALC, const float* YBKG, const float* TTH, const int* PTFLAG, int NPTS, const float* EXCL,
            int NEXCL, const float* RFTHET, const float* RFFWHM, const float* RFICAL, float* RFIOBS, int NREFPH);

// LSTINT: Icalc, Iobs and their difference of the phase's reflections with
// RFIOBS 0 or more on unit u, in the layout of the phase kind (q the wave
// vector; RFHKL 7 integers per reflection).
void LSTINT(int u, int PHKIND, const float q[3], const int* RFHKL, const float* RFTHET, const float* RFICAL,
            const float* RFIOBS, int NREFPH);

// BRAGGR: the Bragg R-factor of every phase in every data set, and over the
// data sets when there are several, on the report and on unit u. RFIOBS and
// RFICAL hold maxref values per data set, NREFPH maxph per data set.
void BRAGGR(int u, int NDSET, const int* NPHASE, const float* RFIOBS, const float* RFICAL, const int* NREFPH,
            int maxph, int maxref);

}  // namespace zorvel

#endif
