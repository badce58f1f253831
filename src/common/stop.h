#ifndef ZORVEL_COMMON_STOP_H
#define ZORVEL_COMMON_STOP_H

#include <string>

namespace zorvel {

// The one way a run ends early: thrown by the stage that finds the fault,
// caught once in MAIN. The report lines have been written before the throw;
// `text` (when not empty) goes to standard error after the report is flushed.
// Status 1 for every error the system reports, 2 for a formatter error.
struct Stop {
  std::string text;
  int status = 1;
  bool told = false;  // the messages are on standard error already
};

// A stop with or without its closing line.
[[noreturn]] inline void stop(std::string text = {}) { throw Stop{std::move(text), 1}; }
// A stop whose messages went to standard error as they were written.
[[noreturn]] inline void stop_told() { throw Stop{{}, 1, true}; }

}  // namespace zorvel

#endif
