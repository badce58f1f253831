// The user's files under a hostile environment, each run a child process of
// the built program: two runs of one INPUT file at once, a pipe closed
// early, a file-size limit, signals while a temporary exists, a pipe or a
// device as an output. Each test checks that the user's files are intact or
// recoverable byte for byte, that no temporary is left, and what was told.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../common/file_text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kBin = fs::path(ZORVEL_BINARY_DIR) / "zorvel";
const fs::path kCases = fs::path(ZORVEL_SOURCE_DIR) / "tests/cases";

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A fresh folder for the test: run/ holds the run's files.
fs::path scratch(const std::string& name) {
  const fs::path d = fs::path(ZORVEL_BINARY_DIR) / "file_safety" / name;
  fs::remove_all(d);
  fs::create_directories(d / "run");
  return d;
}

// Copies a case folder's input files into `run` (no expected/), with `edit`
// applied to the INPUT file's text.
void copy_case(const std::string& name, const fs::path& run, const std::function<std::string(std::string)>& edit = {}) {
  for (const auto& e : fs::directory_iterator(kCases / name)) {
    if (!e.is_regular_file() || e.path().filename() == "args") continue;
    fs::copy_file(e.path(), run / e.path().filename(), fs::copy_options::overwrite_existing);
    if (edit && e.path().extension() == ".inp") put(run / e.path().filename(), edit(zorvel::file_text(e.path())));
  }
}

// The "INI>" line with field 6 (new INPUT file) set.
std::string with_new_input(std::string inp) {
  const std::size_t at = inp.find("INI>");
  const std::size_t end = inp.find('\n', at);
  std::vector<std::string> f;
  std::string line = inp.substr(at + 4, end - at - 4), w;
  for (char c : line + " ") {
    if (c == ' ') {
      if (!w.empty()) f.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  f.resize(9, "0");
  f[5] = "1";
  std::string out = "INI>";
  for (const auto& x : f) out += " " + x;
  return inp.replace(at, end - at, out);
}

std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> t;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().string().find("zvtmp") != std::string::npos) t.push_back(e.path().filename());
  return t;
}

struct Child {
  pid_t pid = -1;
};

