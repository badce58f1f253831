#ifndef ZORVEL_JOB_READIN_H
#define ZORVEL_JOB_READIN_H

// The INPUT file reader.

#include "common/formatter.h"
#include "common/records.h"

namespace zorvel {

// Reads, checks and echoes the INPUT file r.job.INPFIL on unit u: the global
// lines, every data set's lines, its scattering types, phases and atoms.
// Fills JOBSET, DSETS, PHASES, ATOMS and SCATT; the first fault ends the run
// with its message on the report.
void READIN(Unit& u, Records& r);

}  // namespace zorvel

#endif
