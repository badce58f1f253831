#ifndef ZORVEL_REPORT_REFLIST_H
#define ZORVEL_REPORT_REFLIST_H

// Reflection listings on the report, the angle index of a data set and the
// hkl file (or the merged list on the report).

#include <string_view>

namespace zorvel {

// Short list of one phase's reflections on unit u (2-theta, d, LP, FWHM,
// indices, multiplicity), in the layout of the phase kind (1 modulated,
// 2 magnetic, else plain). rmet: reciprocal metric (13 values); q: wave
// vector; RFHKL 7 integers per reflection, all arrays from the phase's first.
void LSTREF(int u, int PHKIND, const float* rmet, const float* q, const int* RFHKL,
            const float* RFTHET, const float* RFFWHM, const float* RFLP, int NREFPH, int maxref);

// Long list of one phase's reflections: integer indices and order, the real
// position h + m q, multiplicity, 2-theta and d.
void LSTHKL(int u, const float* rmet, const float* q, const int* RFHKL, const float* RFTHET,
            int NREFPH, int maxref);

// index(1..n) orders key(1..n) ascending (heap sort; ties as it leaves them).
void IDXSRT(int maxref, const float* key, int* index, int n);

// The reflections of a data set in RFINDX order: unit 6 the merged list on
// the report, any other unit the hkl file `name` (created or replaced, with
// the title first). kind: the layout (KINDMX); PHPAR: the data set's phase
// parameters (23 per phase), read for the wave vectors of a magnetic layout.
void HKLFIL(int u, std::string_view name, int kind, const float* PHPAR, std::string_view title,
            const int* RFHKL, const int* RFINDX, const float* RFTHET, const float* RFFWHM,
            const float* RFLP, int NREFDS, int maxref, int maxph);

}  // namespace zorvel

#endif
