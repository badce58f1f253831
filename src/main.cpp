// MAIN: takes the INPUT file name from the command line and runs the job.
#include <cstdio>
#include <memory>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "common/zeroed.h"
#include "job/runjob.h"

int main(int argc, char** argv) {
  using namespace zorvel;
  try {
    Unit& u6 = unit(6);
    write_free(u6, {std::string("zorvel ") + ZORVEL_VERSION});
    // The word count includes the command itself.
    if (argc != 2) {
      write_free(u6, {"Usage: zorvel filename"});
      flush_report();
      return 1;
    }
    // Several MB: on the heap, every field zero.
    const auto records = make_zeroed<Records>();
    Records& r = *records;
    r.job.INPFIL.set(argv[1]);  // cut to 80 characters
    if (!exists(r.job.INPFIL.trim())) {
      write(u6, "(1X,2A)", {"zorvel: cannot open input file ", r.job.INPFIL.trim()});
      flush_report();
      return 1;
    }
    RUNJOB(r);
    flush_report();
    return 0;
  } catch (const Stop& s) {
    flush_report();
    if (!s.text.empty()) std::fprintf(stderr, "%s\n", s.text.c_str());
    return s.status;
  }
}
