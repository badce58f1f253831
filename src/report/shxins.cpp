/*
 * Writes files for outside programs from the refinement records. SHXINS gathers the atoms of phase
 * p, whose records follow those of earlier phases, and emits a SHELX instruction file. It holds
 * the title, the cell with e.s.d.s, LATT, the non-identity SYMM operations spelled by
 * operation_text and FRACTX, SFAC and UNIT over renumbered scattering types, one or two lines per
 * atom, and closing instructions. WRKOF writes, for each phase of a data set, an F(000) line and
 * then one line per observed reflection with A, B and the calculated and observed F*F. It warns on
 * the report when a value overflows its field.
 */
#include "report/shxins.h"

#include <cctype>
#include <cmath>
#include <string>

#include "common/bounds.h"
#include "common/formatter.h"
#include "common/rdtag.h"
#include "crystal/cellesd.h"
#include "report/opnout.h"

namespace zorvel {

namespace {

// Pi squared; B/(8*PI2) turns a displacement B into U.
constexpr float PI2 = 9.869604f;

// The element symbol of a scattering-table name: ion charges ("TI+4",
// "O-2") and valence forms ("CVAL", "SIV") are cut, so outside readers find
// the element.
FText<4> element_symbol(const FText<4>& name) {
  char s[5] = {};
  int n = 0;
  // Only leading letters are copied, lowercased, so "TI+4" stops at "ti".
  while (n < 4 && std::isalpha(static_cast<unsigned char>(name.c[n]))) {
    s[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(name.c[n])));
    ++n;
  }
  // "CVAL" keeps just "c".
  if (n == 4 && s[1] == 'v' && s[2] == 'a' && s[3] == 'l') n = 1;   // CVAL
  // "SIV" keeps "si".
  if (n == 3 && s[0] == 's' && s[1] == 'i' && s[2] == 'v') n = 2;   // SIV
  // The first letter is raised again, so "ti" becomes "Ti".
  if (n > 0) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  s[n] = '\0';
  FText<4> out;
  out.set(s);
  return out;
}

// The operation text of card n of phase p: "-x+y,-x,z+1/3".
std::string operation_text(const SYMOPS& sym, int n, int p) {
  static const char* axis[3] = {"x", "y", "z"};
  std::string op;
  for (int i = 1; i <= 3; ++i) {
    int nz = 0;
    for (int j = 1; j <= 3; ++j) {
      // Only the sign of an entry is read: -1 writes '-', and any other nonzero entry writes '+'
      // when it is not the row's first term. Row (-1, 1, 0) gives "-x+y".
      const int rij = sym.ROT(i, j, n, p);
      if (rij == 0) continue;
      ++nz;
      if (rij == -1) op += '-';
      else if (nz > 1) op += '+';
      op += axis[j - 1];
    }
    const float t = sym.TRANS(i, n, p);
    // Translations within 0.01 of zero are left out; a translation of 1/3 appends "+1/3".
    if (std::fabs(t) > 0.01f) {
      op += t > 0.0f ? '+' : '-';
      FText<6> frac;
      int len = 0;
      FRACTX(t, frac, len);
      op.append(frac.c, len);
    }
    if (i < 3) op += ',';
  }
  return op;
}

// Gives the number of lattice points per conventional cell for the centring letter; any other
// letter counts as primitive.
int centring_translations(char lattice) {
  switch (lattice) {
    case 'I': case 'A': case 'B': case 'C': return 2;
    case 'R': return 3;
    case 'F': return 4;
    default: return 1;
  }
}

// Gives the SHELX LATT number for the centring letter; P and any other letter give 1.
int lattice_code(char lattice) {
  switch (lattice) {
    case 'I': return 2;
    case 'R': return 3;
    case 'F': return 4;
    case 'A': return 5;
    case 'B': return 6;
    case 'C': return 7;
    default: return 1;
  }
}

}  // namespace

