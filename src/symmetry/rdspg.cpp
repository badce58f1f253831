// The space group file reader.

#include "symmetry/rdspg.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/bounds.h"
#include "common/rdtag.h"
#include "common/stop.h"
#include "symmetry/idcard.h"

namespace zorvel {

namespace {

constexpr int kFields = 30;  // most fields the reader takes from a line

struct Line {
  std::array<float, kFields> val{};
  std::array<FieldText, kFields> txt{};
  int nfield = 0;
  int nline = 0;
  TagLine info;
  std::string file;
};

// The line of a message that says where: the file, the line and its text.
const Line* current = nullptr;
void where() {
  if (!current) return;
  std::string_view t = current->info.text;
  if (t.size() > 70) t = t.substr(0, 70);
  write(unit(6), "(2X,A,A,I4,2A)", {current->file, ", line ", current->nline, ": ", t});
}

[[noreturn]] void missing(const char* tag) {
  begin_message();
  write(unit(6), "(/,2X,'Error in space group file: Line \"',A3,'> ...\" is missing')", {tag});
  if (current && current->nline == 0)
    write(unit(6), "(2X,2A)", {current->file, ": the file is empty"});
  else if (current)
    write(unit(6), "(2X,2A,I4)", {current->file, ": the search reached the end of the file after line ", current->nline});
  stop();
}

// A fault of the "COD>" line: what is wrong, then what it should be.
[[noreturn]] void bad_cod(const char* what, const char* should) {
  begin_message();
  write(unit(6), "(/,2X,A,/,2X,A,A)", {what, should, ", line \"COD> ...\""});
  where();
  stop();
}

// A fault of "SYM>" line `card`.
[[noreturn]] void bad_sym(const char* what, const char* should, int card) {
  begin_message();
  write(unit(6), "(/,2X,A,/,2X,A,A,I2)", {what, should, ", line \"SYM> ...\", symmetry card ", card});
  where();
  stop();
}

[[noreturn]] void too_many(int room, bool half, int card) {
  begin_message();
  const char* what = "Error in space group file: too many symmetry cards,";
  const char* tail = half ? " are allowed in a half list" : " are allowed";
  if (card > 0) {
    write(unit(6), "(/,2X,A,/,2X,A,I2,2A,I2)",
          {what, "only ", room, tail, ", line \"SYM> ...\", symmetry card ", card});
    where();
  } else {
    write(unit(6), "(/,2X,A,/,2X,A,I2,2A)", {what, "only ", room, tail, " with the identity, which is missing"});
  }
  stop();
}

std::string what_file(const Unit& u) { return "space group file " + std::string(file_name(u)); }

bool is_letter(char c) {
  for (char l : {'P', 'I', 'F', 'A', 'B', 'C', 'R'})
    if (c == l) return true;
  return false;
}

// Sign s (+1 or -1) times the rotation of card i equals the rotation of card j.
bool same_rotation(Cards cards, int i, int j, int s) {
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b)
      if (static_cast<long long>(s) * cards.R(a, b, i) != cards.R(a, b, j)) return false;  // any integer read
  return true;
}

bool unit_rotation(Cards cards, int n) {
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b)
      if (cards.R(a, b, n) != (a == b ? 1 : 0)) return false;
  return true;
}

// The identity as the file's cards are tested for it: zero translation and
// ones on the diagonal.
bool counts_as_identity(Cards cards, int n) {
  for (int a = 1; a <= 3; ++a)
    if (cards.T(a, n) != 0.0f || cards.R(a, a, n) != 1) return false;
  return true;
}

// A rotation that is no standard operation, named with the file and line
// of its card rather than later, when the cards are identified.
void not_standard(Cards cards, int nsym, int laue, const std::string& file, const int* line, const FText<70>* text) {
  for (int i = 1; i <= nsym; ++i) {
    if (standard_rotation(laue_set(laue), cards, i)) continue;
    begin_message();
    write(unit(6), "(/,2X,A,I2,A)", {"ERROR: Symmetry element ", i, " not identified"});
    write(unit(6), "(2X,A,A,I4,2A)", {file, ", line ", line[i - 1], ": ", text[i - 1].trim()});
    stop();
  }
}

