#ifndef ZORVEL_REPORT_SFLIST_H
#define ZORVEL_REPORT_SFLIST_H

// Structure-factor listing of one phase.

namespace zorvel {

// The phase's reflections with A, B, F*F and the intensity without the scale
// on unit u, in the layout of the phase kind (1 modulated, 2 magnetic, else
// ordinary); modulated and ordinary phases start with the F(000) line. q: wave
// vector; RFHKL 7 integers per reflection, all arrays from the phase's first.
// A scale of 0 lists intensities of 0.
void SFLIST(int u, int PHKIND, const float* q, const int* RFHKL, const float* RFTHET,
            const float* RFLP, const float* F000, const float* RFA, const float* RFB,
            const float* RFICAL, float scale, int NREFPH, int maxref);

}  // namespace zorvel

#endif
