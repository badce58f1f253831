// Structure-factor listing.

#include <gtest/gtest.h>

#include <string>

#include "common/formatter.h"
#include "report/sflist.h"

namespace zorvel {
namespace {

// Holds two reflections in the seven-value layout. F*F = A² + B², so -41.5 and 3.25 give 1732.812.
struct Listing {
  int hkl[2][7] = {{1, 1, 1, 0, 1, 8, 1}, {2, 0, 0, 1, 2, 6, 1}};
  float theta[2] = {0.2382f, 0.2766f};
  float lp[2] = {22.5f, 16.25f};
  // F000 holds the A and B of the row numbered 0: 108.25² + 4.5² = 11738.312.
  float f000[2] = {108.25f, 4.5f};
  float a[2] = {-41.5f, 97.125f};
  float b[2] = {3.25f, 0.0f};
  // The listed intensity is ical divided by scale: 2000 / 4 = 500 and 12000 / 4 = 3000. A scale of
  // 1 lists ical itself, and a scale of zero lists 0.
  float ical[2] = {2000.0f, 12000.0f};
  // Magnetic positions are h + m q, so the order-1 reflection (2,0,0) lists as 2.5, 0.0, 0.3.
  float q[3] = {0.5f, 0.0f, 0.3f};

  // n limits how many reflections are listed. The F(000) row is still printed in the ordinary and
  // modulated layouts when n is 1.
  std::string run(int kind, float scale, int n = 2) {
    std::string rep;
    attach_report(&rep);
    SFLIST(6, kind, q, &hkl[0][0], theta, lp, f000, a, b, ical, scale, n, 2500);
    attach_report(nullptr);
    return rep;
  }
};

TEST(Sflist, OrdinaryPhase) {
  Listing l;
  EXPECT_EQ(l.run(0, 4.0f),
            "   Nr. Co.     h   k   l    Mult        2-Theta       Lopo             A              B"
            "             F*F       Intensity\n"
            "     0   1     0   0   0       1         0.0000      0.0000        108.250          4.500"
            "      11738.312          0.000\n"
            "     1   1     1   1   1       8        27.2957     22.5000        -41.500          3.250"
            "       1732.812        500.000\n"
            "     2   2     2   0   0       6        31.6960     16.2500         97.125          0.000"
            "       9433.266       3000.000\n");
}

TEST(Sflist, ModulatedAndMagneticLayouts) {
  Listing l;
  const std::string mod = l.run(1, 1.0f, 1);
  EXPECT_EQ(mod,
            "   Nr. Co.     h   k   l   n    Mult        2-Theta       Lopo             A              B"
            "             F*F       Intensity\n"
            "     0   1     0   0   0   0       1         0.0000      0.0000        108.250          4.500"
            "      11738.312          0.000\n"
            "     1   1     1   1   1   0       8        27.2957     22.5000        -41.500          3.250"
            "       1732.812       2000.000\n");
  // Magnetic: positions h + m q, no F(000) line, a zero scale lists 0.
  const std::string mag = l.run(2, 0.0f);
  EXPECT_EQ(mag,
            "   Nr. Co.      H     K     L     Mult        2-Theta       Lopo            P*P"
            "            F*F       Intensity\n"
            "     1   1     1.0   1.0   1.0       8        27.2957     22.5000        -41.500"
            "          3.250          0.000\n"
            "     2   2     2.5   0.0   0.3       6        31.6960     16.2500         97.125"
            "          0.000          0.000\n");
}

}  // namespace
}  // namespace zorvel
