// The progress line of a refinement on a terminal.
#include "common/progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace zorvel {

namespace {

// Width of the line last drawn on stderr; PROGRS pads to it and PRGEND blanks it, and 0 makes
// PRGEND do nothing.
int g_shown = 0;  // characters of the line on the terminal, 0 none

bool terminal() {
  // Checked once, on the first call, then cached.
  static const bool tty = isatty(STDERR_FILENO) == 1;
  return tty;
}

std::string number(double v) {
  if (!std::isfinite(v)) return "undefined";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

}  // namespace

void PROGRS(int cycle, int ncycle, double chi2, double rwp) {
  if (!terminal()) return;
  const std::string line =
      "zorvel: cycle " + std::to_string(cycle) + " of " + std::to_string(ncycle) + "   chi**2 = " + number(chi2) + "   Rwp = " + number(rwp) + " %";
  // Blanks that cover the tail of a longer earlier line: a 60-character line followed by a
  // 55-character one gets 5.
  const int pad = g_shown > static_cast<int>(line.size()) ? g_shown - static_cast<int>(line.size()) : 0;
  std::fprintf(stderr, "\r%s%*s", line.c_str(), pad, "");
  std::fflush(stderr);
  g_shown = static_cast<int>(line.size()) + pad;
}

void PRGEND() {
  if (g_shown == 0) return;
  // Blanks the whole line, then returns the cursor to column 0.
  std::fprintf(stderr, "\r%*s\r", g_shown, "");
  std::fflush(stderr);
  g_shown = 0;
}

void PRGOUT() {
  // Clears the line only when standard output is a terminal as well.
  static const bool tty = isatty(STDOUT_FILENO) == 1;
  if (tty) PRGEND();
}

}  // namespace zorvel
