#include "common/errout.h"

#include <cstdio>

#include "common/formatter.h"
#include "common/progress.h"

namespace zorvel {

void ERROUT(std::string_view text, bool gap) {
  write(unit(6), gap ? "(/,2X,A)" : "(2X,A)", {text});
  // The report first, so that a terminal shows the two in order.
  flush_report();
  PRGEND();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace zorvel