void FRACTX(float t, FText<6>& text, int& length) {
  static const float value[16] = {1.0f / 12, 1.0f / 8,  1.0f / 6, 1.0f / 4, 1.0f / 3,  3.0f / 8,
                                  5.0f / 12, 1.0f / 2,  7.0f / 12, 5.0f / 8, 2.0f / 3, 3.0f / 4,
                                  5.0f / 6,  7.0f / 8,  11.0f / 12, 1.0f};
  static const char* name[15] = {"1/12", "1/8", "1/6", "1/4", "1/3", "3/8",  "5/12", "1/2",
                                 "7/12", "5/8", "2/3", "3/4", "5/6", "7/8",  "11/12"};
  const float a = std::fabs(t);
  text.set("");
  length = 0;
  // Values below 1e-5 give an empty text and length 0.
  if (a < 1e-5f) return;
  // A table value within 1e-5 of |t| gives its fraction name: 0.25 gives "1/4", of length 3.
  for (int i = 0; i < 15; ++i)
    if (std::fabs(a - value[i]) <= 1e-5f) {
      text.set(name[i]);
      length = static_cast<int>(text.trim().size());
      return;
    }
  // Any other value is written as F6.4: 0.3 gives "0.3000".
  write(TextBuf(text), "(F6.4)", {a});
  length = static_cast<int>(text.trim().size());
}

