#include "job/outnam.h"

namespace zorvel {

void WRLINE(Unit& u, const FText<132>& line, int length) {
  if (length > 132) length = 132;
  // An unset field holds zero characters; they count as blanks here too.
  int n = length;
  while (n > 0 && (line.c[n - 1] == ' ' || line.c[n - 1] == '\0')) --n;
  const bool blank = n == 0;
  if (blank) n = 1;
  FText<6> fmt;
  write(TextBuf(fmt), "(A,I3,A)", {"(a", n, ")"});
  write(u, fmt.view(), {blank ? std::string_view(" ") : line.view()});
}

}  // namespace zorvel
