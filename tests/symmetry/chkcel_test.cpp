// The cell check: one table of cells by Laue class with the lines expected.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "symmetry/chkcel.h"

namespace zorvel {
namespace {

// Checks the cell checks against one table. For each case, CHKCEL runs with the report attached to
// a string, and both its count and the exact text must match the listed lines. The second test
// calls CELREL with e.s.d.s, collects its lines through a callback, and requires the report to
// stay empty. GAMMA_UP is the smallest float above 120. CHKCEL reports it as not 120, while CELREL
// with zero e.s.d.s lets it pass.
const float GAMMA_UP = std::nextafter(120.0f, 200.0f);

// The errors are listed in the order they are written. An empty list means the cell fits its
// class, so CHKCEL must return 0 and write nothing.
struct CellCase {
  int laue;
  float cell[6];
  std::vector<std::string> errors;
};

// The last two rows break every relation of their class at once, which fixes the order: the alpha,
// beta and gamma lines come first, then the axis relation.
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
    // Detaching right after the call keeps each case's lines out of the next case and out of other
    // tests.
    attach_report(nullptr);
    std::string want;
    // Each line is framed by its own newlines, so for lines e1 and e2 the text is "\n  e1\n\n
    // e2\n", with a blank line between messages.
    for (const auto& e : c.errors) want += "\n  " + e + "\n";
    EXPECT_EQ(n, static_cast<int>(c.errors.size())) << "Laue class " << c.laue;
    EXPECT_EQ(out, want) << "Laue class " << c.laue;
  }
}

// With e.s.d.s the relations hold within 3 e.s.d.s of the difference (and
// four float steps of roundoff); the report is left alone.
TEST(ChkcelCells, RelationsWithinTheEsds) {
  struct Case {
    const char* what;
    int laue;
    float cell[6], esd[6];
    std::vector<std::string> errors;
  };
  // The first two rows fall on either side of the bound: a difference of 0.0125 against 3 * 0.0001
  // = 0.0003 fails, and 0.0002 against 0.0003 passes.
  const Case cases[] = {
      {"cubic a off b and c by 0.0125, e.s.d. 0.0001 (hand: 0.0125 > 3 * 0.0001)", 11,
       {5.6375f, 5.65f, 5.65f, 90, 90, 90}, {0.0001f, 0, 0, 0, 0, 0}, {"ERROR: a, b and c are not equal"}},
      {"cubic a off by 2 e.s.d.s", 11, {5.6498f, 5.65f, 5.65f, 90, 90, 90}, {0.0001f, 0, 0, 0, 0, 0}, {}},
      {"gamma one float step above 120, not refined", 9, {3, 3, 5, 90, 90, GAMMA_UP}, {0, 0, 0, 0, 0, 0}, {}},
      {"gamma 0.01 above 120, e.s.d. 0.001", 9, {3, 3, 5, 90, 90, 120.01f}, {0, 0, 0, 0, 0, 0.001f},
       {"ERROR: Gamma not equal 120 degrees"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    attach_report(&out);
    std::vector<std::string> got;
    // The lambda copies each C string into got at once, so the lines outlive the call.
    const int n = CELREL(c.cell, c.esd, c.laue, [&](const char* t) { got.emplace_back(t); });
    attach_report(nullptr);
    EXPECT_EQ(got, c.errors);
    EXPECT_EQ(n, static_cast<int>(c.errors.size()));
    // An empty report shows that CELREL gives its lines only to the callback.
    EXPECT_EQ(out, "");
  }
}

}  // namespace
}  // namespace zorvel
