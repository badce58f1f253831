#include "job/rdbkg.h"

#include <cmath>

#include "common/ftext.h"
#include "common/stop.h"

namespace zorvel {

namespace {

// The marker: "EXC" or "exc" wholly within the first 20 columns.
bool is_marker(const FText<20>& head) {
  for (int c = 0; c + 3 <= 20; ++c) {
    const std::string_view w(head.c + c, 3);
    if (w == "EXC" || w == "exc") return true;
  }
  return false;
}

}  // namespace

void RDBKG(Unit& u, std::string_view name, Slice<float> bgtth, Slice<float> bgint, int& nbgpt, int bgcap,
           Slice2<float, 2> excl, int& nexcl, int exccap) {
  Unit& u6 = unit(6);
  if (!open_old(u, name)) stop(" Cannot open background data file\n" + open_failure());
  FText<70> title;
  read(u, "(A)", {title});
  write(u6, "(2X,A,A)", {"Title: ", title});

  int count = 0;
  bool marker = false;
  for (;;) {
    FText<20> head;
    const IoStat st = read(u, "(A)", {head}, ON_END_ERR);
    if (st == IoStat::END) break;
    if (st == IoStat::ERR) stop(" Error reading background data");
    if (is_marker(head)) {
      marker = true;
      break;
    }
    ++count;
    if (count > bgcap) {
      write(u6, "(2X,A,I3,/,2X,A,I3,A)",
            {"Number of background data > ", bgcap, "Only ", bgcap, " background data are allowed"});
      stop();
    }
    backspace(u);
    float t = 0.0f, y = 0.0f;
    // The end of the file inside a point is the record reader's failure.
    if (read_free(u, {t, y}, ON_ERR) != IoStat::OK || !std::isfinite(t) || !std::isfinite(y))
      stop(" Error reading background data");
    bgtth(count) = t;
    bgint(count) = y;
  }
  nbgpt = count;
  write(u6, "(2X,A,I3)", {"Number of background data = ", nbgpt});

  if (marker) {
    int nreg = 0;
    for (;;) {
      float from = 0.0f, to = 0.0f;
      const IoStat st = read_free(u, {from, to}, ON_END_ERR);
      if (st == IoStat::END) break;  // a pair cut short by the end is dropped
      if (st == IoStat::ERR || !std::isfinite(from) || !std::isfinite(to)) stop(" Error reading excluded regions");
      ++nreg;
      if (nreg > exccap) {
        write(u6, "(2X,A,I3,/,2X,A,I3,A)", {"Number of excluded regions > ", exccap, "Only ", exccap, " are allowed"});
        stop();
      }
      excl(1, nreg) = from;
      excl(2, nreg) = to;
    }
    nexcl = nreg;
  }
  write(u6, "(2X,A,I2)", {"Number of excluded regions = ", nexcl});
  close(u);
  // Nothing to interpolate from.
  if (nbgpt == 0) stop(" No background data in background data file");
}

void BKGLIN(Slice<float> bgtth, Slice<float> bgint, int nbgpt, Slice<float> tth, Slice<float> ybkg, int n) {
  if (nbgpt <= 0 || n <= 0) return;
  const int m = nbgpt;
  // Constant continuation applies only where no background point lies beyond
  // the measured range on that side.
  bool flat_below = true, flat_above = true;
  for (int i = 1; i <= m; ++i) {
    if (bgtth(i) < tth(1)) flat_below = false;
    if (bgtth(i) > tth(n)) flat_above = false;
  }
  // Segment i joins background points i and i+1; the cursor only moves
  // forward, passing over segments of zero width.
  int i = 1;
  for (int j = 1; j <= n; ++j) {
    const float x = tth(j);
    if (flat_below && x < bgtth(1)) {
      ybkg(j) = bgint(1);
      continue;
    }
    if (flat_above && x > bgtth(m)) {
      ybkg(j) = bgint(m);
      continue;
    }
    if (m == 1) {
      ybkg(j) = bgint(1);
      continue;
    }
    while (i < m - 1 && (x > bgtth(i + 1) || bgtth(i + 1) == bgtth(i))) ++i;
    const float dx = bgtth(i + 1) - bgtth(i);
    const float slope = (bgint(i + 1) - bgint(i)) / dx;
    if (dx == 0.0f || !std::isfinite(slope)) {
      ybkg(j) = bgint(i + 1);  // only the last segment can be left without width
      continue;
    }
    ybkg(j) = static_cast<float>(bgint(i) + (static_cast<double>(x) - bgtth(i)) * slope);
  }
}

}  // namespace zorvel
