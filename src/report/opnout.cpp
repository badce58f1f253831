/*
 * Creates the output file and writes the title as its first line, with NUL characters turned into
 * blanks.
 */
#include "report/opnout.h"

#include <string>

namespace zorvel {

bool OPNOUT(Unit& u, std::string_view name, std::string_view title, const char* failure) {
  if (!open_new(u, name, failure)) return false;
  std::string tl(title);
  for (char& c : tl)
    if (c == '\0') c = ' ';
  write(u, "(A)", {tl});
  return true;
}

}  // namespace zorvel
