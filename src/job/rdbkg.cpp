/*
 * Reads a background data file into the caller's slices and interpolates it onto the measured
 * angles. The file holds a title line, then one point per line, then optionally a marker and one
 * excluded region per line. RDPAIR splits and parses each line, and any fault ends the run through
 * line_fault with the file, the line number and text built by pair_fault, angle and quoted. RDBKG
 * fills bgtth in non-decreasing order, which BKGLIN's forward-only cursor relies on, so RDBKG must
 * run first.
 */
#include "job/rdbkg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/ftext.h"
#include "common/stop.h"

namespace zorvel {

namespace {

// The marker: "EXC" or "exc" wholly within the first 20 columns.
bool is_marker(std::string_view rec) {
  // c runs from 0 to 17, so "EXC" starting in column 18 still counts. The match is case-exact:
  // "Exc" is no marker.
  for (std::size_t c = 0; c + 3 <= 20 && c + 3 <= rec.size(); ++c) {
    const std::string_view w = rec.substr(c, 3);
    if (w == "EXC" || w == "exc") return true;
  }
  return false;
}

// A line's text as a message quotes it: its first 60 characters, without
// the blanks and carriage return at their end.
std::string quoted(std::string_view rec) {
  // The text is cut to 60 characters first and only then stripped of trailing blanks.
  std::string_view text = rec.substr(0, std::min<std::size_t>(rec.size(), 60));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

int RDPAIR(std::string_view rec, float& a, float& b) {
  int n = 0;
  std::size_t p = 0;
  // Every token is counted but only the first two are stored: "1,2,3" returns 3 with a = 1 and b =
  // 2. An error returns at the first bad token, so a may already hold an earlier value.
  while (p < rec.size()) {
    while (p < rec.size() && (rec[p] == ' ' || rec[p] == ',' || rec[p] == '\t' || rec[p] == '\r')) ++p;
    if (p >= rec.size()) break;
    std::size_t e = p;
    while (e < rec.size() && !(rec[e] == ' ' || rec[e] == ',' || rec[e] == '\t' || rec[e] == '\r')) ++e;
    // A "/" would end the read and cut the value.
    if (rec.substr(p, e - p).find('/') != std::string_view::npos) return -2;
    // Overflow is tested before the read so that such a token gives -3 rather than the generic -1.
    if (real_overflows(rec.substr(p, e - p))) return -3;
    float v = 0.0f;
    if (read_free(rec.substr(p, e - p), {v}, ON_END_ERR) != IoStat::OK || !std::isfinite(v)) return -1;
    ++n;
    if (n == 1) a = v;
    if (n == 2) b = v;
    p = e;
  }
  return n;
}

std::string pair_fault(std::string_view rec, int n) {
  const std::string t = quoted(rec);
  // The specific codes are tested before the generic n < 0. A blank line (n = 0) reaches the last
  // case: "holds 0 values".
  if (n == -2) return "\"/\" is not part of a number: " + t;
  if (n == -3) return "a value is beyond single precision: " + t;
  if (n < 0) return "a value is not a number: " + t;
  if (n == 1) return "holds one value, two expected: " + t;
  return "holds " + std::to_string(n) + " values, two expected: " + t;
}

[[noreturn]] void line_fault(const char* message, std::string_view name, long line, const std::string& what) {
  stop(std::string(message) + "\n" + std::string(name) + ", line " + std::to_string(line) + ": " + what);
}

std::string angle(float v) {
  char b[32];
  // %g keeps six significant digits: 12.5 gives "12.5" and 1234567 gives "1.23457e+06".
  std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
  return b;
}

bool blank(std::string_view rec) { return rec.find_first_not_of(" \t\r") == std::string_view::npos; }

void title_missing(const char* message, std::string_view name, std::string_view rec, const char* what) {
  float a = 0.0f, b = 0.0f;
  // Only a first line of exactly two numbers counts as a missing title. One number or any text
  // passes as a title.
  if (RDPAIR(rec, a, b) != 2) return;
  line_fault(message, name, 1, std::string("the title line is missing: the first line reads as a ") + what + ": " + quoted(rec));
}


void RDBKG(Unit& u, std::string_view name, Slice<float> bgtth, Slice<float> bgint, int& nbgpt, int bgcap,
           Slice2<float, 2> excl, int& nexcl, int exccap) {
  Unit& u6 = unit(6);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  constexpr const char* POINTS = " Error reading background data";
  constexpr const char* REGIONS = " Error reading excluded regions";
  if (!open_old(u, name)) stop(" Cannot open background data file\n" + open_failure());
  std::string rec;
  if (read_record(u, rec, ON_END) == IoStat::END) stop(std::string(POINTS) + "\n" + std::string(name) + ": the file is empty");
  title_missing(POINTS, name, rec, "background point");
  FText<70> title;
  title.set(std::string_view(rec).substr(0, std::min<std::size_t>(rec.size(), 70)));
  write(u6, "(2X,A,A)", {"Title: ", title});

  // One point per line, in rising 2-theta; blank lines are passed over.
  long line = 1;
  int count = 0;
  bool marker = false;
  while (read_record(u, rec, ON_END) == IoStat::OK) {
    ++line;
    // The marker is tested before blankness and ends the points; the marker line itself is never
    // parsed as data.
    if (is_marker(rec)) {
      marker = true;
      break;
    }
    if (blank(rec)) continue;
    ++count;
    // count includes the current line, so the (bgcap+1)-th non-blank line stops the run before
    // anything is stored past bgcap. Blank lines are not counted.
    if (count > bgcap) {
      write(u6, "(2X,A,I3,/,2X,A,I3,A)",
            {"Number of background data > ", bgcap, "Only ", bgcap, " background data are allowed"});
      stop();
    }
    float t = 0.0f, y = 0.0f;
    const int n = RDPAIR(rec, t, y);
    if (n != 2) line_fault(POINTS, name, line, pair_fault(rec, n));
    // Only a strictly lower angle is rejected. Equal angles are accepted and become zero-width
    // segments in BKGLIN.
    if (count > 1 && t < bgtth(count - 1))
      line_fault(POINTS, name, line,
                 "2theta " + angle(t) + " below the " + angle(bgtth(count - 1)) + " of the point before; the points go in rising 2theta");
    bgtth(count) = t;
    bgint(count) = y;
  }
  nbgpt = count;
  write(u6, "(2X,A,I3)", {"Number of background data = ", nbgpt});

  // Without a marker, nexcl keeps the caller's value, and that value is what gets printed.
  if (marker) {
    // One region (from, to) per line.
    int nreg = 0;
    while (read_record(u, rec, ON_END) == IoStat::OK) {
      ++line;
      if (blank(rec)) continue;
      float from = 0.0f, to = 0.0f;
      const int n = RDPAIR(rec, from, to);
      if (n != 2) line_fault(REGIONS, name, line, pair_fault(rec, n));
      // from == to is accepted as a region.
      if (from > to)
        line_fault(REGIONS, name, line, "the region starts at " + angle(from) + " above its end " + angle(to) + "; write it as from, to");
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
  // Returns with ybkg left untouched.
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
    // A single point gives every remaining point its intensity. This also keeps index i+1 from
    // going past m.
    if (m == 1) {
      ybkg(j) = bgint(1);
      continue;
    }
    while (i < m - 1 && (x > bgtth(i + 1) || bgtth(i + 1) == bgtth(i))) ++i;
    const float dx = bgtth(i + 1) - bgtth(i);
    const float slope = (bgint(i + 1) - bgint(i)) / dx;
    // slope is computed before the width test. A zero dx yields an infinite or NaN slope, which
    // this test catches together with overflow from a tiny dx.
    if (dx == 0.0f || !std::isfinite(slope)) {
      ybkg(j) = bgint(i + 1);  // only the last segment can be left without width
      continue;
    }
    // Points (10, 100) and (20, 200) at x = 15 give slope 10 and 100 + 5*10 = 150.
    ybkg(j) = static_cast<float>(bgint(i) + (static_cast<double>(x) - bgtth(i)) * slope);
  }
}

}  // namespace zorvel
