/*
 * Finds non-finite values among the calculated reflection and point quantities and ends the run at
 * the first one it meets. For each entry, each check takes the first failing quantity in a fixed
 * order, so one message names one quantity. It then passes that quantity, with the reflection's
 * indices or the point's angle, to out_of_range, which formats the text into 132 characters and
 * stops.
 */
#include "job/chkfin.h"

#include <cmath>
#include <string>

#include "common/formatter.h"
#include "common/stop.h"

namespace zorvel {

namespace {


[[noreturn]] void out_of_range(const char* fmt, std::initializer_list<WItem> items) {
  FText<132> text;
  write(TextBuf(text), fmt, items);
  stop(std::string(text.trim()));
}

}  // namespace

void check_reflections(const Records& r, int k, int p, int first, int n, bool intensities) {
  const REFLS& rf = r.rf;
  for (int i = first; i < first + n; ++i) {
    const char* what = nullptr;
    if (!std::isfinite(rf.RFTHET(i, k))) what = " Bragg angle out of range: reflection";
    else if (!std::isfinite(rf.RFFWHM(i, k))) what = " Peak width out of range: reflection";
    else if (!std::isfinite(rf.RFLP(i, k))) what = " Lorentz-polarisation factor out of range: reflection";
    if (intensities && !what) {
      // F*F is computed in float, so finite A and B can still overflow: A = 2e19 gives A*A = 4e38,
      // above the float maximum of about 3.4e38, which is infinite.
      const float a = rf.RFA(i, k), b = rf.RFB(i, k);
      if (!std::isfinite(a) || !std::isfinite(b)) what = " Structure factor out of range: reflection";
      else if (!std::isfinite(a * a + b * b)) what = " F*F out of range: reflection";
      else if (!std::isfinite(rf.RFICAL(i, k))) what = " Intensity out of range: reflection";
    }
    // The reflection number is counted from `first`: with first 11, i = 11 is reported as
    // reflection 1.
    if (what)
      out_of_range("(A,I5,A,3I4,A,I2,A,I2)", {what, i - first + 1, " (h k l", rf.RFHKL(1, i, k), rf.RFHKL(2, i, k),
                                              rf.RFHKL(3, i, k), "), phase", p, ", data set", k});
  }
}

void check_points(const Records& r, int k) {
  const POINTS& pt = r.pt;
  int i0 = 1;
  // i0 is the global index of data set k's first point: with NPTS(1) = 1000, data set 2 starts at
  // 1001. The point number in the message stays local to the data set.
  for (int j = 1; j < k; ++j) i0 += r.ds.NPTS(j);
  for (int i = 1; i <= r.ds.NPTS(k); ++i) {
    const int g = i0 + i - 1;
    const char* what = nullptr;
    if (!std::isfinite(pt.YBKG(g))) what = " Background out of range at point";
    else if (!std::isfinite(pt.YCALC(g)) || !std::isfinite(pt.YOBS(g) - pt.YCALC(g)))
      what = " Calculated intensity out of range at point";
    if (what) out_of_range("(A,I6,A,F10.4,A,I2)", {what, i, " (2theta =", pt.TTH(g), "), data set", k});
  }
}

}  // namespace zorvel
