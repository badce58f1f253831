#ifndef ZORVEL_COMMON_ERROUT_H
#define ZORVEL_COMMON_ERROUT_H

// Lines a user must see also without reading the report.

#include <string_view>

namespace zorvel {

// Writes text on the report by "(/,2X,A)" (an empty line first when `gap`,
// else "(2X,A)"), then the report so far and the same text on standard error.
void ERROUT(std::string_view text, bool gap = true);

}  // namespace zorvel

#endif
