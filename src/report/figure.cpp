/*
 * Formats one listing value into a w-column field: a finite value through an Fw.d write, a NaN or
 * infinity as the word right-aligned.
 */
#include "report/figure.h"

#include <cmath>

#include "common/formatter.h"

namespace zorvel {

std::string FIGURE(float v, int w, int d) {
  std::string t(static_cast<std::size_t>(w), ' ');
  if (!std::isfinite(v)) {
    // A field narrower than nine columns keeps only the word's first w letters.
    const std::string word = std::string("undefined").substr(0, static_cast<std::size_t>(w));
    t.replace(t.size() - word.size(), word.size(), word);
    return t;
  }
  const std::string fmt = "(F" + std::to_string(w) + "." + std::to_string(d) + ")";
  write(TextBuf(t.data(), w), fmt, {v});
  return t;
}

}  // namespace zorvel
