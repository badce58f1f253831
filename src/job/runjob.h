#ifndef ZORVEL_JOB_RUNJOB_H
#define ZORVEL_JOB_RUNJOB_H

// The job driver.

#include "common/records.h"

namespace zorvel {

// Program version, shown in the version line and the banner.
inline constexpr const char* ZORVEL_VERSION = "0.1.0";

// One whole run for the INPUT file named in r.job.INPFIL: banner, INPUT
// file, preparation of every data set and phase, the end of the job type and
// the closing lines. A stage that finds an error ends the run (throws Stop).
void RUNJOB(Records& r);

}  // namespace zorvel

#endif
