#ifndef ZORVEL_COMMON_FMTIMPL_H
#define ZORVEL_COMMON_FMTIMPL_H

// Private to the record formatter: the parsed form of a format list and the
// number conversions. Not for use outside formatter*.cpp, fmtparse.cpp and
// numconv.cpp (tests excepted).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::fmtimpl {

// Widths and counts a format list may hold; larger values are a syntax error
// (the system's lists stay far below).
inline constexpr int MAX_WIDTH = 999;
inline constexpr int MAX_COUNT = 999;
inline constexpr int MAX_DECIMALS = 40;

// One element of a parsed list. Groups are OPEN ... CLOSE pairs that point at
// each other; END stands for the final ")".
struct FmtOp {
  enum Kind : unsigned char { I, F, E, G, A, X, SLASH, LIT, OPEN, CLOSE, END };
  Kind kind = END;
  short w = 0;    // field width (A: 0 = the item's length); X: columns
  short d = 0;    // decimals; I: minimum digits (-1 = none)
  short rep = 1;  // repeat count of a data element, "/" or group
  int link = 0;   // OPEN: index of its CLOSE; CLOSE: index of its OPEN; LIT: offset in lits
  int len = 0;    // LIT: length
};

struct Fmt {
  std::string src;          // the list as given (cache key)
  std::vector<FmtOp> ops;   // without the outer parentheses, END last
  std::string lits;         // literal texts, quotes undoubled
  int revert = 0;           // where walking resumes when items remain at END
  bool revert_has_data = false;
  bool has_data = false;
};

// The parsed list for a text, from the cache (parsed on first use). Returns
// nullptr and sets `why` when the text is not a valid list.
const Fmt* lookup_format(std::string_view text, std::string& why);

// Output conversions: each writes exactly w characters to out.
void put_int(char* out, int w, int m, int v);
void put_fixed(char* out, int w, int d, float x);
void put_exp(char* out, int w, int d, float x);
void put_general(char* out, int w, int d, float x);
// The shortest text that parse_real reads back as x (at most 15
// characters: sign, nine digits, point, exponent); returns its length.
int put_shortest(char* out, float x);

// Input conversions of a numeric field or free-form value. `implied` is the
// number of decimals taken when the text has no point. Blanks must have been
// removed by the caller. Return false on a conversion error (not a number,
// out of range); `overflow` (when given) tells a well-formed number beyond
// the range of a float from text that is no number.
bool parse_int(const char* s, int n, int& out);
bool parse_real(const char* s, int n, int implied, float& out, bool* overflow = nullptr);

}  // namespace zorvel::fmtimpl

#endif
