// Record reads: numeric and text fields, the list walk on input, free-form
// reads, and the end-of-file and error conditions. Expected values are the
// decimal numbers as written (the nearest float to each).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"
#include "param_name.h"
#include "test_dir.h"

namespace zorvel {
namespace {

// ----------------------------------------------------------- single fields

struct RealField {
  const char* fmt;
  const char* rec;
  float want;  // NAN: a conversion error
};

class RealFields : public ::testing::TestWithParam<RealField> {};

TEST_P(RealFields, Read) {
  const RealField& c = GetParam();
  float x = -7.0f;
  const IoStat st = read(c.rec, c.fmt, {x}, ON_END_ERR);
  if (std::isnan(c.want)) {
    EXPECT_EQ(st, IoStat::ERR) << c.fmt << " [" << c.rec << "] gave " << x;
  } else {
    EXPECT_EQ(st, IoStat::OK) << c.fmt << " [" << c.rec << "]";
    EXPECT_EQ(x, c.want) << c.fmt << " [" << c.rec << "]";
  }
}

const RealField kRealFields[] = {
    {"(BN,F15.0)", "1.5            ", 1.5f},
    {"(BN,F15.0)", "               ", 0.0f},
    {"(F15.0)", "", 0.0f},                 // the record ends before the field
    {"(F8.0)", "12", 12.0f},               // padded with blanks
    {"(F8.2)", "   12345", 123.45f},       // no point: the last d digits are decimals
    {"(F8.2)", "  123.45", 123.45f},
    {"(F8.2)", "   1.5E3", 1500.0f},       // a point overrides d
    {"(F8.2)", "  1.5E+3", 1500.0f},
    {"(F8.2)", "   1.5D3", 1500.0f},
    {"(F8.2)", "   1.5d3", 1500.0f},
    {"(F8.2)", "   1.5+3", 1500.0f},
    {"(F8.2)", "   1.5-3", 0.0015f},
    {"(F8.2)", "     1E3", 10.0f},         // d applies before the exponent
    {"(F8.0)", " 1 2 3  ", 123.0f},        // blanks count as nothing
    {"(F8.0)", "1.5 E 3 ", 1500.0f},
    {"(F8.0)", "  -.5   ", -0.5f},
    {"(F8.0)", "  +2.   ", 2.0f},
    {"(F8.0)", "  -0    ", -0.0f},
    {"(E14.4)", "    0.1235E+05", 12350.0f},
    {"(G11.4)", "  1234.    ", 1234.0f},
    {"(F15.0)", "3.4028235E38", 3.4028235e38f},
    {"(F15.0)", "1.4E-45", 1.4e-45f},      // smallest subnormal
    {"(F15.0)", "1E-50", 0.0f},            // below half of it
    {"(F12.0)", "0.1", 0.1f},
    {"(F30.0)", "0.100000000000000000000000001", 0.1f},
    {"(F40.0)", "16777217.000000000000000000000000001", 16777218.0f},  // just above a tie
    {"(F40.0)", "16777217", 16777216.0f},  // the tie itself goes to even
    {"(F40.0)", "16777219", 16777220.0f},
    {"(F8.0)", "1.5E", NAN},
    {"(F8.0)", "--1", NAN},
    {"(F8.0)", "1.5+", NAN},
    {"(F8.0)", "1.5E+", NAN},
    {"(F8.0)", "1,5", NAN},
    {"(F8.0)", "1.2.3", NAN},
    {"(F8.0)", "abc", NAN},
    {"(F8.0)", "   .    ", NAN},
    {"(F8.0)", "   -    ", NAN},
    {"(F8.0)", "E5", NAN},
    {"(F8.0)", "nan", NAN},
    {"(F8.0)", "inf", NAN},
    {"(F8.0)", "0x1p3", NAN},
    {"(F8.0)", "1\t2", NAN},
    {"(F15.0)", "1E39", NAN},             // beyond the largest float
    {"(F15.0)", "3.4028236E38", NAN},
    {"(F15.0)", "1E999999999999", NAN},
};

INSTANTIATE_TEST_SUITE_P(Formatter, RealFields, ::testing::ValuesIn(kRealFields), [](const auto& i) {
  return param_name(i.index, std::string(i.param.fmt) + " " + i.param.rec);
});

struct IntField {
  const char* fmt;
  const char* rec;
  int want;
  bool ok;
};

class IntFields : public ::testing::TestWithParam<IntField> {};

TEST_P(IntFields, Read) {
  const IntField& c = GetParam();
  int v = -7;
  const IoStat st = read(c.rec, c.fmt, {v}, ON_END_ERR);
  EXPECT_EQ(st, c.ok ? IoStat::OK : IoStat::ERR) << c.fmt << " [" << c.rec << "]";
  if (c.ok) {
    EXPECT_EQ(v, c.want) << c.fmt << " [" << c.rec << "]";
  }
}

const IntField kIntFields[] = {
    {"(I5)", "   42", 42, true},
    {"(I5)", " 1 2 ", 12, true},
    {"(I5)", "   -7", -7, true},
    {"(I5)", "     ", 0, true},
    {"(I5)", "3", 3, true},
    {"(I2)", "123", 12, true},  // the field is the next two columns
    {"(I11)", "-2147483648", -2147483647 - 1, true},
    {"(I10)", "2147483647", 2147483647, true},
    {"(I10)", "2147483648", 0, false},
    {"(I12)", "999999999999", 0, false},
    {"(I5)", "  1.5", 0, false},
    {"(I5)", "    -", 0, false},
    {"(I5)", "  1e3", 0, false},
    {"(I5)", " 12x ", 0, false},
};

INSTANTIATE_TEST_SUITE_P(Formatter, IntFields, ::testing::ValuesIn(kIntFields), [](const auto& i) {
  return param_name(i.index, std::string(i.param.fmt) + " " + i.param.rec);
});

TEST(FormatterRead, TextFields) {
  FText<10> ten;
  EXPECT_EQ(read("abc", "(A)", {ten}), IoStat::OK);
  EXPECT_EQ(ten.view(), "abc       ");
  FText<3> three;
  EXPECT_EQ(read("abcde", "(A5)", {three}), IoStat::OK);  // the last characters
  EXPECT_EQ(three.view(), "cde");
  FText<4> four;
  EXPECT_EQ(read("abcd", "(A2)", {four}), IoStat::OK);  // blank-padded
  EXPECT_EQ(four.view(), "ab  ");
  std::vector<char> line(250, 'x');
  const std::string forty(40, 'q');
  EXPECT_EQ(read(forty, "(A)", {RItem(line.data(), 250)}), IoStat::OK);
  EXPECT_EQ(std::string(line.data(), 250), forty + std::string(210, ' '));
  const std::string long_line(300, 'z');
  EXPECT_EQ(read(long_line, "(A)", {RItem(line.data(), 250)}), IoStat::OK);
  EXPECT_EQ(std::string(line.data(), 250), std::string(250, 'z'));
}

// ------------------------------------------------- the list walk on input

class ReadFile : public ::testing::Test {
 protected:
  void open_with(const std::string& text) {
    // Suite and test name: the cases may run in parallel.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& ch : name)
      if (ch == '/') ch = '_';
    path = (test_dir() / ("zorvel_rd_" + name)).string();
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_TRUE(open_old(unit(1), path));
  }
  void TearDown() override {
    close(unit(1));
    std::filesystem::remove(path);
  }
  std::string path;
};

struct WalkCase {
  const char* file;
  const char* fmt;
  int nitems;
  std::vector<float> want;  // the items after the read (all start at -1)
  IoStat st;
  int after;  // the first value of the next record read with "(F8.0)", or -1 at the end
};

class ReadWalk : public ReadFile, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(ReadWalk, Items) {
  const WalkCase& c = GetParam();
  open_with(c.file);
  std::vector<float> v(std::size_t(c.nitems), -1.0f);
  std::vector<RItem> items;
  for (float& x : v) items.emplace_back(x);
  EXPECT_EQ(read(unit(1), c.fmt, std::span<const RItem>(items), ON_END_ERR), c.st) << c.fmt;
  EXPECT_EQ(v, c.want) << c.fmt;
  float next = -1.0f;
  const IoStat st = read(unit(1), "(F8.0)", {next}, ON_END);
  EXPECT_EQ(st == IoStat::END ? -1 : int(next), c.after) << c.fmt;
}

const WalkCase kWalks[] = {
    // The rest of a record is skipped at the end of the statement.
    {"1 2 3\n4\n", "(2F2.0)", 2, {1, 2}, IoStat::OK, 4},
    // "/" starts the next record; several give several records.
    {"1\n2\n3\n4\n", "(F2.0,/,F2.0)", 2, {1, 2}, IoStat::OK, 3},
    {"1\n2\n3\n4\n", "(F2.0,//,F2.0)", 2, {1, 3}, IoStat::OK, 4},
    // A "/" standing before the next data element is still processed.
    {"1\n2\n3\n", "(F2.0,/)", 1, {1}, IoStat::OK, 3},
    // Reversion takes a new record for the outermost group.
    {"9 1 2\n3 4\n5 6\n", "(F2.0,2(F2.0))", 5, {9, 1, 2, 3, 4}, IoStat::OK, 56},
    {"1\n2\n3\n", "(F2.0)", 2, {1, 2}, IoStat::OK, 3},
    {"1234567812345678\n", "(8(F2.0))", 8, {12, 34, 56, 78, 12, 34, 56, 78}, IoStat::OK, -1},
    {" 1   10.  2   20.\n", "(10(I2,F6.0))", 0, {}, IoStat::OK, -1},
    // Skips and short records.
    {"xx 5\n7\n", "(3X,F1.0)", 1, {5}, IoStat::OK, 7},
    {"1\n", "(F2.0,F2.0)", 2, {1, 0}, IoStat::OK, -1},
    // The end of the file inside a statement keeps what was read.
    {"1\n", "(F2.0,/,F2.0)", 2, {1, -1}, IoStat::END, -1},
    {"", "(F2.0)", 1, {-1}, IoStat::END, -1},
    // A statement without items takes one record.
    {"1\n2\n", "(F2.0)", 0, {}, IoStat::OK, 2},
    // A conversion error stops the statement.
    {"1 x 3\n4\n", "(3F2.0)", 3, {1, -1, -1}, IoStat::ERR, 4},
};

INSTANTIATE_TEST_SUITE_P(Formatter, ReadWalk, ::testing::ValuesIn(kWalks),
                         [](const auto& i) { return param_name(i.index, i.param.fmt); });

TEST_F(ReadFile, MixedItemsAndTypeMismatch) {
  open_with(" 102  12.5  2.25\n");
  int n = 0;
  float a = 0, b = 0;
  EXPECT_EQ(read(unit(1), "(I4,2F6.0)", {n, a, b}), IoStat::OK);
  EXPECT_EQ(n, 102);
  EXPECT_EQ(a, 12.5f);
  EXPECT_EQ(b, 2.25f);
  backspace(unit(1));
  try {
    read(unit(1), "(F4.0)", {n});
    FAIL();
  } catch (const Stop& s) {
    EXPECT_EQ(s.status, 2);
    EXPECT_NE(s.text.find("type mismatch"), std::string::npos) << s.text;
  }
  backspace(unit(1));
  EXPECT_THROW(read(unit(1), "(' x',I2)", {n}), Stop);  // no literal on input
}

TEST_F(ReadFile, ErrorWithoutBranchNamesRecordAndFile) {
  open_with("1\n2x\n");
  int i = 0;
  EXPECT_EQ(read(unit(1), "(I2)", {i}), IoStat::OK);
  try {
    read(unit(1), "(I2)", {i}, ON_END);  // only the end branch given
    FAIL();
  } catch (const Stop& s) {
    EXPECT_EQ(s.status, 2);
    EXPECT_EQ(s.text, "zorvel: formatter error: input conversion error (field \"2x\") in record 2 on unit 1 (file " +
                          path + ")");
  }
}

// ---------------------------------------------------------------- free form

struct FreeCase {
  const char* file;
  std::vector<float> want;  // the items after the read (all start at 7)
  IoStat st;
  float after;  // first value of the next free-form read, or -1 at the end
};

class FreeRead : public ReadFile, public ::testing::WithParamInterface<FreeCase> {};

TEST_P(FreeRead, Items) {
  const FreeCase& c = GetParam();
  open_with(c.file);
  std::vector<float> v(c.want.size(), 7.0f);
  std::vector<RItem> items;
  for (float& x : v) items.emplace_back(x);
  EXPECT_EQ(read_free(unit(1), std::span<const RItem>(items), ON_END_ERR), c.st) << c.file;
  EXPECT_EQ(v, c.want) << c.file;
  float next = -1.0f;
  if (read_free(unit(1), {next}, ON_END_ERR) != IoStat::OK) next = -1.0f;
  EXPECT_EQ(next, c.after) << c.file;
}

const FreeCase kFree[] = {
    {"1,,3\n", {1, 7, 3}, IoStat::OK, -1},
    {"1 2 3\n", {1, 2, 3}, IoStat::OK, -1},
    {"  1 ,  2 ,3  \n", {1, 2, 3}, IoStat::OK, -1},
    {"\t1\t2\n", {1, 2}, IoStat::OK, -1},
    {",2,3\n", {7, 2, 3}, IoStat::OK, -1},        // a comma at the start of a record
    {"1,\n,3\n", {1, 7, 3}, IoStat::OK, -1},
    {"3*5\n", {5, 5, 5}, IoStat::OK, -1},
    {"2*,4\n", {7, 7, 4}, IoStat::OK, -1},
    {"2* 4\n", {7, 7, 4}, IoStat::OK, -1},
    {"5*1 9\n", {1, 1}, IoStat::OK, -1},           // copies beyond the items are dropped
    {"1 2/ 3\n4\n", {1, 2, 7}, IoStat::OK, 4},    // "/" ends the read
    {"1/\n", {1, 7}, IoStat::OK, -1},
    {"1\n\n2\n3 4\n5\n", {1, 2, 3}, IoStat::OK, 5},  // into further records; the rest is skipped
    {"1.5+3 2D0 -4e-1 .5\n", {1500, 2, -0.4f, 0.5f}, IoStat::OK, -1},
    {"1 2\n", {1, 2, 7}, IoStat::END, -1},
    {"", {7}, IoStat::END, -1},
    {"1 x 3\n4\n", {1, 7, 7}, IoStat::ERR, 4},
    {"1 1e39\n", {1, 7}, IoStat::ERR, -1},
    {"0*5\n", {7}, IoStat::ERR, -1},
    {"-2*5\n", {7}, IoStat::ERR, -1},
    {"*5\n", {7}, IoStat::ERR, -1},
    {"'abc'\n", {7}, IoStat::ERR, -1},
};

INSTANTIATE_TEST_SUITE_P(Formatter, FreeRead, ::testing::ValuesIn(kFree),
                         [](const auto& i) { return param_name(i.index, i.param.file); });

TEST_F(ReadFile, FreeFormIntegersAndSkippedRecord) {
  open_with("header line\n 1 2 -3 1.5\n 99999999999\n 4 5 6\n");
  EXPECT_EQ(read_free(unit(1), {}), IoStat::OK);  // skips one record
  int a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(read_free(unit(1), {a, b, c, d}, ON_ERR), IoStat::ERR);  // 1.5 is no integer
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, -3);
  EXPECT_EQ(read_free(unit(1), {a}, ON_ERR), IoStat::ERR);  // beyond an integer
  float x = 0;
  EXPECT_EQ(read_free(unit(1), {a, x}), IoStat::OK);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(x, 5.0f);
  FText<4> t;
  try {
    read_free("abc", {t});
    FAIL();
  } catch (const Stop& s) {
    EXPECT_NE(s.text.find("type mismatch"), std::string::npos) << s.text;
  }
}

TEST(FormatterRead, FreeFormTextBuffer) {
  float x = 0, y = 0;
  EXPECT_EQ(read_free("  2.5, 3", {x, y}), IoStat::OK);
  EXPECT_EQ(x, 2.5f);
  EXPECT_EQ(y, 3.0f);
  EXPECT_EQ(read_free("2.5", {x, y}, ON_END), IoStat::END);
  try {
    read_free("2.5", {x, y});
    FAIL();
  } catch (const Stop& s) {
    EXPECT_EQ(s.text, "zorvel: formatter error: end of file on a text buffer");
  }
}

// Malformed records of every kind come back as a condition, never as a crash
// or a hang (the sanitizer build checks the bounds).
TEST(FormatterRead, MalformedRecordsEndCleanly) {
  const char* records[] = {"", ",", ",,,,", "*", "1*", "**", "/", "1e", "1e+", "-", "+.", "1..2", "\x01\x7f\xff"};
  const std::string huge = std::string(5000, '9');
  const std::string tiny = "0." + std::string(5000, '0') + "1";
  std::vector<std::string> all(std::begin(records), std::end(records));
  all.push_back(huge);
  all.push_back(tiny);
  all.push_back("1" + std::string(200, '0') + "E-200");
  for (const std::string& r : all) {
    float f[3] = {0, 0, 0};
    int i = 0;
    read_free(r, {f[0], f[1], f[2]}, ON_END_ERR);
    read(r, "(F15.0,I5,F8.3)", {f[0], i, f[1]}, ON_END_ERR);
    read(r, "(BN,F15.0)", {f[2]}, ON_END_ERR);
  }
  float f = 0;
  EXPECT_EQ(read_free(tiny, {f}), IoStat::OK);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(read_free("1" + std::string(200, '0') + "E-200", {f}), IoStat::OK);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(read_free(huge, {f}, ON_ERR), IoStat::ERR);
}

}  // namespace
}  // namespace zorvel

