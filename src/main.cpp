// MAIN: takes the INPUT file name from the command line and runs the job.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "common/formatter.h"
#include "common/progress.h"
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
  zorvel::PRGEND();
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
  if (!written && text.rfind(zorvel::REPORT_FAILURE, 0) != 0)
    std::fprintf(stderr, "%s\n", zorvel::report_failure().c_str());
  if (!written && status == 0) status = 1;
  return status;
}

// The closing text of a stop on the report as well, so that a report sent
// to a file ends with the reason; not when the report's last statement
// already says it, nor when the report itself failed.
void report_text(const std::string& text) {
  using namespace zorvel;
  if (text.empty() || text.rfind(REPORT_FAILURE, 0) == 0 || ending_message(true) == text) return;
  try {
    bool first = true;
    for (std::size_t p = 0; p <= text.size();) {
      std::size_t e = text.find('\n', p);
      if (e == std::string::npos) e = text.size();
      std::string_view line = std::string_view(text).substr(p, e - p);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      write(unit(6), first ? "(/,2X,A)" : "(2X,A)", {line});
      first = false;
      p = e + 1;
    }
  } catch (const Stop&) {
  }
}

// The signals that end a run without a core of their own: the temporaries
// of the unfinished outputs go, every file replaced so far stays, and the
// status is 128 + the signal number.
constexpr int ENDING[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGXCPU};

// Only async-signal-safe calls here.
void on_signal(int sig) {
  zorvel::remove_temporaries();
  const char* name = sig == SIGTERM  ? "SIGTERM"
                     : sig == SIGINT ? "SIGINT"
                     : sig == SIGHUP ? "SIGHUP"
                     : sig == SIGQUIT ? "SIGQUIT"
                                      : "SIGXCPU";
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
  for (int sig : ENDING) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

#ifdef ZORVEL_TEST_HOOKS
// The test build holds the run at one point of the file layer, given as
// ZORVEL_TEST_HOLD="<event>:<name>:<fd to tell>:<fd to wait on>": it writes
// one byte to the first descriptor and goes on when one byte (or the end)
// comes from the second. Once per run.
void hold_at(const char* event, std::string_view name) {
  static bool done = false;
  const char* spec = std::getenv("ZORVEL_TEST_HOLD");
  if (done || !spec) return;
  const std::string s = spec;
  const std::size_t a = s.find(':'), c = s.rfind(':'), b = s.rfind(':', c - 1);
  if (a == std::string::npos || b <= a || c <= b) return;
  if (s.substr(0, a) != event || s.substr(a + 1, b - a - 1) != name) return;
  done = true;
  const int tell = std::atoi(s.c_str() + b + 1), wait = std::atoi(s.c_str() + c + 1);
  char byte = 'h';
  if (::write(tell, &byte, 1) != 1) return;
  while (::read(wait, &byte, 1) < 0 && errno == EINTR) {
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  using namespace zorvel;
  set_signals();
#ifdef ZORVEL_TEST_HOOKS
  set_file_hook(hold_at);
#endif
  try {
    Unit& u6 = unit(6);
    write_free(u6, {std::string("zorvel ") + ZORVEL_VERSION});
    // A standard output that refuses the report ends the run before any
    // file is opened (a closed one would hand its number to the next file).
    flush_report();
    // The word count includes the command itself.
    const std::string_view arg = argc == 2 ? argv[1] : "";
    if (arg == "--version") return finish(0, {});
    if (argc != 2 || arg == "--help" || arg == "-h") {
      write_free(u6, {USAGE});
      return finish(1, USAGE);
    }
    // Several MB: on the heap, every field zero.
    const auto records = make_zeroed<Records>();
    Records& r = *records;
    // A longer name would run another file, the one named by its start.
    if (arg.size() > static_cast<std::size_t>(r.job.INPFIL.len)) {
      const std::string text = "zorvel: the INPUT file name is longer than " + std::to_string(r.job.INPFIL.len) +
                               " characters (" + std::to_string(arg.size()) + ")\n" + std::string(arg);
      report_text(text);
      return finish(1, text);
    }
    r.job.INPFIL.set(argv[1]);
    if (!exists(r.job.INPFIL.trim())) {
      write(u6, "(1X,2A)", {"zorvel: cannot open input file ", r.job.INPFIL.trim()});
      open_old(unit(1), r.job.INPFIL.trim());  // for the reason
      const std::string message = ending_message(true);
      report_text(open_failure());
      return finish(1, open_failure(), message);
    }
    RUNJOB(r);
    return finish(0, {});
  } catch (const Stop& s) {
    // A stop with its own closing text repeats only a message begun for it.
    const std::string message = s.told ? std::string() : ending_message(s.text.empty());
    report_text(s.text);
    return finish(s.status, s.text, message);
  } catch (const std::bad_alloc&) {
    return finish(1, "zorvel: out of memory");
  }
}
