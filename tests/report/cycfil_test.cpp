// The CYCLE file from a hand-filled table: blocks of 80 and 132 columns,
// short last blocks, agreement blocks per data set, the closing block and
// a run without cycles.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "report/cycfil.h"
#include "../common/test_dir.h"
#include "mask_stamps.h"

namespace zorvel {
namespace {

std::vector<std::string> file_lines(const std::string& name) {
  std::ifstream f(name);
  std::vector<std::string> out;
  for (std::string l; std::getline(f, l);) out.push_back(l);
  return out;
}

struct Table {
  std::unique_ptr<Records> r = std::make_unique<Records>();
  // m parameter triples, ndset data sets, `cycles` rows; values c + n/100.
  Table(int m, int ndset, int cycles) {
    r->job.NDSET = ndset;
    r->lsq.ICYCLE = cycles;
    CYCTAB& t = r->cyc;
    t.NCOLS = 3 * m + 5 * ndset + 5;
    for (int c = 1; c <= t.NCOLS; ++c) {
      std::ostringstream lab;
      lab << "L" << c;
      t.CYCLAB(c) = lab.str();
      for (int n = 1; n <= cycles; ++n) t.CYCVAL(c, n) = static_cast<float>(c) + 0.01f * static_cast<float>(n);
    }
    for (int k = 1; k <= ndset; ++k) r->ds.DSTITL(k) = "Title " + std::to_string(k);
  }
  std::vector<std::string> write_file(int ncycle, int width) {
    const std::string name = (test_dir() / "cycle.cyc").string();
    open_new(unit(3), name);
    CYCFIL(3, r->lsq.ICYCLE, ncycle, width, r->ds.DSTITL, r->job.NDSET, r->cyc);
    close(unit(3));
    std::vector<std::string> out = file_lines(name);
    if (!out.empty()) {
      out[0] = mask_stamps(out[0]);
    }
    return out;
  }
};

// A title record: one blank, then the title in 70 columns.
std::string title_line(const std::string& title) {
  std::string line = " " + title;
  line.resize(71, ' ');
  return line;
}

TEST(Cycfil, EightyColumnsWithShortLastBlockAndClosing) {
  Table t(3, 1, 2);
  const std::vector<std::string> expected = {
      " DD-MMM-YY    HH:MM:SS",
      "",
      title_line("Title 1"),
      "",
      "",
      "        L1        L2       L3         L4        L5       L6     ",
      "  1 |   1.01000  2.01000  3.01000 |   4.01000  5.01000  6.01000",
      "  2 |   1.02000  2.02000  3.02000 |   4.02000  5.02000  6.02000",
      "",
      "        L7        L8       L9     ",
      "  1 |   7.01000  8.01000  9.01000 |",
      "  2 |   7.02000  8.02000  9.02000 |",
      "",
      "           L10           L11           L12           L13           L14    ",
      "  1 |    10.01000 |    11.01000 |    12.01000 |    13.01000 |    14.01000",
      "  2 |    10.02000 |    11.02000 |    12.02000 |    13.02000 |    14.02000",
      "           L15           L16           L17           L18           L19    ",
      "  1 |    15.01000 |    16.01000 |    17.01000 |    18.01000 |    19.01000",
      "  2 |    15.02000 |    16.02000 |    17.02000 |    18.02000 |    19.02000",
      "",
      "",
      " Forced termination",
      " ==================",
  };
  EXPECT_EQ(t.write_file(5, 0), expected);
}

// Block sizes only: the header of each block, by the labels it carries.
std::vector<std::string> headers(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.find('L') != std::string::npos && l.find('|') == std::string::npos) {
      std::istringstream in(l);
      std::string w, joined;
      while (in >> w) joined += (joined.empty() ? "" : " ") + w;
      out.push_back(joined);
    }
  return out;
}

TEST(Cycfil, BlocksOfEachWidthAndDataSetCount) {
  {
    Table t(7, 1, 3);  // NCOLS 31
    const std::vector<std::string> lines = t.write_file(3, 132);
    EXPECT_EQ(headers(lines), (std::vector<std::string>{"L1 L2 L3 L4 L5 L6 L7 L8 L9 L10 L11 L12",
                                                        "L13 L14 L15 L16 L17 L18 L19 L20 L21",
                                                        "L22 L23 L24 L25 L26", "L27 L28 L29 L30 L31"}));
    EXPECT_EQ(lines[5], "        L1       L2      L3         L4       L5      L6         L7       L8      L9"
                        "         L10      L11     L12    ");
    EXPECT_EQ(lines[6], "  1 |   1.01000 2.01000 3.01000 |   4.01000 5.01000 6.01000 |   7.01000 8.01000 "
                        "9.01000 |  10.0100011.0100012.01000");
    // Every cycle done: the totals end the file, no closing block.
    EXPECT_EQ(lines.back(), "  3 |    27.03000 |    28.03000 |    29.03000 |    30.03000 |    31.03000");
  }
  {
    Table t(7, 1, 1);
    EXPECT_EQ(headers(t.write_file(1, 0)).size(), 6u);  // 3 full, 1 short, 2 agreement
  }
  {
    Table t(2, 2, 1);  // NCOLS 21
    EXPECT_EQ(headers(t.write_file(1, 0)), (std::vector<std::string>{"L1 L2 L3 L4 L5 L6", "L7 L8 L9 L10 L11",
                                                                     "L12 L13 L14 L15 L16", "L17 L18 L19 L20 L21"}));
  }
}

TEST(Cycfil, NoCycleGivesTheHeadAlone) {
  Table t(0, 2, 0);
  t.r->cyc.NCOLS = 0;
  EXPECT_EQ(t.write_file(0, 0), (std::vector<std::string>{" DD-MMM-YY    HH:MM:SS", "", title_line("Title 1"), "",
                                                           title_line("Title 2"), "", ""}));
}

TEST(Cycfil, CycleNumbersAboveNinetyNineShowAsAsterisks) {
  Table t(1, 1, 100);
  const std::vector<std::string> lines = t.write_file(100, 0);
  EXPECT_EQ(lines[6 + 99], " ** |   2.00000  3.00000  4.00000 |");
}

}  // namespace
}  // namespace zorvel

namespace zorvel {
namespace {

// An undefined figure (a NaN in the table) is written in words in the
// number's columns, in the agreement and the parameter blocks alike.
TEST(Cycfil, UndefinedFiguresAreWords) {
  Table t(1, 1, 1);
  t.r->cyc.CYCVAL(2, 1) = std::nanf("");      // a shift
  t.r->cyc.CYCVAL(3 + 3, 1) = std::nanf("");  // Rexp of data set 1
  t.r->cyc.CYCVAL(3 + 5 + 4, 1) = INFINITY;   // total Gof
  const std::vector<std::string> lines = t.write_file(1, 0);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  EXPECT_NE(all.find("  1 |   1.01000undefined  3.01000 |"), std::string::npos) << all;
  EXPECT_NE(all.find("  1 |     4.01000 |     5.01000 |   undefined |     7.01000 |     8.01000"), std::string::npos)
      << all;
  EXPECT_NE(all.find("|    11.01000 |   undefined |"), std::string::npos);
  EXPECT_EQ(all.find('*'), std::string::npos) << all;
}

}  // namespace
}  // namespace zorvel
