#ifndef ZORVEL_CRYSTAL_SCATT_H
#define ZORVEL_CRYSTAL_SCATT_H

// Scattering data of a data set and atomic masses.

#include "common/farray.h"
#include "common/ftext.h"

namespace zorvel {

// Completes the scattering types of one data set from the built-in tables:
// coefficients of listed X-ray types given without them, the type ATTYPE of
// every atom (adding table types after the NTYPE listed ones, with f', f''
// at the K-alpha line nearest above lambda1 or the neutron length and <j0>),
// and the listing when LSCATT is 1. Slices are those of data set k; ATSCAT,
// ATTYPE, TYPNAM, FPRIM and FDPRIM hold MAXAT entries, SFCOEF 9 per type,
// NATOM and PHKIND MAXPH. Ends the run when a name is missing from the tables,
// when the types exceed MAXAT, or when an added X-ray type needs f' below the
// shortest tabulated line.
void SCATFC(float WAVE1, int LSCATT, int RADTYP, int NTYPE, int NPHASE,
            Slice<const FText<4>> ATSCAT, Slice<const int> NATOM, Slice<const int> PHKIND,
            Slice<int> ATTYPE, Slice<FText<4>> TYPNAM, Slice2<float, 9> SFCOEF,
            Slice<float> FPRIM, Slice<float> FDPRIM);

// Atomic mass of the element of a type, ion or valence name ("FE+3" -> Fe,
// "CVAL" -> C); ends the run when the element is unknown.
float ATMASS(const FText<4>& name);

// The same without the stop: false (mass 0) when the name gives no element;
// `symbol` receives the element symbol looked up.
bool element_mass(const FText<4>& name, FText<4>& symbol, float& mass);

// out = in with A-Z lowered.
void LOCASE(char& out, char in);

}  // namespace zorvel

#endif
