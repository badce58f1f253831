#ifndef ZORVEL_COMMON_PROGRESS_H
#define ZORVEL_COMMON_PROGRESS_H

// How a refinement goes, on one line of standard error rewritten in place:
// only when standard error is a terminal (a file or a pipe gets nothing).

namespace zorvel {

// PROGRS: the line for cycle `cycle` of `ncycle` with chi**2 and Rwp (in %).
void PROGRS(int cycle, int ncycle, double chi2, double rwp);

// PRGEND: the line erased, so that what standard error shows next starts a
// line of its own. Nothing when no line is shown.
void PRGEND();

// PRGOUT: before report lines go to standard output: the line erased when
// standard output is a terminal too (the cycle's end draws it anew below
// them).
void PRGOUT();

}  // namespace zorvel

#endif
