// Space-group symbols: splitting, normalising and lookup.

#include "symmetry/sgsymb.h"

#include <cstring>

#include "common/formatter.h"
#include "common/stop.h"
#include "symmetry/sgdata.h"

namespace zorvel {

namespace {

void append(FText<10>& part, int& len, char ch) {
  // A part holds 10 characters; further characters of an overlong part are dropped.
  if (len < 10) part.c[len++] = ch;
}

// The usual notation's bar: a part "-3" (also "-3'", or with a mirror
// after it) is the part "3b" of the table's notation, for every digit of a
// rotoinversion.
void bar_form(FText<10>& part) {
  const char d = part.c[1];
  if (part.c[0] != '-' || !(d == '1' || d == '3' || d == '4' || d == '6')) return;
  part.c[0] = d;
  part.c[1] = 'b';
}

void take_row(const SgSetting& s, FText<60>& sgfull, int& sgnum, int& sgcell) {
  sgfull.set(s.SETFUL);
  sgnum = s.SETITN;
  sgcell = s.SETNUM;
}

}  // namespace

char UPCASE(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void SPLSYM(const FText<60>& text, SymParts& parts, int& count, int maxp) {
  for (int k = 1; k <= maxp; ++k) parts(k).set("");
  count = 0;
  int len = 0;
  bool blanks = false;      // a run of blanks since the last character
  bool after_comma = false; // nothing appended since the last comma
  for (int i = 0; i < 60; ++i) {
    const char ch = text.c[i] == '\0' ? ' ' : text.c[i];
    if (count == 0) {
      if (ch == ' ') continue;
      count = 1;
    }
    if (ch == ' ') {
      blanks = true;
      continue;
    }
    const bool new_part = ch == ',' || (blanks && !after_comma);
    blanks = false;
    if (new_part) {
      if (++count > maxp) {
        write(unit(6), "(2X,A)", {"Bad space group symbol"});
        stop();
      }
      len = 0;
    }
    if (ch == ',') {
      after_comma = true;
      continue;
    }
    after_comma = false;
    append(parts(count), len, ch);
  }
}

void NRMSYM(int phkind, const FText<60>& symbol, SymParts& raw, SymParts& norm, int& nnorm, int maxp,
            FText<2>& magcel) {
  int nraw = 0;
  SPLSYM(symbol, raw, nraw, maxp);
  // Part 1 is the centring letter or the number.
  for (int k = 2; k <= nraw; ++k) bar_form(raw(k));
  for (int k = 1; k <= maxp; ++k) norm(k).set("");
  if (phkind != 2) {
    for (int k = 1; k <= nraw; ++k) {
      for (int i = 0; i < 10; ++i) norm(k).c[i] = UPCASE(raw(k).c[i]);
    }
    nnorm = nraw;
    return;
  }
  // Magnetic: centring letter, magnetic cell code, direction parts with primes.
  norm(1).c[0] = UPCASE(raw(1).c[0]);
  magcel.set(nraw >= 2 ? raw(2).view().substr(0, 2) : std::string_view());
  for (int k = 3; k <= nraw; ++k) {
    int len = 0;
    for (int i = 0; i < 10; ++i) {
      if (raw(k).c[i] != '\'') append(norm(k - 1), len, UPCASE(raw(k).c[i]));
    }
  }
  nnorm = nraw > 0 ? nraw - 1 : 0;
  // The 3-fold screws of trigonal P groups with cell code 2c are exchanged.
  if (norm(1) == "P" && magcel.view() == "2c") {
    FText<10>& d1 = norm(2);
    const bool swap = nnorm == 2 ||
                      (nnorm == 4 && ((norm(3) == "1" && norm(4) == "2") || (norm(3) == "2" && norm(4) == "1")));
    if (swap) {
      if (d1 == "31") {
        d1.set("32");
      } else if (d1 == "32") {
        d1.set("31");
      }
    }
  }
}

void FNDSPG(const SymParts& norm, int nnorm, int maxp, FText<60>& sgfull, int& sgnum, int& sgcell) {
  Unit& u6 = unit(6);
  sgfull.set("");
  int num = 0;
  if (read(std::string_view(norm(1).c, 3), "(I3)", {num}, ON_ERR) != IoStat::OK) num = 0;

  if (num >= 1 && num <= 230) {
    if (nnorm > 2) {
      write(u6, "(/,2X,A,/,23X,A)",
            {"Error in INPUT file: wrong number of values,", " it should be 1 or 2,", "line \"SPG> ...\""});
      stop();
    }
    int cell = 1;
    if (nnorm == 2 && read(std::string_view(norm(2).c, 1), "(I1)", {cell}, ON_ERR) != IoStat::OK) {
      write(u6, "(/,2X,A,I3)", {"Error: bad cell choice for space group no. ", num});
      stop();
    }
    for (const SgSetting& s : SETTAB) {
      if (s.SETITN == num && s.SETNUM == cell) return take_row(s, sgfull, sgnum, sgcell);
    }
    write(u6, "(/,2X,A,I3)", {"Error: bad cell choice for space group no. ", num});
    stop();
  }
  if (num != 0) {
    write(u6, "(/,2X,A,I3,A)", {"Error: bad space group number (No. ", num, ")"});
    stop();
  }

  // Comma form of the parts: each up to its first blank, then a comma (none
  // after a part of ten characters without a blank); the last character
  // written becomes a blank.
  char form[MAXPRT * 11];
  std::memset(form, ' ', sizeof form);
  int n = 0;
  for (int k = 1; k <= nnorm && k <= maxp; ++k) {
    const FText<10>& p = norm(k);
    int i = 0;
    while (i < 10 && p.c[i] != ' ' && p.c[i] != '\0') form[n++] = p.c[i++];
    if (i < 10) form[n++] = ',';
  }
  if (n > 0) form[n - 1] = ' ';
  const std::string_view cf(form, sizeof form);
  for (const SgSetting& s : SETTAB) {
    if (cf.substr(0, 12) == std::string_view(s.SETSHO, 12) || cf.substr(0, 17) == std::string_view(s.SETFUL, 17)) {
      return take_row(s, sgfull, sgnum, sgcell);
    }
  }
  write(u6, "(/,2X,A,A40)", {"Error: bad space group symbol: ", cf});
  stop();
}

}  // namespace zorvel