// Starts the program on `inp` in `dir`: standard output to `out_fd` (or the
// file dir/../report), standard error to dir/../stderr; `setup` runs in the
// child before the program starts.
Child start(const fs::path& dir, const std::string& inp, int out_fd = -1, const std::function<void()>& setup = {}) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    const int out = out_fd >= 0 ? out_fd : open("../report", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("../stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXFSZ}) std::signal(sig, SIG_DFL);
    if (setup) setup();
    execl(kBin.c_str(), "zorvel", inp.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  return {pid};
}

// The exit status, or 128 + the signal that ended it; -1 after 60 s (the
// child is then killed).
int finish(const Child& c) {
  const auto end = Clock::now() + std::chrono::seconds(60);
  int ws = 0;
  while (waitpid(c.pid, &ws, WNOHANG) == 0) {
    if (Clock::now() > end) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &ws, 0);
      return -1;
    }
    usleep(2000);
  }
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

int run(const fs::path& dir, const std::string& inp, const std::function<void()>& setup = {}) {
  return finish(start(dir, inp, -1, setup));
}

// A pipe whose buffer holds one page, so that a run writing its report
// into it stops at its first large write until the pipe is read or closed.
void small_pipe(int fds[2]) {
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
}

// Two runs of one INPUT file in one folder. Both are held at their first
// large report write, after reading every input file, and then go on
// together: one replaces the state files, the other finds them changed and
// writes its own beside them. The save copies are the originals.
struct TwoRuns {
  const char* name;
  const char* inp;
  std::vector<const char*> state;  // files a run rewrites, INPUT first
};

class Concurrent : public ::testing::TestWithParam<TwoRuns> {};

TEST_P(Concurrent, BothRunsReadTheOriginalAndNeitherLosesIt) {
  const TwoRuns& c = GetParam();
  const fs::path d = scratch(std::string("concurrent_") + c.name);
  const fs::path r = d / "run";
  copy_case(c.name, r, with_new_input);
  std::vector<std::string> before;
  for (const char* f : c.state) before.push_back(zorvel::file_text(r / f));
  int p[2][2] = {{-1, -1}, {-1, -1}};
  Child kids[2];
  for (int i = 0; i < 2; ++i) {
    small_pipe(p[i]);
    kids[i] = start(r, c.inp, p[i][1], [&, i] {
      close(p[i][0]);
      if (p[1 - i][0] >= 0) close(p[1 - i][0]);
    });
    close(p[i][1]);
  }
  // The barrier: after its version line (which takes the pipe's one slot
  // until read) each run fills the pipe with its next, large write.
  std::string report[2];
  for (int i = 0; i < 2; ++i) {
    char ch = 0;
    while (ch != '\n' && read(p[i][0], &ch, 1) == 1) report[i] += ch;
  }
  const auto end = Clock::now() + std::chrono::seconds(30);
  for (int i = 0; i < 2; ++i) {
    int n = 0;
    while (ioctl(p[i][0], FIONREAD, &n) == 0 && n < 4096 && Clock::now() < end) usleep(1000);
    ASSERT_EQ(n, 4096) << "run " << i << " never filled its pipe";
  }
  bool open_[2] = {true, true};
  char buf[65536];
  while (open_[0] || open_[1]) {
    pollfd fds[2] = {{p[0][0], POLLIN, 0}, {p[1][0], POLLIN, 0}};
    ASSERT_GT(poll(fds, 2, 30000), 0);
    for (int i = 0; i < 2; ++i) {
      if (!open_[i] || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(p[i][0], buf, sizeof buf);
      if (n > 0) report[i].append(buf, std::size_t(n));
      else open_[i] = false;
    }
  }
  for (int i = 0; i < 2; ++i) {
    close(p[i][0]);
    EXPECT_EQ(finish(kids[i]), 0) << zorvel::file_text(d / "stderr");
  }
  for (std::size_t k = 0; k < c.state.size(); ++k) {
    SCOPED_TRACE(c.state[k]);
    const std::string f = c.state[k];
    const std::size_t dot = f.rfind('.');
    const std::string stem = f.substr(0, dot), ext = f.substr(dot);
    // The save copy: the original byte for byte (under the INPUT file's
    // save name, or the name with ".bak" when that one is taken).
    const fs::path save = fs::exists(r / (f + ".bak")) ? r / (f + ".bak") : r / (stem + ".bak");
    EXPECT_EQ(zorvel::file_text(save), before[k]);
    // Both runs' results, one in place and one beside it, and one warning.
    const fs::path beside = r / (stem + ".new" + ext);
    ASSERT_TRUE(fs::exists(beside));
    EXPECT_NE(zorvel::file_text(r / f), before[k]);
    EXPECT_EQ(zorvel::file_text(beside), zorvel::file_text(r / f));
    const std::string warning = "  WARNING: " + f + " changed on disk since this run read it: left as it is, the new file is " +
                                beside.filename().string() + "\n";
    const int told = (report[0].find(warning) != std::string::npos) + (report[1].find(warning) != std::string::npos);
    EXPECT_EQ(told, 1);
  }
  EXPECT_EQ(temporaries(r), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Files, Concurrent,
    ::testing::Values(TwoRuns{"rietveld_garnet", "garnet.inp", {"garnet.inp"}},
                      TwoRuns{"rietveld_modulated_waves", "mod.inp", {"mod.inp", "Fe1.mod", "O1.mod"}},
                      TwoRuns{"profile_intensity_update", "job5.inp", {"job5.inp", "si.int"}}),
    [](const auto& info) { return std::string(info.param.inp).substr(0, std::string(info.param.inp).find('.')); });

// The old garnet outputs, to be found unchanged after a failed run.
void old_outputs(const fs::path& r) {
  put(r / "garnet.cyc", "an older CYCLE file\n");
  put(r / "garnet.plt", "an older plotfile\n");
}

// The garnet job asking for a new INPUT file, beside old outputs, in
// `r`; its INPUT text.
std::string garnet_over_old_outputs(const fs::path& r) {
  std::string inp;
  copy_case("rietveld_garnet", r, [&](std::string t) { return inp = with_new_input(t); });
  old_outputs(r);
  return inp;
}

void expect_untouched(const fs::path& r, const std::string& inp) {
  EXPECT_EQ(zorvel::file_text(r / "garnet.inp"), inp);
  EXPECT_EQ(zorvel::file_text(r / "garnet.cyc"), "an older CYCLE file\n");
  EXPECT_EQ(zorvel::file_text(r / "garnet.plt"), "an older plotfile\n");
  EXPECT_FALSE(fs::exists(r / "garnet.bak"));
  EXPECT_EQ(temporaries(r), std::vector<std::string>{});
}

// CR line ends, trailing blanks, a NUL, an empty line and no final newline
// survive in the save copy; the new INPUT file has plain lines.
TEST(SaveCopy, IsTheOldFileByteForByte) {
  const fs::path d = scratch("save_copy");
  const fs::path r = d / "run";
  std::string inp;
  copy_case("rietveld_garnet", r, [&](std::string t) {
    t = with_new_input(t);
    std::string o;
    for (char ch : t) o += ch == '\n' ? std::string("   \r\n") : std::string(1, ch);
    o.insert(o.find("INI>"), std::string("\\ a NUL ") + '\0' + " in a comment\r\n\r\n");
    o.resize(o.size() - 5);  // no final newline
    inp = o;
    return o;
  });
  ASSERT_EQ(run(r, "garnet.inp"), 0) << zorvel::file_text(d / "stderr");
  EXPECT_EQ(zorvel::file_text(r / "garnet.bak"), inp);
  const std::string now = zorvel::file_text(r / "garnet.inp");
  EXPECT_EQ(now.find('\r'), std::string::npos);
  EXPECT_EQ(now.find("  \n"), std::string::npos);  // a blank line is one blank
  EXPECT_NE(now.find("ATO> Y"), std::string::npos);
  EXPECT_EQ(temporaries(r), std::vector<std::string>{});
}

// `zorvel x.inp | head -c 10`: the report fails before any file is replaced.
TEST(BrokenPipe, EndsWithTheReportErrorAndReplacesNothing) {
  const fs::path d = scratch("broken_pipe");
  const fs::path r = d / "run";
  const std::string inp = garnet_over_old_outputs(r);
  int p[2];
  small_pipe(p);
  const Child c = start(r, "garnet.inp", p[1], [&] { close(p[0]); });
  close(p[1]);
  char head[10];
  ASSERT_EQ(read(p[0], head, sizeof head), 10);
  close(p[0]);
  EXPECT_EQ(finish(c), 1);
  EXPECT_EQ(zorvel::file_text(d / "stderr"), "zorvel: cannot write the report to standard output\nstandard output: Broken pipe\n");
  expect_untouched(r, inp);
}

// `ulimit -f 64`: the plotfile cannot grow past 64 KiB.
TEST(FileSizeLimit, EndsWithTheWriteErrorAndKeepsTheOldFiles) {
  const fs::path d = scratch("file_size");
  const fs::path r = d / "run";
  const std::string inp = garnet_over_old_outputs(r);
  EXPECT_EQ(run(r, "garnet.inp", [] {
              rlimit lim{65536, 65536};
              setrlimit(RLIMIT_FSIZE, &lim);
            }),
            1);
  EXPECT_EQ(zorvel::file_text(d / "stderr"), " Cannot open plotfile\nzorvel: writing failed after the file was opened: garnet.plt: File too large\n");
  expect_untouched(r, inp);
}

// Runs the garnet job and stops it the moment its first temporary appears
// (with the temporary still there); then sends `sig`. Tries again when the
// temporary was gone before the run stood still. The exit status.
int signal_at_first_temporary(const fs::path& r, int sig) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    const int in = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(in, r.c_str(), IN_CREATE);
    const Child c = start(r, "garnet.inp");
    bool stopped = false;
    char buf[4096];
    pollfd pf{in, POLLIN, 0};
    int ws = 0;
    bool ended = false;
    for (const auto end = Clock::now() + std::chrono::seconds(20); !stopped && !ended && Clock::now() < end;) {
      if (poll(&pf, 1, 20) <= 0) {
        ended = waitpid(c.pid, &ws, WNOHANG) != 0;
        continue;
      }
      const ssize_t n = read(in, buf, sizeof buf);
      for (ssize_t off = 0; off < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
        if (ev->len && std::string(ev->name).find(".zvtmp") != std::string::npos && !stopped) {
          kill(c.pid, SIGSTOP);
          waitpid(c.pid, &ws, WUNTRACED);
          stopped = !temporaries(r).empty();
          if (!stopped) kill(c.pid, SIGCONT);
          if (!stopped) break;
        }
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
    close(in);
    if (stopped) {
      kill(c.pid, sig);
      kill(c.pid, SIGCONT);
      return finish(c);
    }
    if (!ended) finish(c);
    for (const auto& t : {"garnet.cyc", "garnet.plt", "garnet.inp", "garnet.bak"}) fs::remove(r / t);
    copy_case("rietveld_garnet", r, with_new_input);
    old_outputs(r);
  }
  return -2;
}

TEST(Signals, RemoveTheTemporariesAndEndWith128PlusTheSignal) {
  const struct {
    int sig;
    const char* name;
  } rows[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path d = scratch(std::string("signal_") + row.name);
    const fs::path r = d / "run";
    const std::string inp = garnet_over_old_outputs(r);
    EXPECT_EQ(signal_at_first_temporary(r, row.sig), 128 + row.sig);
    EXPECT_EQ(zorvel::file_text(d / "stderr"),
              std::string("zorvel: ended by ") + row.name + ", unfinished output files removed\n");
    EXPECT_EQ(zorvel::file_text(r / "garnet.inp"), inp);
    EXPECT_EQ(zorvel::file_text(r / "garnet.cyc"), "an older CYCLE file\n");
    EXPECT_EQ(temporaries(r), std::vector<std::string>{});
  }
}

// A run killed outright leaves its temporary; the next run removes it and
// is not held up by it, nor by a hundred stale names of an older kind.
TEST(Signals, TemporaryOfAKilledRunNeverBlocksALaterRun) {
  const fs::path d = scratch("killed");
  const fs::path r = d / "run";
  copy_case("rietveld_garnet", r, with_new_input);
  old_outputs(r);
  EXPECT_EQ(signal_at_first_temporary(r, SIGKILL), 128 + SIGKILL);
  ASSERT_GE(temporaries(r).size(), 1u);
  put(r / "garnet.cyc.zvtmp", "stale");
  for (int n = 1; n < 100; ++n) put(r / ("garnet.cyc.zvtmp" + std::to_string(n)), "stale");
  ASSERT_EQ(run(r, "garnet.inp"), 0) << zorvel::file_text(d / "stderr");
  EXPECT_NE(zorvel::file_text(r / "garnet.cyc"), "an older CYCLE file\n");
  // Only the names of the older kind stay: their owners are unknown.
  EXPECT_EQ(temporaries(r).size(), 100u);
}

// A pipe as the plotfile gets the plotfile written into it, and stays a pipe;
// one that nothing reads is left out with a warning.
TEST(OddTargets, APipeIsWrittenIntoInPlace) {
  const fs::path ref = scratch("pipe_reference") / "run";
  copy_case("rietveld_garnet", ref);
  ASSERT_EQ(run(ref, "garnet.inp"), 0);
  const fs::path d = scratch("pipe");
  const fs::path r = d / "run";
  copy_case("rietveld_garnet", r);
  ASSERT_EQ(mkfifo((r / "garnet.plt").c_str(), 0644), 0);
  const int fd = open((r / "garnet.plt").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const Child c = start(r, "garnet.inp");
  std::string got;
  char buf[65536];
  int status = -3;
  for (const auto end = Clock::now() + std::chrono::seconds(60); Clock::now() < end;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      got.append(buf, std::size_t(n));
      continue;
    }
    int ws;
    if (waitpid(c.pid, &ws, WNOHANG) == c.pid) {
      for (ssize_t m; (m = read(fd, buf, sizeof buf)) > 0;) got.append(buf, std::size_t(m));
      status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
      break;
    }
    usleep(1000);
  }
  close(fd);
  EXPECT_EQ(status, 0) << zorvel::file_text(d / "stderr");
  EXPECT_EQ(got, zorvel::file_text(ref / "garnet.plt"));
  EXPECT_TRUE(fs::is_fifo(r / "garnet.plt"));
  EXPECT_EQ(temporaries(r), std::vector<std::string>{});

  // Nothing reads it: no hang, a warning.
  EXPECT_EQ(run(r, "garnet.inp"), 0);
  EXPECT_NE(zorvel::file_text(d / "report").find("  WARNING: garnet.plt is a pipe that nothing reads: not written\n"),
            std::string::npos);
  EXPECT_TRUE(fs::is_fifo(r / "garnet.plt"));
  EXPECT_EQ(temporaries(r), std::vector<std::string>{});
}

// garnet.plt -> mynull, a private null device: written into, never replaced.
TEST(OddTargets, ALinkToADeviceLeavesTheDevice) {
  const fs::path d = scratch("device");
  const fs::path r = d / "run";
  copy_case("rietveld_garnet", r);
  if (mknod((r / "mynull").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device node can be made here (needs root): " << std::strerror(errno);
  fs::create_symlink("mynull", r / "garnet.plt");
  EXPECT_EQ(run(r, "garnet.inp"), 0) << zorvel::file_text(d / "stderr");
  EXPECT_TRUE(fs::is_character_file(r / "mynull"));
  EXPECT_TRUE(fs::is_symlink(r / "garnet.plt"));
  EXPECT_EQ(temporaries(r), std::vector<std::string>{});
}

}  // namespace
