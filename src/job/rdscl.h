#ifndef ZORVEL_JOB_RDSCL_H
#define ZORVEL_JOB_RDSCL_H

// Corrections of the 2-theta scale: the SCALE file of reference reflections
// (scaling on standards) and the lattice constant of the silicon standard.

#include <string_view>

#include "common/farray.h"
#include "common/ftext.h"
#include "common/formatter.h"

namespace zorvel {

// Reads the SCALE file on unit u: its title and up to cap pairs (reference,
// measured 2-theta), one per line, into scref/scobs; sets nscpt. Stops on a
// missing, empty or unreadable file, on a line without exactly two numbers,
// on pairs that do not rise on both scales, and on more than cap pairs.
void RDSCL(Unit& u, std::string_view name, FText<70>& title, Slice<float> scobs, Slice<float> scref,
           int& nscpt, int cap);

// Maps the n points' 2-theta and both limits of the nexcl excluded regions
// from the measured onto the reference scale through the nscpt pairs.
void SCLSTD(Slice<float> scobs, Slice<float> scref, int nscpt, Slice2<float, 2> excl, int nexcl,
            Slice<float> tth, int n);

// Lattice constant of silicon (Angstrom) at the temperature t (K).
float SILATT(float t);

// The straight line through (x1, y1) and (x2, y2) at x.
float LININT(float y1, float y2, float x1, float x2, float x);

}  // namespace zorvel

#endif
