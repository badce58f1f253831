/*
 * Expands lists of integers given as fields, where a field holding "_" stands for every integer
 * from the text before it to the text after it. EXPLST walks the fields in order and appends to
 * the caller's array. It ends the run with a report message when a range end is not an integer or
 * the array would overflow. check_list checks only the fields without "_".
 */
#include "common/explst.h"

#include <algorithm>
#include <string_view>

#include "common/fmtimpl.h"
#include "common/formatter.h"
#include "common/stop.h"

namespace zorvel {

namespace {

// The whole text of a range end: a cut to four columns would read 10000 as
// 1000. An empty end is 0.
int range_end(std::string_view part, const FieldText& field) {
  while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  // Reached with an empty part, v stays 0, so "_5" reads as 0_5.
  int v = 0;
  if (!fmtimpl::parse_int(part.data(), static_cast<int>(part.size()), v)) {
    write(unit(6), "(/,2X,2A)", {"Error: bad range in a list of numbers: ", field.trim()});
    stop();
  }
  return v;
}

[[noreturn]] void too_many(int bound) {
  write(unit(6), "(/,2X,A,I4,A)", {"Error: a list of numbers expands to more than ", bound, " entries"});
  stop();
}

}  // namespace

// Each non-range field is checked alone, i to i; n beyond the count of texts is ignored.
void check_list(std::string_view what, int nline, std::span<const FieldText> texts, int n) {
  for (int i = 1; i <= n && i <= static_cast<int>(texts.size()); ++i)
    if (texts[i - 1].view().find('_') == std::string_view::npos) check_numbers(what, nline, texts, i, i);
}

int EXPLST(std::span<const FieldText> texts, std::span<const float> values, int n, std::span<int> out) {
  const int bound = static_cast<int>(out.size());
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const FieldText& t = texts[i];
    const std::string_view text(t.c, 132);
    const auto us = text.find('_');
    if (us == std::string_view::npos) {
      if (count >= bound) too_many(bound);
      out[count++] = nearest_int(values[i]);
      continue;
    }
    const int a = range_end(text.substr(0, us), t);
    const int b = range_end(text.substr(us + 1), t);
    // A reversed range such as "5_3" adds nothing and is no error.
    if (b < a) continue;
    // Checked before the loop so that a huge range costs nothing.
    if (static_cast<long>(b) - a + 1 > static_cast<long>(bound - count)) too_many(bound);
    // For "3_5" this appends 3, 4, 5.
    for (int v = a; v <= b; ++v) out[count++] = v;
  }
  return count;
}

}  // namespace zorvel
