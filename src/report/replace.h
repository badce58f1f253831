#ifndef ZORVEL_REPORT_REPLACE_H
#define ZORVEL_REPORT_REPLACE_H

// Rewriting a file that holds a user's state: the new contents go to a
// temporary file beside the old one, which is renamed over it only once
// every record is out, so a failure (full disk, unwritable directory, a
// stop while writing) leaves the old file as it was.

#include <string>
#include <string_view>

#include "common/formatter.h"

namespace zorvel {

// The temporary name beside `name`.
std::string replacing_name(std::string_view name);

// Opens the temporary file of `name` on u; false when it cannot be created.
bool begin_replacing(Unit& u, std::string_view name);
// Closes u and renames its file over `name`; false (and no temporary file
// left) when the records cannot be written out or the rename fails.
bool finish_replacing(Unit& u, std::string_view name);
// Closes u and removes the temporary file of `name`.
void abandon_replacing(Unit& u, std::string_view name);

// Writes `name` on u through body(u) behind a temporary file; false when the
// file could not be written, the old one then unchanged. A stop thrown by
// body removes the temporary file and goes on.
template <class Body>
bool write_replacing(Unit& u, std::string_view name, Body&& body) {
  if (!begin_replacing(u, name)) return false;
  try {
    body(u);
  } catch (...) {
    abandon_replacing(u, name);
    throw;
  }
  return finish_replacing(u, name);
}

}  // namespace zorvel

#endif
