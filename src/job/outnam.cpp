#include "job/outnam.h"

#include "common/stop.h"

namespace zorvel {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\0'; }
}  // namespace

void OUTNAM(FText<80>& name, const FText<80>& inpfil, std::string_view ext, int& length, int number) {
  name.set("");
  // Digits of the number; none for 0 and below.
  int d = 0;
  for (int v = number; v > 0; v /= 10) ++d;
  // The stem ends before the last "." anywhere in the name (a "." in a
  // directory part counts too) and starts after the last directory separator.
  int iend = 80;
  for (int i = 80; i >= 1; --i)
    if (inpfil.c[i - 1] == '.') {
      iend = i - 1;
      break;
    }
  int ibeg = 1;
  for (int i = 80; i >= 1; --i) {
    const char ch = inpfil.c[i - 1];
    if (ch == '\\' || ch == '/' || ch == ']') {
      ibeg = i + 1;
      break;
    }
  }
  int stem = 0;
  for (int i = ibeg; i <= iend; ++i)
    if (!is_blank(inpfil.c[i - 1])) ++stem;
  if (stem + d + 4 > 80) {
    write(unit(6), "(/,2X,A,I2,A)", {"Output file name too long. Only ", 80, " characters are allowed."});
    stop();
  }
  int c = 0;
  for (int i = ibeg; i <= iend; ++i)
    if (!is_blank(inpfil.c[i - 1])) name.c[c++] = inpfil.c[i - 1];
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
