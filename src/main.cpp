// MAIN: takes the INPUT file name from the command line and runs the job.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "common/zeroed.h"
#include "job/runjob.h"

namespace {

// The end of every run: the report is written out first, then the closing
// text. A report that could not be written is an error of the run.
int finish(int status, const std::string& text) {
  if (status != 0) zorvel::abandon_outputs();
  const bool written = zorvel::finish_report();
  if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
  if (!written && text != zorvel::REPORT_FAILURE) std::fprintf(stderr, "%s\n", zorvel::REPORT_FAILURE);
  if (!written && status == 0) status = 1;
  return status;
}

// SIGTERM, SIGINT and SIGHUP end the run at once: the temporaries of the
// unfinished outputs go, every file replaced so far stays, and the status is
// 128 + the signal number. Only async-signal-safe calls here.
void on_signal(int sig) {
  zorvel::remove_temporaries();
  const char* name = sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
  const char* parts[] = {"zorvel: ended by ", name, ", unfinished output files removed\n"};
  for (const char* p : parts) {
    const ssize_t n = ::write(STDERR_FILENO, p, std::strlen(p));
    (void)n;
  }
  _exit(128 + sig);
}

// A closed pipe or a file-size limit is a write error of the report or of
// an output file, told and handled as such rather than a silent death. A
// signal that was ignored when the run started (nohup) stays ignored.
void set_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zorvel;
  set_signals();
  try {
    Unit& u6 = unit(6);
    write_free(u6, {std::string("zorvel ") + ZORVEL_VERSION});
    // A standard output that refuses the report ends the run before any
    // file is opened (a closed one would hand its number to the next file).
    flush_report();
    // The word count includes the command itself.
    if (argc != 2) {
      write_free(u6, {"Usage: zorvel filename"});
      return finish(1, {});
    }
    // Several MB: on the heap, every field zero.
    const auto records = make_zeroed<Records>();
    Records& r = *records;
    r.job.INPFIL.set(argv[1]);  // cut to 80 characters
    if (!exists(r.job.INPFIL.trim())) {
      write(u6, "(1X,2A)", {"zorvel: cannot open input file ", r.job.INPFIL.trim()});
      return finish(1, {});
    }
    RUNJOB(r);
    return finish(0, {});
  } catch (const Stop& s) {
    return finish(s.status, s.text);
  } catch (const std::bad_alloc&) {
    return finish(1, "zorvel: out of memory");
  }
}
