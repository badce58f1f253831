// Record writes: the list walk, the output conversions, text buffers, the
// report unit and record files. Expected records are worked by hand from the
// rules of the formatter (field widths counted column by column).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"
#include "file_text.h"
#include "param_name.h"
#include "test_dir.h"

namespace zorvel {
namespace {

// Collects what one write statement puts on the report.
std::string report_of(std::string_view fmt, std::vector<WItem> items) {
  std::string s;
  attach_report(&s);
  try {
    write(unit(6), fmt, std::span<const WItem>(items));
  } catch (...) {
    attach_report(nullptr);
    throw;
  }
  attach_report(nullptr);
  return s;
}

struct WriteCase {
  const char* fmt;
  std::vector<WItem> items;
  const char* want;  // the records, each ended by a newline
};

class WriteTable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTable, Records) {
  const WriteCase& c = GetParam();
  EXPECT_EQ(report_of(c.fmt, c.items), c.want) << c.fmt;
}

const WriteCase kWrites[] = {
    // The list walk: records ended by "/", empty records, groups.
    {"(13(/,2X,A))", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"},
     "\n  a\n  b\n  c\n  d\n  e\n  f\n  g\n  h\n  i\n  j\n  k\n  l\n  m\n"},
    {"(2X,A,I4,/)", {"n =", 5}, "  n =   5\n\n"},
    {"(/,2X,A,4X,A,/)", {"ab", "cd"}, "\n  ab    cd\n\n"},
    {"(2(/,2X,A))", {"one", "two"}, "\n  one\n  two\n"},
    {"(/,/,2X,A)", {"x"}, "\n\n  x\n"},
    {"(/2x,a,  (a,i3))", {"R:", "p", 1}, "\n  R:p  1\n"},
    {"(/,2X,A,2(/,2X,2(A,F8.3)))", {"T", "a", 1.0f, "b", 2.0f, "c", 3.0f, "d", 4.0f},
     "\n  T\n  a   1.000b   2.000\n  c   3.000d   4.000\n"},
    // End of items: literals, skips and "/" before the next data element
    // are still written; nothing after it.
    {"(I2,' end',I2,' tail')", {1}, " 1 end\n"},
    {"(A,/,' next',/,A)", {"x"}, "x\n next\n\n"},
    // Reversion to the last outermost group with its repeat count, or to
    // the start when the list has no group.
    {"(A,2(I3))", {"x", 1, 2, 3, 4, 5}, "x  1  2\n  3  4\n  5\n"},
    {"(I3)", {1, 2}, "  1\n  2\n"},
    {"(1X,I2,2(' |',F6.2))", {1, 1.5f, 2.5f, 3.5f}, "  1 |  1.50 |  2.50\n |  3.50 |\n"},
    // Statements without items walk up to the first data element.
    {"(/,2X,'Atom',7X,'Mx')", {}, "\n  Atom       Mx\n"},
    {"(2X,A,I2)", {}, "\n"},
    {"(/)", {}, "\n\n"},
    // Skipped columns lengthen a record only when characters follow.
    {"(A,5X)", {"a"}, "a\n"},
    {"(A,3X,A)", {"a", "b"}, "a   b\n"},
    // Repeat counts on elements; blanks and case in the list are ignored.
    {"(12I6)", {1, 2, 3}, "     1     2     3\n"},
    {"( 2 i 3 , a )", {7, 8, "z"}, "  7  8z\n"},
    {"('it''s',I2)", {5}, "it's 5\n"},
    {"(BN,F15.0)", {3.0f}, "             3.\n"},
    // Run-time built lists.
    {"(i3)", {42}, " 42\n"},
    {"(a 45)", {"abc"}, "                                          abc\n"},
    {"(i7,3x, 2f13.2)", {3, 1.0f, 2.0f}, "      3            1.00         2.00\n"},
    {"(3x,a,2x,12f13.2)", {"R", 1.0f}, "   R           1.00\n"},
    // Iw and Iw.m.
    {"(I6)", {20000}, " 20000\n"},
    {"(I2)", {100}, "**\n"},
    {"(I2)", {-9}, "-9\n"},
    {"(I2)", {-10}, "**\n"},
    {"(I2.2)", {5}, "05\n"},
    {"(I3.3)", {7}, "007\n"},
    {"(I3.2)", {-5}, "-05\n"},
    {"(I3.3)", {-5}, "***\n"},
    {"(I10)", {-2147483647 - 1}, "**********\n"},
    {"(I11)", {-2147483647 - 1}, "-2147483648\n"},
    // Fw.d.
    {"(F10.4)", {0.5f}, "    0.5000\n"},
    {"(F10.4)", {-1234567.0f}, "**********\n"},
    {"(F8.5)", {123.0f}, "********\n"},
    {"(F6.5)", {0.5f}, ".50000\n"},
    {"(F7.5)", {-0.5f}, "-.50000\n"},
    {"(F6.5)", {-0.5f}, "******\n"},
    {"(F8.3)", {-0.0004f}, "   0.000\n"},
    {"(F8.3)", {-0.0f}, "   0.000\n"},
    {"(F5.3)", {-0.0004f}, "0.000\n"},
    {"(F12.0)", {123.4f}, "        123.\n"},
    {"(F3.0)", {0.2f}, " 0.\n"},
    {"(F1.0)", {0.2f}, "*\n"},
    {"(F10.6)", {1.0f / 3.0f}, "  0.333333\n"},
    {"(F8.2)", {-12345.67f}, "********\n"},
    {"(F8.2)", {-1234.567f}, "-1234.57\n"},
    {"(F15.0)", {3.0e38f}, "***************\n"},
    {"(F9.5)", {1e-30f}, "  0.00000\n"},
    // Half-way values round to even; 0.1f lies above 0.1 exactly.
    {"(F5.2)", {0.125f}, " 0.12\n"},
    {"(F5.2)", {0.375f}, " 0.38\n"},
    {"(F4.0)", {2.5f}, "  2.\n"},
    {"(F4.1)", {0.25f}, " 0.2\n"},
    {"(F9.5)", {0.1f}, "  0.10000\n"},
    {"(F15.0)", {16777216.0f}, "      16777216.\n"},
    // A value that rounds up across a power of ten needs one more column.
    {"(F5.2)", {99.996f}, "*****\n"},
    {"(F6.2)", {99.996f}, "100.00\n"},
    // Ew.d and Gw.d.
    {"(E14.4)", {12345.678f}, "    0.1235E+05\n"},
    {"(E14.4)", {-0.0001234f}, "   -0.1234E-03\n"},
    {"(E14.4)", {0.0f}, "    0.0000E+00\n"},
    {"(E14.4)", {9.99996f}, "    0.1000E+02\n"},
    {"(E10.4)", {-1.0f}, "-.1000E+01\n"},
    {"(E9.4)", {-1.0f}, "*********\n"},
    {"(E14.4)", {1e-40f}, "    0.1000E-39\n"},
    {"(G11.4)", {1234.4f}, "  1234.    \n"},
    {"(G11.4)", {0.01234f}, " 0.1234E-01\n"},
    {"(G11.4)", {0.0f}, "  0.000    \n"},
    {"(G11.4)", {9999.6f}, " 0.1000E+05\n"},
    {"(G11.4)", {0.1f}, " 0.1000    \n"},
    {"(G11.4)", {-2.5f}, " -2.500    \n"},
    {"(G9.3)", {99.96f}, " 100.    \n"},
    {"(G10.3)", {1e6f}, " 0.100E+07\n"},
    {"(G8.2)", {0.5f}, "0.50    \n"},
    // A and Aw.
    {"(A)", {"abc"}, "abc\n"},
    {"(A3)", {"abcdef"}, "abc\n"},
    {"(A8)", {"abc"}, "     abc\n"},
    {"(2A)", {"ab", "cd"}, "abcd\n"},
    // Values that are no number are never printed as one.
    {"(F8.2,E14.4,G11.4)", {1.0f / 0.0f, -1.0f / 0.0f, 0.0f / 0.0f}, "*********************************\n"},
};

INSTANTIATE_TEST_SUITE_P(Formatter, WriteTable, ::testing::ValuesIn(kWrites),
                         [](const auto& i) { return param_name(i.index, i.param.fmt); });

// The shortest text that reads back as the float: chosen cases by hand, and
// random floats of every range against the C library's own conversions
// (the fewest %g digits that strtof takes back to the same float).
TEST(FormatterWrite, ExactText) {
  const struct {
    float v;
    const char* want;
  } cases[] = {
      {0.5f, "0.5"},          {3.0f, "3.0"},           {1234.5f, "1234.5"},   {-0.001f, "-0.001"},
      {8e-6f, "0.000008"},    {0.333333f, "0.333333"}, {1.0f / 3, "0.33333334"}, {0.0f, "0.0"},
      {-0.0f, "0.0"},         {1e-10f, "1.0E-10"},     {16777216.0f, "16777216.0"}, {1e12f, "1.0E12"},
      {3.4028235e38f, "3.4028235E38"}, {-1.4e-45f, "-1.0E-45"}, {-1.17549435e-38f, "-1.1754944E-38"},
      {0.0017612345f, "0.0017612345"}, {-0.00000123456789f, "-1.2345679E-6"},
  };
  for (const auto& c : cases) EXPECT_EQ(exact_text(c.v), c.want) << c.v;
  unsigned seed = 2463534242u;
  for (int n = 0; n < 200000; ++n) {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    float x;
    std::memcpy(&x, &seed, 4);
    if (!std::isfinite(x)) continue;
    const std::string t = exact_text(x);
    ASSERT_LE(t.size(), 15u) << t;
    float back = 0.0f;
    ASSERT_EQ(read(t, "(BN,F15.0)", {back}, ON_ERR), IoStat::OK) << t;
    ASSERT_EQ(back, x) << t;
    ASSERT_EQ(std::strtof(t.c_str(), nullptr), x) << t;
    int fewest = 1;
    char g[40];
    for (; fewest < 9; ++fewest) {
      std::snprintf(g, sizeof g, "%.*g", fewest, static_cast<double>(x));
      if (std::strtof(g, nullptr) == x) break;
    }
    int digits = 0;
    const std::size_t e = t.find('E');
    std::string mant = t.substr(0, e);
    mant.erase(std::remove(mant.begin(), mant.end(), '.'), mant.end());
    mant.erase(0, std::min(mant.find_first_not_of("-0"), mant.size()));
    while (!mant.empty() && mant.back() == '0') mant.pop_back();
    digits = static_cast<int>(mant.size());
    ASSERT_LE(digits, std::max(fewest, 1)) << t << " against " << g;
  }
}

TEST(FormatterWrite, UnsetTextFieldPrintsBlanks) {
  FText<4> t;  // never set: zero characters
  EXPECT_EQ(report_of("(A,A)", {t, "|"}), "    |\n");
}

TEST(FormatterWrite, TextBuffer) {
  FText<2> two;
  write(two, "(I2.2)", {5});
  EXPECT_EQ(two.view(), "05");
  write(two, "(I2.2)", {100});
  EXPECT_EQ(two.view(), "**");
  FText<8> eight;
  eight.set("xxxxxxxx");
  write(eight, "(I3)", {7});
  EXPECT_EQ(eight.view(), "  7     ");
  write(eight, "(A)", {eight});  // item aliases the buffer
  EXPECT_EQ(eight.view(), "  7     ");
}

// A list built at run time in one buffer is a new list each time its text
// changes, although it lives at the same address.
TEST(FormatterWrite, RunTimeListsInOneBuffer) {
  FText<4> fmt;
  FText<8> out;
  for (int n = 1; n <= 8; ++n) {
    write(fmt, "(I1)", {n});
    char list[5] = {'(', 'i', fmt.c[0], ')', 0};
    write(out, std::string_view(list, 4), {3});
    EXPECT_EQ(out.trim(), std::string(std::size_t(n - 1), ' ') + "3") << n;
  }
  FText<8> alist;
  write(alist, "(I3)", {45});
  const std::string a = "(a" + std::string(alist.trim()) + ")";
  EXPECT_EQ(a, "(a 45)");
  EXPECT_EQ(report_of(a, {"x"}), std::string(44, ' ') + "x\n");
  FText<2> count;
  write(count, "(I2)", {12});
  std::string rlist = "(/2x,a,  (a,i3))";
  rlist.replace(7, 2, count.view());
  EXPECT_EQ(rlist, "(/2x,a,12(a,i3))");
}

TEST(FormatterWrite, FreeForm) {
  std::string s;
  attach_report(&s);
  write_free(unit(6), {"Usage: ", "zorvel filename"});
  write_free(unit(6));
  attach_report(nullptr);
  EXPECT_EQ(s, " Usage: zorvel filename\n\n");
}

struct ErrorCase {
  const char* fmt;
  std::vector<WItem> items;
  const char* want;  // part of the message
};

class WriteErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(WriteErrors, AreFormatterErrors) {
  const ErrorCase& c = GetParam();
  try {
    report_of(c.fmt, c.items);
    ADD_FAILURE() << c.fmt << " did not fail";
  } catch (const Stop& s) {
    EXPECT_EQ(s.status, 2);
    EXPECT_NE(s.text.find(c.want), std::string::npos) << s.text;
    EXPECT_NE(s.text.find("unit 6 (report)"), std::string::npos) << s.text;
  }
}

const ErrorCase kWriteErrors[] = {
    {"(I2)", {1.5f}, "type mismatch"},
    {"(F8.3)", {1}, "type mismatch"},
    {"(A)", {1}, "type mismatch"},
    {"(G10.3)", {"x"}, "type mismatch"},
    {"(I2I3)", {1, 2}, "comma missing"},
    {"(I2", {1}, "no closing parenthesis"},
    {"I2)", {1}, "no opening parenthesis"},
    {"(I2))", {1}, "after the closing parenthesis"},
    {"(I2,)", {1}, "empty element"},
    {"(,I2)", {1}, "misplaced comma"},
    {"(I2,,I3)", {1}, "misplaced comma"},
    {"(2(3(4(I2))))", {1}, "nested more than two deep"},
    {"(Q5)", {1}, "unknown element"},
    {"(T5,I2)", {1}, "unknown element"},
    {"(X,I2)", {1}, "X without a count"},
    {"(0I2)", {1}, "bad repeat count"},
    {"(99999I2)", {1}, "bad repeat count"},
    {"(I0)", {1}, "bad width"},
    {"(I99999)", {1}, "bad width"},
    {"(I2.3)", {1}, "minimum digits"},
    {"(F8)", {1.0f}, "decimals missing"},
    {"(E10.0)", {1.0f}, "bad decimals"},
    {"('abc)", {}, "unclosed literal"},
    {"(2'ab')", {}, "repeat count before a literal"},
    {"('abc')", {1}, "no data element"},
    {"(I2,(' x'))", {1, 2}, "no data element"},
    {"", {}, "no opening parenthesis"},
};

INSTANTIATE_TEST_SUITE_P(Formatter, WriteErrors, ::testing::ValuesIn(kWriteErrors), [](const auto& i) {
  return param_name(i.index, std::string(i.param.want) + " " + i.param.fmt);
});

TEST(FormatterWrite, ErrorMessageNamesConditionAndUnit) {
  try {
    report_of("(I2I3)", {1, 2});
    FAIL();
  } catch (const Stop& s) {
    EXPECT_EQ(s.text, "zorvel: formatter error: bad format list \"(I2I3)\" (comma missing) on unit 6 (report)");
  }
  FText<3> buf;
  for (const char* fmt : {"(I5)", "(I2,/)"}) {
    try {
      write(buf, fmt, {1});
      ADD_FAILURE() << fmt;
    } catch (const Stop& s) {
      EXPECT_NE(s.text.find("record overflow of a text buffer"), std::string::npos) << s.text;
      EXPECT_NE(s.text.find("on a text buffer"), std::string::npos) << s.text;
    }
  }
  EXPECT_THROW(write(buf, "(A,A)", {"ab", "cd"}), Stop);
}

// A fault in the middle of a statement leaves the records finished before it.
TEST(FormatterWrite, FaultKeepsFinishedRecords) {
  std::string s;
  attach_report(&s);
  EXPECT_THROW(write(unit(6), "(A,/,A,I2)", {"one", "two", 1.0f}), Stop);
  attach_report(nullptr);
  EXPECT_EQ(s, "one\n");
}

// ------------------------------------------------------------ record files

class FormatterFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Suite and test name: the cases may run in parallel.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& ch : name)
      if (ch == '/') ch = '_';
    dir = test_dir() / ("zorvel_fmt_" + name);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    close(unit(1));
    close(unit(2));
    std::filesystem::remove_all(dir);
  }
  std::string path(const char* name) const { return (dir / name).string(); }
  static std::string slurp(const std::string& p) { return file_text(p); }
  std::filesystem::path dir;
};