namespace zorvel {
namespace {

// Seeded random lists and records: every outcome is a value, a condition or
// a formatter error, never a crash or an access out of bounds (the sanitizer
// build checks). Counts stay at one digit so that a list cannot ask for
// millions of records.
TEST(FormatterRobust, RandomListsAndRecords) {
  std::mt19937 rng(99);
  const char* const tokens[] = {"I3", "F8.3", "A", "A2", "2X", "/", "'q'", "(", "2(", ")", ",", ",", ",",
                                "E10.2", "G9.3", "BN", "I2.2", "3", "X", ".", "'", " "};
  const char recchars[] = " 0123456789.+-eEdD,/*x\t";
  int parsed = 0;
  for (int k = 0; k < 20000; ++k) {
    std::string list = "(";
    const int n = 1 + int(rng() % 20);
    for (int j = 0; j < n; ++j) list += tokens[rng() % std::size(tokens)];
    list += ')';
    std::string rec;
    const int m = int(rng() % 30);
    for (int j = 0; j < m; ++j) rec += recchars[rng() % (sizeof recchars - 1)];
    int i = 0;
    float f = 0;
    FText<5> t;
    char out[24];
    try {
      write(TextBuf(out, 24), list, {1, 2.5f, "ab", -3, 1e-3f});
      ++parsed;
    } catch (const Stop& s) {
      EXPECT_EQ(s.status, 2);
      if (s.text.find("bad format list") == std::string::npos) ++parsed;
    }
    try {
      read(rec, list, {i, f, t, i, f}, ON_END_ERR);
    } catch (const Stop& s) {
      EXPECT_EQ(s.status, 2);
    }
    read_free(rec, {f, i, f}, ON_END_ERR);
  }
  EXPECT_GT(parsed, 500);  // a fair share of the lists are valid
}

}  // namespace
}  // namespace zorvel
