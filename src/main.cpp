#include <cstdio>

#include "common/formatter.h"
#include "common/stop.h"

// Until the job driver exists the program only answers its command line.
int main(int argc, char** argv) {
  using namespace zorvel;
  try {
    Unit& u6 = unit(6);
    write_free(u6, {"zorvel 0.1.0"});
    if (argc != 2) {
      write_free(u6, {"Usage: zorvel filename"});
      flush_report();
      return 1;
    }
    (void)argv;
    flush_report();
    return 0;
  } catch (const Stop& s) {
    flush_report();
    if (!s.text.empty()) std::fprintf(stderr, "%s\n", s.text.c_str());
    return s.status;
  }
}
