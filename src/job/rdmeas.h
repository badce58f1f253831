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
// fewer than cap points: a point beyond them or beyond cap is counted but
// not stored (the driver's check of the total then ends the run).
struct MeasTake {
  Slice<float> tth, yobs, yvar, ybkg;
  int cap = 0;            // most points stored from one file
  float wlo = 0, whi = 0; // 2-theta window, in force when whi > 0
  int n = 0;              // points taken
  float first = 0, last = 0;  // 2-theta of the first and last point taken
  long seen = 0;          // points read, taken or not
  float seen_first = 0, seen_last = 0;
  bool above = false;     // the reading ended at a point above the window
};

// Reads the data file `name` on unit u into the points of the data set and
// sets its 2-theta range (first and last point taken), step, temperature and
// number of points; writes the titles and the summary. Every failure stops.
// On entry tthmin/tthmax hold the window of the INPUT file.
void RDMEAS(Unit& u, int cap, std::string_view name, float& tthmin, float& tthmax, float& step, float& temper,
            int& npts, Slice<float> tth, Slice<float> yobs, Slice<float> yvar, Slice<float> ybkg);

// The file as its header gives it, for the checks and messages of the readers.
struct MeasFile {
  std::string_view name;
  int nline = 0;  // the header's line
  float first = 0, step = 0, last = 0;
  long announced = 0;  // points the header's first, step and last imply
};

// Free-form points, one a line: 2-theta, intensity, sigma, background, to
// the end of the file. Every line is read: a line with fewer or more values,
// a value that is not a number, a "/" or a decimal comma, and a 2-theta not
// above the one before end the run naming the line; a point taken
// outside 0 to 180 degrees ends it as well. Sigma 0 or below at a point
// taken, a step other than the header's and a number of points other than
// the header's are warnings.
void RDDAT(Unit& u, const MeasFile& f, MeasTake& pts);
// Counts on the grid first + (j - 1) * step, eight of seven columns a record.
void RDDUO(Unit& u, const MeasFile& f, MeasTake& pts);
// Pairs (counter number, value) on the grid, ten of eight columns a record.
void RDNEU(Unit& u, const MeasFile& f, MeasTake& pts);
// The grid layouts hold exactly the announced values: a file that ends
// early is the record reader's end-of-file failure (with the line and the
// counts added), values after them end the run.

}  // namespace zorvel

#endif