TEST_F(FormatterFiles, WriteReplaceAndReadBack) {
  const std::string p = path("out.dat");
  EXPECT_FALSE(exists(p));
  {
    std::ofstream old(p);
    old << "old contents that must go\n";
  }
  Unit& u2 = unit(2);
  open_new(u2, p);
  write(u2, "(2X,A,F8.3)", {"x =", 1.25f});
  write_free(u2);
  write(u2, "(I3,/,I3)", {1, 2});
  close(u2);
  EXPECT_TRUE(exists(p));
  EXPECT_EQ(slurp(p), "  x =   1.250\n\n  1\n  2\n");

  Unit& u1 = unit(1);
  ASSERT_TRUE(open_old(u1, p + "   "));  // trailing blanks of a name do not count
  FText<20> line;
  float x = 0;
  EXPECT_EQ(read(u1, "(5X,F8.3)", {x}), IoStat::OK);
  EXPECT_EQ(x, 1.25f);
  EXPECT_EQ(read(u1, "(A)", {line}), IoStat::OK);
  EXPECT_TRUE(line.blank());
  int i = 0;
  EXPECT_EQ(read(u1, "(I3)", {i}), IoStat::OK);
  EXPECT_EQ(i, 1);
  backspace(u1);
  EXPECT_EQ(read(u1, "(I3)", {i}), IoStat::OK);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(read(u1, "(I3)", {i}), IoStat::OK);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(read(u1, "(I3)", {i}, ON_END), IoStat::END);
  // After the end, stepping back stays before the end of the file.
  backspace(u1);
  EXPECT_EQ(read(u1, "(I3)", {i}, ON_END), IoStat::END);
  close(u1);
}

