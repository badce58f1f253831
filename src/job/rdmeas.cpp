#include "job/rdmeas.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/ftext.h"
#include "common/stop.h"
#include "common/rdtag.h"

namespace zorvel {

namespace {

std::string_view trim(std::string_view n) {
  while (!n.empty() && (n.back() == ' ' || n.back() == '\0')) n.remove_suffix(1);
  return n;
}

[[noreturn]] void read_error() { stop(" Error reading data file"); }

// The stop of a faulty line: the message and, on its second line, the file,
// the line and what is wrong.
[[noreturn]] void line_error(const MeasFile& f, long line, const std::string& what) {
  stop(" Error reading data file\n" + std::string(trim(f.name)) + ", line " + std::to_string(line) + ": " + what);
}

std::string number(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", static_cast<double>(v));
  return b;
}

void warn(const MeasFile& f, long line, const std::string& what) {
  write(unit(6), "(2X,3A,I6,2A)", {"WARNING: Data file ", trim(f.name), ", line ", static_cast<int>(line), ": ", what});
}

// Takes one point under the window rules; false when the point lies above
// the window, which ends the reading. A point past the capacity or the room
// of the arrays is counted, not stored, so that the driver's check of the
// total refuses the pattern instead of fitting a cut one.
bool take(MeasTake& p, float t, float y, float var, const float* bkg) {
  if (p.seen++ == 0) p.seen_first = t;
  p.seen_last = t;
  if (p.whi > 0.0f) {
    if (t < p.wlo) return true;
    if (t > p.whi) {
      p.above = true;
      return false;
    }
  }
  if (p.n < INT_MAX) ++p.n;
  if (p.n <= p.tth.n && p.n <= p.cap) {
    p.tth(p.n) = t;
    p.yobs(p.n) = y;
    p.yvar(p.n) = var;
    if (bkg) p.ybkg(p.n) = *bkg;
  }
  if (p.n == 1) p.first = t;
  p.last = t;
  return true;
}

// Whether the window would take a point at 2-theta t.
bool in_window(const MeasTake& p, float t) { return p.whi <= 0.0f || (t >= p.wlo && t <= p.whi); }

float grid(float first, float step, int j) {
  return static_cast<float>(static_cast<double>(first) + (j - 1) * static_cast<double>(step));
}

bool is_key(std::string_view f) {
  return f == "DAT" || f == "DUO" || f == "NEU" || f == "dat" || f == "duo" || f == "neu";
}

bool blank(std::string_view rec) { return rec.find_first_not_of(" \t\r") == std::string_view::npos; }

// Whether a value of the record is a number too large for a float ("1e39").
bool overflows(std::string_view rec) {
  for (std::size_t p = 0; p < rec.size();) {
    while (p < rec.size() && (rec[p] == ' ' || rec[p] == ',')) ++p;
    std::size_t e = p;
    while (e < rec.size() && rec[e] != ' ' && rec[e] != ',') ++e;
    if (e > p && real_overflows(rec.substr(p, e - p))) return true;
    p = e;
  }
  return false;
}

// What a free-form read would take silently in a line of four values: a "/"
// (it ends the read), a comma between digits in a line whose values are
// parted by blanks (a decimal comma), and values past the fourth.
std::string dat_line_fault(std::string_view rec) {
  const std::string text(trim(rec.substr(0, std::min<std::size_t>(rec.size(), 80))));
  if (rec.find('/') != std::string_view::npos) return "\"/\" is not part of a number: " + text;
  bool blank_parted = false, glued = false;
  int values = 0;
  for (std::size_t i = 0; i < rec.size(); ++i) {
    const char c = rec[i];
    const bool sep = c == ' ' || c == ',';
    if (!sep && (i == 0 || rec[i - 1] == ' ' || rec[i - 1] == ',')) ++values;
    if (c == ' ' && values > 0 && i + 1 < rec.size() && rec[i + 1] != ' ' && rec[i + 1] != ',') blank_parted = true;
    if (c == ',' && i > 0 && i + 1 < rec.size() && std::isdigit(static_cast<unsigned char>(rec[i - 1])) &&
        std::isdigit(static_cast<unsigned char>(rec[i + 1])))
      glued = true;
  }
  if (glued && (blank_parted || values > 4))
    return "a decimal comma; write the decimal point \".\" and part the values by blanks: " + text;
  if (values > 4)
    return "more than the four values of a point (2theta, intensity, sigma, background): " + text;
  return {};
}

// The grid layouts: values after the announced ones end the run.
void no_more_values(Unit& u, const MeasFile& f, long line) {
  std::string rec;
  while (read_record(u, rec, ON_END) == IoStat::OK) {
    ++line;
    if (!blank(rec))
      line_error(f, line, "more values than the " + std::to_string(f.announced) + " the header announces");
  }
}

// The fixed columns of the grid layouts: DUO holds eight values of seven
// columns, each followed by a blank column; NEU ten pairs of a two-column
// counter and a six-column value. Blanks would be read as nothing, so a
// value cut off, shifted out of its columns or glued to its neighbour
// reads as another number: the columns are checked before the read.
struct GridLayout {
  const char* key;
  int per_line, width;
  const char* shape;
};
constexpr GridLayout DUO_COLUMNS{"DUO", 8, 64, "8 values of 7 columns, each followed by a blank column"};
constexpr GridLayout NEU_COLUMNS{"NEU", 10, 80, "10 pairs of a 2-column counter and a 6-column value"};

// Empty when the record holds the k values of the layout in their columns,
// else what is wrong. `counted`: NEU counters may not be blank.
std::string grid_fault(const GridLayout& g, std::string_view rec, int k, bool counted = false) {
  while (!rec.empty() && (rec.back() == ' ' || rec.back() == '\r')) rec.remove_suffix(1);
  auto at = [&](int c) { return c < static_cast<int>(rec.size()) ? rec[static_cast<std::size_t>(c)] : ' '; };
  auto cols = [](int a, int b) { return "columns " + std::to_string(a + 1) + "-" + std::to_string(b); };
  // One number a field holds: no blank between its characters.
  auto field = [&](int a, int b, const char* what, int m, bool need) -> std::string {
    int first = -1, last = -1;
    for (int c = a; c < b; ++c)
      if (at(c) != ' ') {
        if (first < 0) first = c;
        last = c;
      }
    const std::string name = std::string(what) + " " + std::to_string(m + 1) + " (" + cols(a, b) + ")";
    if (first < 0) return need ? name + " is blank" : std::string();
    for (int c = first; c <= last; ++c)
      if (at(c) == ' ') return name + " holds a blank between its characters";
    return {};
  };
  const int n = static_cast<int>(rec.size());
  const int used = 8 * k - (g.per_line == 8 ? 1 : 0);  // DUO: the last blank column is not needed
  if (n > g.width) return "text past column " + std::to_string(g.width);
  if (n > used)
    return k < g.per_line ? "more than the " + std::to_string(k) + " values the header's count leaves for this line"
                          : "text in column " + std::to_string(n);
  for (int m = 0; m < k; ++m) {
    std::string e = g.per_line == 8 ? field(8 * m, 8 * m + 7, "value", m, true)
                                    : field(8 * m, 8 * m + 2, "counter", m, counted);
    if (e.empty() && g.per_line == 10) e = field(8 * m + 2, 8 * m + 8, "value", m, true);
    if (e.empty() && g.per_line == 8 && at(8 * m + 7) != ' ')
      e = "column " + std::to_string(8 * m + 8) + " after value " + std::to_string(m + 1) + " is not blank";
    if (!e.empty()) return e;
  }
  return {};
}

// Ends the run when the next record is not the layout's columns for k
// values; the record is read again by the formatter afterwards.
void check_grid_record(Unit& u, const MeasFile& f, const GridLayout& g, int k, long line) {
  std::string rec;
  if (read_record(u, rec, ON_END) != IoStat::OK) return;  // the formatter's read names the end
  backspace(u);
  const std::string fault = grid_fault(g, rec, k);
  if (fault.empty()) return;
  std::string text = "not the columns of the " + std::string(g.key) + " layout (" + g.shape + "): " + fault + ": " +
                     std::string(trim(rec.substr(0, std::min<std::size_t>(rec.size(), 90))));
  const GridLayout& other = g.per_line == 8 ? NEU_COLUMNS : DUO_COLUMNS;
  // Blank NEU counters would fit any DUO line cut short: the hint needs them.
  for (int j = other.per_line; j >= 1; --j)
    if (grid_fault(other, rec, j, true).empty()) {
      text += "\nThe line holds the columns of the " + std::string(other.key) +
              " layout: the key of the header line may be wrong";
      break;
    }
  line_error(f, line, text);
}

// A grid record: the record reader's end-of-file failure names the line and
// the counts.
void grid_record(Unit& u, const MeasFile& f, std::string_view fmt, std::span<const RItem> items, long line,
                 int read_so_far) {
  try {
    if (read(u, fmt, items, ON_ERR) != IoStat::OK) {
      // The record again, for its text.
      std::string rec;
      backspace(u);
      read_record(u, rec, ON_END);
      line_error(f, line + 1,
                 std::string(overflows(rec) ? "a value is beyond single precision in " : "a value is not a number in ") +
                     std::string(fmt) + ": " + std::string(trim(rec.substr(0, 80))));
    }
  } catch (Stop& s) {
    if (s.status == 2)
      s.text += "\n" + std::string(trim(f.name)) + ": the file ends after line " + std::to_string(line) + ": " +
                std::to_string(f.announced) + " values expected, " + std::to_string(read_so_far) + " read";
    throw;
  }
}

}  // namespace

void RDDAT(Unit& u, const MeasFile& f, MeasTake& pts) {
  long line = f.nline;
  long points = 0;          // points in the file, taken or not
  bool taking = true;       // until the window's end
  float prev = 0.0f;
  long step_line = 0;       // the first line whose step is not the header's
  float step_seen = 0.0f;
  long sig_line = 0, sig_count = 0;  // points taken with sigma 0 or below
  float sig_first = 0.0f;
  std::string rec;
  while (read_record(u, rec, ON_END) == IoStat::OK) {
    ++line;
    for (char& c : rec)
      if (c == '\t' || c == '\r') c = ' ';  // tabs and the carriage return of a DOS line end
    if (blank(rec)) continue;
    if (const std::string fault = dat_line_fault(rec); !fault.empty()) line_error(f, line, fault);
    float t = 0.0f, y = 0.0f, sig = 0.0f, bkg = 0.0f;
    const IoStat st = read_free(rec, {t, y, sig, bkg}, ON_END_ERR);
    if (st == IoStat::END) line_error(f, line, "fewer than the four values of a point (2theta, intensity, sigma, background)");
    if (st == IoStat::ERR)
      line_error(f, line, std::string(overflows(rec) ? "a value is beyond single precision: " : "a value is not a number: ") +
                              std::string(trim(rec.substr(0, 80))));
    if (!std::isfinite(t) || !std::isfinite(y) || !std::isfinite(sig) || !std::isfinite(bkg) ||
        !std::isfinite(sig * sig))
      line_error(f, line, "a value is beyond single precision");
    ++points;
    // A pattern runs in rising 2-theta; a point at or below the one before
    // is a wrong file, not a step.
    if (points > 1 && !(t > prev))
      line_error(f, line, "2theta " + number(t) + " not above the " + number(prev) +
                              " of the point before; the points go in rising 2theta");
    if (points > 1 && step_line == 0) {
      const double d = static_cast<double>(t) - prev;
      if (std::fabs(d - f.step) > 0.01 * std::fabs(f.step) + 1e-5) {
        step_line = line;
        step_seen = static_cast<float>(d);
      }
    }
    prev = t;
    if (!taking) continue;
    if (in_window(pts, t)) {
      if (!(t >= 0.0f && t <= 180.0f)) line_error(f, line, "2theta " + number(t) + " lies outside 0 to 180 degrees");
      if (sig <= 0.0f && sig_count++ == 0) {
        sig_line = line;
        sig_first = sig;
      }
    }
    if (sig <= 0.0f) sig = 1.0f;
    taking = take(pts, t, y, sig * sig, &bkg);
  }
  if (sig_count > 0)
    warn(f, sig_line,
         "sigma " + number(sig_first) + " taken as 1.0 (" + std::to_string(sig_count) + " points with sigma <= 0)");
  if (step_line > 0)
    warn(f, step_line, "step " + number(step_seen) + " differs from the header's step " + number(f.step));
  if (f.step > 0.0f && points != f.announced)
    warn(f, f.nline,
         "the header announces " + std::to_string(f.announced) + " points, the file holds " + std::to_string(points));
}

void RDDUO(Unit& u, const MeasFile& f, MeasTake& pts) {
  float v[8];
  const RItem items[8] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  const int count = static_cast<int>(f.announced);
  bool taking = true;
  long line = f.nline;
  for (int j0 = 0; j0 < count; j0 += 8) {
    const int k = count - j0 < 8 ? count - j0 : 8;
    check_grid_record(u, f, DUO_COLUMNS, k, line + 1);
    grid_record(u, f, "(8(F7.0,1X))", std::span(items, k), line, j0);
    ++line;
    for (int m = 0; m < k && taking; ++m) {
      if (!std::isfinite(v[m])) line_error(f, line, "a value is beyond single precision");
      if (!take(pts, grid(f.first, f.step, j0 + m + 1), v[m], v[m] == 0.0f ? 1.0f : v[m], nullptr)) taking = false;
    }
  }
  no_more_values(u, f, line);
}

void RDNEU(Unit& u, const MeasFile& f, MeasTake& pts) {
  int c[10];
  float v[10];
  const RItem items[20] = {c[0], v[0], c[1], v[1], c[2], v[2], c[3], v[3], c[4], v[4],
                           c[5], v[5], c[6], v[6], c[7], v[7], c[8], v[8], c[9], v[9]};
  const int count = static_cast<int>(f.announced);
  bool taking = true;
  long line = f.nline;
  for (int j0 = 0; j0 < count; j0 += 10) {
    const int k = count - j0 < 10 ? count - j0 : 10;
    check_grid_record(u, f, NEU_COLUMNS, k, line + 1);
    grid_record(u, f, "(10(I2,F6.0))", std::span(items, 2 * k), line, j0);
    ++line;
    for (int m = 0; m < k && taking; ++m) {
      if (!std::isfinite(v[m])) line_error(f, line, "a value is beyond single precision");
      // A value summed over n counters has the variance value / n.
      const float var = v[m] == 0.0f ? 1.0f : c[m] == 0 ? v[m] : static_cast<float>(static_cast<double>(v[m]) / c[m]);
      if (!take(pts, grid(f.first, f.step, j0 + m + 1), v[m], var, nullptr)) taking = false;
    }
  }
  no_more_values(u, f, line);
}

void RDMEAS(Unit& u, int cap, std::string_view name, float& tthmin, float& tthmax, float& step, float& temper,
            int& npts, Slice<float> tth, Slice<float> yobs, Slice<float> yvar, Slice<float> ybkg) {
  Unit& u6 = unit(6);
  if (!open_old(u, name)) stop(" Cannot open data file\n" + open_failure());
  int nline = 0;
  float val[8];
  FieldText txt[8];
  for (;;) {
    int nfield = 0;
    int status = 1;
    RDTAG(u, BLANK_TAG, NO_STOP, val, txt, 8, nfield, nline, status);
    if (status == RDEOF)
      stop(" Data file is empty\n" + std::string(trim(name)) +
           (nline == 0 ? std::string(": the file is empty")
                       : ": no header line (DAT, DUO or NEU and seven numbers) in its " + std::to_string(nline) +
                             " lines"));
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
  MeasFile f{name, nline};
  for (int i = 3; i <= 6; ++i) {
    if (const char* fault = field_fault(txt[i - 1]))
      line_error(f, nline, "header field " + std::to_string(i) + ": " + fault + ": " + std::string(txt[i - 1].trim()));
  }
  f.first = val[2];
  f.step = val[3];
  f.last = val[4];
  step = f.step;
  temper = val[5];

  const char layout = static_cast<char>(txt[0].c[1] | 0x20);  // a, u or e
  // The announced count; the grid layouts cannot be read without a step,
  // nor outside 0 to 180 degrees.
  const double q = f.step > 0.0f ? (static_cast<double>(f.last) - f.first) / f.step : 0.0;
  if (layout != 'a') {
    if (f.step <= 0.0f) line_error(f, nline, "step " + number(f.step) + " of the grid is not above 0");
    if (std::fabs(q) > 1e9 || q < 0.0) line_error(f, nline, "first and last 2theta and step give no grid");
    for (float t : {f.first, f.last})
      if (!(t >= 0.0f && t <= 180.0f)) line_error(f, nline, "2theta " + number(t) + " lies outside 0 to 180 degrees");
  }
  f.announced = f.step > 0.0f && std::fabs(q) <= 1e9 ? std::lround(q) + 1 : 0;
  npts = static_cast<int>(f.announced);

  MeasTake pts{tth, yobs, yvar, ybkg, cap, tthmin, tthmax};
  if (layout == 'u')
    RDDUO(u, f, pts);
  else if (layout == 'e')
    RDNEU(u, f, pts);
  else
    RDDAT(u, f, pts);
  close(u);
  // Later stages need at least one point of the data set.
  if (pts.n == 0) {
    if (pts.seen == 0) stop(" Data file is empty");
    const std::string range = pts.above ? "its first point lies at " + number(pts.seen_first)
                                        : "its points run from " + number(pts.seen_first) + " to " +
                                              number(pts.seen_last);
    stop(" Data file is empty\n" + std::string(trim(name)) + ": no point lies in the 2theta window " +
         number(tthmin) + " to " + number(tthmax) + " of the THE> line; " + range);
  }
  npts = pts.n;
  tthmin = pts.first;
  tthmax = pts.last;
  write(u6, "(2X,A,F12.6,A,F12.4,/,2X,A,F12.5,A,F12.5,/,2X,A,I5)",
        {"stepwidth = ", step, "    temperature = ", temper, "2theta minimum = ", tthmin,
         "    2theta maximum = ", tthmax, "Number of values = ", npts});
}

}  // namespace zorvel
