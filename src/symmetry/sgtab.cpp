// Symmetry cards from the built-in tables: symbol fields, table search and
// decoding of the packed operator words.

#include "symmetry/sgtab.h"

#include <cstdlib>

#include "common/formatter.h"
#include "common/stop.h"
#include "symmetry/sgdata.h"

namespace zorvel {

namespace {

enum { TRI, MON, ORT, TET, RHO, HEX, KUB };

// Powers of 8 up to 8^10, so digit(word, k) is the k-th octal digit of word, counted from the
// least significant (k 0).
constexpr int P8[11] = {1, 8, 64, 512, 4096, 32768, 262144, 2097152, 16777216, 134217728, 1073741824};

int digit(int word, int k) { return (word / P8[k]) % 8; }

// The crystal system from the direction fields, first rule that applies.
int crystal_system(const FText<4>& f1, const FText<4>& f2, const FText<4>& f3) {
  // The rules are tried in order. Field 2 starting with 3 is tested first, so "F,M,3B,M" is cubic
  // although field 1 is a plane. A 1 in field 1 is triclinic only when field 2 is blank ("P,1B"
  // against "P,1,21/C,1").
  if (f2.c[0] == '3') return KUB;
  if (f1.c[0] == '4') return TET;
  if (f1.c[0] == '6') return HEX;
  if (f1.c[0] == '3') return RHO;
  if (f1.c[0] == '1') return f2.blank() ? TRI : MON;
  // A field 1 that is not 1, 3, 4 or 6 but has a 1 in field 2 or 3 (as in "P,2/M,1,1") is
  // monoclinic; anything left is orthorhombic.
  if (f2.c[0] == '1' || f3.c[0] == '1') return MON;
  return ORT;
}

bool entry_matches(const SgSystem& t, int sys, int e, const FText<1>& letter, const FText<4>& f1,
                   const FText<4>& f2, const FText<4>& f3, char setch) {
  // An entry string holds the letter at 0, the three 4-character fields at 1..4, 5..8 and 9..12,
  // and the setting character at 13. All four characters of each field must agree, blanks
  // included.
  const char* s = t.symt[e];
  if (s[0] != letter.c[0]) return false;
  for (int k = 0; k < 4; ++k) {
    if (s[1 + k] != f1.c[k] || s[5 + k] != f2.c[k] || s[9 + k] != f3.c[k]) return false;
  }
  switch (sys) {
    case ORT:
    case TET:
    case KUB:
      // Origin choice 2 only among the marked entries; otherwise the first
      // (unmarked) entry of the symbol serves origin choice 1.
      return setch != '2' || s[13] == '2';
    // Rhombohedral entries are told apart only by the setting character, which must match exactly,
    // a blank included.
    case RHO:
      return s[13] == setch;
    // The other systems ignore the setting character.
    default:
      return true;
  }
}

int find_entry(const SgSystem& t, int sys, const FText<1>& letter, const FText<4>& f1, const FText<4>& f2,
               const FText<4>& f3, char setch) {
  // The first match in table order is taken.
  for (int e = 0; e < t.nent; ++e) {
    if (entry_matches(t, sys, e, letter, f1, f2, f3, setch)) return e;
  }
  return -1;
}

}  // namespace

void TABFLD(std::string_view symbol, FText<1>& letter, FText<4>& f1, FText<4>& f2, FText<4>& f3,
            FText<1>& setch) {
  letter.set("");
  f1.set("");
  f2.set("");
  f3.set("");
  setch.set("");
  char s[64];
  int n = 0;
  int ncomma = 0;
  int comma[64];
  // Blanks and NULs are dropped and characters past 64 are ignored, so the comma positions refer
  // to the compacted text.
  for (char ch : symbol) {
    if (ch == ' ' || ch == '\0' || n == 64) continue;
    if (ch == ',') comma[ncomma++] = n;
    s[n++] = ch;
    if (ncomma > 21) {
      write_free(unit(6), {" Too many commas in space group symbol"});
      stop();
    }
  }
  // Field k (0 the letter's) runs from after comma k to the next comma or the end.
  auto field = [&](int k) -> std::string_view {
    const int from = k == 0 ? 0 : comma[k - 1] + 1;
    const int to = k < ncomma ? comma[k] : n;
    // Adjacent commas give an empty field, which leaves that output blank. For example,
    // "P,4/N,,,2" gives f1 "4/N", blank f2 and f3, and setting character 2.
    return std::string_view(s + from, to > from ? to - from : 0);
  };
  const std::string_view l = field(0);
  if (!l.empty()) letter.set(l.substr(0, 1));
  if (ncomma >= 1) f1.set(field(1));
  if (ncomma >= 2) f2.set(field(2));
  if (ncomma >= 3) f3.set(field(3));
  if (ncomma >= 4 && !field(4).empty()) setch.set(field(4).substr(0, 1));
}

int sgtab_entry(std::string_view symbol, int& system) {
  FText<1> letter, setch;
  FText<4> f1, f2, f3;
  TABFLD(symbol, letter, f1, f2, f3, setch);
  system = crystal_system(f1, f2, f3);
  return find_entry(SGSYS[system], system, letter, f1, f2, f3, setch.c[0]);
}

void UNPACK(int icard, int word, int& laue, int& flag, int& m, FArray<int, 4>& code, FArray<int, 3>& t) {
  if (icard == 1) {
    // Only the word of card 1 is read for the Laue class (the digits from 8^9 up) and the flag
    // (digit 8).
    laue = word / P8[9];
    flag = digit(word, 8);
  }
  // Digits 7..4 give c, r1, r2, r3, each shifted by 4 into -4..3. Digit 3 is m and digits 2..0 are
  // t(1..3). Example: digits 4, 5, 6, 7 give codes 0, 1, 2, 3, the identity rows; m 2 with a t
  // digit 1 gives a translation of 1/2.
  for (int k = 1; k <= 4; ++k) code(k) = digit(word, 8 - k) - 4;
  m = digit(word, 3);
  for (int k = 1; k <= 3; ++k) t(k) = digit(word, 3 - k);
}

void ROTMAT(const FArray<int, 4>& code, Mat3& mat) {
  const int c = code(1);
  for (int i = 1; i <= 3; ++i) {
    // A c of 0 names no row. Otherwise, when |c| names row i, that row takes the x - y form. For
    // other rows, r puts +1 or -1 in column |r|, and an r of 0 leaves the row untouched.
    if (std::abs(c) == i) {
      // Row i is x - y (c > 0) or -x + y (c < 0).
      const int s = c > 0 ? 1 : -1;
      mat(i, 1) = s;
      mat(i, 2) = -s;
      continue;
    }
    const int r = code(1 + i);
    if (r != 0) mat(i, std::abs(r)) = r > 0 ? 1 : -1;
  }
}

void SGTAB(std::string_view symbol, FText<1>& lattic, int& laue, int& centro, Cards cards, int& nsym) {
  FText<1> letter, setch;
  FText<4> f1, f2, f3;
  TABFLD(symbol, letter, f1, f2, f3, setch);
  const int sys = crystal_system(f1, f2, f3);
  const SgSystem& tab = SGSYS[sys];
  const int e = find_entry(tab, sys, letter, f1, f2, f3, setch.c[0]);
  if (e < 0) {
    Unit& u6 = unit(6);
    begin_message();
    write_free(u6, {" This space group is unknown (", tab.label, ")"});
    write_free(u6, {letter, " ", f1, " ", f2, " ", f3, " ", setch});
    stop();
  }
  // No entry holds more words than MAXSYM, the room of every card list.
  nsym = 0;
  // Each entry has tab.nword words. Words that are not positive are skipped, so cards are numbered
  // over the positive words only, and laue and centro come from the first positive word.
  const int* row = tab.words + e * tab.nword;
  for (int k = 0; k < tab.nword; ++k) {
    const int w = row[k];
    if (w <= 0) continue;
    ++nsym;
    FArray<int, 4> code;
    FArray<int, 3> t;
    int m = 0;
    UNPACK(nsym, w, laue, centro, m, code, t);
    Mat3 mat;
    ROTMAT(code, mat);
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) cards.R(i, j, nsym) = mat(i, j);
      // An m of 0 gives a zero translation instead of dividing by zero.
      cards.T(i, nsym) = m == 0 ? 0.0f : static_cast<float>(t(i)) / static_cast<float>(m);
    }
  }
  lattic = setch.c[0] == 'R' ? std::string_view("P") : letter.view();
}

}  // namespace zorvel
