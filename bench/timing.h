#ifndef ZORVEL_BENCH_TIMING_H
#define ZORVEL_BENCH_TIMING_H

#include <chrono>
#include <cmath>

namespace zorvel_bench {

// Seconds of one call of pass: the best of `trials` trials, each repeated
// until it lasts at least min_seconds, so that other load on the machine
// falls out.
template <class F>
double seconds_per_pass(F&& pass, int trials, double min_seconds) {
  using Clock = std::chrono::steady_clock;
  double best = 1e30;
  for (int trial = 0; trial < trials; ++trial) {
    long reps = 0;
    const auto t0 = Clock::now();
    double s = 0.0;
    do {
      pass();
      ++reps;
      s = std::chrono::duration<double>(Clock::now() - t0).count();
    } while (s < min_seconds);
    best = std::fmin(best, s / static_cast<double>(reps));
  }
  return best;
}

}  // namespace zorvel_bench

#endif
