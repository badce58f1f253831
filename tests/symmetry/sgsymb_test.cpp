// Space-group symbols: splitting, normalising and lookup, with the messages
// of the symbols that are not found.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/formatter.h"
#include "common/stop.h"
#include "symmetry/sgsymb.h"
#include "../common/param_name.h"

namespace zorvel {
namespace {

struct Lookup {
  const char* text;
  int phkind;
  int sgnum, sgcell;     // 0 when the run ends
  const char* sgfull;    // or the report of the ending run
  const char* magcel = "";
};

// Looks the text up as SPGSET does; the found setting or the report.
std::string look_up(const Lookup& c, int& num, int& cell, std::string& magcel) {
  FText<60> symbol, full;
  symbol.set(c.text);
  SymParts raw, norm;
  int nnorm = 0;
  FText<2> mc;
  mc.set("");
  std::string out;
  attach_report(&out);
  num = cell = 0;
  try {
    NRMSYM(c.phkind, symbol, raw, norm, nnorm, MAXPRT, mc);
    FNDSPG(norm, nnorm, MAXPRT, full, num, cell, c.text, c.phkind == 2 ? &mc : nullptr);
    out = full.str();
  } catch (const Stop& s) {
    EXPECT_EQ(s.text, "") << c.text;
    num = cell = 0;
  }
  attach_report(nullptr);
  magcel = std::string(mc.view());
  return out;
}

const std::string PAD40(int used) { return std::string(40 - used, ' '); }

class SymbolLookup : public ::testing::TestWithParam<Lookup> {};

TEST_P(SymbolLookup, FindsSettingOrWritesMessage) {
  const Lookup& c = GetParam();
  int num = 0, cell = 0;
  std::string magcel;
  const std::string got = look_up(c, num, cell, magcel);
  EXPECT_EQ(num, c.sgnum);
  EXPECT_EQ(cell, c.sgcell);
  EXPECT_EQ(got, c.sgfull);
  if (c.phkind == 2) {
    EXPECT_EQ(magcel, c.magcel);
  }
}

const std::string BAD_PM5 = "\n  Error: bad space group symbol: P,-5" + PAD40(4) + "\n";
const std::string BAD_NUM_M1 = "\n  Error: bad space group number (No.  -1)\n";
const std::string BAD_ZERO = "\n  Error: bad space group symbol: 0" + PAD40(1) + "\n";
const std::string WRONG_COUNT = "\n  Error in INPUT file: wrong number of values,\n" + std::string(23, ' ') +
                                " it should be 1 or 2,\n\n  line \"SPG> ...\"\n\n";
// The report of a symbol not found, with the line after it.
std::string not_found(const char* comma_form, const std::string& hint) {
  return "\n  Error: bad space group symbol: " + std::string(comma_form) + PAD40(int(std::strlen(comma_form))) +
         "\n  " + hint + "\n";
}
// A group with two origins, written without the choice.
std::string origins(const char* comma_form, const std::string& sym) {
  return not_found(comma_form, "The group has two origins: write \"" + sym + " 1\" or \"" + sym +
                                   " 2\" (origin choice 2 puts the origin at the inversion centre)");
}
const std::string BAD_FD3M = origins("F,D,3B,M", "F d 3b m");
const std::string BAD_FDDD = origins("F,D,D,D", "F d d d");
const std::string BAD_I41AMD = origins("I,41/A,M,D", "I 41/a m d");
const std::string BAD_P4N = origins("P,4/N", "P 4/n");
const std::string BAD_R3B = not_found(
    "R,3B", "The group has two settings: write \"R 3b H\" (hexagonal axes) or \"R 3b R\" (rhombohedral axes)");
// Written without blanks: the parts that name a setting.
std::string glued(const char* comma_form, const char* parts) {
  return not_found(comma_form,
                   "Write the parts of the symbol with blanks between them: \"" + std::string(parts) + "\"");
}
const std::string BAD_P63M = glued("P63/M", "P 63/m");
const std::string BAD_P31C = glued("P31C", "P 3 1 c");
const std::string BAD_P3121 = glued("P3121", "P 31 2 1");
const std::string BAD_FMM3M = glued("FM-3M", "F m -3 m");
const std::string BAD_P4NMM = glued("P4/NMM", "P 4/n m m 1\" or \"P 4/n m m 2");
const std::string BAD_P21C_GLUED = glued("P21/C", "P 21/c");
const std::string BAD_IA3D =
    not_found("IA3D", "Write the parts of the symbol with blanks between them, as in \"P 63/m\" or \"F m -3 m\"");
// A magnetic symbol without its cell code.
const std::string BAD_MAG_CODE = not_found("P,M,M",
                                           "The second part of a magnetic symbol is its magnetic cell code (1, 2a, 2b, "
                                           "2c, A, B, C, F, I, P or R), as in \"P 1 4'/m m' m\"");

const Lookup LOOKUPS[] = {
    // Short symbol, any case, blanks or commas.
    {"P 21/c 1", 0, 14, 1, "P,1,21/C,1"},
    {"p 21/c 1", 0, 14, 1, "P,1,21/C,1"},
    {"P,21/c,1", 0, 14, 1, "P,1,21/C,1"},
    {"   P  21/c ,  1  ", 0, 14, 1, "P,1,21/C,1"},
    // Full symbol.
    {"P 1 21/c 1", 1, 14, 1, "P,1,21/C,1"},
    {"I 41/a 3b 2/d", 0, 230, 1, "I,41/A,3B,2/D"},
    // Number forms.
    {"14", 0, 14, 1, "P,1,21/C,1"},
    {"14 2", 0, 14, 2, "P,1,21/N,1"},
    {"227,2", 0, 227, 2, "F,41/D,3B,2/M,2"},
    // Origin choices and rhombohedral axes.
    {"P 4/n 2", 0, 85, 2, "P,4/N,,,2"},
    {"P 4/n,,,2", 0, 85, 2, "P,4/N,,,2"},
    {"F d 3b m 1", 0, 227, 1, "F,41/D,3B,2/M,1"},
    {"R 3b H", 0, 148, 1, "R,3B,,,H"},
    {"R 3b R", 0, 148, 2, "R,3B,,,R"},
    {"P 4 b m", 0, 100, 1, "P,4,B,M"},
    // The usual minus sign for the bar: the same rows as 1b, 3b.
    {"P -1", 0, 2, 1, "P,1B,,"},
    {"F m -3 m", 0, 225, 1, "F,4/M,3B,2/M"},
    {"I a -3 d", 0, 230, 1, "I,41/A,3B,2/D"},
    {"R -3 m H", 0, 166, 1, "R,3B,2/M,,H"},
    // The choice after a colon, as tables and CIF files write it.
    {"R -3 c:H", 0, 167, 1, "R,3B,2/C,,H"},
    {"R -3 c:r", 0, 167, 2, "R,3B,2/C,,R"},
    {"F d -3 m:2", 0, 227, 2, "F,41/D,3B,2/M,2"},
    {"F d -3 m:1", 0, 227, 1, "F,41/D,3B,2/M,1"},
    {"I 41/a m d:2", 0, 141, 2, "I,41/A,2/M,2/D,2"},
    {"p -4 21 m", 0, 113, 1, "P,4B,21,M"},
    {"P 2c -1'", 2, 2, 1, "P,1B,,", "2c"},
    // Magnetic: cell code taken out, primes dropped, 31 and 32 exchanged with 2c.
    {"P 2c 31", 2, 145, 1, "P,32,,", "2c"},
    {"P 2c 32 1 2", 2, 151, 1, "P,31,1,2", "2c"},
    {"P 2c 21'/c 1", 2, 14, 1, "P,1,21/C,1", "2c"},
    {"P 1 31", 2, 144, 1, "P,31,,", "1 "},
    // The standard short monoclinic symbol without its axis digit: unique axis b.
    {"P 21/c", 0, 14, 1, "P,1,21/C,1"},
    {"C 2/c", 0, 15, 1, "C,1,2/C,1"},
    {"P 2/m", 1, 10, 1, "P,1,2/M,1"},
    {"p 21", 0, 4, 1, "P,1,21,1"},
    {"P 2c 21'/c", 2, 14, 1, "P,1,21/C,1", "2c"},
    {"P 1 1 21/b", 0, 14, 6, "P,1,1,21/B"},  // unique axis c only as written
    {"P 4/n", 0, 0, 0, BAD_P4N.c_str()},  // not monoclinic: no origin is taken for the user
    // Not found.
    {"P -5", 0, 0, 0, BAD_PM5.c_str()},      // no rotoinversion of order 5
    {"-1", 0, 0, 0, BAD_NUM_M1.c_str()},     // a number, not a bar
    {"F d 3b m", 0, 0, 0, BAD_FD3M.c_str()}, // two origins: the choice is part of the symbol
    {"F d d d", 0, 0, 0, BAD_FDDD.c_str()},
    {"I 41/a m d", 0, 0, 0, BAD_I41AMD.c_str()},
    {"R 3b", 0, 0, 0, BAD_R3B.c_str()},
    {"P63/m", 0, 0, 0, BAD_P63M.c_str()},
    {"P31c", 0, 0, 0, BAD_P31C.c_str()},
    {"P3121", 0, 0, 0, BAD_P3121.c_str()},
    {"Fm-3m", 0, 0, 0, BAD_FMM3M.c_str()},
    {"P4/nmm", 0, 0, 0, BAD_P4NMM.c_str()},
    {"P21/c", 0, 0, 0, BAD_P21C_GLUED.c_str()},
    {"Ia3d", 0, 0, 0, BAD_IA3D.c_str()},     // no split names a setting (the bar is missing)
    {"P 4'/m m' m", 2, 0, 0, BAD_MAG_CODE.c_str(), "4'"},
    {"0", 0, 0, 0, BAD_ZERO.c_str()},
    {"14 7", 0, 0, 0, "\n  Error: bad cell choice for space group no.  14\n"},
    {"14 a", 0, 0, 0, "\n  Error: bad cell choice for space group no.  14\n"},
    {"231", 0, 0, 0, "\n  Error: bad space group number (No. 231)\n"},
    {"-5", 0, 0, 0, "\n  Error: bad space group number (No.  -5)\n"},
    {"14 2 3", 0, 0, 0, WRONG_COUNT.c_str()},
    {"P 1 2 3 4 5 6", 0, 0, 0, "  Bad space group symbol\n"},
};

INSTANTIATE_TEST_SUITE_P(Symbols, SymbolLookup, ::testing::ValuesIn(LOOKUPS),
                         [](const auto& i) { return param_name(i.index, i.param.text); });

TEST(Splsym, PartsAtBlanksAndCommas) {
  const struct {
    const char* text;
    std::vector<std::string> parts;
  } rows[] = {
      {"P 21/c 1", {"P", "21/c", "1"}},
      {"P,,,2", {"P", "", "", "2"}},
      {"  P , 4/n ,, 2  ", {"P", "4/n", "", "2"}},
      {"P 4/n", {"P", "4/n"}},
      {"P 123456789012", {"P", "1234567890"}},  // a part holds ten characters
  };
  for (const auto& r : rows) {
    FText<60> t;
    t.set(r.text);
    SymParts parts;
    int n = 0;
    SPLSYM(t, parts, n, MAXPRT);
    ASSERT_EQ(n, static_cast<int>(r.parts.size())) << r.text;
    for (int k = 1; k <= n; ++k) EXPECT_EQ(parts(k).str(), r.parts[k - 1]) << r.text;
  }
}

}  // namespace
}  // namespace zorvel
