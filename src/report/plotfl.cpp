/*
 * Writes the fitted pattern to a plot file. A header line gives the first and last shifted
 * 2-theta, the step, the temperature and the point count. Each point then gets one line: TTH
 * shifted by POLVAL(TTH, DSPAR, 3), observed, calculated, difference and background. Points with
 * negative PTFLAG get zeros in the last three columns, and at most maxpts points are written.
 */
#include "report/plotfl.h"

#include "common/formatter.h"
#include "refine/posfwh.h"
#include "report/opnout.h"

namespace zorvel {

void PLOTFL(int u, std::string_view name, std::string_view title, float STEP, float TEMPER, const float* DSPAR,
            const float* YOBS, const float* YCALC, const float* YBKG, const float* TTH, const int* PTFLAG, int NPTS,
            int maxpts) {
  Unit& un = unit(u);
  OPNOUT(un, name, title, " Cannot open plotfile");
  const int n = NPTS < maxpts ? NPTS : maxpts;
  auto corrected = [&](int i) { return TTH[i - 1] + POLVAL(TTH[i - 1], DSPAR, 3); };
  const float first = n >= 1 ? corrected(1) : 0.0f;
  const float last = n >= 1 ? corrected(n) : 0.0f;
  write(un, "(A,F15.4,F12.4,F15.4,F15.2,I10)", {"ZOR", first, STEP, last, TEMPER, n});
  for (int i = 1; i <= n; ++i) {
    const float x = corrected(i);
    if (PTFLAG[i - 1] < 0)
      write(un, "(F12.4,4(1X,F12.0))", {x, YOBS[i - 1], 0.0f, 0.0f, 0.0f});
    else
      write(un, "(F12.4,4(1X,F12.0))", {x, YOBS[i - 1], YCALC[i - 1], YOBS[i - 1] - YCALC[i - 1], YBKG[i - 1]});
  }
  close(un);
}

}  // namespace zorvel
