#ifndef ZORVEL_CRYSTAL_ABSVAL_H
#define ZORVEL_CRYSTAL_ABSVAL_H

namespace zorvel {

// ABSVAL: length of v in the metric of cell (a, b, c, alpha, beta, gamma in
// degrees). mode 0: v holds fractional components; mode 1: components in
// length units along the cell edges. Any other mode ends the run.
float ABSVAL(const float v[3], const float cell[6], int mode);

}  // namespace zorvel

#endif
