#include "job/rdmeas.h"

#include <cmath>

#include "common/ftext.h"
#include "common/stop.h"
#include "common/rdtag.h"

namespace zorvel {

namespace {

[[noreturn]] void read_error() { stop(" Error reading data file"); }

// Takes one point under the window and capacity rules; false when the
// reading ends (the point lies above the window, or the capacity is reached).
bool take(MeasTake& p, float t, float y, float var, const float* bkg) {
  if (p.whi > 0.0f) {
    if (t < p.wlo) return true;
    if (t > p.whi) return false;
  }
  ++p.n;
  if (p.n <= p.tth.n) {
    p.tth(p.n) = t;
    p.yobs(p.n) = y;
    p.yvar(p.n) = var;
    if (bkg) p.ybkg(p.n) = *bkg;
  }
  if (p.n == 1) p.first = t;
  p.last = t;
  p.full = p.n >= p.cap;
  return !p.full;
}

// After the capacity: whether a point at 2-theta t would still be taken.
bool within(const MeasTake& p, float t) { return p.whi <= 0.0f || t <= p.whi; }

float grid(float first, float step, int j) {
  return static_cast<float>(static_cast<double>(first) + (j - 1) * static_cast<double>(step));
}

bool is_key(std::string_view f) {
  return f == "DAT" || f == "DUO" || f == "NEU" || f == "dat" || f == "duo" || f == "neu";
}

}  // namespace

void RDDAT(Unit& u, MeasTake& pts) {
  for (;;) {
    float t = 0.0f, y = 0.0f, sig = 0.0f, bkg = 0.0f;
    const IoStat st = read_free(u, {t, y, sig, bkg}, ON_END_ERR);
    if (st == IoStat::END) return;
    if (st == IoStat::ERR) read_error();
    if (sig <= 0.0f) sig = 1.0f;
    const float var = sig * sig;
    if (!std::isfinite(t) || !std::isfinite(y) || !std::isfinite(var) || !std::isfinite(bkg)) read_error();
    if (!take(pts, t, y, var, &bkg)) break;
  }
  if (pts.full) {
    float t = 0.0f, y = 0.0f, sig = 0.0f, bkg = 0.0f;
    pts.left = read_free(u, {t, y, sig, bkg}, ON_END_ERR) == IoStat::OK && within(pts, t);
  }
}

void RDDUO(Unit& u, float first, float step, int count, MeasTake& pts) {
  float v[8];
  const RItem items[8] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  for (int j0 = 0; j0 < count; j0 += 8) {
    const int k = count - j0 < 8 ? count - j0 : 8;
    // No end-of-file branch: a file short of its announced values is the
    // record reader's failure.
    if (read(u, "(8(F7.0,1X))", std::span(items, k), ON_ERR) != IoStat::OK) read_error();
    for (int m = 0; m < k; ++m) {
      if (!std::isfinite(v[m])) read_error();
      if (!take(pts, grid(first, step, j0 + m + 1), v[m], v[m] == 0.0f ? 1.0f : v[m], nullptr)) {
        pts.left = pts.full && j0 + m + 1 < count && within(pts, grid(first, step, j0 + m + 2));
        return;
      }
    }
  }
}

void RDNEU(Unit& u, float first, float step, int count, MeasTake& pts) {
  int c[10];
  float v[10];
  const RItem items[20] = {c[0], v[0], c[1], v[1], c[2], v[2], c[3], v[3], c[4], v[4],
                           c[5], v[5], c[6], v[6], c[7], v[7], c[8], v[8], c[9], v[9]};
  for (int j0 = 0; j0 < count; j0 += 10) {
    const int k = count - j0 < 10 ? count - j0 : 10;
    if (read(u, "(10(I2,F6.0))", std::span(items, 2 * k), ON_ERR) != IoStat::OK) read_error();
    for (int m = 0; m < k; ++m) {
      if (!std::isfinite(v[m])) read_error();
      // A value summed over n counters has the variance value / n.
      const float var = v[m] == 0.0f ? 1.0f : c[m] == 0 ? v[m] : static_cast<float>(static_cast<double>(v[m]) / c[m]);
      if (!take(pts, grid(first, step, j0 + m + 1), v[m], var, nullptr)) {
        pts.left = pts.full && j0 + m + 1 < count && within(pts, grid(first, step, j0 + m + 2));
        return;
      }
    }
  }
}

void RDMEAS(Unit& u, int cap, std::string_view name, float& tthmin, float& tthmax, float& step, float& temper,
            int& npts, Slice<float> tth, Slice<float> yobs, Slice<float> yvar, Slice<float> ybkg) {
  Unit& u6 = unit(6);
  if (!open_old(u, name)) stop(" Cannot open data file");
  int nline = 0;
  float val[8];
  FieldText txt[8];
  for (;;) {
    int nfield = 0;
    int status = 1;
    RDTAG(u, BLANK_TAG, NO_STOP, val, txt, 8, nfield, nline, status);
    if (status == RDEOF) stop(" Data file is empty");
    if (is_key(txt[0].view().substr(0, 3))) {
      if (nfield == 8) break;
      continue;  // a key line of another length is passed over unechoed
    }
    backspace(u);
    FText<70> title;
    const IoStat st = read(u, "(A)", {title}, ON_END_ERR);
    if (st == IoStat::END) stop(" Data file is empty");
    if (st == IoStat::ERR) read_error();
    write(u6, "(2X,2A)", {"Title: ", title});
  }
  for (int i = 2; i <= 5; ++i)
    if (real_overflows(txt[i].view().substr(0, 15))) read_error();
  const float first = val[2], last = val[4];
  step = val[3];
  temper = val[5];
  if (!std::isfinite(first) || !std::isfinite(last) || !std::isfinite(step) || !std::isfinite(temper)) read_error();

  const char layout = static_cast<char>(txt[0].c[1] | 0x20);  // a, u or e
  // The announced count; the grid layouts cannot be read without a step.
  const double q = step > 0.0f ? (static_cast<double>(last) - first) / step : 0.0;
  if (layout != 'a' && (step <= 0.0f || std::fabs(q) > 1e9)) read_error();
  const long announced = step > 0.0f && std::fabs(q) <= 1e9 ? std::lround(q) + 1 : 0;
  npts = static_cast<int>(announced);

  MeasTake pts{tth, yobs, yvar, ybkg, cap, tthmin, tthmax};
  if (layout == 'u')
    RDDUO(u, first, step, npts, pts);
  else if (layout == 'e')
    RDNEU(u, first, step, npts, pts);
  else
    RDDAT(u, pts);
  close(u);
  // Later stages need at least one point of the data set.
  if (pts.n == 0) stop(" Data file is empty");
  npts = pts.n;
  tthmin = pts.first;
  tthmax = pts.last;
  write(u6, "(2X,A,F12.6,A,F12.4,/,2X,A,F12.5,A,F12.5,/,2X,A,I5)",
        {"stepwidth = ", step, "    temperature = ", temper, "2theta minimum = ", tthmin,
         "    2theta maximum = ", tthmax, "Number of values = ", npts});
  // The rest of the file lies beyond the room of the point arrays.
  if (pts.left) {
    std::string_view fn = name;
    while (!fn.empty() && (fn.back() == ' ' || fn.back() == '\0')) fn.remove_suffix(1);
    write(u6, "(2X,3A,/,11X,A,I6,A,F12.5)",
          {"WARNING: Data file ", fn, " holds more points than are allowed;", "points taken:", npts,
           ", the last at 2theta =", tthmax});
  }
}

}  // namespace zorvel
