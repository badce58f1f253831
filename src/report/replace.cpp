/*
 * Rewrites a named file through a temporary file beside it. begin_replacing opens the temporary
 * file and the caller writes to it. Then finish_replacing closes it and renames it over the
 * target, or abandon_replacing closes and deletes it. Trailing blanks and NULs are trimmed from
 * names first.
 */
#include "report/replace.h"

#include <cstdio>

#include "common/stop.h"

namespace zorvel {

namespace {

std::string trimmed(std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  return std::string(name);
}

}  // namespace

std::string replacing_name(std::string_view name) { return trimmed(name) + ".zorvel-new"; }

bool begin_replacing(Unit& u, std::string_view name) {
  const std::string file = trimmed(name);
  // An empty name, or one with an inner NUL, is refused before any file is created.
  if (file.empty() || file.find('\0') != std::string::npos) return false;
  const std::string temp = replacing_name(file);
  // Probe first: the formatter ends the run on a file it cannot create.
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  std::fclose(f);
  open_new(u, temp);
  return true;
}

bool finish_replacing(Unit& u, std::string_view name) {
  const std::string temp = replacing_name(name);
  try {
    close(u);
  } catch (const Stop& s) {
    // Only a stop of status 2 while closing counts as a failed write; any other is passed on.
    if (s.status != 2) throw;
    std::remove(temp.c_str());
    return false;
  }
  // The rename happens only after the close has written every record out.
  if (std::rename(temp.c_str(), trimmed(name).c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

void abandon_replacing(Unit& u, std::string_view name) {
  try {
    close(u);
  } catch (const Stop&) {
  }
  std::remove(replacing_name(name).c_str());
}

}  // namespace zorvel
