// Space-group set-up of one phase and its listing.

#include "symmetry/spgset.h"

#include <array>
#include <limits>

#include "common/formatter.h"
#include "common/stop.h"
#include "symmetry/idcard.h"
#include "symmetry/magnet.h"
#include "symmetry/rdspg.h"
#include "symmetry/sgsymb.h"

namespace zorvel {

namespace {

// Work values of one set-up.
struct SetupWork {
  FText<60> SGFULL;  // complete symbol found, comma form
  int SGNUM = 0;     // International Tables number
  int SGCELL = 0;    // cell choice
  FText<2> MAGCEL;   // magnetic cell code
  SymParts raw;      // parts of the symbol as written (magnetic primes)
  SymParts norm;
  int nnorm = 0;
  int IHEX = 1;
  OpNames names;
};

// The symbol path: look the symbol up and take the cards from the tables.
void from_symbol(int phkind, const FText<60>& sgsymb, SetupWork& w, FText<1>& lattic, int& laue, int& centro,
                 Cards cards, int& nsym) {
  write(unit(6), "(/,2X,A,A)", {"Space group: ", sgsymb});
  NRMSYM(phkind, sgsymb, w.raw, w.norm, w.nnorm, MAXPRT, w.MAGCEL);
  FNDSPG(w.norm, w.nnorm, MAXPRT, w.SGFULL, w.SGNUM, w.SGCELL, sgsymb.view(), phkind == 2 ? &w.MAGCEL : nullptr);
  SGTAB(w.SGFULL.view(), lattic, laue, centro, cards, nsym);
}

// The space-group file path.
void from_file(int lun, const Text80& sgfile, int phkind, SetupWork& w, FText<1>& lattic, int& laue, int& centro,
               Cards cards, int& nsym) {
  // As the message line of the name, without its trailing blanks.
  write(unit(6), "(/,2X,A,A)", {"Space group file: ", sgfile.trim()});
  RDSPG(unit(lun), sgfile.trim(), phkind, lattic, w.MAGCEL, laue, centro, cards, nsym);
}

// Magnetic phases: the time reversals from the symbol's primes (a file
// gives its own) and the wave vector of the magnetic cell.
void magnetic(bool symbol, const SetupWork& w, char lattic, const OpNames& names, Cards cards, int nsym,
              float* wavevec) {
  if (symbol) SETPRM(w.raw, w.nnorm + 1, w.IHEX, w.SGNUM, names, cards, nsym);
  MAGVEC(lattic, w.MAGCEL, wavevec);
}

// -x; a file's element beyond any rotation's stays beyond it (and is refused
// when the cards are identified) without overflowing.
int negated(int x) { return x == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -x; }

// The missing half of a half list: -R with the same translation.
void complete_half(Cards cards, int& nsym, int& centro) {
  if (2 * nsym > cards.cap) {
    write(unit(6), "(/,2X,A,I3,A)", {"Too many symmetry cards. Only ", MAXSYM, " are allowed."});
    stop();
  }
  for (int i = 1; i <= nsym; ++i) {
    for (int a = 1; a <= 3; ++a) {
      for (int b = 1; b <= 3; ++b) cards.R(a, b, nsym + i) = negated(cards.R(a, b, i));
      cards.T(a, nsym + i) = cards.T(a, i);
    }
    if (cards.timrev) cards.E(nsym + i) = cards.E(i);
  }
  nsym *= 2;
  centro = 1;
}

void list_cards(int phkind, const OpNames& nm, Cards cards, int nsym) {
  Unit& u6 = unit(6);
  write(u6, "(/,2X,A,/)", {"S y m m e t r y   c a r d s"});
  for (int i = 1; i <= nsym; ++i) {
    auto r = [&](int a, int b) { return static_cast<float>(cards.R(a, b, i)); };
    if (phkind == 2) {
      const std::array<WItem, 18> items = {
          nm.OPNAME(i), nm.OPAXIS(i), r(1, 1), r(1, 2), r(1, 3), cards.T(1, i), nm.OPTINT(1, i), r(2, 1), r(2, 2),
          r(2, 3),      cards.T(2, i), nm.OPTINT(2, i), cards.E(i), r(3, 1), r(3, 2), r(3, 3), cards.T(3, i),
          nm.OPTINT(3, i)};
      write(u6,
            "(2X,A,1X,A,' :',8X,3F5.1,8X,F5.2,8X,F5.2,/,21X,'R=  ',3F5.1,'    T=  ',F5.2,'    Tp= ',F5.2,'   E= ',"
            "I2,/,25X,3F5.1,8X,F5.2,8X,F5.2,/)",
            items);
    } else {
      const std::array<WItem, 17> items = {
          nm.OPNAME(i), nm.OPAXIS(i), r(1, 1), r(1, 2), r(1, 3), cards.T(1, i), nm.OPTINT(1, i), r(2, 1), r(2, 2),
          r(2, 3),      cards.T(2, i), nm.OPTINT(2, i), r(3, 1), r(3, 2), r(3, 3), cards.T(3, i), nm.OPTINT(3, i)};
      write(u6,
            "(2X,A,1X,A,' :',8X,3F5.1,8X,F5.2,8X,F5.2,/,21X,'R=  ',3F5.1,'    T=  ',F5.2,'    Tp= ',F5.2,/,25X,"
            "3F5.1,8X,F5.2,8X,F5.2,/)",
            items);
    }
  }
}

// The card that is the inversion (R = -1), 0 when there is none.
int inversion_card(Cards cards, int nsym) {
  for (int s = 1; s <= nsym; ++s) {
    bool inv = true;
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b) inv = inv && cards.R(a, b, s) == (a == b ? -1 : 0);
    if (inv) return s;
  }
  return 0;
}

// Field 5 of a complete symbol in comma form: the origin choice (1, 2),
// the axes (H, R) or blank.
char fifth_field(const FText<60>& full) {
  const std::string_view f = full.trim();
  std::size_t p = 0;
  for (int commas = 0; commas < 4; ++commas) {
    p = f.find(',', p);
    if (p == std::string_view::npos) return ' ';
    ++p;
  }
  return p < f.size() ? f[p] : ' ';
}

}  // namespace

