#include "report/opnout.h"

#include <cstdio>
#include <string>

#include "common/stop.h"

namespace zorvel {

void OPNNEW(Unit& u, std::string_view name, const char* failure) {
  std::string fn(name);
  while (!fn.empty() && (fn.back() == ' ' || fn.back() == '\0')) fn.pop_back();
  std::FILE* f = fn.empty() ? nullptr : std::fopen(fn.c_str(), "w");
  if (!f) stop(failure);
  std::fclose(f);
  open_new(u, fn);
}

void OPNOUT(Unit& u, std::string_view name, std::string_view title, const char* failure) {
  OPNNEW(u, name, failure);
  std::string tl(title);
  for (char& c : tl)
    if (c == '\0') c = ' ';
  write(u, "(A)", {tl});
}

}  // namespace zorvel
