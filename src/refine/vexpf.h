#ifndef ZORVEL_REFINE_VEXPF_H
#define ZORVEL_REFINE_VEXPF_H

// exp of a row of floats, bit for bit what std::exp(float) gives on this
// machine, four at a time where the processor has AVX2 and FMA.

namespace zorvel {

// y[j] = std::exp(x[j]) for j < n; x and y may be the same row.
void VEXPF(const float* x, float* y, int n);

}  // namespace zorvel

#endif
