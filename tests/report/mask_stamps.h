#ifndef ZORVEL_TESTS_REPORT_MASK_STAMPS_H
#define ZORVEL_TESTS_REPORT_MASK_STAMPS_H

#include <cctype>
#include <cstddef>
#include <string>

namespace zorvel {

// The date (dd-Mmm-yy) and time (hh:mm:ss) stamps of a text as "DD-MMM-YY"
// and "HH:MM:SS". By hand rather than with <regex>, whose GCC 12 code draws
// false "may be used uninitialized" warnings in the sanitizer build.
inline std::string mask_stamps(std::string s) {
  // '9' a digit, 'A' an upper-case and 'a' a lower-case letter.
  const auto fits = [&s](std::size_t at, const char* shape) {
    for (std::size_t k = 0; shape[k]; ++k) {
      const unsigned char c = at + k < s.size() ? s[at + k] : '\0';
      const bool ok = shape[k] == '9'   ? std::isdigit(c)
                      : shape[k] == 'A' ? std::isupper(c)
                      : shape[k] == 'a' ? std::islower(c)
                                        : c == static_cast<unsigned char>(shape[k]);
      if (!ok) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (fits(i, "99-Aaa-99"))
      s.replace(i, 9, "DD-MMM-YY");
    else if (fits(i, "99:99:99"))
      s.replace(i, 8, "HH:MM:SS");
  }
  return s;
}

}  // namespace zorvel

#endif
