// Scattering data of a data set (SCATFC) and atomic masses (ATMASS, LOCASE).

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "common/bounds.h"
#include "common/formatter.h"
#include "common/stop.h"
#include "crystal/scatt.h"
#include "crystal/scattab.h"

namespace zorvel {
namespace {

// Ten times a value, as short as it was given ("0.15406" gives "1.5406").
std::string ten_times(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.7g", static_cast<double>(v) * 10.0);
  return b;
}


// The 4 characters of a name as stored in the tables: an unset field's zero
// characters count as blanks.
std::string_view as_name4(const FText<4>& t, char (&buf)[4]) {
  for (int i = 0; i < 4; ++i) buf[i] = t.c[i] == '\0' ? ' ' : t.c[i];
  return std::string_view(buf, 4);
}

// First entry (1-based) of a name table equal to name, 0 when none.
template <int N>
int find_name(const char (&tab)[N][5], std::string_view name) {
  for (int i = 0; i < N; ++i)
    if (std::memcmp(tab[i], name.data(), 4) == 0) return i + 1;
  return 0;
}

// The entry of a name table for a name written in any case: the exact
// spelling first, else the first entry equal but for the case of letters.
template <int N>
int find_any_case(const char (&tab)[N][5], std::string_view name) {
  if (const int i = find_name(tab, name)) return i;
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (int i = 0; i < N; ++i) {
    bool same = true;
    for (int c = 0; c < 4 && same; ++c) same = up(tab[i][c]) == up(name[c]);
    if (same) return i + 1;
  }
  return 0;
}

// Text before the first '+' or '-' (neutron element part), blank-padded.
FText<4> element_part(std::string_view name) {
  std::size_t cut = name.find_first_of("+-");
  FText<4> e;
  e.set(name.substr(0, cut));
  return e;
}

// "Li-7": no anion has a charge beyond -3, so the number is a mass number;
// the table gives the element's natural scattering length.
void isotope_warning(std::string_view name, const FText<4>& element) {
  const std::size_t m = name.find('-');
  if (m == std::string_view::npos) return;
  int mass = 0;
  std::size_t d = m + 1;
  for (; d < name.size() && name[d] >= '0' && name[d] <= '9'; ++d) mass = 10 * mass + (name[d] - '0');
  if (d == m + 1 || mass < 4) return;
  std::string_view el = element.view();
  while (!el.empty() && el.back() == ' ') el.remove_suffix(1);
  std::string_view n = name;
  while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
  write(unit(6), "(/,2X,5A,/,2X,3A)",
        {"WARNING: ", n, " is read as natural ", el, ": the table holds no isotopes but D and T.",
         "Give an isotope's scattering length on a SCA> line: SCA> ", n, " b"});
}

[[noreturn]] void missing(const char* what, const FText<4>& name, const char* spelling, const char* how) {
  begin_message();
  write(unit(6), "(/,2X,A,A)", {what, name});
  write(unit(6), "(2X,A)", {spelling});
  stop(std::string(" Scattering data missing\n") + how);
}

constexpr const char* XRAY_SCA =
    "Or give the type on a SCA> line: SCA> name f' f'' a1 b1 a2 b2 a3 b3 a4 b4 c";
constexpr const char* NEUTRON_SCA = "Or give the type on a SCA> line: SCA> name b";
constexpr const char* FPRIME_SCA =
    "Give f' and f'' of each type at lambda1 on a SCA> line: SCA> name f' f'' (tools/anomalous_sca.py prints them)";
constexpr const char* LINE_NAME[NKALPH] = {"Cr K-alpha1", "Fe K-alpha1", "Cu K-alpha1", "Mo K-alpha1",
                                           "Ag K-alpha1"};

constexpr const char* XRAY_SPELLING =
    "The X-ray table names elements and ions in upper case, the charge after the symbol: FE, FE+3, O-2, CL-1";
constexpr const char* NEUTRON_SPELLING =
    "The neutron table names elements and isotopes in upper case, a charge after the symbol is passed over: FE, D, CL";

void list_xray(int n, Slice<FText<4>> TYPNAM, Slice2<float, 9> C, Slice<float> FPRIM,
               Slice<float> FDPRIM) {
  write(unit(6), "(/,2X,A)", {"X-ray scattering coefficients:"});
  for (int t = 1; t <= n; ++t) {
    write(unit(6), "(/,2X,A4,2(A,F7.3))",
          {TYPNAM(t), ":   df' = ", FPRIM(t), ",   df'' = ", FDPRIM(t)});
    write(unit(6), "(10X,3(A,F10.6),A)",
          {"a1 = ", C(1, t), ",  b1 = ", C(2, t), ",  a2 = ", C(3, t), ","});
    write(unit(6), "(10X,3(A,F10.6),A)",
          {"b2 = ", C(4, t), ",  a3 = ", C(5, t), ",  b3 = ", C(6, t), ","});
    write(unit(6), "(10X,3(A,F10.6))",
          {"a4 = ", C(7, t), ",  b4 = ", C(8, t), ",  c  = ", C(9, t)});
  }
}

void list_neutron(int n, bool magnetic, Slice<FText<4>> TYPNAM, Slice2<float, 9> C,
                  Slice<float> FPRIM) {
  write(unit(6), "(/,2X,A,/)", {"Scattering lengths for neutrons:"});
  for (int t = 1; t <= n; ++t) {
    write(unit(6), "(2X,A4,A,F10.6)", {TYPNAM(t), ":  ", FPRIM(t)});
    if (!magnetic) continue;
    write(unit(6), "(10X,3(A,F10.6),A)",
          {"A = ", C(1, t), ",  a = ", C(2, t), ",  B = ", C(3, t), ","});
    write(unit(6), "(10X,3(A,F10.6),A)",
          {"b = ", C(4, t), ",  C = ", C(5, t), ",  c = ", C(6, t), ","});
    write(unit(6), "(10X,2(A,F10.6))", {"D = ", C(7, t), ",  e = ", C(8, t)});
  }
}

}  // namespace

void SCATFC(float WAVE1, int LSCATT, int RADTYP, int NTYPE, int NPHASE,
            Slice<const FText<4>> ATSCAT, Slice<const int> NATOM, Slice<const int> PHKIND,
            Slice<int> ATTYPE, Slice<FText<4>> TYPNAM, Slice2<float, 9> SFCOEF,
            Slice<float> FPRIM, Slice<float> FDPRIM) {
  const bool xray = RADTYP == 1;
  char buf[4];

  // Column of the f' tables: the first K-alpha1 line below lambda1 + 0.1;
  // 0 when lambda1 lies at or below the shortest line less 0.1.
  int jcol = 0;
  if (xray) {
    for (int j = 1; j <= NKALPH && jcol == 0; ++j)
      if (WAVE1 + 0.1f > KALPHA[j - 1]) jcol = j;
    for (int t = 1; t <= NTYPE; ++t) {
      bool none = true;
      for (int i = 1; i <= 9; ++i) none = none && std::fabs(SFCOEF(i, t)) < 1e-5f;
      if (!none) continue;
      const int i = find_any_case(XRNAME, as_name4(TYPNAM(t), buf));
      if (i == 0) missing("Scattering coefficients not found for ", TYPNAM(t), XRAY_SPELLING, XRAY_SCA);
      for (int c = 1; c <= 9; ++c) SFCOEF(c, t) = XRCOEF[i - 1][c - 1];
    }
  }

  bool magnetic = false;
  for (int p = 1; p <= NPHASE; ++p) magnetic = magnetic || PHKIND(p) == 2;

  // Room for one more type, else the run ends naming the bound.
  auto new_type = [&](int& n) {
    if (n >= MAXAT) {
      write(unit(6), "(/,2X,A,I3,A)",
            {"Too many scattering types. Only ", MAXAT, " are allowed."});
      stop();
    }
    ++n;
  };

  int n = NTYPE;
  int atom = 0;
  bool from_table = false;  // an X-ray type took its f', f'' from the tables
  for (int p = 1; p <= NPHASE; ++p) {
    for (int ia = 1; ia <= NATOM(p); ++ia) {
      ++atom;
      const FText<4>& name = ATSCAT(atom);
      char nb[4];
      const std::string_view N = as_name4(name, nb);
      int found = 0;
      for (int t = 1; t <= n && found == 0; ++t)
        if (as_name4(TYPNAM(t), buf) == N) found = t;
      // A name in another case than the table's is the table's type.
      char kb[4];
      std::string_view key = N;
      if (found == 0 && xray) {
        if (const int i = find_any_case(XRNAME, N)) key = std::string_view(XRNAME[i - 1], 4);
      } else if (found == 0) {
        const std::size_t cut = std::min<std::size_t>(N.find_first_of("+-"), 4);
        if (const int i = find_any_case(NBNAME, element_part(N).view())) {
          std::memcpy(kb, N.data(), 4);
          std::memcpy(kb, NBNAME[i - 1], cut);
          key = std::string_view(kb, 4);
        }
      }
      for (int t = 1; t <= n && found == 0 && key != N; ++t)
        if (as_name4(TYPNAM(t), buf) == key) found = t;
      if (found == 0) {
        if (xray) {
          const int i = find_name(XRNAME, key);
          if (i == 0) missing("Scattering coefficients not found for ", name, XRAY_SPELLING, XRAY_SCA);
          if (jcol == 0) {
            // Below the Ag line the tables hold no f', f'': ask for them.
            begin_message();
            write(unit(6), "(/,2X,3A,F8.5,A)",
                  {"No f' and f'' tabulated for ", name, " at the wavelength ", WAVE1, " A."});
            write(unit(6), "(2X,A)",
                  {"Give f' and f'' of this type on a SCA> line."});
            // Ten times the wavelength in the tables' range: given in nm.
            if (WAVE1 * 10.0f >= 0.5f && WAVE1 * 10.0f <= 2.5f)
              write(unit(6), "(2X,A)",
                    {"Is the wavelength given in nm? It is read in A: " + exact_text(WAVE1) + " nm is " +
                     ten_times(WAVE1) + " A."});
            stop(std::string(" Scattering data missing\n") + FPRIME_SCA);
          }
          from_table = true;
          new_type(n);
          for (int c = 1; c <= 9; ++c) SFCOEF(c, n) = XRCOEF[i - 1][c - 1];
          TYPNAM(n).set(key);
          const int r = static_cast<int>(std::lround(XRAROW[i - 1]));
          FPRIM(n) = FPTAB[r - 1][jcol - 1];
          FDPRIM(n) = FPPTAB[r - 1][jcol - 1];
        } else {
          const FText<4> el = element_part(key);
          const int i = find_name(NBNAME, el.view());
          if (i == 0) missing("Scattering length not found for ", name, NEUTRON_SPELLING, NEUTRON_SCA);
          isotope_warning(N, el);
          new_type(n);
          FPRIM(n) = NBLEN[i - 1];
          TYPNAM(n).set(key);
          if (magnetic) {
            const int m = find_any_case(MGNAME, key);
            if (m != 0)
              for (int c = 1; c <= 8; ++c) SFCOEF(c, n) = MGCOEF[m - 1][c - 1];
          }
        }
        found = n;
      }
      ATTYPE(atom) = found;
    }
  }

  // The tables hold five lines; any other wavelength gets the values of the
  // line the column rule picks, which may lie far from it.
  if (from_table && std::fabs(WAVE1 - KALPHA[jcol - 1]) > 0.01f) {
    write(unit(6), "(/,2X,3A,F8.5,A,F8.5,A)",
          {"WARNING: f' and f'' of the types from the tables are those of ", LINE_NAME[jcol - 1], " (",
           KALPHA[jcol - 1], " A), not of lambda1 = ", WAVE1, " A."});
    write(unit(6), "(2X,A)", {FPRIME_SCA});
  }

  if (LSCATT == 1) {
    if (xray)
      list_xray(n, TYPNAM, SFCOEF, FPRIM, FDPRIM);
    else
      list_neutron(n, magnetic, TYPNAM, SFCOEF, FPRIM);
  }
}

void LOCASE(char& out, char in) { out = (in >= 'A' && in <= 'Z') ? static_cast<char>(in - 'A' + 'a') : in; }

bool element_mass(const FText<4>& name, FText<4>& symbol, float& mass) {
  // The valence forms of the X-ray table name no element of their own.
  struct Alias { const char* form; const char* element; };
  static const Alias ALIASES[] = {{"CVAL", "C"}, {"SIV", "SI"}};
  char buf[4];
  std::string_view s = as_name4(name, buf);
  for (const Alias& a : ALIASES)
    if (name == a.form) s = a.element;
  std::size_t cut = s.find('+');
  if (cut == std::string_view::npos) cut = s.find('-');
  symbol.set(s.substr(0, cut));
  for (int i = 1; i < 4; ++i) LOCASE(symbol.c[i], symbol.c[i]);
  const int i = find_name(ELSYMB, symbol.view());
  mass = i > 0 ? ELMASS[i - 1] : 0.0f;
  return i > 0;
}

float ATMASS(const FText<4>& name) {
  FText<4> sym;
  float mass;
  if (!element_mass(name, sym, mass)) {
    write(unit(6), "(/,2X,3A)", {"Element ", sym, " not found."});
    stop();
  }
  return mass;
}

}  // namespace zorvel