void read_cod(Unit& u, Line& ln, bool magnetic, FText<1>& lattic, FText<2>& magcel, int& laue, int& centro) {
  int status = 1;
  RDTAG(u, "COD", NO_STOP, ln.val, ln.txt, kFields, ln.nfield, ln.nline, status, &ln.info);
  if (status == RDEOF) missing("COD");
  if (ln.nfield != (magnetic ? 4 : 3)) {
    bad_cod("Error in space group file: wrong number of parameters,", magnetic ? "it should be 4" : "it should be 3");
  }
  check_numbers(what_file(u), ln.nline, ln.txt, magnetic ? 3 : 2, ln.nfield);
  const char letter = ln.txt[0].c[0];
  lattic.set(std::string_view(&letter, 1));
  const int f = magnetic ? 1 : 0;
  if (magnetic) magcel.set(ln.txt[1].view().substr(0, 2));
  laue = nearest_int(ln.val[1 + f]);
  centro = nearest_int(ln.val[2 + f]);
  if (!is_letter(letter)) {
    bad_cod("Error in space group file: bad centring type,", "it should be P, I, F, A, B, C or R");
  }
  if (laue < 1 || laue > 15) bad_cod("Error in space group file: bad Laue class,", "it should be 1 to 15");
  if (centro != 1 && centro != 2) bad_cod("Error in space group file: bad flag,", "it should be 1 or 2");
  // The magnetic structure factor sums the cards held, and the time
  // reversals of a missing inversion half are given nowhere.
  if (magnetic && centro == 2) {
    bad_cod("Error in space group file: half list for a magnetic phase,",
            "it should be the full list of cards with flag 1");
  }
}

}  // namespace

void RDSPG(Unit& u, std::string_view name, int phkind, FText<1>& lattic, FText<2>& magcel, int& laue,
           int& centro, Cards cards, int& nsym) {
  if (!open_old(u, name)) stop(" Error: Cannot open space group file\n" + open_failure());
  const bool magnetic = phkind == 2;
  Line ln;
  ln.file = std::string(name);
  current = &ln;
  struct Forget {
    ~Forget() { current = nullptr; }
  } forget;
  read_cod(u, ln, magnetic, lattic, magcel, laue, centro);

  // A modulated phase gets the inversion half of a half list added.
  const bool half = phkind == 1 && centro == 2;
  const int room = half ? MAXSYM / 2 : MAXSYM;
  const int need = magnetic ? 14 : 13;
  int n = 0;
  int card_line[MAXSYM] = {};
  FText<70> card_text[MAXSYM];
  for (;;) {
    int status = 1;
    RDTAG(u, "SYM", NO_STOP, ln.val, ln.txt, kFields, ln.nfield, ln.nline, status, &ln.info);
    if (status == RDEOF) break;
    ++n;
    if (ln.nfield != need) {
      bad_sym("Error in space group file: wrong number of parameters,", magnetic ? "it should be 14" : "it should be 13",
              n);
    }
    check_numbers(what_file(u), ln.nline, ln.txt, 2, need);
    int e = 1;
    if (magnetic) {
      e = nearest_int(ln.val[13]);
      if (e != 1 && e != -1) bad_sym("Error in space group file: bad time reversal,", "it should be +1 or -1", n);
    }
    if (n > room || n > cards.cap) too_many(room, half, n);
    for (int a = 1; a <= 3; ++a) {
      for (int b = 1; b <= 3; ++b) cards.R(a, b, n) = nearest_int(ln.val[1 + 3 * (a - 1) + (b - 1)]);
      cards.T(a, n) = ln.val[10 + (a - 1)];
    }
    if (magnetic) cards.E(n) = e;
    card_line[n - 1] = ln.nline;
    card_text[n - 1].set(std::string_view(ln.info.text).substr(0, std::min<std::size_t>(ln.info.text.size(), 70)));
    // One translation is kept per rotation; in a half list -R is implied.
    for (int i = 1; i < n; ++i) {
      if (same_rotation(cards, i, n, 1) || (centro == 2 && same_rotation(cards, i, n, -1))) {
        bad_sym("Error in space group file: rotation given twice,", "it should be given once", n);
      }
    }
  }
  if (n == 0) missing("SYM");
  nsym = n;
  close(u);
  current = nullptr;  // the tests below name the card, not the line last read

  for (int i = 1; i <= nsym; ++i)
    if (counts_as_identity(cards, i)) return not_standard(cards, nsym, laue, ln.file, card_line, card_text);
  for (int i = 1; i <= nsym; ++i) {
    if (unit_rotation(cards, i)) {
      bad_sym("Error in space group file: unit rotation with a translation,", "the identity x,y,z should be given",
              i);
    }
  }
  if (nsym + 1 > room || nsym + 1 > cards.cap) too_many(room, half, 0);
  not_standard(cards, nsym, laue, ln.file, card_line, card_text);
  ++nsym;
  for (int a = 1; a <= 3; ++a) {
    for (int b = 1; b <= 3; ++b) cards.R(a, b, nsym) = a == b ? 1 : 0;
    cards.T(a, nsym) = 0.0f;
  }
  if (magnetic) cards.E(nsym) = 1;
}

}  // namespace zorvel
