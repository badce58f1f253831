// The user's files under a hostile environment, each run a child process of
// the built program: two runs of one INPUT file at once, a run held at a
// chosen point while another runs (the test build of the program, which
// waits there for the test), a file edited in place during a run, a second
// run in another PID namespace, a pipe closed early, a file-size limit,
// signals while a temporary exists, a pipe or a device as an output. Each
// test checks that the user's files are intact or recoverable byte for
// byte, that no temporary is left, and what was told.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../common/real_data.h"
#include "../common/file_text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kBin = fs::path(ZORVEL_BINARY_DIR) / "zorvel";
const fs::path kHookBin = fs::path(ZORVEL_BINARY_DIR) / "zorvel_hooks";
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
    if (e.path().filename() == "data") {
      // The real pattern the case names (only the garnet one, for now).
      std::ifstream in(e.path());
      for (std::string file, tool, source; in >> file >> tool >> source;) zorvel::put_real(zorvel::garnet_dat(), run / file);
      continue;
    }
    fs::copy_file(e.path(), run / e.path().filename(), fs::copy_options::overwrite_existing);
    if (edit && e.path().extension() == ".inp") put(run / e.path().filename(), edit(zorvel::file_text(e.path())));
  }
}

// Why a case's real pattern cannot be had ("" when it can or needs none).
std::string case_data_missing(const std::string& name) {
  return fs::exists(kCases / name / "data") ? zorvel::garnet_dat().missing : "";
}

#define ZORVEL_NEED_CASE(name)                                              \
  do {                                                                      \
    const std::string why_ = case_data_missing(name);                       \
    if (!why_.empty()) GTEST_SKIP() << why_;                                \
  } while (0)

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