TEST_F(FormatterFiles, BackspaceOnOutputReplacesLastRecord) {
  const std::string p = path("bs.dat");
  Unit& u2 = unit(2);
  open_new(u2, p);
  write(u2, "(A)", {"one"});
  write(u2, "(A)", {"two"});
  backspace(u2);
  write(u2, "(A)", {"three"});
  close(u2);
  EXPECT_EQ(slurp(p), "one\nthree\n");
}

TEST_F(FormatterFiles, CrlfLastLineAndEmptyFile) {
  const std::string p = path("crlf.dat");
  {
    std::ofstream f(p, std::ios::binary);
    f << "ab\r\n\r\ncd";
  }
  Unit& u1 = unit(1);
  ASSERT_TRUE(open_old(u1, p));
  FText<4> t;
  std::vector<std::string> got;
  while (read(u1, "(A)", {t}, ON_END) == IoStat::OK) got.push_back(std::string(t.view()));
  EXPECT_EQ(got, (std::vector<std::string>{"ab  ", "    ", "cd  "}));
  close(u1);

  const std::string e = path("empty.dat");
  { std::ofstream f(e); }
  ASSERT_TRUE(open_old(u1, e));
  EXPECT_EQ(read_free(u1, {}, ON_END), IoStat::END);
}

TEST_F(FormatterFiles, OpenFailures) {
  Unit& u1 = unit(1);
  EXPECT_FALSE(open_old(u1, path("missing.dat")));
  EXPECT_FALSE(open_old(u1, dir.string()));  // a directory is no record file
  EXPECT_FALSE(open_old(u1, ""));
  EXPECT_FALSE(exists(path("missing.dat")));
  try {
    open_new(unit(2), path("no/such/dir/out.dat"));
    FAIL();
  } catch (const Stop& s) {
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.text, "zorvel: cannot create " + path("no/such/dir/out.dat") + ": No such file or directory");
  }
  try {
    int i;
    read(u1, "(I3)", {i});
    FAIL();
  } catch (const Stop& s) {
    EXPECT_NE(s.text.find("not open for reading on unit 1 (no file open)"), std::string::npos) << s.text;
  }
  EXPECT_THROW(write(unit(2), "(I3)", {1}), Stop);
  EXPECT_THROW(unit(4), Stop);
}

TEST_F(FormatterFiles, EndOfFileWithoutBranch) {
  const std::string p = path("data.dat");
  { std::ofstream f(p); f << "1\n"; }
  Unit& u1 = unit(1);
  ASSERT_TRUE(open_old(u1, p));
  int i;
  read(u1, "(I3)", {i});
  try {
    read(u1, "(I3)", {i});
    FAIL();
  } catch (const Stop& s) {
    EXPECT_EQ(s.status, 2);
    EXPECT_EQ(s.text, "zorvel: formatter error: end of file on unit 1 (file " + p + ")");
  }
}

}  // namespace
}  // namespace zorvel
