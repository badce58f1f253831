// Space-group symbols: splitting, normalising and lookup, with the messages
// of the symbols that are not found.

#include <gtest/gtest.h>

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
    FNDSPG(norm, nnorm, MAXPRT, full, num, cell);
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

const std::string BAD_P21C = "\n  Error: bad space group symbol: P,21/C" + PAD40(6) + "\n";
const std::string BAD_PM5 = "\n  Error: bad space group symbol: P,-5" + PAD40(4) + "\n";
const std::string BAD_NUM_M1 = "\n  Error: bad space group number (No.  -1)\n";
const std::string BAD_FD3M = "\n  Error: bad space group symbol: F,D,3B,M" + PAD40(8) + "\n";
const std::string BAD_ZERO = "\n  Error: bad space group symbol: 0" + PAD40(1) + "\n";
const std::string WRONG_COUNT = "\n  Error in INPUT file: wrong number of values,\n" + std::string(23, ' ') +
                                " it should be 1 or 2,\n\n  line \"SPG> ...\"\n\n";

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
    {"p -4 21 m", 0, 113, 1, "P,4B,21,M"},
    {"P 2c -1'", 2, 2, 1, "P,1B,,", "2c"},
    // Magnetic: cell code taken out, primes dropped, 31 and 32 exchanged with 2c.
    {"P 2c 31", 2, 145, 1, "P,32,,", "2c"},
    {"P 2c 32 1 2", 2, 151, 1, "P,31,1,2", "2c"},
    {"P 2c 21'/c 1", 2, 14, 1, "P,1,21/C,1", "2c"},
    {"P 1 31", 2, 144, 1, "P,31,,", "1 "},
    // Not found.
    {"P 21/c", 0, 0, 0, BAD_P21C.c_str()},   // monoclinic short symbols carry the axis digit
    {"P -5", 0, 0, 0, BAD_PM5.c_str()},      // no rotoinversion of order 5
    {"-1", 0, 0, 0, BAD_NUM_M1.c_str()},     // a number, not a bar
    {"F d 3b m", 0, 0, 0, BAD_FD3M.c_str()}, // two origins: the choice is part of the symbol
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
