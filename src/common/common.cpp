/*
 * Prints an index that falls outside its 1-based bound to standard error, then aborts the process.
 */
#include <cstdio>
#include <cstdlib>

#include "common/farray.h"

namespace zorvel {

void index_fail(const char* what, long index, long bound) {
  std::fprintf(stderr, "zorvel: %s %ld outside 1..%ld\n", what, index, bound);
  std::abort();
}

}  // namespace zorvel
