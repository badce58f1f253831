#ifndef ZORVEL_COMMON_BOUNDS_H
#define ZORVEL_COMMON_BOUNDS_H

// Static bounds of every shared record. The first eleven are printed in the
// banner table of each run.
namespace zorvel {

inline constexpr int MAXDS = 4;      // data sets
inline constexpr int MAXPH = 3;      // phases per data set
inline constexpr int MAXREF = 2500;  // reflections of one data set, all phases
inline constexpr int MAXAT = 64;     // atoms of all phases; scattering types per data set
inline constexpr int MAXPTS = 20000; // measured points of all data sets
inline constexpr int MAXBG = 30;     // background points; SCALE pairs
inline constexpr int MAXEXC = 40;    // excluded regions per data set
inline constexpr int MAXPAR = 200;   // refined variables; cycles; CYCLE table rows
inline constexpr int MAXCOL = 1000;  // CYCLE table columns
inline constexpr int MAXBV = 48;     // waves (base vectors) per atom
inline constexpr int MAXSAT = 6;     // highest satellite order
inline constexpr int MAXSYM = 48;    // symmetry cards per phase
inline constexpr int MAXPOS = 48;    // positions per atom in a modulation file

inline constexpr int NSATSL = 2 * MAXSAT + 1;  // coincidence slots per reflection

}  // namespace zorvel

#endif
