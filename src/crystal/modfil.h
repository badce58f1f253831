#ifndef ZORVEL_CRYSTAL_MODFIL_H
#define ZORVEL_CRYSTAL_MODFIL_H

// Modulation files: per atom of a modulated phase its positions with their
// t-vectors and its displacement waves, read at set-up and rewritten with the
// refined amplitudes and phases after a refinement.

#include <string>

#include "common/formatter.h"
#include "common/records.h"

namespace zorvel {

// The atom's modulation file: its name without blanks, then ".mod".
std::string modulation_file_name(const Text4& atname);

// RDMOD: reads the modulation file of atom a (unit u) when it exists, fills
// the atom's MODWAV fields and lists them; cell is the phase's direct cell
// (data set 1). An atom without file keeps no waves. Every fault of the file
// ends the run with its message.
void RDMOD(Unit& u, int a, const Text4& atname, const float atpar[3], const float cell[6], MODWAV& mw);

// ABSVAL: the length of v in the metric of cell (a, b, c, alpha, beta,
// gamma in degrees); mode 0: v in fractions of the cell edges, mode 1: v in
// length units along the edges.
double ABSVAL(const double v[3], const float cell[6], int mode);

// WRMOD: copies the modulation file of atom a, as the run read it, to its
// save copy, then writes it anew (unit out, from the lines read on unit in)
// with the refined amplitude and phase of each wave on the "MOD>" line it
// was read from. A file changed on disk since the run read it is left as it
// is; the new one goes beside it (see open_new). When the save copy would take the
// name of the INPUT file's save copy (inpfil), it goes to the file's name
// with ".bak" appended, with a "WARNING:" line.
void WRMOD(Unit& in, Unit& out, int a, const Text4& atname, const MODWAV& mw, const FText<80>& inpfil);

}  // namespace zorvel

#endif
