// MAIN: takes the INPUT file name from the command line and runs the job.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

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
    return finish(s.status, s.text, s.told ? std::string() : ending_message(s.text.empty()));
  } catch (const std::bad_alloc&) {
    return finish(1, "zorvel: out of memory");
  }
}
