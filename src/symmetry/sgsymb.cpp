// Space-group symbols: splitting, normalising and lookup.

#include "symmetry/sgsymb.h"

#include <algorithm>
#include <cstring>
#include <string>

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

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// A letter of a plane (or the bar's B) in the upper case of the table.
bool plane_letter(char c) { return c != '\0' && std::strchr("MABCDNE", c) != nullptr; }

// The row whose short symbol (first 12 characters) or full symbol (first 17)
// the comma form equals.
const SgSetting* find_row(std::string_view cf) {
  std::string f(cf);
  f.resize(17, ' ');
  for (const SgSetting& s : SETTAB) {
    if (f.compare(0, 12, s.SETSHO, 12) == 0 || f.compare(0, 17, s.SETFUL, 17) == 0) return &s;
  }
  return nullptr;
}

// The parts of a symbol written without blanks ("P63/M", "FM-3M"), found by
// trying the ways its digits can pair; the first that names a setting, as
// the user would write it ("P 63/m"), or "".
// `tail`: the parts written after the glued one (",2"), which the setting
// must have as well.
std::string unglue(std::string_view s, std::size_t i, std::string table, std::string shown,
                   std::string_view tail = {}) {
  if (i == s.size()) {
    if (!tail.empty()) return find_row(table + std::string(tail)) ? shown : std::string();
    if (find_row(table)) return shown;
    const SgSetting* axis_b = find_row(table + ",1");
    if (axis_b && axis_b->SETITN >= 3 && axis_b->SETITN <= 15) return shown;
    // Both choices of a group with two origins or two axes settings.
    for (const char* two : {"12", "HR"}) {
      if (find_row(table + ',' + two[0]) && find_row(table + ',' + two[1]))
        return shown + ' ' + two[0] + "\" or \"" + shown + ' ' + two[1];
    }
    return {};
  }
  if (std::count(table.begin(), table.end(), ',') >= 4) return {};
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const char c = s[i];
  if (plane_letter(c)) return unglue(s, i + 1, table + ',' + c, shown + ' ' + lower(c), tail);
  const bool bar = c == '-';
  const std::size_t d = bar ? i + 1 : i;
  if (d >= s.size() || s[d] < '1' || s[d] > '6') return {};
  for (int len = 1; len <= 2; ++len) {
    std::size_t e = d + len;
    if (len == 2 && (bar || e > s.size() || s[d + 1] < '1' || s[d + 1] >= s[d])) break;
    std::string part(s.substr(d, len)), as_written(s.substr(i, e - i));
    if (bar) part += 'B';
    if (!bar && len == 1 && e < s.size() && s[e] == 'B') {  // the bar written 3b
      part += 'B';
      as_written += 'b';
      ++e;
    }
    if (e + 1 < s.size() && s[e] == '/' && plane_letter(s[e + 1])) {
      part += s.substr(e, 2);
      as_written += '/';
      as_written += lower(s[e + 1]);
      e += 2;
    }
    std::string got = unglue(s, e, table + ',' + part, shown + ' ' + as_written, tail);
    if (!got.empty()) return got;
  }
  return {};
}

