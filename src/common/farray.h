#ifndef ZORVEL_COMMON_FARRAY_H
#define ZORVEL_COMMON_FARRAY_H

#include <cstddef>
#include <type_traits>

namespace zorvel {

#ifdef ZORVEL_CHECKED
inline constexpr bool kChecked = true;
#else
inline constexpr bool kChecked = false;
#endif

// Reports an index outside its bound and aborts: a programming error, never
// an input error (input is checked against the bounds where it is read).
[[noreturn]] void index_fail(const char* what, long index, long bound);

// The index-check helper: free in normal builds, a hard check in debug and
// sanitizer builds.
inline void index_check(bool ok, const char* what, long index, long bound) {
  if constexpr (kChecked) {
    if (!ok) index_fail(what, index, bound);
  }
}

// Fixed-size array of up to four indices, 1-based, first index fastest.
// Fewer indices than the rank address the start of a contiguous run
// (A(1, p, k) == A(1, p, k, 1)), as a slice handed to a stage.
template <class T, int... N>
struct FArray {
  static_assert(sizeof...(N) >= 1 && sizeof...(N) <= 4);
  static constexpr int rank = sizeof...(N);
  static constexpr int dim[rank] = {N...};
  static constexpr int size = (N * ...);
  T v[size]{};

  template <class... I>
  static constexpr int offset(I... idx) {
    static_assert(sizeof...(I) >= 1 && sizeof...(I) <= sizeof...(N));
    const int ix[] = {static_cast<int>(idx)...};
    int off = 0;
    int stride = 1;
    for (int d = 0; d < static_cast<int>(sizeof...(I)); ++d) {
      index_check(ix[d] >= 1 && ix[d] <= dim[d], "FArray index", ix[d], dim[d]);
      off += (ix[d] - 1) * stride;
      stride *= dim[d];
    }
    return off;
  }
  template <class... I>
  T& operator()(I... idx) { return v[offset(idx...)]; }
  template <class... I>
  const T& operator()(I... idx) const { return v[offset(idx...)]; }
  // Pointer to an element, the start of a slice.
  template <class... I>
  T* at(I... idx) { return v + offset(idx...); }
  template <class... I>
  const T* at(I... idx) const { return v + offset(idx...); }
};

// A slice of a record seen from 1: n elements from p.
template <class T>
struct Slice {
  T* p = nullptr;
  int n = 0;
  T& operator()(int i) const {
    index_check(i >= 1 && i <= n, "Slice index", i, n);
    return p[i - 1];
  }
};

// A slice of a two-index record whose first index runs over N1 values
// (a run of reflection records, of cells, of parameter vectors).
template <class T, int N1>
struct Slice2 {
  T* p = nullptr;
  int n = 0;  // extent of the second index
  T& operator()(int i, int j) const {
    index_check(i >= 1 && i <= N1, "Slice2 first index", i, N1);
    index_check(j >= 1 && j <= n, "Slice2 second index", j, n);
    return p[(i - 1) + N1 * (j - 1)];
  }
};

}  // namespace zorvel

#endif
