#ifndef ZORVEL_JOB_RDBKG_H
#define ZORVEL_JOB_RDBKG_H

// Background data file (background points, then optionally excluded regions
// after a marker line) and the interpolation of the background onto the
// measured points.

#include <string>
#include <string_view>

#include "common/farray.h"
#include "common/formatter.h"

namespace zorvel {

// The two numbers of a line of a background data or SCALE file (blanks or
// commas between them) into a and b: returns how many numbers the line
// holds, -1 when one of them is no number (or none a float holds), -2 when
// one holds a "/", -3 when one is too large for a float.
int RDPAIR(std::string_view rec, float& a, float& b);
// What is wrong with such a line, for a message: its count n as RDPAIR gave
// it and the line's text.
std::string pair_fault(std::string_view rec, int n);
// Ends the run with `message` and, on its second line, the file, the line
// and what is wrong with it.
[[noreturn]] void line_fault(const char* message, std::string_view name, long line, const std::string& what);
// An angle or value of such a line as a message shows it.
std::string angle(float v);
// Whether a record holds nothing but blanks.
bool blank(std::string_view rec);
// The first line of a file that begins with a title: when it reads as two
// numbers (`what`: a point or pair), the title is missing and the run ends.
void title_missing(const char* message, std::string_view name, std::string_view rec, const char* what);

// Reads the background data file on unit u: up to bgcap points into
// bgtth/bgint (count nbgpt) and, after an "EXC"/"exc" marker, up to exccap
// regions into excl (count nexcl, left alone without a marker), one point
// or region per line. Stops on a missing, empty or unreadable file, on a
// line without exactly two numbers, on points out of rising 2-theta, on a
// region whose start lies above its end, on too many points or regions, and
// on a file without background points.
void RDBKG(Unit& u, std::string_view name, Slice<float> bgtth, Slice<float> bgint, int& nbgpt, int bgcap,
           Slice2<float, 2> excl, int& nexcl, int exccap);

// Sets YBKG of the n points by linear interpolation between the nbgpt
// background points, held constant beyond the outer ones.
void BKGLIN(Slice<float> bgtth, Slice<float> bgint, int nbgpt, Slice<float> tth, Slice<float> ybkg, int n);

}  // namespace zorvel

#endif