void SHXINS(int u, std::string_view name, const Records& r, int p) {
  const PHASES& ph = r.ph;
  const ATOMS& at = r.at;
  const SYMOPS& sym = r.sym;
  const SCATT& sc = r.sc;
  Unit& un = unit(u);
  std::string fn(name);
  while (!fn.empty() && fn.back() == ' ') fn.pop_back();
  open_new(un, fn);
  int a0 = 1;
  // Atoms are stored phase after phase, so phase p's first atom comes after the atom counts of
  // phases 1..p-1.
  for (int q = 1; q < p; ++q) a0 += ph.NATOM(q);
  const int na = ph.NATOM(p);
  const int nsym = sym.NSYM(p);

  write(un, "(A,1X,A70)", {"TITL", r.ds.DSTITL(1)});

  // Direct cell with e.s.d.s from the refined reciprocal cell and the
  // covariance of the variables.
  const PhaseCell pc = phase_cell(r, p, 1, final_covar(r));
  const float* cell = pc.cell;
  const float* scell = pc.esd;
  // The CELL line leads with the wavelength of data set 1.
  write(un, "(A,1X,7F10.5)", {"CELL", r.ds.WAVE(1, 1), cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]});
  write(un, "(A,1X,I3,2X,6F10.5)", {"ZERR", 1, scell[0], scell[1], scell[2], scell[3], scell[4], scell[5]});
  const char lat = sym.LATTIC(p).c[0];
  // A CENTRO of 1 makes LATT negative, which SHELX reads as a non-centrosymmetric structure.
  const int latt = sym.CENTRO(p) == 1 ? -lattice_code(lat) : lattice_code(lat);
  write(un, "(A,1X,I2)", {"LATT", latt});
  for (int n = 1; n <= nsym; ++n) {
    bool identity = true;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) identity = identity && sym.ROT(i, j, n, p) == (i == j ? 1 : 0);
    // The identity is skipped because SHELX implies x,y,z.
    if (identity) continue;
    FText<60> op;
    op.set(operation_text(sym, n, p));
    write(un, "(A,3(1X,A))", {"SYMM", op});
  }

  // Scattering types numbered 1..T in the order of the data set's type
  // numbers, so that SFAC, UNIT and the atom records agree.
  int local[MAXAT + 1] = {};
  int first_atom[MAXAT + 1] = {};
  int ntype = 0;
  // Scattering type t gets the next local number in ascending order of t, and its first atom is
  // kept for the name and scattering data. Example: types 5 and 2 become 2 and 1.
  for (int t = 1; t <= MAXAT; ++t)
    for (int a = a0; a < a0 + na; ++a)
      if (sc.ATTYPE(a, 1) == t) {
        local[t] = ++ntype;
        first_atom[ntype] = a;
        break;
      }
  // For RADTYP 2, each type gets its own SFAC line, with ten times its FPRIM in the field after
  // the eight zeros.
  const bool neutron = r.ds.RADTYP(1) == 2;
  // At most 14 names of five columns and 17 counts of four columns fit a line.
  std::string sfac;
  bool continued = false;
  for (int s = 1; s <= ntype; ++s) {
    const FText<4> nm = element_symbol(at.ATSCAT(first_atom[s], 1));
    if (neutron) {
      write(un, "(A,1X,A,A,F8.4,A)",
            {"SFAC", nm, " 0. 0. 0. 0. 0. 0. 0. 0. ", 10.0f * sc.FPRIM(sc.ATTYPE(first_atom[s], 1), 1),
             " 0. 0. 0. 1. 1."});
      continue;
    }
    FText<5> field;
    field.set(nm.trim());
    // Each name fills five columns, and a line is written after every 14 names or at the last
    // type.
    sfac.append(field.c, 5);
    if (s % 14 == 0 || s == ntype) {
      while (!sfac.empty() && sfac.back() == ' ') sfac.pop_back();
      write(un, "(A,1X,A)", {"SFAC", sfac});
      sfac.clear();
    }
  }
  std::string unitx;
  for (int s = 1; s <= ntype; ++s) {
    int count = 0;
    for (int a = a0; a < a0 + na; ++a)
      if (local[sc.ATTYPE(a, 1)] == s) count += nearest_int(static_cast<float>(nsym) * at.ATMULT(a));
    FText<4> field;
    write(TextBuf(field), "(I4)", {count});
    unitx.append(field.c, 4);
    // After every 17 counts with more to come, the line ends in " =" and the next starts with four
    // blanks instead of UNIT.
    if (s % 17 == 0 && s < ntype) {
      write(un, "(A,1X,A,A)", {continued ? "    " : "UNIT", unitx, " ="});
      continued = true;
      unitx.clear();
    }
  }
  write(un, "(A,1X,A)", {continued ? "    " : "UNIT", unitx});
  write(un, "(/,A)", {"L.S.  1"});
  write(un, "(A)", {"ACTA"});
  // SHELX wants degrees Celsius; an unknown temperature (0 K) is left out.
  if (r.ds.TEMPER(1) > 0.0f) write(un, "(A,1X,F8.2)", {"TEMP", r.ds.TEMPER(1) - 273.15f});

  // Site occupation: multiplicity over the full general multiplicity.
  const float general = static_cast<float>(centring_translations(lat) * (sym.CENTRO(p) == 2 ? 2 : 1));
  // Reads a*, b* and c* of the phase from PHPAR 14..16, for the beta-to-U conversion.
  const float astar[3] = {ph.PHPAR(14, p, 1), ph.PHPAR(15, p, 1), ph.PHPAR(16, p, 1)};
  for (int a = a0; a < a0 + na; ++a) {
    const float* ap = at.ATPAR.at(1, a);
    const int type = local[sc.ATTYPE(a, 1)];
    // ATMULT times occupancy, over the general multiplicity: ATMULT 0.25 and occupancy 1 in a
    // C-centred centrosymmetric group (general 4) give 0.0625.
    const float sof = at.ATMULT(a) * ap[4] / general;
    bool aniso = false;
    // Any of the six anisotropic values above 1e-5 selects the anisotropic form.
    for (int j = 5; j <= 10; ++j) aniso = aniso || std::fabs(ap[j]) > 1e-5f;
    if (!aniso) {
      // Uiso = B/(8 pi^2): B = 1 gives 0.01267.
      write(un, "(A4,I4,5F9.5)", {at.ATNAME(a), type, ap[0], ap[1], ap[2], sof, ap[3] / (8.0f * PI2)});
      continue;
    }
    // b11 b22 b33 b12 b13 b23 -> U11 U22 U33 U23 U13 U12.
    static const int ij[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    float uij[6];
    for (int m = 0; m < 6; ++m) {
      const float b = ap[5 + m];
      // ANITYP 0 holds beta values, divided by 2 pi^2 a*_i a*_j; ANITYP 1 holds B values, divided
      // by 8 pi^2; any other value is taken as U already.
      switch (ph.ANITYP(p)) {
        case 0: uij[m] = b / (2.0f * PI2 * astar[ij[m][0]] * astar[ij[m][1]]); break;
        case 1: uij[m] = b / (8.0f * PI2); break;
        default: uij[m] = b; break;
      }
    }
    // The first line carries U11 and U22 and ends in " ="; the continuation gives U33, U23, U13
    // and U12 from the reordered slots.
    write(un, "(A4,I4,6F9.5,A)", {at.ATNAME(a), type, ap[0], ap[1], ap[2], sof, uij[0], uij[1], " ="});
    write(un, "(8X,4F9.5)", {uij[2], uij[5], uij[4], uij[3]});
  }
  write(un, "(A)", {"HKLF 4"});
  write(un, "(A)", {"END"});
  close(un);
}

