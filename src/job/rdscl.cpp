#include "job/rdscl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/bounds.h"
#include "common/stop.h"
#include "job/rdbkg.h"

namespace zorvel {

namespace {

// One segment of the piecewise-linear map: x -> slope * x + offset.
struct Segment {
  float slope;
  float offset;
};

float map_value(const Segment& s, float x) {
  return static_cast<float>(static_cast<double>(s.slope) * x + s.offset);
}

// Silicon lattice constant (nm) from 10 to 190 K in steps of 10 K.
constexpr float kSiTable[19] = {0.5429833f, 0.5429833f, 0.5429832f, 0.5429826f, 0.5429813f,
                                0.5429794f, 0.5429771f, 0.5429745f, 0.5429720f, 0.5429699f,
                                0.5429684f, 0.5429675f, 0.5429678f, 0.5429689f, 0.5429711f,
                                0.5429743f, 0.5429785f, 0.5429838f, 0.5429900f};

}  // namespace

void RDSCL(Unit& u, std::string_view name, FText<70>& title, Slice<float> scobs, Slice<float> scref,
           int& nscpt, int cap) {
  constexpr const char* FAULT = "Error reading SCALE file";
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  if (!open_old(u, name)) stop("Cannot open SCALE file\n" + open_failure());
  std::string rec;
  if (read_record(u, rec, ON_END) == IoStat::END) stop(std::string(FAULT) + "\n" + std::string(name) + ": the file is empty");
  title_missing(FAULT, name, rec, "pair of 2theta values");
  title.set(std::string_view(rec).substr(0, std::min<std::size_t>(rec.size(), 70)));
  // One pair per line, in rising 2-theta on both scales; blank lines are
  // passed over.
  long line = 1;
  int n = 0;
  while (read_record(u, rec, ON_END) == IoStat::OK) {
    ++line;
    if (blank(rec)) continue;
    ++n;
    if (n > cap) {
      write(unit(6), "(2X,A,I3,/,2X,A,I3,A)", {"Number of reflections > ", cap, "Only ", cap, " reflections are allowed"});
      stop();
    }
    float ref = 0.0f, obs = 0.0f;
    const int got = RDPAIR(rec, ref, obs);
    if (got != 2) line_fault(FAULT, name, line, pair_fault(rec, got));
    if (n > 1 && !(obs > scobs(n - 1) && ref > scref(n - 1)))
      line_fault(FAULT, name, line,
                 "2theta " + angle(ref) + ", measured " + angle(obs) + " not above the " + angle(scref(n - 1)) + ", " +
                     angle(scobs(n - 1)) + " of the pair before; the pairs go in rising 2theta");
    scref(n) = ref;
    scobs(n) = obs;
  }
  nscpt = n;
  write(unit(6), "(2X,A,I4)", {"Number of reflections = ", nscpt});
  close(u);
}

void SCLSTD(Slice<float> scobs, Slice<float> scref, int nscpt, Slice2<float, 2> excl, int nexcl,
            Slice<float> tth, int n) {
  if (nscpt <= 0) {
    write(unit(6), "(2X,A,/,2X,A)",
          {"WARNING: Number of scale data equal zero", "         Scaling on standards not possible"});
    return;
  }
  // Segment i runs from pair i to pair i+1. A segment of zero (or vanishing)
  // width has no slope: it is passed over, and an end segment of that kind is
  // replaced by its nearest usable neighbour. With no usable segment at all
  // the first pair gives a plain shift.
  Segment seg[MAXBG];
  bool usable[MAXBG] = {};
  int nseg = nscpt - 1;
  int first = 0;
  for (int i = 1; i <= nseg; ++i) {
    const double dx = static_cast<double>(scobs(i + 1)) - scobs(i);
    const float slope = static_cast<float>((static_cast<double>(scref(i + 1)) - scref(i)) / dx);
    const float offset = static_cast<float>(scref(i + 1) - static_cast<double>(slope) * scobs(i + 1));
    if (dx == 0.0 || !std::isfinite(slope) || !std::isfinite(offset)) continue;
    seg[i - 1] = {slope, offset};
    usable[i - 1] = true;
    if (first == 0) first = i;
  }
  if (first == 0) {
    const float shift = static_cast<float>(static_cast<double>(scref(1)) - scobs(1));
    for (int e = 1; e <= nexcl; ++e) {
      excl(1, e) = static_cast<float>(static_cast<double>(excl(1, e)) + shift);
      excl(2, e) = static_cast<float>(static_cast<double>(excl(2, e)) + shift);
    }
    for (int j = 1; j <= n; ++j) tth(j) = static_cast<float>(static_cast<double>(tth(j)) + shift);
    return;
  }
  for (int i = 1; i <= nseg; ++i)
    if (!usable[i - 1]) seg[i - 1] = i < first ? seg[first - 1] : seg[i - 2];

  // Points, ascending: up to scobs(2) segment 1, then the segment whose upper
  // end is the first one not below the point, beyond the last pair the last
  // segment. The tests use the measured (unmapped) values.
  int i = 1;
  for (int j = 1; j <= n; ++j) {
    const float x = tth(j);
    while (i < nseg && x > scobs(i + 1)) ++i;
    tth(j) = map_value(seg[i - 1], x);
  }
  // Region limits, each looked up on its own.
  for (int e = 1; e <= nexcl; ++e) {
    for (int l = 1; l <= 2; ++l) {
      const float x = excl(l, e);
      int s = 1;
      while (s < nseg && x > scobs(s + 1)) ++s;
      excl(l, e) = map_value(seg[s - 1], x);
    }
  }
}

float LININT(float y1, float y2, float x1, float x2, float x) {
  return static_cast<float>(y1 + (static_cast<double>(x) - x1) * (static_cast<double>(y2) - y1) /
                                     (static_cast<double>(x2) - x1));
}

// Below 180 K the measured table; from 180 to 1500 K the integral of the
// expansion coefficient alpha(T) = c1 (1 - exp(-c2 (T - T1))) + c3 T (in 1e-6/K)
// from the reference temperature 273.2 K.
float SILATT(float t) {
  if (t >= 0.0f && t < 180.0f) {
    if (t <= 10.0f) return 10.0f * LININT(kSiTable[0], kSiTable[1], 10.0f, 20.0f, t);
    int i = 1;  // entry i at 10 i K
    while (static_cast<float>(10 * (i + 1)) < t) ++i;
    return 10.0f * LININT(kSiTable[i - 1], kSiTable[i], static_cast<float>(10 * i),
                          static_cast<float>(10 * (i + 1)), t);
  }
  if (t >= 180.0f && t <= 1500.0f) {
    constexpr double a0 = 0.5430741, t0 = 273.2, c1 = 3.725, c2 = 0.00588, t1 = 124.0, c3 = 0.0005548;
    const double tt = t;
    const double s = c1 * ((tt - t0) + std::exp(c2 * t1) * (std::exp(-c2 * tt) - std::exp(-c2 * t0)) / c2) +
                     (c3 / 2.0) * (tt * tt - t0 * t0);
    return static_cast<float>(10.0 * a0 * (1.0 + 1e-6 * s));
  }
  write(unit(6), "(/,2X,A)", {"Temperature out of range"});
  return 10.0f * 0.54309f;
}

}  // namespace zorvel
