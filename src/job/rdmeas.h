#ifndef ZORVEL_JOB_RDMEAS_H
#define ZORVEL_JOB_RDMEAS_H

// Measured data files: title lines, a header line of eight fields whose key
// (DAT, DUO, NEU or the same in lower case) selects the layout of the values.

#include <string_view>

#include "common/farray.h"
#include "common/formatter.h"

namespace zorvel {

// Where the points of one file go and what was taken. The slices start at
// the data set's first point and end with the point arrays, so they may hold
// fewer than cap points: a point beyond them is counted but not stored (the
// driver's check of the total then ends the run).
struct MeasTake {
  Slice<float> tth, yobs, yvar, ybkg;
  int cap = 0;            // most points taken from one file
  float wlo = 0, whi = 0; // 2-theta window, in force when whi > 0
  int n = 0;              // points taken
  float first = 0, last = 0;  // 2-theta of the first and last point taken
  bool full = false;      // the reading ended at the capacity
  bool left = false;      // ... and the file holds a point that would have been taken
};

// Reads the data file `name` on unit u into the points of the data set and
// sets its 2-theta range (first and last point taken), step, temperature and
// number of points; writes the titles and the summary. Every failure stops.
// On entry tthmin/tthmax hold the window of the INPUT file.
void RDMEAS(Unit& u, int cap, std::string_view name, float& tthmin, float& tthmax, float& step, float& temper,
            int& npts, Slice<float> tth, Slice<float> yobs, Slice<float> yvar, Slice<float> ybkg);

// Free-form points: 2-theta, intensity, sigma, background; to the end of the file.
void RDDAT(Unit& u, MeasTake& pts);
// Counts on the grid first + (j - 1) * step, eight of seven columns a record.
void RDDUO(Unit& u, float first, float step, int count, MeasTake& pts);
// Pairs (counter number, value) on the grid, ten of eight columns a record.
void RDNEU(Unit& u, float first, float step, int count, MeasTake& pts);

}  // namespace zorvel

#endif