// The line after "Error: bad space group symbol": a symbol of a group with
// two origins (or two axes settings) written without the choice, or one
// written without blanks.
template <typename WithPart>
void not_found_hint(const SymParts& norm, std::string_view written, const FText<2>* magcel, WithPart with_part) {
  Unit& u6 = unit(6);
  const auto both = [&](char a, char b) {
    const SgSetting* s1 = with_part(a);
    const SgSetting* s2 = with_part(b);
    return s1 && s2 && s1->SETITN == s2->SETITN;
  };
  const std::string w(written);
  if (magcel != nullptr) {
    static constexpr std::string_view CODES[] = {"1 ", "2a", "2b", "2c", "A ", "B ", "C ", "F ", "I ", "P ", "R "};
    if (std::find(std::begin(CODES), std::end(CODES), magcel->view()) == std::end(CODES)) {
      const std::size_t cut = std::min(w.find_first_of(" ,"), w.size());
      write(u6, "(2X,A)",
            {"The second part of a magnetic symbol is its magnetic cell code (1, 2a, 2b, 2c, A, B, C, F, I, P or R), "
             "as in \"" + w.substr(0, cut) + " 1" + w.substr(cut) + "\""});
      return;
    }
  }
  if (both('1', '2')) {
    write(u6, "(2X,A)",
          {"The group has two origins: write \"" + w + " 1\" or \"" + w +
           " 2\" (origin choice 2 puts the origin at the inversion centre)"});
    return;
  }
  if (both('H', 'R')) {
    write(u6, "(2X,A)",
          {"The group has two settings: write \"" + w + " H\" (hexagonal axes) or \"" + w +
           " R\" (rhombohedral axes)"});
    return;
  }
  const std::string_view p1 = norm(1).view().substr(0, norm(1).view().find(' '));
  if (p1.size() > 1 && p1[0] != '\0' && std::strchr("PIFABCR", p1[0]) != nullptr) {
    std::string tail;
    for (int k = 2; k <= MAXPRT; ++k)
      if (!norm(k).blank()) tail.append(",").append(norm(k).trim());
    const std::string parts = unglue(p1, 1, std::string(1, p1[0]), std::string(1, p1[0]), tail);
    if (!parts.empty()) {
      // The parts after the glued first one (an origin choice) stay as written.
      const std::string rest = tail.empty() || w.size() <= p1.size() ? std::string() : w.substr(p1.size());
      write(u6, "(2X,A)", {"Write the parts of the symbol with blanks between them: \"" + parts + rest + "\""});
    } else {
      write(u6, "(2X,A)",
            {"Write the parts of the symbol with blanks between them, as in \"P 63/m\" or \"F m -3 m\""});
    }
  }
}

}  // namespace

char UPCASE(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void SPLSYM(const FText<60>& text, SymParts& parts, int& count, int maxp) {
  for (int k = 1; k <= maxp; ++k) parts(k).set("");
  count = 0;
  int len = 0;
  bool blanks = false;      // a run of blanks since the last character
  bool after_comma = false; // nothing appended since the last comma
  // Tables and CIF files write the origin or axes choice after a colon
  // ("F d -3 m:2", "R -3 c:H"): the colon begins that part.
  const auto choice_colon = [&](int i) {
    if (text.c[i] != ':' || i + 1 >= 60) return false;
    const char c = UPCASE(text.c[i + 1]);
    const char after = i + 2 < 60 ? text.c[i + 2] : ' ';
    return (c == '1' || c == '2' || c == 'H' || c == 'R') && (after == ' ' || after == '\0' || after == ',');
  };
  for (int i = 0; i < 60; ++i) {
    const char ch = text.c[i] == '\0' ? ' ' : choice_colon(i) ? ',' : text.c[i];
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

void FNDSPG(const SymParts& norm, int nnorm, int maxp, FText<60>& sgfull, int& sgnum, int& sgcell,
            std::string_view written, const FText<2>* magcel) {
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
  char form[MAXPRT * 11 + 2];
  std::memset(form, ' ', sizeof form);
  int n = 0;
  for (int k = 1; k <= nnorm && k <= maxp; ++k) {
    const FText<10>& p = norm(k);
    int i = 0;
    while (i < 10 && p.c[i] != ' ' && p.c[i] != '\0') form[n++] = p.c[i++];
    if (i < 10) form[n++] = ',';
  }
  const bool comma_last = n > 0 && form[n - 1] == ',';
  if (n > 0) form[n - 1] = ' ';
  const std::string_view cf(form, MAXPRT * 11);
  if (const SgSetting* s = find_row(cf)) return take_row(*s, sgfull, sgnum, sgcell);
  // The same form with one more part x.
  auto with_part = [&](char x) -> const SgSetting* {
    if (!comma_last) return nullptr;
    std::string f(cf);
    f[n - 1] = ',';
    f[n] = x;
    return find_row(f);
  };
  // The standard short monoclinic symbol without its axis digit (P 21/c)
  // is the usual name of the unique-axis-b setting.
  if (nnorm == 2) {
    const SgSetting* s = with_part('1');
    if (s && s->SETITN >= 3 && s->SETITN <= 15) return take_row(*s, sgfull, sgnum, sgcell);
  }
  begin_message();
  write(u6, "(/,2X,A,A40)", {"Error: bad space group symbol: ", cf});
  not_found_hint(norm, trimmed(written.empty() ? cf : written), magcel, with_part);
  stop();
}

}  // namespace zorvel
