#ifndef ZORVEL_REPORT_FIGURE_H
#define ZORVEL_REPORT_FIGURE_H

// A number of a listing that may be undefined.

#include <string>

namespace zorvel {

// The value as Fw.d writes it, or, for a NaN or infinity, "undefined" (cut
// to the field) right-aligned in w columns: no undefined number is printed
// as one.
std::string FIGURE(float v, int w, int d);

}  // namespace zorvel

#endif
