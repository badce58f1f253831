#ifndef ZORVEL_COMMON_EXPLST_H
#define ZORVEL_COMMON_EXPLST_H

// Expansion of a list of numbers in which "a_b" stands for a, a+1, ..., b
// (PARAMETER "PAR>" lines, modulation-file "BAS>" lines).

#include <span>
#include <string_view>

#include "common/rdtag.h"

namespace zorvel {

// Expands the first n fields (texts and values as RDTAG gives them) into out
// and returns the count of entries. A field holding "_" gives a..b, a from
// the characters before it (at most four count) and b from the four after
// it, each read as "(BN,I4)"; nothing when b < a. Any other field gives its
// value rounded to the nearest integer. A range part that is no integer, or
// more entries than out holds, ends the run with a message.
int EXPLST(std::span<const FieldText> texts, std::span<const float> values, int n, std::span<int> out);

// Ends the run (as check_numbers) when one of the first n fields that is no
// range is not a number.
void check_list(std::string_view what, int nline, std::span<const FieldText> texts, int n);

}  // namespace zorvel

#endif
