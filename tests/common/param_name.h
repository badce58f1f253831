#ifndef ZORVEL_TESTS_COMMON_PARAM_NAME_H
#define ZORVEL_TESTS_COMMON_PARAM_NAME_H

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace zorvel {

// A parameterised case's name from a text that tells it apart (a format, a
// file's first line): test names hold letters, digits and '_' only, so every
// other run of characters becomes one '_'. The case number leads, which keeps
// alike cases apart; the text is cut at 40 characters.
inline std::string param_name(std::size_t index, std::string_view text) {
  std::string s = std::to_string(index);
  bool gap = true;
  for (char c : text.substr(0, 40)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      gap = true;
      continue;
    }
    if (gap) s += '_';
    s += c;
    gap = false;
  }
  return s;
}

}  // namespace zorvel

#endif
