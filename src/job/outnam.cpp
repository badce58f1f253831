#include "job/outnam.h"

#include <algorithm>

#include "common/stop.h"

namespace zorvel {

void OUTNAM(FText<80>& name, const FText<80>& inpfil, std::string_view ext, int& length, int number) {
  name.set("");
  // Digits of the number; none for 0 and below.
  int d = 0;
  for (int v = number; v > 0; v /= 10) ++d;
  // The stem: the name after its last directory separator, up to its last
  // "." there; a "." of a directory never ends it (./run1 gives run1).
  // Blanks inside the name stay: "my run.inp" gives "my run".
  const std::string_view full = inpfil.trim();
  const std::size_t sep = full.find_last_of("\\/]");
  std::string_view stem = sep == std::string_view::npos ? full : full.substr(sep + 1);
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string_view::npos) stem = stem.substr(0, dot);
  const int c = static_cast<int>(stem.size());
  if (c + d + 4 > 80) {
    write(unit(6), "(/,2X,A,I2,A)", {"Output file name too long. Only ", 80, " characters are allowed."});
    stop();
  }
  std::copy(stem.begin(), stem.end(), name.c);
  if (d > 0) {
    FText<4> fmt;
    write(TextBuf(fmt), "(A,I1,A)", {"(i", d, ")"});
    write(TextBuf(name.c + c, d), fmt.view(), {number});
  }
  name.c[c + d] = '.';
  for (int j = 0; j < 3; ++j) name.c[c + d + 1 + j] = j < static_cast<int>(ext.size()) ? ext[j] : ' ';
  length = c + d + 4;
}

}  // namespace zorvel
