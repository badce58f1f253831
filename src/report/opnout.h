#ifndef ZORVEL_REPORT_OPNOUT_H
#define ZORVEL_REPORT_OPNOUT_H

// Opening of an output file that starts with its data set's title.

#include <string_view>

#include "common/formatter.h"

namespace zorvel {

// Creates or replaces the file `name` on unit u and writes the 70-character
// title with "(A)". A file that cannot be created or written ends the run
// with the stop message `failure`. False when the output is left out (its
// name is a file the run reads): the writes that follow go nowhere.
bool OPNOUT(Unit& u, std::string_view name, std::string_view title, const char* failure);

}  // namespace zorvel

#endif
