#ifndef ZORVEL_REFINE_CODERECS_H
#define ZORVEL_REFINE_CODERECS_H

// The records the PARAMETER file reader and the code listing work on: the
// model read-only, the codes written.

#include "common/records.h"

namespace zorvel {

struct CodeRecords {
  const JOBSET& job;
  const DSETS& ds;
  const PHASES& ph;
  const ATOMS& at;
  const MODWAV& mw;
  const REFLS& rf;
  PARCOD& pc;
};

}  // namespace zorvel

#endif