void SPGSET(int lun, const Text80& sgfile, int phkind, int lsymop, const FText<60>& sgsymb, FText<1>& lattic,
            int& laue, int& centro, Cards cards, int& nsym, float* wavevec) {
  Unit& u6 = unit(6);
  SetupWork w;
  bool symbol = false;
  for (int i = 0; i < 3; ++i) symbol = symbol || (sgsymb.c[i] != ' ' && sgsymb.c[i] != '\0');
  if (symbol) {
    from_symbol(phkind, sgsymb, w, lattic, laue, centro, cards, nsym);
  } else {
    from_file(lun, sgfile, phkind, w, lattic, laue, centro, cards, nsym);
  }
  const int centro_read = centro;
  if (centro == 2 && (phkind == 1 || (phkind == 2 && symbol))) complete_half(cards, nsym, centro);

  w.IHEX = laue_set(laue);
  IDCARD(w.IHEX, w.names, cards, nsym);
  if (phkind == 2) magnetic(symbol, w, lattic.c[0], w.names, cards, nsym, wavevec);

  if (symbol) {
    write(u6, "(2X,A,A40,/,2X,A,I3,A,I1)",
          {"Complete space group symbol: ", w.SGFULL, "Space group no. ", w.SGNUM, ",   cell choice ", w.SGCELL});
    // The number form's cell choice 1 of a group with two origins is origin
    // choice 1, the one whose origin is not at the inversion centre.
    if (fifth_field(w.SGFULL) == '1')
      write(u6, "(2X,A)",
            {"Origin choice 1: the origin is not at an inversion centre (origin choice 2 is cell choice 2)"});
  }
  write(u6, "(2X,A,I4)", {"Number of symmetry cards = ", nsym});
  write(u6, "(2X,A)",
        {centro_read == 2 ? "This space group is centrosymmetric" : "This space group is non-centrosymmetric"});
  // An inversion off the origin cannot be held as a half list: the group is
  // centrosymmetric all the same.
  if (const int inv = centro_read == 2 ? 0 : inversion_card(cards, nsym)) {
    write(u6, "(2X,A,3F8.4,A)",
          {"(the cards include the inversion centre at", 0.5F * cards.T(1, inv), 0.5F * cards.T(2, inv),
           0.5F * cards.T(3, inv), ": the group itself is centrosymmetric)"});
  }
  write(u6, "(2X,A,A,4X,A,A)", {"Centring type : ", lattic, "    Laue-group : ", launam(laue)});
  if (phkind == 2) {
    const bool ferro = w.MAGCEL.view() == "1 " && FERTST(cards, nsym) == 1;
    write(u6, "(2X,A)", {ferro ? "This space group is ferromagnetic." : "This space group is antiferromagnetic."});
    write(u6, "(2X,A,A)", {"Magnetic cell : ", w.MAGCEL});
    write(u6, "(2X,A,3F8.5)", {"Wave vector of the magnetic structure: ", wavevec[0], wavevec[1], wavevec[2]});
  }
  if (lsymop == 1) list_cards(phkind, w.names, cards, nsym);
}

}  // namespace zorvel