// Starts `argv` (the program by default) on `inp` in `dir`: standard output
// to `out_fd` (or the file dir/../<tag>report), standard error to
// dir/../<tag>stderr; `setup` runs in the child before the program starts.
Child start_as(const std::vector<std::string>& argv, const fs::path& dir, const std::string& inp, int out_fd,
               const std::string& tag, const std::function<void()>& setup) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    const int out = out_fd >= 0 ? out_fd : open(("../" + tag + "report").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(("../" + tag + "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGXCPU, SIGPIPE, SIGXFSZ}) std::signal(sig, SIG_DFL);
    if (setup) setup();
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(const_cast<char*>(inp.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(121);
  }
  return {pid};
}

Child start(const fs::path& dir, const std::string& inp, int out_fd = -1, const std::function<void()>& setup = {}) {
  return start_as({kBin.string()}, dir, inp, out_fd, "", setup);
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
  ZORVEL_NEED_CASE(c.name);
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

// A run of the test build held at one point of the file layer (an event
// and a file name: "read:Fe1.mod" after the file was opened, "temporary:
// garnet.cyc" with the temporary made and locked, "locked:" with the
// folders of the state files locked at the end) until release().
struct Held {
  Child c;
  int told = -1, go = -1;
  // Waits until the run stands there; false when it ended first.
  bool reached() const {
    pollfd pf{told, POLLIN, 0};
    char b;
    return poll(&pf, 1, 60000) > 0 && read(told, &b, 1) == 1;
  }
  void release() {
    if (go < 0) return;
    const char b = 'g';
    if (write(go, &b, 1) != 1) ADD_FAILURE() << "the held run is gone";
    close(go);
    go = -1;
  }
  int finish() {
    release();
    close(told);
    return ::finish(c);
  }
};

Held start_held(const fs::path& dir, const std::string& inp, const std::string& at, const std::string& tag = "held_",
                int out_fd = -1) {
  int t[2], w[2];
  EXPECT_EQ(pipe(t), 0);
  EXPECT_EQ(pipe(w), 0);
  Held h;
  h.c = start_as({kHookBin.string()}, dir, inp, out_fd, tag, [&] {
    dup2(t[1], 50);
    dup2(w[0], 51);
    setenv("ZORVEL_TEST_HOLD", (at + ":50:51").c_str(), 1);
  });
  close(t[1]);
  close(w[0]);
  fcntl(t[0], F_SETFD, FD_CLOEXEC);  // no later child holds the test's ends
  fcntl(w[1], F_SETFD, FD_CLOEXEC);
  h.told = t[0];
  h.go = w[1];
  return h;
}

// The case run undisturbed from its own files: what each state file becomes.
// `test` names the folder (tests run in parallel).
fs::path reference(const std::string& name, const std::string& inp, const std::string& test) {
  const fs::path r = scratch("reference_" + test) / "run";
  copy_case(name, r, with_new_input);
  EXPECT_EQ(run(r, inp), 0) << zorvel::file_text(r / "../stderr");
  return r;
}

// The run of `inp` in d/run held at `hold` while a run of `second` goes
// from start to end there; then the held run goes on. Its report.
void held_while_another_runs(const fs::path& d, const std::string& inp, const std::string& hold,
                             const std::string& second, std::string& report) {
  Held held = start_held(d / "run", inp, hold);
  ASSERT_TRUE(held.reached()) << zorvel::file_text(d / "held_stderr");
  ASSERT_EQ(run(d / "run", second), 0) << zorvel::file_text(d / "stderr");
  ASSERT_EQ(held.finish(), 0) << zorvel::file_text(d / "held_stderr");
  report = zorvel::file_text(d / "held_report");
}

// The first field of each line: the layout of a file without its numbers
// (a new file cut short, or made from a file cut short, has another).
std::vector<std::string> layout(const std::string& text) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    const std::string line = text.substr(p, e - p);
    const std::size_t a = line.find_first_not_of(' ');
    out.push_back(a == std::string::npos ? "" : line.substr(a, line.find(' ', a) - a));
    p = e + 1;
  }
  if (!text.empty() && text.back() != '\n') out.push_back("(no final newline)");
  return out;
}

std::string beside_name(const std::string& f) {
  const std::size_t dot = f.rfind('.');
  return f.substr(0, dot) + ".new" + f.substr(dot);
}

// One run is held after opening a state file while a second run of the
// same job goes from start to end and replaces every state file. The held
// run then reads the other state files as the second run left them: a set
// that never stood in the folder. It must replace none of them: every
// original stays (the second run's save copies), the second run's files
// stay, and the held run's complete files go beside them.
struct Interleaving {
  const char* name;
  const char* inp;
  const char* hold;                // where the first run is held
  std::vector<const char*> state;  // INPUT file first
};

class Interleaved : public ::testing::TestWithParam<Interleaving> {};

TEST_P(Interleaved, NoOriginalIsLostAndTheHeldRunGoesBeside) {
  const Interleaving& c = GetParam();
  ZORVEL_NEED_CASE(c.name);
  const fs::path ref = reference(c.name, c.inp, std::string("interleaved_") + c.name);
  const fs::path d = scratch(std::string("interleaved_") + c.name);
  const fs::path r = d / "run";
  copy_case(c.name, r, with_new_input);
  std::vector<std::string> before;
  for (const char* f : c.state) before.push_back(zorvel::file_text(r / f));
  std::string report;
  ASSERT_NO_FATAL_FAILURE(held_while_another_runs(d, c.inp, c.hold, c.inp, report));
  for (std::size_t k = 0; k < c.state.size(); ++k) {
    SCOPED_TRACE(c.state[k]);
    const std::string f = c.state[k];
    EXPECT_EQ(zorvel::file_text(r / (f.substr(0, f.rfind('.')) + ".bak")), before[k]);
    EXPECT_EQ(zorvel::file_text(r / f), zorvel::file_text(ref / f));
    const std::string alt = beside_name(f);
    ASSERT_TRUE(fs::exists(r / alt));
    EXPECT_EQ(layout(zorvel::file_text(r / alt)), layout(zorvel::file_text(ref / f)));
    EXPECT_NE(report.find("  WARNING: " + f), std::string::npos);
    EXPECT_NE(report.find("the new file is " + alt + "\n"), std::string::npos);
  }
  EXPECT_EQ(temporaries(r), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Files, Interleaved,
    ::testing::Values(
        // Held between its two modulation files: the second one it reads is new.
        Interleaving{"rietveld_modulated_waves", "mod.inp", "read:Fe1.mod", {"mod.inp", "Fe1.mod", "O1.mod"}},
        // Held between its INPUT file and its intensity file.
        Interleaving{"profile_intensity_update", "job5.inp", "read:job5.inp", {"job5.inp", "si.int"}}),
    [](const auto& info) { return std::string(info.param.inp).substr(0, std::string(info.param.inp).find('.')); });

std::vector<std::string> journals(const fs::path& dir) {
  std::vector<std::string> t;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".zvjournal") t.push_back(e.path().filename());
  return t;
}

std::string save_of(const std::string& f) { return f.substr(0, f.rfind('.')) + ".bak"; }

// A run held at its start (or after its INPUT file) while another run in
// the folder replaces state files they share and their save copies, which
// then hold the only copies of the originals: the held run must not write
// over them. Two INPUT files sharing the modulation files of their atoms or
// an intensity file, and one INPUT file run twice.
struct Shared {
  const char* name;
  const char* inp;     // the held run's
  const char* second;  // the other run's INPUT file (a copy of the first)
  const char* hold;
  std::vector<const char*> shared;  // state files both runs replace
};

class SharedState : public ::testing::TestWithParam<Shared> {};

TEST_P(SharedState, NoSaveCopyOfAnotherRunIsWrittenOver) {
  const Shared& c = GetParam();
  const std::string tag = std::string("shared_") + c.hold[0] + c.inp;
  const fs::path ref = reference(c.name, c.inp, tag);
  const fs::path d = scratch(tag);
  const fs::path r = d / "run";
  copy_case(c.name, r, with_new_input);
  if (std::string(c.second) != c.inp) fs::copy_file(r / c.inp, r / c.second);
  const std::string inp = zorvel::file_text(r / c.inp);
  std::vector<std::string> before;
  for (const char* f : c.shared) before.push_back(zorvel::file_text(r / f));
  std::string report;
  ASSERT_NO_FATAL_FAILURE(held_while_another_runs(d, c.inp, c.hold, c.second, report));
  for (std::size_t k = 0; k < c.shared.size(); ++k) {
    const std::string f = c.shared[k];
    SCOPED_TRACE(f);
    // The other run's save copy is the original; its file stays in place.
    EXPECT_EQ(zorvel::file_text(r / save_of(f)), before[k]);
    EXPECT_EQ(zorvel::file_text(r / f), zorvel::file_text(ref / f));
    const std::string alt = beside_name(f);
    ASSERT_TRUE(fs::exists(r / alt));
    EXPECT_EQ(layout(zorvel::file_text(r / alt)), layout(zorvel::file_text(ref / f)));
    EXPECT_NE(report.find("  WARNING: " + f + " is left as it is, as its save copy " + save_of(f) +
                          " is not this run's to replace: the new file is " + alt + "\n"),
              std::string::npos)
        << report;
  }
  if (std::string(c.second) != c.inp) {
    // The held run's own INPUT file goes beside too, without a save copy.
    EXPECT_EQ(zorvel::file_text(r / c.inp), inp);
    EXPECT_TRUE(fs::exists(r / beside_name(c.inp)));
    EXPECT_FALSE(fs::exists(r / save_of(c.inp)));
  }
  EXPECT_EQ(temporaries(r), std::vector<std::string>{});
  EXPECT_EQ(journals(r), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Files, SharedState,
    ::testing::Values(
        Shared{"rietveld_modulated_waves", "mod.inp", "mod2.inp", "read:mod.inp", {"Fe1.mod", "O1.mod"}},
        Shared{"profile_intensity_update", "job5.inp", "job5b.inp", "read:job5.inp", {"si.int"}},
        // Held before it reads its INPUT file: it reads the other run's set.
        Shared{"rietveld_modulated_waves", "mod.inp", "mod.inp", "snapshot:mod.inp", {"mod.inp", "Fe1.mod", "O1.mod"}}),
    [](const auto& info) {
      return std::string(info.param.second).substr(0, std::string(info.param.second).find('.')) +
             (info.param.hold[0] == 's' ? "_twice" : "_shared");
    });

// A run stopped between the renames of its state files (after its INPUT
// file and Fe1.mod, before O1.mod). A signal it handles waits for the last
// rename: the set is whole. A run killed outright leaves the set part old,
// part new, with its journal: the next run completes the set, or rolls it
// back to the save copies when a new file of the set is missing, and says so.
// A journal damaged meanwhile (cut by a byte, or emptied) cannot say which
// files were renamed: the next run says the set may be mixed and keeps the
// journal and the new files aside for the user.
TEST(RenameWindow, TheSetIsNeverLeftMixed) {
  const fs::path ref = reference("rietveld_modulated_waves", "mod.inp", "rename_window");
  const std::vector<std::string> set = {"mod.inp", "Fe1.mod", "O1.mod"};
  const struct {
    const char* what;
    int sig;
    bool lose_temp;  // a new file of the killed set removed before the next run
    int cut = 0;     // bytes cut from the end of the journal (-1: all)
  } rows[] = {{"SIGTERM", SIGTERM, false},
              {"SIGKILL", SIGKILL, false},
              {"SIGKILL_lost", SIGKILL, true},
              {"SIGKILL_cut", SIGKILL, false, 1},
              {"SIGKILL_emptied", SIGKILL, false, -1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path d = scratch(std::string("rename_window_") + row.what);
    const fs::path r = d / "run";
    copy_case("rietveld_modulated_waves", r, with_new_input);
    std::vector<std::string> before;
    for (const std::string& f : set) before.push_back(zorvel::file_text(r / f));
    Held held = start_held(r, "mod.inp", "renamed:Fe1.mod");
    ASSERT_TRUE(held.reached()) << zorvel::file_text(d / "held_stderr");
    kill(held.c.pid, row.sig);
    if (row.sig == SIGKILL) {  // nothing to release: the run is gone
      EXPECT_EQ(finish(held.c), 128 + row.sig);
      close(held.told);
      close(held.go);
    } else {
      EXPECT_EQ(held.finish(), 128 + row.sig);  // the signal waits for the last rename
    }
    if (row.sig == SIGTERM) {
      for (std::size_t k = 0; k < set.size(); ++k) {
        EXPECT_EQ(zorvel::file_text(r / set[k]), zorvel::file_text(ref / set[k])) << set[k];
        EXPECT_EQ(zorvel::file_text(r / save_of(set[k])), before[k]) << set[k];
      }
      EXPECT_EQ(temporaries(r), std::vector<std::string>{});
      EXPECT_EQ(journals(r), std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(journals(r).size(), 1u);
    EXPECT_EQ(zorvel::file_text(r / "O1.mod"), before[2]);  // mixed
    ASSERT_EQ(temporaries(r).size(), 1u);
    const std::string journal = journals(r)[0], temp = temporaries(r)[0];
    if (row.lose_temp) fs::remove(r / temp);
    if (row.cut != 0) {
      const auto size = fs::file_size(r / journal);
      fs::resize_file(r / journal, row.cut < 0 ? 0 : size - static_cast<unsigned>(row.cut));
      ASSERT_EQ(run(r, "mod.inp"), 0) << zorvel::file_text(d / "stderr");
      const std::string report = zorvel::file_text(d / "report");
      const std::string told = "  WARNING: a run ended while it replaced its state files, and its journal " + journal +
                               " is damaged; these files of its set may be part old, part new:\n" +
                               (row.cut < 0 ? "   O1.mod\n" : "   mod.inp Fe1.mod O1.mod\n") +
                               "    kept to decide on them (the journal, and the new files of that run): " + journal +
                               ".kept " + temp + ".kept\n";
      EXPECT_NE(report.find(told), std::string::npos) << report;
      EXPECT_EQ(zorvel::file_text(r / "O1.bak"), before[2]);  // the run found O1.mod old
      EXPECT_EQ(zorvel::file_text(r / "Fe1.bak"), zorvel::file_text(ref / "Fe1.mod"));
      EXPECT_EQ(zorvel::file_text(r / (temp + ".kept")), zorvel::file_text(ref / "O1.mod"));
      EXPECT_TRUE(fs::exists(r / (journal + ".kept")));
      EXPECT_EQ(journals(r), std::vector<std::string>{});
      // Met once: a later run says nothing of it.
      ASSERT_EQ(run(r, "mod.inp"), 0) << zorvel::file_text(d / "stderr");
      EXPECT_EQ(zorvel::file_text(d / "report").find("journal"), std::string::npos);
      continue;
    }
    // The next run settles the set before it reads it; its save copies are
    // the files it found.
    ASSERT_EQ(run(r, "mod.inp"), 0) << zorvel::file_text(d / "stderr");
    const std::string report = zorvel::file_text(d / "report");
    const std::string told = row.lose_temp
                                 ? "  WARNING: a run ended while it replaced its state files; a file of the set is "
                                   "missing, so the old files are back from their save copies: mod.inp Fe1.mod O1.mod\n"
                                 : "  WARNING: a run ended while it replaced its state files; the set is now complete: "
                                   "mod.inp Fe1.mod O1.mod\n";
    EXPECT_NE(report.find(told), std::string::npos) << report;
    for (std::size_t k = 0; k < set.size(); ++k)
      EXPECT_EQ(zorvel::file_text(r / save_of(set[k])), row.lose_temp ? before[k] : zorvel::file_text(ref / set[k]))
          << set[k];
    EXPECT_EQ(temporaries(r), std::vector<std::string>{});
    EXPECT_EQ(journals(r), std::vector<std::string>{});
  }
}

// A state file its owner made read-only (mode 0444), or a read-only save
// copy, is not replaced, whoever runs the job (root may write such files):
// the run's new files go beside theirs, all of them, with a warning.
TEST(ReadOnly, AProtectedFileIsNotReplaced) {
  const fs::path ref = reference("rietveld_modulated_waves", "mod.inp", "read_only");
  const std::vector<std::string> set = {"mod.inp", "Fe1.mod", "O1.mod"};
  const struct {
    const char* file;
    const char* own;    // its warning
    const char* other;  // the reason the others give
  } rows[] = {
      {"O1.mod", " is read-only: left as it is, the new file is O1.new.mod", "O1.mod is read-only"},
      {"mod.inp", " is read-only: left as it is, the new file is mod.new.inp", "mod.inp is read-only"},
      {"Fe1.bak", nullptr, "the save copy Fe1.bak is not this run's to replace"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const fs::path d = scratch(std::string("read_only_") + row.file);
    const fs::path r = d / "run";
    copy_case("rietveld_modulated_waves", r, with_new_input);
    if (std::string(row.file) == "Fe1.bak") put(r / "Fe1.bak", "an older save copy, kept\n");
    std::vector<std::string> before;
    for (const std::string& f : set) before.push_back(zorvel::file_text(r / f));
    fs::permissions(r / row.file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(run(r, "mod.inp"), 0) << zorvel::file_text(d / "stderr");
    const std::string report = zorvel::file_text(d / "report");
    for (std::size_t k = 0; k < set.size(); ++k) {
      const std::string f = set[k], alt = beside_name(f);
      SCOPED_TRACE(f);
      EXPECT_EQ(zorvel::file_text(r / f), before[k]);
      EXPECT_EQ(zorvel::file_text(r / alt), zorvel::file_text(ref / f));
      const std::string told = row.own && f == row.file
                                   ? "  WARNING: " + f + row.own + "\n"
                                   : f == "Fe1.mod" && !row.own
                                         ? "  WARNING: Fe1.mod is left as it is, as its save copy Fe1.bak is not this "
                                           "run's to replace: the new file is Fe1.new.mod\n"
                                         : "  WARNING: " + f + " is left as it is, as " + row.other +
                                               ": the new file is " + alt + "\n";
      EXPECT_NE(report.find(told), std::string::npos) << report;
    }
    EXPECT_FALSE(fs::exists(r / "mod.bak"));
    EXPECT_FALSE(fs::exists(r / "O1.bak"));
    EXPECT_EQ(temporaries(r), std::vector<std::string>{});
  }
}

// A state file removed during the run: its new file goes beside the name,
// whole, and so do the run's other state files, with a warning naming it.
TEST(RemovedDuringTheRun, TheNewFilesAreKeptBeside) {
  const struct {
    const char* name;
    const char* inp;
    const char* hold;     // after the file is read
    const char* removed;
    std::vector<const char*> set;
  } rows[] = {
      {"rietveld_modulated_waves", "mod.inp", "read:O1.mod", "Fe1.mod", {"mod.inp", "Fe1.mod", "O1.mod"}},
      {"profile_intensity_update", "job5.inp", "read:si.int", "si.int", {"job5.inp", "si.int"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.removed);
    const fs::path ref = reference(row.name, row.inp, std::string("removed_") + row.removed);
    const fs::path d = scratch(std::string("removed_") + row.removed);
    const fs::path r = d / "run";
    copy_case(row.name, r, with_new_input);
    Held held = start_held(r, row.inp, row.hold);
    ASSERT_TRUE(held.reached());
    fs::remove(r / row.removed);
    ASSERT_EQ(held.finish(), 0) << zorvel::file_text(d / "held_stderr");
    const std::string report = zorvel::file_text(d / "held_report");
    for (const char* f : row.set) {
      SCOPED_TRACE(f);
      EXPECT_EQ(zorvel::file_text(r / beside_name(f)), zorvel::file_text(ref / f));
      EXPECT_FALSE(fs::exists(r / save_of(f)));
      const std::string told =
          std::string(f) == row.removed
              ? std::string("  WARNING: ") + f + " was removed since this run read it: the new file is " + beside_name(f)
              : std::string("  WARNING: ") + f + " is left as it is, as " + row.removed +
                    " was removed since this run read it: the new file is " + beside_name(f);
      EXPECT_NE(report.find(told + "\n"), std::string::npos) << report;
    }
    EXPECT_FALSE(fs::exists(r / row.removed));
    EXPECT_EQ(temporaries(r), std::vector<std::string>{});
  }
}

// The INPUT file edited in place while the run goes on (the same file, as
// `cat > file`, `: > file` and some editors write it): the run keeps the
// bytes it read, leaves the user's edit as it is, and puts the new file it
// builds from the bytes it read, whole, beside it; no save copy is made of
// a file that is not replaced.
TEST(InPlaceEdit, TheRunKeepsTheBytesItReadAndTheEditStays) {
  ZORVEL_NEED_CASE("rietveld_garnet");
  const fs::path ref = reference("rietveld_garnet", "garnet.inp", "in_place");
  const struct {
    const char* what;
    std::function<std::string(const std::string&)> edit;
  } rows[] = {
      {"half an edit", [](const std::string& t) { return t.substr(0, t.size() / 2); }},
      {"emptied", [](const std::string&) { return std::string(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path d = scratch(std::string("in_place_") + (row.what[0] == 'h' ? "half" : "empty"));
    const fs::path r = d / "run";
    copy_case("rietveld_garnet", r, with_new_input);
    const std::string edited = row.edit(zorvel::file_text(r / "garnet.inp"));
    struct stat was;
    ASSERT_EQ(stat((r / "garnet.inp").c_str(), &was), 0);
    Held held = start_held(r, "garnet.inp", "read:garnet.inp");
    ASSERT_TRUE(held.reached());
    {
      std::ofstream o(r / "garnet.inp", std::ios::binary | std::ios::trunc);
      o << edited;
    }
    struct stat now;
    ASSERT_EQ(stat((r / "garnet.inp").c_str(), &now), 0);
    ASSERT_EQ(now.st_ino, was.st_ino);
    ASSERT_EQ(held.finish(), 0) << zorvel::file_text(d / "held_stderr");
    EXPECT_EQ(zorvel::file_text(r / "garnet.inp"), edited);
    EXPECT_EQ(zorvel::file_text(r / "garnet.new.inp"), zorvel::file_text(ref / "garnet.inp"));
    EXPECT_FALSE(fs::exists(r / "garnet.bak"));
    EXPECT_NE(zorvel::file_text(d / "held_report")
                  .find("  WARNING: garnet.inp changed on disk since this run read it: left as it is, the new file "
                        "is garnet.new.inp\n"),
              std::string::npos);
    EXPECT_EQ(temporaries(r), std::vector<std::string>{});
  }
}

// The intensity file of a profile refinement emptied in place during the
// run cannot be replaced: the refined intensities go beside it, whole, and
// so does the INPUT file of the same run.
TEST(IntensityFile, EmptiedDuringTheRunTheNewOneGoesBeside) {
  const fs::path ref = reference("profile_intensity_update", "job5.inp", "intensity_emptied");
  const fs::path d = scratch("intensity_emptied");
  const fs::path r = d / "run";
  copy_case("profile_intensity_update", r, with_new_input);
  const std::string inp = zorvel::file_text(r / "job5.inp");
  Held held = start_held(r, "job5.inp", "read:si.int");
  ASSERT_TRUE(held.reached());
  { std::ofstream(r / "si.int", std::ios::binary | std::ios::trunc); }
  ASSERT_EQ(held.finish(), 0) << zorvel::file_text(d / "held_stderr");
  EXPECT_EQ(zorvel::file_text(r / "si.int"), "");
  EXPECT_EQ(zorvel::file_text(r / "si.new.int"), zorvel::file_text(ref / "si.int"));
  EXPECT_EQ(zorvel::file_text(r / "job5.inp"), inp);
  EXPECT_EQ(zorvel::file_text(r / "job5.new.inp"), zorvel::file_text(ref / "job5.inp"));
  EXPECT_FALSE(fs::exists(r / "si.bak"));
  EXPECT_FALSE(fs::exists(r / "job5.bak"));
  const std::string report = zorvel::file_text(d / "held_report");
  EXPECT_NE(report.find("  WARNING: si.int changed on disk since this run read it: left as it is, the new file is "
                        "si.new.int\n"),
            std::string::npos);
  EXPECT_NE(report.find("  WARNING: job5.inp is left as it is, as si.int changed on disk since this run read it: "
                        "the new file is job5.new.inp\n"),
            std::string::npos);
  EXPECT_EQ(temporaries(r), std::vector<std::string>{});
}

// An intensity file that cannot be written (here larger than the file-size
// limit allows) ends the run with status 1 and the reason, and no state
// file of the run is replaced: the INPUT file, the intensity file and no
// save copy.
TEST(IntensityFile, ThatCannotBeWrittenEndsTheRunAndReplacesNothing) {
  const fs::path d = scratch("intensity_unwritable");
  const fs::path r = d / "run";
  copy_case("profile_intensity_update", r, with_new_input);
  // Records far outside the range stay in the merged file: it outgrows the
  // CYCLE, plot and hkl files of the run.
  std::string more;
  for (int i = 0; i < 60; ++i)
    more += "  20   1     9   9   " + std::to_string(i + 10) + "    24  150.0000    1.0000      10.0000      1.0000  1\n";
  put(r / "si.int", zorvel::file_text(r / "si.int") + more);
  const std::string inp = zorvel::file_text(r / "job5.inp"), old = zorvel::file_text(r / "si.int");
  ASSERT_GT(old.size(), 4096u);
  const int out = open("/dev/null", O_WRONLY);  // the report, beyond the limit
  const int status = finish(start(r, "job5.inp", out, [] {
    rlimit lim{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
  }));
  close(out);
  EXPECT_EQ(status, 1);
  // Its save copy or the file itself, whichever is written first.
  const std::string err = zorvel::file_text(d / "stderr");
  EXPECT_NE(err.find("zorvel: writing failed after the file was opened: si."), std::string::npos) << err;
  EXPECT_NE(err.find(": File too large\n"), std::string::npos) << err;
  EXPECT_EQ(zorvel::file_text(r / "si.int"), old);
  EXPECT_EQ(zorvel::file_text(r / "job5.inp"), inp);
  EXPECT_FALSE(fs::exists(r / "si.bak"));
  EXPECT_FALSE(fs::exists(r / "job5.bak"));
  EXPECT_EQ(temporaries(r), std::vector<std::string>{});
}

// A run in another PID namespace (a container; a second host on a shared
// folder) cannot see the first run's process: it still leaves its
// temporary alone, and the first run ends well.
TEST(OtherNamespace, ASecondRunLeavesTheFirstRunsTemporaryAlone) {
  ZORVEL_NEED_CASE("rietveld_garnet");
  if (std::system("unshare -p -f --mount-proc true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no new PID namespace can be made here";
  const fs::path d = scratch("namespace");
  const fs::path r = d / "run";
  copy_case("rietveld_garnet", r);
  Held held = start_held(r, "garnet.inp", "temporary:garnet.cyc");
  ASSERT_TRUE(held.reached());
  const std::vector<std::string> first = temporaries(r);
  ASSERT_EQ(first.size(), 1u);
  const int second = finish(start_as({"unshare", "-p", "-f", "--mount-proc", kBin.string()}, r, "garnet.inp", -1,
                                     "second_", {}));
  EXPECT_EQ(second, 0) << zorvel::file_text(d / "second_stderr");
  EXPECT_TRUE(fs::exists(r / first[0]));
  EXPECT_EQ(held.finish(), 0) << zorvel::file_text(d / "held_stderr");
  EXPECT_EQ(zorvel::file_text(d / "held_stderr"), "");
  EXPECT_EQ(temporaries(r), std::vector<std::string>{});
}

// A run that finds the folder locked by another run replacing its state
// files says so on standard error after a while, and goes on when the other
// run is done (then finding its files changed: its own go beside them).
TEST(FolderLock, AWaitingRunSaysSo) {
  ZORVEL_NEED_CASE("rietveld_garnet");
  const fs::path d = scratch("folder_lock");
  const fs::path r = d / "run";
  copy_case("rietveld_garnet", r, with_new_input);
  Held held = start_held(r, "garnet.inp", "locked:");
  ASSERT_TRUE(held.reached());
  const Child second = start(r, "garnet.inp");
  const std::string said = " to finish replacing its files\n";
  for (const auto end = Clock::now() + std::chrono::seconds(60);
       Clock::now() < end && zorvel::file_text(d / "stderr").find(said) == std::string::npos;)
    usleep(20000);
  const std::string err = zorvel::file_text(d / "stderr");
  EXPECT_EQ(err, "zorvel: waiting for another run in the folder " + fs::absolute(r).lexically_normal().string() + said);
  EXPECT_EQ(held.finish(), 0) << zorvel::file_text(d / "held_stderr");
  EXPECT_EQ(finish(second), 0);
  EXPECT_TRUE(fs::exists(r / "garnet.new.inp"));
  EXPECT_EQ(temporaries(r), std::vector<std::string>{});
}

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
  ZORVEL_NEED_CASE("rietveld_garnet");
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

// Each state file has a save copy of its own: with garnet.txt beside
// garnet.inp, garnet.bak would be the save copy of either, so garnet.inp's
// is garnet.inp.bak (and a garnet.bak already there stays). A save copy
// named by a link replaces the link, never the file it names.
TEST(SaveCopy, OfItsOwnAndNeverThroughALink) {
  ZORVEL_NEED_CASE("rietveld_garnet");
  {
    const fs::path d = scratch("save_own");
    const fs::path r = d / "run";
    copy_case("rietveld_garnet", r, with_new_input);
    const std::string inp = zorvel::file_text(r / "garnet.inp");
    put(r / "garnet.txt", "\\ another job\nINI> 1 1 0 0 0 1 0 0 0\n");
    put(r / "garnet.lst", "a report of the job, which no run rewrites\n");
    put(r / "garnet.bak", "the save copy of garnet.txt\n");
    ASSERT_EQ(run(r, "garnet.inp"), 0) << zorvel::file_text(d / "stderr");
    EXPECT_EQ(zorvel::file_text(r / "garnet.inp.bak"), inp);
    EXPECT_EQ(zorvel::file_text(r / "garnet.bak"), "the save copy of garnet.txt\n");
    EXPECT_NE(zorvel::file_text(d / "report")
                  .find("  WARNING: the save copy of garnet.inp is garnet.inp.bak, as garnet.bak would also be the "
                        "save copy of garnet.txt\n"),
              std::string::npos);
  }
  {
    const fs::path d = scratch("save_link");
    const fs::path r = d / "run";
    copy_case("rietveld_garnet", r, with_new_input);
    const std::string inp = zorvel::file_text(r / "garnet.inp");
    put(d / "outside", "outside the folder\n");
    fs::create_symlink("../outside", r / "garnet.bak");
    ASSERT_EQ(run(r, "garnet.inp"), 0) << zorvel::file_text(d / "stderr");
    EXPECT_FALSE(fs::is_symlink(r / "garnet.bak"));
    EXPECT_EQ(zorvel::file_text(r / "garnet.bak"), inp);
    EXPECT_EQ(zorvel::file_text(d / "outside"), "outside the folder\n");
  }
}

// `zorvel x.inp | head -c 10`: the report fails before any file is replaced.
TEST(BrokenPipe, EndsWithTheReportErrorAndReplacesNothing) {
  ZORVEL_NEED_CASE("rietveld_garnet");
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
  ZORVEL_NEED_CASE("rietveld_garnet");
  const fs::path d = scratch("file_size");
  const fs::path r = d / "run";
  const std::string inp = garnet_over_old_outputs(r);
  EXPECT_EQ(run(r, "garnet.inp", [] {
              rlimit lim{65536, 65536};
              setrlimit(RLIMIT_FSIZE, &lim);
            }),
            1);
  EXPECT_EQ(zorvel::file_text(d / "stderr"), " Cannot open plotfile\nzorvel: writing failed after the file was opened: garnet.plt: File too large\n");
  // The CYCLE file, named on the report before the plot file, keeps its
  // cycles; every other file stays as it was.
  const std::string cyc = zorvel::file_text(r / "garnet.cyc");
  EXPECT_NE(cyc.find(" Forced termination\n"), std::string::npos) << cyc;
  EXPECT_EQ(cyc.find("Derived BRAGG R-Factors"), std::string::npos);
  EXPECT_EQ(zorvel::file_text(r / "garnet.inp"), inp);
  EXPECT_EQ(zorvel::file_text(r / "garnet.plt"), "an older plotfile\n");
  EXPECT_FALSE(fs::exists(r / "garnet.bak"));
  EXPECT_EQ(temporaries(r), std::vector<std::string>{});
}

// Runs the garnet job, holds it with the temporary of its CYCLE file made,
// and sends `sig`. The exit status (-2 when the run never got there).
int signal_at_first_temporary(const fs::path& r, int sig) {
  Held held = start_held(r, "garnet.inp", "temporary:garnet.cyc", "");
  if (!held.reached()) return -2;
  EXPECT_EQ(temporaries(r).size(), 1u);
  kill(held.c.pid, sig);
  const int status = finish(held.c);
  close(held.told);
  close(held.go);
  return status;
}

TEST(Signals, RemoveTheTemporariesAndEndWith128PlusTheSignal) {
  ZORVEL_NEED_CASE("rietveld_garnet");
  const struct {
    int sig;
    const char* name;
  } rows[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}, {SIGXCPU, "SIGXCPU"}};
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
  ZORVEL_NEED_CASE("rietveld_garnet");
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
  ZORVEL_NEED_CASE("rietveld_garnet");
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
  ZORVEL_NEED_CASE("rietveld_garnet");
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

// Each cycle's table reaches the report as the cycle ends, in a file and in
// a pipe: the run held after cycle 1 has written that table whole, and
// nothing of cycle 2 yet.
TEST(Report, EachCycleIsWrittenOutWhenItEnds) {
  for (const bool to_pipe : {false, true}) {
    SCOPED_TRACE(to_pipe ? "pipe" : "file");
    const fs::path d = scratch(to_pipe ? "cycle_pipe" : "cycle_file");
    const fs::path r = d / "run";
    copy_case("rietveld_mnf2_nuclear_magnetic", r);
    int p[2] = {-1, -1};
    if (to_pipe) {
      ASSERT_EQ(pipe(p), 0);
    }
    Held held = start_held(r, "mnf2.inp", "cycle:1", "held_", p[1]);
    if (to_pipe) {
      close(p[1]);
      fcntl(p[0], F_SETFL, O_NONBLOCK);
    }
    auto drain = [&](std::string& text) {
      char buf[4096];
      for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    };
    ASSERT_TRUE(held.reached()) << zorvel::file_text(d / "held_stderr");
    std::string seen;
    if (to_pipe)
      drain(seen);
    else
      seen = zorvel::file_text(d / "held_report");
    const std::size_t cycle1 = seen.find("  Fit in cycle  1:");
    ASSERT_NE(cycle1, std::string::npos) << seen;
    EXPECT_NE(seen.find("  Gof   = ", cycle1), std::string::npos) << seen.substr(cycle1);
    EXPECT_EQ(seen.find("  Fit in cycle  2:"), std::string::npos);
    if (to_pipe) fcntl(p[0], F_SETFL, 0);
    held.release();
    std::string all = seen;
    if (to_pipe) {
      drain(all);
      close(p[0]);
    }
    EXPECT_EQ(held.finish(), 0) << zorvel::file_text(d / "held_stderr");
    if (!to_pipe) all = zorvel::file_text(d / "held_report");
    EXPECT_EQ(all.compare(0, seen.size(), seen), 0);
    EXPECT_NE(all.find("  Fit in cycle  4:"), std::string::npos);  // its last cycle
    // Standard error is no terminal here: no progress line.
    EXPECT_EQ(zorvel::file_text(d / "held_stderr"), "");
  }
}

// On a terminal standard error shows one line per cycle, rewritten in
// place, and erased at the end; the report in its file is the same as
// without the terminal.
TEST(Report, ProgressLineOnATerminal) {
  const fs::path d = scratch("progress_tty");
  const fs::path r = d / "run";
  copy_case("rietveld_mnf2_nuclear_magnetic", r);
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  const Child c = start(r, "mnf2.inp", -1, [&] {
    const int fd = open(slave.c_str(), O_RDWR);
    dup2(fd, 2);
  });
  std::string tty;
  char buf[4096];
  for (;;) {
    pollfd pf{master, POLLIN, 0};
    if (poll(&pf, 1, 60000) <= 0) break;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the run has closed the terminal
    tty.append(buf, std::size_t(n));
  }
  close(master);
  ASSERT_EQ(finish(c), 0);
  std::vector<std::string> shown;
  for (std::size_t p = tty.find('\r'); p != std::string::npos;) {
    const std::size_t e = tty.find('\r', p + 1);
    shown.push_back(tty.substr(p + 1, e == std::string::npos ? std::string::npos : e - p - 1));
    p = e;
  }
  // Four cycles of the six allowed, then the erase.
  ASSERT_EQ(shown.size(), 6u) << tty;
  EXPECT_EQ(shown[0].rfind("zorvel: cycle 1 of 6   chi**2 = ", 0), 0u) << shown[0];
  EXPECT_NE(shown[3].find("Rwp = 10.5353 %"), std::string::npos) << shown[3];
  EXPECT_EQ(shown[4], std::string(shown[3].size(), ' '));  // erased
  EXPECT_EQ(shown[5], "");
  const std::string expected = zorvel::file_text(
      fs::path(ZORVEL_SOURCE_DIR) / "tests/cases/rietveld_mnf2_nuclear_magnetic/expected/report");
  EXPECT_EQ(zorvel::file_text(d / "report").size(), expected.size());
}

}  // namespace
