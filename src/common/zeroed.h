#ifndef ZORVEL_COMMON_ZEROED_H
#define ZORVEL_COMMON_ZEROED_H

// Large all-zero work storage. calloc hands out pages that the system maps
// lazily as zeros, so a table of several MB costs nothing until it is used;
// value-initialisation would write every byte at the start of each run.

#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace zorvel {

struct FreeDelete {
  void operator()(void* p) const { std::free(p); }
};

template <class T>
using ZeroedPtr = std::unique_ptr<T, FreeDelete>;

// A T whose every byte is zero: the same value as T{} for the plain records
// here (integers 0, reals 0.0, texts of zero characters).
template <class T>
ZeroedPtr<T> make_zeroed() {
  static_assert(std::is_aggregate_v<T> && std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  void* p = std::calloc(1, sizeof(T));
  if (!p) throw std::bad_alloc();
  // An aggregate is an implicit-lifetime type: calloc's storage holds one.
  return ZeroedPtr<T>(std::launder(static_cast<T*>(p)));
}

}  // namespace zorvel

#endif