void WRKOF(int u, std::string_view name, const Records& r, int k) {
  Unit& un = unit(u);
  // Unit 6 is written as it stands; any other unit is opened with data set k's title.
  if (u != 6) OPNOUT(un, name, r.ds.DSTITL(k).view(), " Cannot open KOF file");
  bool overflow = false;
  // A value whose magnitude reaches 9999999.995 would round past the F10.2 field; NaN fails the
  // comparison and is flagged too.
  auto fits = [&](float v) {
    if (!(std::fabs(v) < 9999999.995f)) overflow = true;
  };
  // The reflection arrays cover the whole data set, so i0 offsets phase p to its first reflection.
  int i0 = 0;
  for (int p = 1; p <= r.ds.NPHASE(k); ++p) {
    write(un, "(2X,A,A)", {"No. Co.      h   k   l   n    Pos.       A", "         B    FF(calc)   FF(obs)"});
    const float a0 = r.ph.F000(1, p, k), b0 = r.ph.F000(2, p, k);
    const float ff0 = a0 * a0 + b0 * b0;
    fits(ff0);
    write(un, "(1X,2I4,3X,4I4,F8.3,4F10.2)", {0, 1, 0, 0, 0, 0, 0.0f, a0, b0, ff0, 0.0f});
    const int nref = r.rf.NREFPH(p, k);
    for (int n = 1; n <= nref; ++n) {
      const int ir = i0 + n;
      if (r.rf.RFIOBS(ir, k) < 0.0f) continue;
      const int* h = r.rf.RFHKL.at(1, ir, k);
      const float a = r.rf.RFA(ir, k), b = r.rf.RFB(ir, k);
      const float ffc = a * a + b * b;
      const float ical = r.rf.RFICAL(ir, k);
      // FF(obs) scales FF(calc) by Iobs/Icalc: FF(calc) 100 with Iobs 50 and Icalc 40 gives 125.
      // An Icalc of 0 gives 0.
      const float ffo = ical != 0.0f ? ffc * r.rf.RFIOBS(ir, k) / ical : 0.0f;
      fits(ffc);
      fits(ffo);
      // Rows are numbered within the phase, not the data set.
      write(un, "(1X,2I4,3X,4I4,F8.3,4F10.2)",
            {n, h[4], h[0], h[1], h[2], h[3], r.rf.RFTHET(ir, k) * 114.59155f, a, b, ffc, ffo});
    }
    i0 += nref;
  }
  if (u != 6) {
    close(un);
    // The warning goes to the report after the file is closed, and only when output went to a
    // file.
    if (overflow) {
      std::string nm(name);
      while (!nm.empty() && nm.back() == ' ') nm.pop_back();
      write(unit(6), "(2X,3A)", {"WARNING: KOF file ", nm, ": values too large for their F10.2 fields are asterisks"});
    }
  }
}

}  // namespace zorvel
