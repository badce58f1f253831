#ifndef ZORVEL_COMMON_FTEXT_H
#define ZORVEL_COMMON_FTEXT_H

#include <cstring>
#include <string>
#include <string_view>

namespace zorvel {

// Fixed-width text of N characters, blank-padded on the right once set.
// A record field never set holds N zero characters (the records start zeroed).
template <int N>
struct FText {
  static constexpr int len = N;
  char c[N]{};

  // Store s cut to N characters and blank-padded.
  void set(std::string_view s) {
    const std::size_t n = s.size() < std::size_t(N) ? s.size() : std::size_t(N);
    if (n > 0) std::memcpy(c, s.data(), n);  // an empty view may hold no pointer
    std::memset(c + n, ' ', N - n);
  }
  FText& operator=(std::string_view s) { set(s); return *this; }
  // All N characters.
  std::string_view view() const { return std::string_view(c, N); }
  // Without trailing blanks (and trailing zero characters of an unset field).
  std::string_view trim() const {
    int n = N;
    while (n > 0 && (c[n - 1] == ' ' || c[n - 1] == '\0')) --n;
    return std::string_view(c, n);
  }
  std::string str() const { return std::string(trim()); }
  bool blank() const { return trim().empty(); }
  // Equal when the texts agree after blank padding.
  bool operator==(std::string_view s) const { return trim() == rtrim(s); }
  template <int M>
  bool operator==(const FText<M>& o) const { return trim() == o.trim(); }

 private:
  static std::string_view rtrim(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
  }
};

}  // namespace zorvel

#endif
