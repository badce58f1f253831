/*
 * Formats a date as day, three-letter month and two-digit year, and a time as
 * hours:minutes:seconds, taken either from the local clock or from a given tm.
 */
#include <ctime>

#include "common/dattim.h"
#include "common/formatter.h"

namespace zorvel {

namespace {
constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

void DATTIM(FText<9>& date, FText<8>& time) {
  const std::time_t t = std::time(nullptr);
  std::tm now{};
  localtime_r(&t, &now);
  DATTIM(date, time, now);
}

void DATTIM(FText<9>& date, FText<8>& time, const std::tm& now) {
  // A month outside 0..11 falls back to January, which keeps the table index within its twelve
  // entries.
  const int month = now.tm_mon >= 0 && now.tm_mon < 12 ? now.tm_mon : 0;
  const int year = (now.tm_year + 1900) % 100;
  write(TextBuf(date), "(I2.2,3A,I2.2)", {now.tm_mday, "-", MONTHS[month], "-", year});
  write(TextBuf(time), "(I2.2,A,I2.2,A,I2.2)", {now.tm_hour, ":", now.tm_min, ":", now.tm_sec});
}

}  // namespace zorvel
