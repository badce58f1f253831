// The cell check: one table of cells by Laue class with the lines expected.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "symmetry/chkcel.h"

namespace zorvel {
namespace {

const float GAMMA_UP = std::nextafter(120.0f, 200.0f);

struct CellCase {
  int laue;
  float cell[6];
  std::vector<std::string> errors;
};

const CellCase CELLS[] = {
    {1, {3, 4, 5, 70, 80, 100}, {}},
    {6, {3, 3, 5, 90, 90, 120}, {}},
    {6, {3, 3, 5, 90, 90, GAMMA_UP}, {"ERROR: Gamma not equal 120 degrees"}},  // next float above 120
    {11, {5.43f, 5.43f, 5.44f, 90, 90, 90}, {"ERROR: a, b and c are not equal"}},
    {10, {5.43f, 5.43f, 5.43f, 90, 90, 90}, {}},
    {13, {5, 5, 5, 60, 60, 61}, {"ERROR: Alpha, beta and gamma are not equal"}},
    {14, {5, 5, 6, 80, 80, 80}, {"ERROR: a, b and c are not equal"}},
    {12, {5, 6, 7, 90, 95, 90}, {}},
    {2, {5, 6, 7, 90, 95, 90}, {"ERROR: Beta not equal 90 degrees"}},
    {2, {5, 6, 7, 90, 90, 95}, {}},
    {12, {5, 6, 7, 90, 90, 95}, {"ERROR: Gamma not equal 90 degrees"}},
    {3, {3, 4, 5, 90, 90, 89}, {"ERROR: Gamma not equal 90 degrees"}},
    {5, {3, 3.1f, 5, 90, 90, 90}, {"ERROR: a not equal b "}},
    {15, {3, 4, 5, 91, 92, 119},
     {"ERROR: Alpha not equal 90 degrees", "ERROR: Beta not equal 90 degrees", "ERROR: Gamma not equal 120 degrees",
      "ERROR: a not equal b "}},
    {11, {1, 2, 3, 91, 92, 93},
     {"ERROR: Alpha not equal 90 degrees", "ERROR: Beta not equal 90 degrees", "ERROR: Gamma not equal 90 degrees",
      "ERROR: a, b and c are not equal"}},
};

TEST(ChkcelCells, ErrorLinesByLaueClass) {
  for (const CellCase& c : CELLS) {
    std::string out;
    attach_report(&out);
    const int n = CHKCEL(c.cell, c.laue);
    attach_report(nullptr);
    std::string want;
    for (const auto& e : c.errors) want += "\n  " + e + "\n";
    EXPECT_EQ(n, static_cast<int>(c.errors.size())) << "Laue class " << c.laue;
    EXPECT_EQ(out, want) << "Laue class " << c.laue;
  }
}

}  // namespace
}  // namespace zorvel
