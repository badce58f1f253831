// MAIN: takes the INPUT file name from the command line and runs the job.
#include <cstdio>
#include <string_view>
#include <memory>
#include <new>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "common/zeroed.h"
#include "job/runjob.h"

namespace {

constexpr const char* USAGE = "Usage: zorvel filename";

// The end of every run: the report is written out first, then the closing
// text. A report that could not be written is an error of the run. A run
// that stopped repeats the message it ended with on standard error, so that
// it shows when the report goes to a file.
int finish(int status, const std::string& text, const std::string& message = {}) {
  if (status != 0) zorvel::abandon_outputs();
  const bool written = zorvel::finish_report();
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
  if (!written && text != zorvel::REPORT_FAILURE) std::fprintf(stderr, "%s\n", zorvel::REPORT_FAILURE);
  if (!written && status == 0) status = 1;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zorvel;
  try {
    Unit& u6 = unit(6);
    write_free(u6, {std::string("zorvel ") + ZORVEL_VERSION});
    // A standard output that refuses the report ends the run before any
    // file is opened (a closed one would hand its number to the next file).
    flush_report();
    // The word count includes the command itself.
    const std::string_view arg = argc == 2 ? argv[1] : "";
    if (arg == "--version") return finish(0, {});
    if (argc != 2 || arg == "--help" || arg == "-h") return finish(1, USAGE);
    // Several MB: on the heap, every field zero.
    const auto records = make_zeroed<Records>();
    Records& r = *records;
    r.job.INPFIL.set(argv[1]);  // cut to 80 characters
    if (!exists(r.job.INPFIL.trim())) {
      write(u6, "(1X,2A)", {"zorvel: cannot open input file ", r.job.INPFIL.trim()});
      open_old(unit(1), r.job.INPFIL.trim());  // for the reason
      return finish(1, open_failure(), ending_message(true));
    }
    RUNJOB(r);
    return finish(0, {});
  } catch (const Stop& s) {
    // A stop with its own closing text repeats only a message begun for it.
    return finish(s.status, s.text, ending_message(s.text.empty()));
  } catch (const std::bad_alloc&) {
    return finish(1, "zorvel: out of memory");
  }
}
