#ifndef ZORVEL_CRYSTAL_SCATTAB_H
#define ZORVEL_CRYSTAL_SCATTAB_H

// Built-in scattering data and atomic masses (generated: scattab.cpp).
// Names are 4 characters, upper case, blank-padded (one exception, "Cr+4");
// every table is searched from its first entry, the first exact match wins.
// Arrays are 0-based here: entry i of a table is [i - 1].
namespace zorvel {

inline constexpr int NXRAY = 213;   // X-ray species
inline constexpr int NKALPH = 5;    // K-alpha1 lines Cr Fe Cu Mo Ag
inline constexpr int NFPROW = 97;   // f', f'' rows: He (row 1, all 0) .. Cf
inline constexpr int NNEUT = 91;    // neutron elements and isotopes
inline constexpr int NMAGN = 95;    // magnetic atoms and ions
inline constexpr int NELEM = 112;   // element symbols for masses

extern const char XRNAME[NXRAY][5];
extern const float XRCOEF[NXRAY][9];       // a1 b1 a2 b2 a3 b3 a4 b4 c
extern const float XRAROW[NXRAY];          // row in FPTAB/FPPTAB (nearest integer)
extern const float KALPHA[NKALPH];         // Angstrom
extern const float FPTAB[NFPROW][NKALPH];  // f'
extern const float FPPTAB[NFPROW][NKALPH]; // f''
extern const char NBNAME[NNEUT][5];
extern const float NBLEN[NNEUT];           // coherent b, 1e-12 cm
extern const char MGNAME[NMAGN][5];
extern const float MGCOEF[NMAGN][8];       // A a B b C c D e of <j0>
extern const char ELSYMB[NELEM][5];        // normal chemical case
extern const float ELMASS[NELEM];

}  // namespace zorvel

#endif
