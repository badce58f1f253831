#ifndef ZORVEL_COMMON_RDTAG_H
#define ZORVEL_COMMON_RDTAG_H

// The reader of tagged text files (INPUT, PARAMETER, space group and
// modulation files; with the blank tag, any line of a data file).
//
// Syntax: a physical line is read as 250 characters; a backslash in column 1
// marks a comment line, skipped wherever it stands; a blank followed by a
// backslash continues the line on the next physical line (the rest of the
// line is ignored). A logical line holds at most 500 characters. The tag is
// its first three characters (case matters); the data follow the first ">".

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/formatter.h"
#include "common/ftext.h"

namespace zorvel {

using FieldText = FText<132>;

// Statuses of RDTAG besides the mode (0 text, 1 fields) it was given.
inline constexpr int RDEOF = 11;   // end of file before the wanted or the stop tag
inline constexpr int RDSTOP = 13;  // the stop-tag line was found and pushed back
inline constexpr int RDMANY = 15;  // field mode: more fields than the limit

inline constexpr std::string_view BLANK_TAG = "   ";  // matches every line, data from column 1
inline constexpr std::string_view NO_STOP = "eee";   // no stop tag

// Reads forward on unit u to the next logical line tagged `tag`. A line
// tagged `stop` (tested first; "eee": none) is pushed back and ends the
// search with RDSTOP. In text mode (mode 0 in) texts(1) receives the data
// from their first non-blank; otherwise the data are split at blanks and
// commas into nfield fields, each kept as text and read whole as a number
// (0.0 when it is none); a field longer than its text ends the run
// (not with the blank tag, whose lines may be titles). Texts and values 1..limit are
// cleared first. nline counts the physical lines read (the caller zeroes it
// on opening the file). mode returns the mode, RDEOF, RDSTOP or RDMANY.
// A wanted line without ">" stops the run with "ERROR: ">" is missing" and
// a second line naming the file, the line number and the text. A tab counts
// as a blank.
//
// Text past column 250 of a physical line, or past the joined line's
// capacity, ends the run naming the file and the line (it would be lost, or
// read as part of a shorter number).
//
// `info` (optional) tells the caller about the lines of the search: the text
// of the line returned or of the stop-tag line, the number of the stop-tag
// line's last physical line, and each line passed over. Its `joined` lets
// a line continue beyond 500 characters (up to MAXJOINED), for lists that the
// bounds allow to be longer.
inline constexpr int MAXJOINED = 2500;
struct TagLine {
  std::string text;  // the logical line, without trailing blanks
  int stop_line = 0;
  std::function<void(int nline, std::string_view text)> skipped;
  int joined = 500;
};
void RDTAG(Unit& u, std::string_view tag, std::string_view stop, std::span<float> values,
           std::span<FieldText> texts, int limit, int& nfield, int& nline, int& mode, TagLine* info = nullptr);

// What is wrong with a field used as a number: nullptr when it is empty or
// a number a float holds, else the
// words of the fault ("Not a number", "Number beyond single precision").
const char* field_fault(const FieldText& text);

// Ends the run when one of the fields first..last (from 1) of a line, each
// used as a number, is not one: "Error in <what> at line <n>:", then the
// fault and the field's text.
void check_numbers(std::string_view what, int nline, std::span<const FieldText> texts, int first, int last);

// True when the line (all of it) holds a backslash in column 1 or a
// backslash right after a blank: a comment line or a continued line.
bool CONTLN(std::string_view line);

// The nearest integer of a field value, halves away from zero (2.5 -> 3,
// -2.5 -> -3); values beyond the integer range give its ends.
int nearest_int(float value);

}  // namespace zorvel

#endif
