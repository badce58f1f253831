#include <gtest/gtest.h>

#include <ctime>
#include <ostream>
#include <string>

#include "common/formatter.h"
#include "common/stop.h"
#include "job/outnam.h"
#include "../common/param_name.h"

namespace zorvel {
namespace {

struct NameCase {
  const char* inpfil;
  const char* ext;
  int number;
  const char* name;
};

// Worked by hand from the naming rule: the stem is the name without its
// directory and without the part from its last "." on (blanks kept); the
// number only when above 0.
const NameCase kNames[] = {
    {"run.inp", "cyc", 0, "run.cyc"},
    {"C:\\data\\my run.inp", "plt", 2, "my run2.plt"},
    {"my garnet.inp", "cyc", 0, "my garnet.cyc"},
    {"data/test.old.inp", "hkl", 0, "test.old.hkl"},
    {"run", "kof", 3, "run3.kof"},
    {"../run", "cyc", 0, "run.cyc"},        // a "." of the directory part is no extension
    {"./run1", "plt", 0, "run1.plt"},
    {"./run2", "plt", 0, "run2.plt"},
    {"runs.v2/garnet", "cyc", 0, "garnet.cyc"},
    {"run.", "cyc", 0, "run.cyc"},
    {"run.inp", "plt", 12, "run12.plt"},
    {"run.inp", "plt", 1000, "run1000.plt"},
    {"run.inp", "plt", -1, "run.plt"},
    {"[user.dir]run.inp", "res", 1, "run1.res"},
    {" a b .inp", "hkl", 0, " a b .hkl"},
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.inpfil << " " << c.ext << " " << c.number; }

class OutnamTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutnamTable, BuildsNameAndLength) {
  const NameCase& c = GetParam();
  FText<80> inp;
  inp.set(c.inpfil);
  FText<80> name;
  name.set("stale contents that must go");
  int len = -1;
  OUTNAM(name, inp, c.ext, len, c.number);
  const std::string want = c.name;
  EXPECT_EQ(len, static_cast<int>(want.size()));
  EXPECT_EQ(std::string(name.view()), want + std::string(80 - want.size(), ' '));
}

INSTANTIATE_TEST_SUITE_P(Names, OutnamTable, ::testing::ValuesIn(kNames), [](const auto& i) {
  return param_name(i.index, ::testing::PrintToString(i.param));
});

// A stem of 76 characters plus ".cyc" fills the 80 characters exactly; one
// character more cannot be held and ends the run with a message.
TEST(Outnam, LongestNameFitsAndLongerOneStops) {
  FText<80> inp, name;
  int len = 0;
  inp.set(std::string(76, 'x') + ".inp");
  OUTNAM(name, inp, "cyc", len, 0);
  EXPECT_EQ(len, 80);
  EXPECT_EQ(name.view().substr(76), ".cyc");

  std::string report;
  attach_report(&report);
  inp.set(std::string(76, 'x') + ".inp");
  EXPECT_THROW(OUTNAM(name, inp, "plt", len, 2), Stop);
  inp.set(std::string(80, 'x'));  // no "." at all: the stem is all 80
  EXPECT_THROW(OUTNAM(name, inp, "cyc", len, 0), Stop);
  attach_report(nullptr);
  EXPECT_NE(report.find("Output file name too long. Only 80 characters are allowed."), std::string::npos)
      << report;
}

struct ClockCase {
  int year, month, day, hour, minute, second;
  const char* date;
  const char* time;
};

const ClockCase kClocks[] = {
    {2007, 3, 5, 8, 4, 9, "05-Mar-07", "08:04:09"},
    {1999, 12, 31, 23, 59, 59, "31-Dec-99", "23:59:59"},
    {2000, 1, 1, 0, 0, 0, "01-Jan-00", "00:00:00"},
    {2026, 10, 14, 12, 30, 5, "14-Oct-26", "12:30:05"},
};

TEST(Dattim, LayoutsFromAFixedClock) {
  for (const ClockCase& c : kClocks) {
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    FText<9> date;
    FText<8> time;
    DATTIM(date, time, t);
    EXPECT_EQ(date.view(), c.date);
    EXPECT_EQ(time.view(), c.time);
  }
}

// The clock itself: only the shape of the texts can be checked.
TEST(Dattim, ClockGivesTheLayouts) {
  FText<9> date;
  FText<8> time;
  DATTIM(date, time);
  const std::string d(date.view()), t(time.view());
  EXPECT_EQ(d[2], '-');
  EXPECT_EQ(d[6], '-');
  EXPECT_EQ(t[2], ':');
  EXPECT_EQ(t[5], ':');
}

TEST(Wrline, WritesWithoutTrailingBlanks) {
  struct Case {
    std::string line;
    bool unset;  // a field never set: zero characters
    std::string record;
  };
  const Case cases[] = {
      {"  Data file: x.dat", false, "  Data file: x.dat"},  // 18 characters, leading blanks kept
      {"", false, " "},                                     // a blank line is one blank
      {"", true, " "},
      {std::string(131, 'a') + "b", false, std::string(131, 'a') + "b"},
      {" x  y ", false, " x  y"},
  };
  for (const Case& c : cases) {
    FText<132> line;
    if (!c.unset) line.set(c.line);
    std::string report;
    attach_report(&report);
    WRLINE(unit(6), line);
    attach_report(nullptr);
    EXPECT_EQ(report, c.record + "\n") << "line \"" << c.line << "\"";
  }
}

}  // namespace
}  // namespace zorvel
