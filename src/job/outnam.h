#ifndef ZORVEL_JOB_OUTNAM_H
#define ZORVEL_JOB_OUTNAM_H

// Output file names, date and time, line writer.

#include <string_view>

#include "common/dattim.h"
#include "common/formatter.h"
#include "common/ftext.h"

namespace zorvel {

// Builds an output file name in `name`: the INPUT file name without its
// directory and without the part from its last "." on (blanks inside it
// stay), then `number`
// (when above 0), ".", and the three letters of `ext`; `length` gets the
// length of the name. A name that would not fit 80 characters ends the run.
void OUTNAM(FText<80>& name, const FText<80>& inpfil, std::string_view ext, int& length, int number);

// Writes `line` as one record without its trailing blanks (one blank when the
// line is blank). `length` is the line's length, 132.
void WRLINE(Unit& u, const FText<132>& line, int length = 132);

}  // namespace zorvel

#endif
