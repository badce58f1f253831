#ifndef ZORVEL_COMMON_DATTIM_H
#define ZORVEL_COMMON_DATTIM_H

// Date and time stamps of the report and the output files.

#include <ctime>

#include "common/ftext.h"

namespace zorvel {

// Local date (dd-Mon-yy) and time (hh:mm:ss) from the clock.
void DATTIM(FText<9>& date, FText<8>& time);
// The same texts from a given broken-down local time.
void DATTIM(FText<9>& date, FText<8>& time, const std::tm& now);

}  // namespace zorvel

#endif
