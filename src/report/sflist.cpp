// Structure-factor listing (job type 3).

#include "report/sflist.h"

#include "common/formatter.h"
#include "crystal/reccel.h"

namespace zorvel {

void SFLIST(int u, int PHKIND, const float* q, const int* RFHKL, const float* RFTHET,
            const float* RFLP, const float* F000, const float* RFA, const float* RFB,
            const float* RFICAL, float scale, int NREFPH, int maxref) {
  Unit& out = unit(u);
  // F000 holds A and B of the 000 term; its F*F fills the leading pseudo-reflection line.
  const float a0 = F000[0], b0 = F000[1];
  const float ff0 = a0 * a0 + b0 * b0;
  const int n = NREFPH < maxref ? NREFPH : maxref;
  // Intensities are divided by the scale, and a scale of 0 lists 0 instead of dividing by zero.
  auto intensity = [&](int i) { return scale != 0.0f ? RFICAL[i] / scale : 0.0f; };

  if (PHKIND == 1) {
    write(out, "(2X,3A)",
          {" Nr. Co.     h   k   l   n    Mult", "        2-Theta       Lopo             A              B",
           "             F*F       Intensity"});
    // The F(000) line has number 0, Co. 1, all indices zero and multiplicity 1, with angle, LP and
    // intensity all zero.
    write(out, "(2X,2I4,2X,4I4,I8,3X,2F12.4,4F15.3)",
          {0, 1, 0, 0, 0, 0, 1, 0.0f, 0.0f, a0, b0, ff0, 0.0f});
    for (int i = 0; i < n; ++i) {
      // Record i is 0-based here: its seven integers start at 7*i, with indices at 0..3, Co. at 4
      // and multiplicity at 5.
      const int* h = RFHKL + 7 * i;
      const float a = RFA[i], b = RFB[i];
      write(out, "(2X,2I4,2X,4I4,I8,3X,2F12.4,4F15.3)",
            {i + 1, h[4], h[0], h[1], h[2], h[3], h[5], RFTHET[i] * 114.59155f, RFLP[i], a, b,
             a * a + b * b, intensity(i)});
    }
  } else if (PHKIND == 2) {
    // The magnetic layout has no F(000) line. RFA and RFB are printed as they are under the P*P
    // and F*F headings, with no squaring.
    write(out, "(2X,3A)",
          {" Nr. Co.      H     K     L     Mult", "        2-Theta       Lopo            P*P",
           "            F*F       Intensity"});
    for (int i = 0; i < n; ++i) {
      const int* h = RFHKL + 7 * i;
      float hr[3];
      // Magnetic rows show the real position h + m q, built from the four indices and q.
      SATPOS(h[0], h[1], h[2], h[3], q, hr);
      write(out, "(2X,2I4,2X,3F6.1,I8,3X,2F12.4,3F15.3)",
            {i + 1, h[4], hr[0], hr[1], hr[2], h[5], RFTHET[i] * 114.59155f, RFLP[i], RFA[i], RFB[i],
             intensity(i)});
    }
  } else {
    write(out, "(2X,3A)",
          {" Nr. Co.     h   k   l    Mult", "        2-Theta       Lopo             A              B",
           "             F*F       Intensity"});
    // The ordinary F(000) line is the modulated one without the fourth index.
    write(out, "(2X,2I4,2X,3I4,I8,3X,2F12.4,4F15.3)",
          {0, 1, 0, 0, 0, 1, 0.0f, 0.0f, a0, b0, ff0, 0.0f});
    for (int i = 0; i < n; ++i) {
      const int* h = RFHKL + 7 * i;
      const float a = RFA[i], b = RFB[i];
      write(out, "(2X,2I4,2X,3I4,I8,3X,2F12.4,4F15.3)",
            {i + 1, h[4], h[0], h[1], h[2], h[5], RFTHET[i] * 114.59155f, RFLP[i], a, b,
             a * a + b * b, intensity(i)});
    }
  }
}

}  // namespace zorvel
