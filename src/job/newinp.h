#ifndef ZORVEL_JOB_NEWINP_H
#define ZORVEL_JOB_NEWINP_H

// The new INPUT file: the refined values written back into the INPUT file.

#include "common/formatter.h"
#include "common/records.h"

namespace zorvel {

// Reads the INPUT file r.job.INPFIL as the run read it (the bytes of its
// save copy) on unit in and writes it anew on unit out: per data set its "BAC>"
// (background code 0), "WVL>" and "THE>" lines, per phase "MET>", "WAV>"
// (modulated), "PRO>", "ETA>", "ASY>" and, in job type 1, "PRE>" and the
// "ATO>" lines of data set 1 get the current values; every other line is
// copied whole. The INPUT file is replaced only once it is complete. Every
// number reads back as exactly the value held: the text it was read from
// when nothing moved it, else its field where that holds it, else with the
// digits it needs (one "WARNING:" line for the file).
void NEWINP(Unit& in, Unit& out, const Records& r);

}  // namespace zorvel

#endif
