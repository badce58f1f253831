// The record formatter: units, record files, the walk of a format list and
// free-form records. Conversions are in numconv.cpp, list parsing in
// fmtparse.cpp.
#include "common/formatter.h"
#include "common/progress.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/bounds.h"
#include "common/fmtimpl.h"
#include "common/stop.h"

namespace zorvel {

using fmtimpl::Fmt;
using fmtimpl::FmtOp;

class Unit {
 public:
  enum Mode { CLOSED, READ, WRITE };
  int number = 0;
  Mode mode = CLOSED;
  std::string name;
  // Reading, as a stream: `win` holds the file's bytes from offset win_off;
  // `pos` is where the next record starts; `recno` counts the records read
  // (for messages). After the end has been read, past_end is set.
  std::FILE* in = nullptr;
  std::string win;
  std::size_t win_off = 0;
  bool win_to_end = false;  // the window reaches the end of the file
  std::size_t pos = 0;
  long long recno = 0;
  bool past_end = false;
  std::string longrec;  // the kept part of a record longer than the window allows
  // Writing: records go to a temporary file next to the target, renamed over
  // it at close. `out` holds what is not yet written out, from the start of
  // the last record on at least (a backspace replaces that record).
  std::FILE* fp = nullptr;
  std::string target, tmp;
  std::string failure;  // the stage's stop text of a failed write (may be empty)
  OutKind kind = OutKind::NEW;
  bool discard = false;   // an output left out: its records go nowhere
  bool in_place = false;  // a pipe or a device: written into, never replaced
  int expect = -1;        // REWRITE: the read file it replaces (-1: none read);
                          // SAVE_COPY: the read file it copies
  int lockfd = -1;        // holds the lock on the temporary while it lives
  std::string out;
  std::size_t last_start = 0;
  std::size_t cut = std::string::npos;
};

namespace {

constexpr std::size_t REPORT_CHUNK = std::size_t(1) << 16;
constexpr std::size_t READ_CHUNK = std::size_t(1) << 16;
constexpr std::size_t WRITE_CHUNK = std::size_t(1) << 16;
// A record longer than this keeps only its first MAX_RECORD characters; no
// reader of the system looks that far into a line.
constexpr std::size_t MAX_RECORD = std::size_t(1) << 20;

// A file the run has read, as it was at its first opening. The descriptor
// stays open: the bytes the run read stay at hand even when another program
// renames a new file over the name. Of a state file (INPUT, intensity and
// modulation files) it is a private copy of the bytes, taken at the opening:
// an edit in place cannot reach what the run reads, its save copies and the
// new files built from it.
struct ReadFile {
  std::filesystem::path abs;  // absolute, lexically normal
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::uint64_t hash = 0;
  int fd = -1;
  bool state = false;
};

// A finished temporary of a state file or of its save copy, waiting for the
// end of the run, when every state file is checked before any is replaced.
struct Pending {
  std::string name;    // as the run names it
  std::string target;  // what the temporary replaces
  std::string tmp;
  int lockfd = -1;
  int expect = -1;  // as Unit::expect
  bool save = false;
  int slot = -1;
};

// The save copies of a folder (its "*.bak" entries) as they stood when the
// run first met the folder: a save copy that changed after that, or appeared,
// was made by another run (or the user) and may hold the only copy of an
// original, so this run does not replace it.
struct SeenSave {
  std::string name;
  dev_t dev;
  ino_t ino;
  off_t size;
  mode_t mode;
  timespec mtime, ctime;
};
struct SeenFolder {
  dev_t dev;
  ino_t ino;
  std::vector<SeenSave> saves;
};

// Owns the units so that the report is written out and unfinished output
// files are taken away when the program ends.
struct UnitTable {
  Unit units[4];
  std::string report;
  std::string* sink = nullptr;
  bool report_failed = false;
  int report_errno = 0;         // the system's reason when the report failed
  // Files the run has read, and save copies made: no output replaces them.
  std::vector<ReadFile> read_files;
  std::vector<std::filesystem::path> save_copies;
  long long write_budget = -1;  // tests: bytes the record files may still take
  std::string last_message;     // records of the last report statement(s)
  bool message_open = false;    // begin_message(): gather statements
  std::string open_failure;     // the file and the reason of the last failed open_old
  std::string budget_file;      // tests: the file the budget applies to (empty: all)
  std::vector<Pending> pending;  // state files and save copies not yet in place
  std::vector<SeenFolder> folders;  // folders of state files, as the run first met them
  FileHook hook = nullptr;
  UnitTable() {
    const int numbers[4] = {1, 2, 3, 6};
    for (int i = 0; i < 4; ++i) units[i].number = numbers[i];
  }
  ~UnitTable();
};
UnitTable g;

// Writes the report out; false when standard output refuses it.
bool report_out() {
  if (g.report_failed) {
    g.report.clear();
    return false;
  }
  if (!g.report.empty()) PRGOUT();
  errno = 0;
  bool ok = g.report.empty() || std::fwrite(g.report.data(), 1, g.report.size(), stdout) == g.report.size();
  ok = std::fflush(stdout) == 0 && ok && !std::ferror(stdout);
  g.report.clear();
  if (!ok) {
    g.report_failed = true;
    g.report_errno = errno ? errno : EIO;
  }
  return ok;
}

// The temporary files that exist at this moment, one slot per unit, for the
// signal handler: plain characters and a flag, set before the file is
// created and cleared before it is renamed, so that a signal at any point
// finds every temporary of the run (and at worst a name already gone).
struct TempSlot {
  char path[4096];
  volatile std::sig_atomic_t live;
};
// One slot per unit, then the slots of the pending state files (every state
// file of the run and its save copy).
constexpr int MAXPENDING = 2 * (1 + MAXPH + MAXAT) + 4;
TempSlot temp_slots[4 + MAXPENDING];

int slot_index(const Unit& u) { return static_cast<int>(&u - g.units); }

bool hold_slot(int i, const std::string& path) {
  TempSlot& t = temp_slots[i];
  t.live = 0;
  if (path.size() >= sizeof t.path) return false;
  std::memcpy(t.path, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t.live = 1;
  return true;
}

void drop_slot(int i) {
  temp_slots[i].live = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool hold_temp(const Unit& u, const std::string& path) { return hold_slot(slot_index(u), path); }
void drop_temp(const Unit& u) { drop_slot(slot_index(u)); }

void close_lock(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Takes an unfinished output away: the old file stays as it was (a pipe or
// a device keeps what it was given).
void discard_output(Unit& u) {
  if (u.fp) {
    std::fclose(u.fp);
    u.fp = nullptr;
    if (!u.in_place) {
      std::remove(u.tmp.c_str());
      drop_temp(u);
    }
  }
  close_lock(u.lockfd);
  u.out.clear();
  u.out.shrink_to_fit();
  u.discard = false;
  u.in_place = false;
  u.mode = Unit::CLOSED;
}

// The stage's own message (where it has one), then the file and the
// system's reason.
[[noreturn]] void file_failed(const Unit& u, const char* what, int err) {
  std::string text = u.failure.empty() ? std::string() : u.failure + "\n";
  // A stage's message says "Cannot open": a file that was opened says first
  // that the writing failed.
  if (std::string_view(what) == "write")
    text += "zorvel: writing failed after the file was opened: " + u.name + ": " + std::strerror(err);
  else
    text += std::string("zorvel: cannot ") + what + " " + u.name + ": " + std::strerror(err);
  throw Stop{text, 1};
}

[[noreturn]] void write_failed(Unit& u, int err) {
  discard_output(u);
  file_failed(u, "write", err ? err : EIO);
}

// The one place where bytes reach a record file; errno tells why not.
bool put_bytes(Unit& u, const char* p, std::size_t n) {
  const bool budgeted = g.write_budget >= 0 && (g.budget_file.empty() || g.budget_file == u.name);
  if (budgeted && static_cast<long long>(n) > g.write_budget) {
    std::fwrite(p, 1, static_cast<std::size_t>(g.write_budget), u.fp);
    g.write_budget = 0;
    errno = ENOSPC;
    return false;
  }
  if (budgeted) g.write_budget -= static_cast<long long>(n);
  errno = 0;
  return std::fwrite(p, 1, n, u.fp) == n;
}

// Writes out the records before the last one.
void spill(Unit& u) {
  if (!put_bytes(u, u.out.data(), u.last_start)) write_failed(u, errno);
  u.out.erase(0, u.last_start);
  u.last_start = 0;
}

// FNV-1a over the bytes of an open file, each chunk also written to `copy`
// when that is an open file; false on a read or write error.
bool hash_of(int fd, std::uint64_t& h, off_t& size, int copy = -1) {
  h = 14695981039346656037ull;
  size = 0;
  std::vector<char> buf(READ_CHUNK);
  for (;;) {
    const ssize_t got = pread(fd, buf.data(), buf.size(), size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t i = 0; i < got; ++i) h = (h ^ static_cast<unsigned char>(buf[std::size_t(i)])) * 1099511628211ull;
    for (ssize_t put = 0; copy >= 0 && put < got;) {
      const ssize_t n = pwrite(copy, buf.data() + put, std::size_t(got - put), size + put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      put += n;
    }
    size += got;
  }
}

std::filesystem::path normal_abs(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path a = std::filesystem::absolute(path, ec);
  return (ec ? std::filesystem::path(path) : a).lexically_normal();
}

int read_file_index(const std::string& path) {
  const std::filesystem::path abs = normal_abs(path);
  for (std::size_t i = 0; i < g.read_files.size(); ++i)
    if (g.read_files[i].abs == abs) return static_cast<int>(i);
  return -1;
}

// True while the name still gives the file the run read, with its bytes
// (read anew: the same file edited in place is not the file read).
bool on_disk_as_read(const ReadFile& f, const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  std::uint64_t h = 0;
  off_t n = 0;
  const bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == f.dev && st.st_ino == f.ino &&
                    st.st_size == f.size && hash_of(fd, h, n) && h == f.hash && n == f.size;
  ::close(fd);
  return same;
}

std::string folder_of(const std::string& file) {
  const std::string dir = std::filesystem::path(file).parent_path().string();
  return dir.empty() ? "." : dir;
}

// Exclusive locks on the folders of the state files while a run checks them
// and replaces them, so that no two runs replace state files of one folder
// at once, nor one reads a set that another is half-way through. Folders
// are locked in one order (device, inode) by every run, so that two runs
// never wait for each other. Where the file system has no such locks, the
// check stands alone.
struct FolderLocks {
  std::vector<int> fds;
  explicit FolderLocks(const std::vector<std::string>& dirs) {
    struct Dir {
      dev_t dev;
      ino_t ino;
      int fd;
      std::string name;
    };
    std::vector<Dir> list;
    for (const std::string& d : dirs) {
      const int fd = open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      struct stat st;
      if (fd < 0) continue;
      if (fstat(fd, &st) != 0) {
        ::close(fd);
        continue;
      }
      bool seen = false;
      for (const Dir& x : list) seen = seen || (x.dev == st.st_dev && x.ino == st.st_ino);
      if (seen) {
        ::close(fd);
        continue;
      }
      list.push_back({st.st_dev, st.st_ino, fd, d});
    }
    std::sort(list.begin(), list.end(),
              [](const Dir& a, const Dir& b) { return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino; });
    for (const Dir& x : list) {
      lock(x.fd, x.name);
      fds.push_back(x.fd);
    }
  }
  // Waits without limit, and says so after a while: another run holds the
  // folder only while it replaces its files.
  static void lock(int fd, const std::string& dir) {
    constexpr int TELL_AFTER_MS = 2000, STEP_MS = 20;
    for (int waited = 0;; waited += STEP_MS) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) return;
      if (errno != EWOULDBLOCK && errno != EINTR) return;  // no locks here
      if (waited == TELL_AFTER_MS) {
        const std::string text = "zorvel: waiting for another run in the folder " + dir + " to finish replacing its files\n";
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
      }
      const timespec ts{0, STEP_MS * 1000000L};
      nanosleep(&ts, nullptr);
    }
  }
  ~FolderLocks() {
    for (int fd : fds) ::close(fd);
  }
  FolderLocks(const FolderLocks&) = delete;
  FolderLocks& operator=(const FolderLocks&) = delete;
};

// "<stem>.new.<ext>" beside the file (then ".new2", ".new3", ...): a name not
// yet taken, linked to the finished temporary so that no file is replaced.
std::string place_beside(const std::string& name, const std::string& tmp) {
  const std::size_t sep = name.find_last_of('/');
  const std::size_t dot = name.rfind('.');
  const bool ext = dot != std::string::npos && (sep == std::string::npos || dot > sep) && dot > (sep == std::string::npos ? 0 : sep + 1);
  const std::string stem = ext ? name.substr(0, dot) : name;
  const std::string tail = ext ? name.substr(dot) : std::string();
  for (int n = 1; n < 1000; ++n) {
    const std::string alt = stem + ".new" + (n > 1 ? std::to_string(n) : std::string()) + tail;
    if (link(tmp.c_str(), alt.c_str()) == 0) return alt;
    if (errno != EEXIST) break;
  }
  return {};
}

// Takes every pending state file away, unwritten.
void discard_pending() noexcept {
  for (Pending& p : g.pending) {
    unlink(p.tmp.c_str());
    drop_slot(p.slot);
    close_lock(p.lockfd);
  }
  g.pending.clear();
}

// A finished temporary of a state file or a save copy waits for the commit
// at the end of the run, in a slot of its own, still locked.
void hold_pending(Unit& u) {
  Pending p{u.name, u.target, u.tmp, u.lockfd, u.expect, u.kind == OutKind::SAVE_COPY, -1};
  u.lockfd = -1;
  for (int i = 4; i < 4 + MAXPENDING && p.slot < 0; ++i) {
    bool used = false;
    for (const Pending& q : g.pending) used = used || q.slot == i;
    if (!used) p.slot = i;
  }
  if (p.slot < 0 || !hold_slot(p.slot, p.tmp)) {
    unlink(p.tmp.c_str());
    drop_temp(u);
    close_lock(p.lockfd);
    throw Stop{"zorvel: too many state files to replace at once (" + u.name + ")", 1};
  }
  drop_temp(u);
  g.pending.push_back(std::move(p));
}

void finish_output(Unit& u) {
  if (u.discard) {
    discard_output(u);
    return;
  }
  bool ok = put_bytes(u, u.out.data(), u.out.size());
  int err = errno;
  if (ok && std::fflush(u.fp) != 0) ok = false, err = errno;
  if (ok && std::ferror(u.fp)) ok = false, err = EIO;
  if (std::fclose(u.fp) != 0 && ok) ok = false, err = errno;
  u.fp = nullptr;
  u.out.clear();
  u.out.shrink_to_fit();
  u.mode = Unit::CLOSED;
  if (u.in_place) {
    u.in_place = false;
    if (!ok) file_failed(u, "write", err);
    return;
  }
  auto give_up = [&](int e) {
    std::remove(u.tmp.c_str());
    drop_temp(u);
    close_lock(u.lockfd);
    file_failed(u, "write", e);
  };
  if (!ok) give_up(err);
  std::error_code ec;
  // A save copy keeps the mode of the file it copies.
  const std::string like = u.kind == OutKind::SAVE_COPY && u.expect >= 0
                               ? g.read_files[std::size_t(u.expect)].abs.string()
                               : u.target;
  const auto st = std::filesystem::status(like, ec);
  if (!ec && std::filesystem::exists(st)) std::filesystem::permissions(u.tmp, st.permissions(), ec);
  if (u.kind != OutKind::NEW) return hold_pending(u);
  // A report that cannot be written fails the run: nothing is replaced after.
  if (!report_out()) {
    std::remove(u.tmp.c_str());
    drop_temp(u);
    close_lock(u.lockfd);
    throw Stop{report_failure(), 1};
  }
  if (std::rename(u.tmp.c_str(), u.target.c_str()) != 0) give_up(errno);
  drop_temp(u);
  close_lock(u.lockfd);
}

void close_input(Unit& u) {
  if (u.in) std::fclose(u.in);
  u.in = nullptr;
  u.win.clear();
  u.win.shrink_to_fit();
  u.longrec.clear();
  u.longrec.shrink_to_fit();
}

UnitTable::~UnitTable() {
  discard_pending();
  for (Unit& u : units) {
    if (u.mode == Unit::WRITE) discard_output(u);
    if (u.mode == Unit::READ) close_input(u);
  }
  if (!report.empty() && !sink) report_out();
}

std::string describe(const Unit* u) {
  if (!u) return "a text buffer";
  const std::string n = "unit " + std::to_string(u->number);
  if (u->number == 6) return n + " (report)";
  if (u->mode == Unit::CLOSED) return n + " (no file open)";
  return n + " (file " + u->name + ")";
}

[[noreturn]] void fail(std::string_view what, const Unit* u) {
  throw Stop{"zorvel: formatter error: " + std::string(what) + " on " + describe(u), 2};
}

const Fmt& format_for(std::string_view text, const Unit* u) {
  std::string why;
  const Fmt* f = fmtimpl::lookup_format(text, why);
  if (!f) fail("bad format list \"" + std::string(text) + "\" (" + why + ")", u);
  return *f;
}

std::string_view trim_name(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// Walks a list with n items (the walk of every record statement). The
// handler's data, lit, skip and slash return false to end the statement.
template <class H>
void walk(const Fmt& f, int n, H& h) {
  struct Loop {
    int open, left;
  } loops[2];
  int depth = 0, pc = 0, item = 0;
  for (;;) {
    const FmtOp& op = f.ops[pc];
    switch (op.kind) {
      case FmtOp::OPEN:
        loops[depth++] = {pc, op.rep};
        ++pc;
        break;
      case FmtOp::CLOSE:
        if (--loops[depth - 1].left > 0) {
          pc = loops[depth - 1].open + 1;
        } else {
          --depth;
          ++pc;
        }
        break;
      case FmtOp::END:
        if (item >= n) return;
        if (!f.revert_has_data) h.no_data();
        if (!h.slash()) return;
        pc = f.revert;
        depth = 0;
        break;
      case FmtOp::LIT:
        if (!h.lit(op)) return;
        ++pc;
        break;
      case FmtOp::X:
        h.skip(op.w);
        ++pc;
        break;
      case FmtOp::SLASH:
        for (int r = 0; r < op.rep; ++r)
          if (!h.slash()) return;
        ++pc;
        break;
      default:
        for (int r = 0; r < op.rep; ++r) {
          if (item >= n) return;
          if (!h.data(op, item++)) return;
        }
        ++pc;
        break;
    }
  }
}

const char* kind_name(FmtOp::Kind k) {
  switch (k) {
    case FmtOp::I: return "I";
    case FmtOp::F: return "F";
    case FmtOp::E: return "E";
    case FmtOp::G: return "G";
    default: return "A";
  }
}

// ------------------------------------------------------------------ writing

// Appends the records of one statement to `dst`; a text buffer allows one
// record of at most `limit` characters.
struct Writer {
  const Fmt& f;
  std::span<const WItem> items;
  std::string& dst;
  const Unit* u;       // nullptr for a text buffer
  std::size_t start;   // where the current record begins in dst
  int limit = -1;
  int pending = 0;     // skipped columns not yet followed by characters

  void put(const char* p, int n) {
    if (limit >= 0 && int(dst.size() - start) + pending + n > limit) fail("record overflow of a text buffer", u);
    if (pending) {
      dst.append(std::size_t(pending), ' ');
      pending = 0;
    }
    dst.append(p, std::size_t(n));
  }
  void put_text(const char* s, int n) {
    if (std::memchr(s, '\0', std::size_t(n)) == nullptr) return put(s, n);
    // A text field never set holds zero characters: they print as blanks.
    for (int i = 0; i < n; ++i) put(s[i] ? s + i : " ", 1);
  }
  bool data(const FmtOp& op, int i) {
    const WItem& it = items[i];
    char buf[fmtimpl::MAX_WIDTH + 1];
    const bool real = op.kind == FmtOp::F || op.kind == FmtOp::E || op.kind == FmtOp::G;
    const WItem::Kind want = op.kind == FmtOp::I ? WItem::INT : real ? WItem::REAL : WItem::TEXT;
    if (it.kind != want)
      fail(std::string("type mismatch: ") + kind_name(op.kind) + " element for " +
               (it.kind == WItem::INT ? "an integer" : it.kind == WItem::REAL ? "a real" : "a text") + " item " +
               std::to_string(i + 1) + " of \"" + f.src + "\"",
           u);
    switch (op.kind) {
      case FmtOp::I: fmtimpl::put_int(buf, op.w, op.d, it.i); break;
      case FmtOp::F: fmtimpl::put_fixed(buf, op.w, op.d, it.f); break;
      case FmtOp::E: fmtimpl::put_exp(buf, op.w, op.d, it.f); break;
      case FmtOp::G: fmtimpl::put_general(buf, op.w, op.d, it.f); break;
      default:
        if (op.w == 0 || op.w == it.n) {
          put_text(it.s, it.n);
        } else if (op.w < it.n) {
          put_text(it.s, op.w);
        } else {
          std::memset(buf, ' ', std::size_t(op.w - it.n));
          put(buf, op.w - it.n);
          put_text(it.s, it.n);
        }
        return true;
    }
    put(buf, op.w);
    return true;
  }
  bool lit(const FmtOp& op) {
    put(f.lits.data() + op.link, op.len);
    return true;
  }
  void skip(int n) { pending += n; }
  bool slash() {
    if (limit >= 0) fail("record overflow of a text buffer (\"/\" in \"" + f.src + "\")", u);
    dst += '\n';
    start = dst.size();
    pending = 0;
    return true;
  }
  [[noreturn]] void no_data() { fail("no data element for the items in \"" + f.src + "\"", u); }
};

// Where the records of a unit go.
std::string& output_of(Unit& u) {
  if (u.number == 6) return g.sink ? *g.sink : g.report;
  if (u.mode != Unit::WRITE) fail("write on a unit not open for writing", &u);
  if (u.discard) u.out.clear();
  if (u.cut != std::string::npos) {
    u.out.resize(u.cut);
    u.cut = std::string::npos;
  }
  return u.out;
}

// record_start: where the statement's last record starts; stmt_start: its
// first.
void after_write(Unit& u, std::size_t record_start, std::size_t stmt_start) {
  if (u.number == 6) {
    const std::string& rep = g.sink ? *g.sink : g.report;
    const std::string_view recs = std::string_view(rep).substr(stmt_start);
    if (recs.find_first_not_of(" \n") != std::string_view::npos) {
      if (!g.message_open) g.last_message.clear();
      if (g.last_message.size() < 65536) g.last_message += recs;
    }
    if (!g.sink && g.report.size() >= REPORT_CHUNK) flush_report();
  } else {
    u.last_start = record_start;
    if (u.discard) {
      u.out.clear();
      u.last_start = 0;
    } else if (u.out.size() >= WRITE_CHUNK && u.cut == std::string::npos) {
      spill(u);
    }
  }
}

// ------------------------------------------------------------------ reading

// Reads the next chunk of the file onto the end of the window.
void read_chunk(Unit& u) {
  const std::size_t have = u.win.size();
  if (std::fseek(u.in, static_cast<long>(u.win_off + have), SEEK_SET) != 0) fail("read error", &u);
  u.win.resize(have + READ_CHUNK);
  const std::size_t got = std::fread(u.win.data() + have, 1, READ_CHUNK, u.in);
  u.win.resize(have + got);
  if (got < READ_CHUNK) {
    if (std::ferror(u.in)) fail("read error", &u);
    u.win_to_end = true;
  }
}

// The window from offset `at` on.
void reload(Unit& u, std::size_t at) {
  u.win.clear();
  u.win_off = at;
  u.win_to_end = false;
  read_chunk(u);
}

// More of the file after the window, dropping what lies before `keep`.
void extend(Unit& u, std::size_t keep) {
  u.win.erase(0, keep - u.win_off);
  u.win_off = keep;
  read_chunk(u);
}

// The next record of a file unit; false at the end of the file.
bool next_record(Unit& u, std::string_view& rec) {
  if (u.past_end) return false;
  if (u.pos < u.win_off || u.pos > u.win_off + u.win.size()) reload(u, u.pos);
  for (;;) {
    const std::size_t rel = u.pos - u.win_off;
    const std::size_t avail = u.win.size() - rel;
    const char* b = u.win.data() + rel;
    const std::size_t look = avail < MAX_RECORD + 1 ? avail : MAX_RECORD + 1;
    const char* nl = static_cast<const char*>(std::memchr(b, '\n', look));
    std::size_t len;
    if (nl) {
      len = std::size_t(nl - b);
      u.pos += len + 1;
    } else if (avail > MAX_RECORD) {
      // Keeps the record's head and walks to its end.
      u.longrec.assign(b, MAX_RECORD);
      std::size_t at = u.pos + MAX_RECORD;
      for (;;) {
        reload(u, at);
        const char* q = static_cast<const char*>(std::memchr(u.win.data(), '\n', u.win.size()));
        if (q) {
          u.pos = u.win_off + std::size_t(q - u.win.data()) + 1;
          break;
        }
        at = u.win_off + u.win.size();
        if (u.win_to_end) {
          u.pos = at;
          break;
        }
      }
      ++u.recno;
      rec = u.longrec;
      return true;
    } else if (u.win_to_end) {
      if (avail == 0) {
        u.past_end = true;
        ++u.recno;
        return false;
      }
      len = avail;  // the last line lacks its newline
      u.pos += len;
    } else {
      extend(u, u.pos);
      continue;
    }
    // A CR before the newline (files from other systems) is not part of the record.
    if (len > 0 && b[len - 1] == '\r') --len;
    ++u.recno;
    rec = std::string_view(b, len);
    return true;
  }
}

// Steps back over the record before `pos`.
void step_back(Unit& u) {
  if (u.past_end) {
    u.past_end = false;
    --u.recno;
    return;
  }
  if (u.pos == 0) return;
  // The byte before pos ends the previous record unless the file's last line
  // lacks its newline; the record before begins after the newline before it.
  auto byte_at = [&](std::size_t off) {
    if (off < u.win_off || off >= u.win_off + u.win.size()) reload(u, off >= READ_CHUNK / 2 ? off - READ_CHUNK / 2 : 0);
    return u.win[off - u.win_off];
  };
  std::size_t q = u.pos;
  if (byte_at(q - 1) == '\n') --q;
  while (q > 0) {
    if (q - 1 >= u.win_off && q - 1 < u.win_off + u.win.size()) {
      const char* base = u.win.data();
      std::size_t i = q - u.win_off;
      while (i > 0 && base[i - 1] != '\n') --i;
      if (i > 0) {
        q = u.win_off + i;
        break;
      }
      q = u.win_off;
    } else {
      byte_at(q - 1);
    }
  }
  u.pos = q;
  --u.recno;
}

// Records for one read statement: a file unit or a text buffer (one record).
struct Source {
  Unit* u = nullptr;
  std::string_view buf;
  bool taken = false;

  bool next(std::string_view& rec) {
    if (!u) {
      if (taken) return false;
      taken = true;
      rec = buf;
      return true;
    }
    return next_record(*u, rec);
  }
  long long record_number() const { return u ? u->recno : 1; }
};

Source source_of(Unit& u) {
  if (u.number == 6 || u.mode != Unit::READ) fail("read on a unit not open for reading", &u);
  Source s;
  s.u = &u;
  return s;
}

// The outcome of a read against the branches the caller gave.
IoStat settle(IoStat st, unsigned branches, const Source& src, const std::string& detail) {
  if (st == IoStat::END && !(branches & ON_END)) fail("end of file", src.u);
  if (st == IoStat::ERR && !(branches & ON_ERR))
    fail("input conversion error" + detail + " in record " + std::to_string(src.record_number()), src.u);
  return st;
}

// Copies the non-blank characters of a numeric field (blanks count as
// nothing) and returns their count.
int squeeze(std::string_view field, char* out) {
  int n = 0;
  for (char c : field)
    if (c != ' ') out[n++] = c;
  return n;
}

struct Reader {
  const Fmt& f;
  std::span<const RItem> items;
  Source& src;
  std::string_view rec;
  std::size_t col = 0;
  IoStat st = IoStat::OK;
  std::string detail;

  std::string_view field(int w) {
    std::string_view s;
    if (col < rec.size()) s = rec.substr(col, std::size_t(w));
    col += std::size_t(w);
    return s;  // shorter than w: the record counts as padded with blanks
  }
  bool convert_error(std::string_view text) {
    st = IoStat::ERR;
    detail = " (field \"" + std::string(text) + "\")";
    return false;
  }
  bool data(const FmtOp& op, int i) {
    const RItem& it = items[i];
    const bool real = op.kind == FmtOp::F || op.kind == FmtOp::E || op.kind == FmtOp::G;
    const RItem::Kind want = op.kind == FmtOp::I ? RItem::INT : real ? RItem::REAL : RItem::TEXT;
    if (it.kind != want)
      fail(std::string("type mismatch: ") + kind_name(op.kind) + " element for read item " + std::to_string(i + 1) +
               " of \"" + f.src + "\"",
           src.u);
    if (op.kind == FmtOp::A) {
      const int w = op.w ? op.w : it.n;
      std::string_view s = field(w);
      // Aw longer than the item: its last characters; shorter: blank-padded.
      const int skip = w > it.n ? w - it.n : 0;
      const int take = w - skip;
      for (int k = 0; k < it.n; ++k) {
        const std::size_t at = std::size_t(skip + k);
        it.s[k] = (k < take && at < s.size()) ? s[at] : ' ';
      }
      return true;
    }
    std::string_view s = field(op.w);
    char buf[fmtimpl::MAX_WIDTH + 1];
    const int n = squeeze(s, buf);
    if (op.kind == FmtOp::I) {
      int v;
      if (!fmtimpl::parse_int(buf, n, v)) return convert_error(s);
      *it.i = v;
    } else {
      float v;
      if (!fmtimpl::parse_real(buf, n, op.d, v)) return convert_error(s);
      *it.f = v;
    }
    return true;
  }
  bool lit(const FmtOp&) { fail("literal in the read list \"" + f.src + "\"", src.u); }
  void skip(int n) { col += std::size_t(n); }
  bool slash() {
    col = 0;
    if (src.next(rec)) return true;
    st = IoStat::END;
    return false;
  }
  [[noreturn]] void no_data() { fail("no data element for the items in \"" + f.src + "\"", src.u); }
};

IoStat read_fixed(Source& src, std::string_view fmt, std::span<const RItem> items, unsigned branches) {
  const Fmt& f = format_for(fmt, src.u);
  Reader r{f, items, src, {}, 0, IoStat::OK, {}};
  if (!src.next(r.rec)) return settle(IoStat::END, branches, src, {});
  walk(f, static_cast<int>(items.size()), r);
  return settle(r.st, branches, src, r.detail);
}

// ---------------------------------------------------------------- free form

bool is_blank(char c) { return c == ' ' || c == '\t'; }

IoStat read_list(Source& src, std::span<const RItem> items, unsigned branches) {
  std::string_view rec;
  if (!src.next(rec)) return settle(IoStat::END, branches, src, {});
  const std::size_t n = items.size();
  std::size_t idx = 0, pos = 0;
  bool after_value = false;  // a comma after a value only separates
  std::string detail;
  while (idx < n) {
    while (pos < rec.size() && is_blank(rec[pos])) ++pos;
    if (pos >= rec.size()) {
      if (!src.next(rec)) return settle(IoStat::END, branches, src, {});
      pos = 0;
      after_value = false;
      continue;
    }
    const char c = rec[pos];
    if (c == ',') {
      ++pos;
      if (!after_value) ++idx;  // empty value: the item keeps its value
      after_value = false;
      continue;
    }
    if (c == '/') return IoStat::OK;
    std::size_t e = pos;
    while (e < rec.size() && !is_blank(rec[e]) && rec[e] != ',' && rec[e] != '/') ++e;
    std::string_view tok = rec.substr(pos, e - pos);
    pos = e;
    after_value = true;
    // r*c: r copies of c; r* alone: r empty values.
    std::size_t copies = 1;
    const std::size_t star = tok.find('*');
    if (star != std::string_view::npos) {
      int r = 0;
      if (!fmtimpl::parse_int(tok.data(), int(star), r) || r <= 0 || tok[0] == '+' || tok[0] == '-') {
        detail = " (value \"" + std::string(tok) + "\")";
        return settle(IoStat::ERR, branches, src, detail);
      }
      copies = std::size_t(r);
      tok.remove_prefix(star + 1);
      if (tok.empty()) {
        idx += copies;
        continue;
      }
    }
    for (std::size_t k = 0; k < copies && idx < n; ++k, ++idx) {
      const RItem& it = items[idx];
      bool ok;
      if (tok.size() > std::size_t(1) << 30) {
        ok = false;
      } else if (it.kind == RItem::INT) {
        int v;
        ok = fmtimpl::parse_int(tok.data(), int(tok.size()), v);
        if (ok) *it.i = v;
      } else if (it.kind == RItem::REAL) {
        float v;
        ok = fmtimpl::parse_real(tok.data(), int(tok.size()), 0, v);
        if (ok) *it.f = v;
      } else {
        fail("type mismatch: text item " + std::to_string(idx + 1) + " in a free-form read", src.u);
      }
      if (!ok) {
        detail = " (value \"" + std::string(tok.substr(0, 40)) + "\")";
        return settle(IoStat::ERR, branches, src, detail);
      }
    }
  }
  return IoStat::OK;
}

}  // namespace

// ------------------------------------------------------------- public calls

Unit& unit(int number) {
  for (Unit& u : g.units)
    if (u.number == number) return u;
  throw Stop{"zorvel: formatter error: no unit " + std::to_string(number), 2};
}

namespace {

// A private copy of the bytes of `fd` (outside the process's memory, so that
// a long file costs no address space), with their hash; -1 when none can be
// made.
int snapshot_of(int fd, std::uint64_t& h, off_t& size) {
  int copy = memfd_create("zorvel-state", MFD_CLOEXEC);
  if (copy < 0) {
    std::FILE* t = std::tmpfile();
    copy = t ? dup(fileno(t)) : -1;
    if (t) std::fclose(t);
    if (copy < 0) return -1;
  }
  if (hash_of(fd, h, size, copy)) return copy;
  ::close(copy);
  return -1;
}

unsigned long temp_number();

bool is_save_name(const std::string& n) { return n.size() > 4 && n.compare(n.size() - 4, 4, ".bak") == 0; }

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The name as the report shows it: relative to the current folder when it
// lies inside it.
std::string shown_name(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path rel = std::filesystem::path(path).lexically_relative(std::filesystem::current_path(ec));
  return !ec && !rel.empty() && rel.native().compare(0, 2, "..") != 0 ? rel.string() : path;
}

// ---- The journal of a set of renames: written into every folder of the
// set before the first rename and removed after the last one, held under a
// lock while its run lives. A journal that nobody holds belongs to a run
// killed during its renames: the next run that meets the folder completes
// that set, or, when a file of it is missing, rolls it back to the save
// copies, and says so.
constexpr const char* JOURNAL_TAIL = ".zvjournal";
constexpr const char* JOURNAL_HEAD = "zorvel state journal 1";

struct JournalEntry {
  bool save = false;
  unsigned long long ino = 0;  // of the temporary, so also of the target once renamed
  std::string tmp, target;
  int save_of = -1;  // a state file: the entry of its save copy
};
struct Journal {
  std::vector<std::string> copies;  // the journal's paths, one per folder
  std::vector<JournalEntry> entries;  // in the order of the renames
};

std::string journal_text(const Journal& j) {
  std::string t = std::string(JOURNAL_HEAD) + '\0' + std::to_string(j.copies.size()) + '\0';
  for (const std::string& c : j.copies) t += c + '\0';
  t += std::to_string(j.entries.size()) + '\0';
  for (const JournalEntry& e : j.entries)
    t += std::string(e.save ? "S" : "F") + '\0' + std::to_string(e.ino) + '\0' + e.tmp + '\0' + e.target + '\0' +
         std::to_string(e.save_of) + '\0';
  return t + "end" + '\0';
}

// False for a journal cut short (its run died before any rename).
bool parse_journal(const std::string& t, Journal& j) {
  std::size_t at = 0;
  auto field = [&](std::string& f) {
    const std::size_t e = t.find('\0', at);
    if (e == std::string::npos) return false;
    f = t.substr(at, e - at);
    at = e + 1;
    return true;
  };
  auto number = [&](unsigned long long& v, unsigned long long most) {
    std::string f;
    if (!field(f) || f.empty() || f.size() > 20 || f.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::strtoull(f.c_str(), nullptr, 10);
    return v <= most;
  };
  std::string f;
  unsigned long long n = 0;
  if (!field(f) || f != JOURNAL_HEAD || !number(n, 64)) return false;
  j.copies.resize(std::size_t(n));
  for (std::string& c : j.copies)
    if (!field(c)) return false;
  if (!number(n, 4096)) return false;
  j.entries.resize(std::size_t(n));
  for (JournalEntry& e : j.entries) {
    std::string so;
    if (!field(f) || (f != "S" && f != "F") || !number(e.ino, ~0ull) || !field(e.tmp) || !field(e.target) || !field(so))
      return false;
    e.save = f == "S";
    e.save_of = so == "-1" ? -1 : static_cast<int>(std::strtol(so.c_str(), nullptr, 10));
    if (e.save_of < -1 || e.save_of >= static_cast<int>(j.entries.size())) return false;
  }
  return field(f) && f == "end" && at == t.size();
}

// "<digits>.<digits>.zvtmp": the tail of a temporary's name after its target's.
bool temp_tail(std::string_view t) {
  const std::size_t a = t.find('.'), b = a == std::string_view::npos ? a : t.find('.', a + 1);
  auto digits = [](std::string_view d) { return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos; };
  return b != std::string_view::npos && digits(t.substr(0, a)) && digits(t.substr(a + 1, b - a - 1)) &&
         t.substr(b) == ".zvtmp";
}

// Only a journal of this program's making is acted on: found among its own
// copies, every target in a folder of a copy, given as an absolute normal
// name, and every temporary a temporary of its target in the same folder.
bool journal_sane(const Journal& j, const std::string& path) {
  const std::string self = normal_abs(path).string();
  std::vector<std::string> dirs;
  bool found = false;
  const std::size_t tail = std::strlen(JOURNAL_TAIL);
  for (const std::string& c : j.copies) {
    const std::string a = normal_abs(c).string();
    if (a.size() <= tail || a.compare(a.size() - tail, tail, JOURNAL_TAIL) != 0) return false;
    found = found || a == self;
    dirs.push_back(folder_of(a));
  }
  if (!found) return false;
  for (const JournalEntry& e : j.entries) {
    if (normal_abs(e.target).string() != e.target || std::find(dirs.begin(), dirs.end(), folder_of(e.target)) == dirs.end())
      return false;
    if (e.tmp.size() <= e.target.size() + 1 || e.tmp.compare(0, e.target.size() + 1, e.target + ".") != 0 ||
        !temp_tail(std::string_view(e.tmp).substr(e.target.size() + 1)))
      return false;
    if (e.save_of >= 0 && (e.save || !j.entries[std::size_t(e.save_of)].save)) return false;
  }
  return true;
}

// The file of that inode, and this user's (no other user's file is moved).
bool has_ino(const std::string& path, unsigned long long ino) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
         static_cast<unsigned long long>(st.st_ino) == ino;
}

// A copy of `from` renamed over `to` (the roll-back of a state file).
bool restore_copy(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const std::string tmp = to + "." + std::to_string(getpid()) + "." + std::to_string(temp_number()) + ".zvtmp";
  const int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  std::uint64_t h;
  off_t n;
  bool ok = out >= 0 && hash_of(in, h, n, out);
  struct stat st;
  if (ok && fstat(in, &st) == 0) fchmod(out, st.st_mode & 07777);
  ::close(in);
  if (out >= 0 && ::close(out) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), to.c_str()) == 0) return true;
  if (out >= 0) unlink(tmp.c_str());
  return false;
}

// The set of a journal put in order: completed when every file of it is at
// hand, else rolled back. Runs with every folder of the set locked.
void settle_journal(const Journal& j) {
  enum { PENDING, DONE, LOST };
  std::vector<int> st;
  bool complete = true;
  for (const JournalEntry& e : j.entries) {
    st.push_back(has_ino(e.tmp, e.ino) ? PENDING : has_ino(e.target, e.ino) ? DONE : LOST);
    complete = complete && st.back() != LOST;
  }
  std::string names;
  for (const JournalEntry& e : j.entries)
    if (!e.save) names += " " + shown_name(e.target);
  if (complete) {
    for (std::size_t i = 0; i < j.entries.size(); ++i)
      if (st[i] == PENDING && std::rename(j.entries[i].tmp.c_str(), j.entries[i].target.c_str()) != 0) complete = false;
    if (complete) {
      write(unit(6), "(2X,2A)", {"WARNING: a run ended while it replaced its state files; the set is now complete:", names});
      return;
    }
  }
  // The old state back from the save copies (which go in place first).
  for (std::size_t i = 0; i < j.entries.size(); ++i) {
    const JournalEntry& e = j.entries[i];
    if (st[i] == PENDING) unlink(e.tmp.c_str());
    if (e.save || !has_ino(e.target, e.ino)) continue;
    if (e.save_of < 0)
      unlink(e.target.c_str());  // a file that did not exist before
    else if (has_ino(j.entries[std::size_t(e.save_of)].target, j.entries[std::size_t(e.save_of)].ino))
      restore_copy(j.entries[std::size_t(e.save_of)].target, e.target);
  }
  write(unit(6), "(2X,2A)",
        {"WARNING: a run ended while it replaced its state files; a file of the set is missing, so the old files "
         "are back from their save copies:",
         names});
}

// The target of a temporary's name "<target>.<pid>.<n>.zvtmp", or empty.
std::string temp_target(const std::string& n) {
  std::size_t cut = n.size() >= 6 ? n.size() - 6 : 0;
  for (int k = 0; k < 2 && cut != 0 && cut != std::string::npos; ++k) cut = n.rfind('.', cut - 1);
  return cut != std::string::npos && cut > 0 && temp_tail(std::string_view(n).substr(cut + 1)) ? n.substr(0, cut)
                                                                                                : std::string();
}

// A damaged journal: the set of its run may be part old, part new, and no
// one can tell from the journal which. The journal and the run's unowned
// temporaries (its new files) are renamed aside with ".kept", so that no
// later run drops or cleans them, and the report names them and the files
// of the set as far as they are known (the paths still legible in the
// journal, the targets of the temporaries).
void keep_damaged_journal(const std::string& path, const std::string& text) {
  const std::string dir = folder_of(path), name = std::filesystem::path(path).filename().string();
  std::vector<std::string> files, kept;
  auto note = [&](const std::string& target) {
    const std::string f = shown_name(target);
    if (!is_save_name(f) && std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
  };
  auto aside = [&](const std::string& from) {
    // Never over an earlier kept file: the first free of ".kept", ".kept.2"...
    for (int k = 1; k < 100; ++k) {
      const std::string to = from + ".kept" + (k > 1 ? "." + std::to_string(k) : "");
      // A link fails where the name is taken, where a rename would replace.
      if (link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) continue;
        return false;
      }
      unlink(from.c_str());
      kept.push_back(shown_name(to));
      return true;
    }
    return false;
  };
  const bool journal_kept = aside(path);
  // The legible paths: fields of the journal that name files of this folder.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t e = text.find('\0', at);
    if (e == std::string::npos) e = text.size();
    const std::string f = text.substr(at, e - at);
    at = e + 1;
    if (f.empty() || f[0] != '/' || folder_of(f) != dir || f.find(JOURNAL_TAIL) != std::string::npos) continue;
    const std::string t = temp_target(f);
    note(t.empty() ? f : t);
  }
  // "zorvel.<pid>.<n>.zvjournal": the run's temporaries carry its pid.
  const std::size_t dot = name.find('.', 7);
  const std::string pid = name.compare(0, 7, "zorvel.") == 0 && dot != std::string::npos ? name.substr(7, dot - 7) : "";
  DIR* d = pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos ? nullptr : opendir(dir.c_str());
  if (d) {
    std::vector<std::string> temps;
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name, t = temp_target(n);
      if (!t.empty() && n.compare(t.size() + 1, pid.size() + 1, pid + ".") == 0) temps.push_back(n);
    }
    closedir(d);
    std::sort(temps.begin(), temps.end());
    for (const std::string& n : temps) {
      const std::string p = dir + "/" + n;
      // A temporary that a run still holds is not the dead run's.
      const int fd = open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      struct stat st;
      const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                        st.st_uid == geteuid();
      if (free && aside(p)) note(dir + "/" + temp_target(n));
      if (fd >= 0) ::close(fd);
    }
  }
  std::string listed, where;
  for (const std::string& f : files) listed += " " + f;
  for (const std::string& k : kept) where += " " + k;
  write(unit(6), "(2X,3A)",
        {"WARNING: a run ended while it replaced its state files, and its journal ", shown_name(path),
         " is damaged; these files of its set may be part old, part new:"});
  write(unit(6), "(2X,A)", {listed.empty() ? std::string(" (none legible)") : listed});
  write(unit(6), "(2X,2A)",
        {journal_kept ? "  kept to decide on them (the journal, and the new files of that run):"
                      : "  nothing removed; kept (the new files of that run):",
         where.empty() ? std::string(" none") : where});
}

// Locks on folders taken without waiting: -1 in fds when one is busy.
struct TryLocks {
  std::vector<int> fds;
  bool all = true;
  explicit TryLocks(const std::vector<std::string>& dirs) {
    std::vector<std::pair<dev_t, ino_t>> seen;  // one lock per folder: a second would wait for the first
    for (const std::string& d : dirs) {
      const int fd = open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      struct stat st;
      if (fd < 0) continue;
      if (fstat(fd, &st) != 0 || std::find(seen.begin(), seen.end(), std::pair(st.st_dev, st.st_ino)) != seen.end()) {
        ::close(fd);
        continue;
      }
      seen.emplace_back(st.st_dev, st.st_ino);
      fds.push_back(fd);
      if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) all = false;
    }
  }
  ~TryLocks() {
    for (int fd : fds) ::close(fd);
  }
  TryLocks(const TryLocks&) = delete;
  TryLocks& operator=(const TryLocks&) = delete;
};

// The journals of killed runs in `dir`, each settled when its folders are
// free (a run replacing files there now holds them; a later run will).
void settle_journals(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> found;
  const std::size_t tail = std::strlen(JOURNAL_TAIL);
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() > tail && n.compare(n.size() - tail, tail, JOURNAL_TAIL) == 0) found.push_back(dir + "/" + n);
  }
  closedir(d);
  for (const std::string& path : found) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat a, b;
    std::string text;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 &&
        a.st_dev == b.st_dev && a.st_ino == b.st_ino && S_ISREG(a.st_mode) && a.st_uid == geteuid() &&
        a.st_size < (off_t(1) << 22)) {
      text.resize(std::size_t(a.st_size));
      if (pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) text.clear();
    } else {
      ::close(fd);
      continue;  // its run lives, or another run settles it
    }
    Journal j;
    if (!parse_journal(text, j) || !journal_sane(j, path)) {
      // Damaged, or not of this program's making: what its run renamed is
      // unknown, so the evidence stays for the user to judge.
      keep_damaged_journal(path, text);
      ::close(fd);
      continue;
    }
    std::vector<std::string> dirs;
    for (const JournalEntry& e : j.entries) dirs.push_back(folder_of(e.target));
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    {
      const TryLocks locks(dirs);
      if (locks.all) {
        settle_journal(j);
        for (const std::string& c : j.copies) unlink(c.c_str());
        unlink(path.c_str());
      }
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    ::close(fd);
  }
}

// The first meeting of the run with a folder of its state files: the
// journals of killed runs are settled, then the save copies noted.
void visit_folder(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  for (const SeenFolder& f : g.folders)
    if (f.dev == st.st_dev && f.ino == st.st_ino) return;
  settle_journals(dir);
  SeenFolder f{st.st_dev, st.st_ino, {}};
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      struct stat s;
      if (is_save_name(n) && lstat((dir + "/" + n).c_str(), &s) == 0)
        f.saves.push_back({n, s.st_dev, s.st_ino, s.st_size, s.st_mode, s.st_mtim, s.st_ctim});
    }
    closedir(d);
  }
  g.folders.push_back(std::move(f));
}

// The folders a state file's run meets: its own and the current one (where
// the modulation files lie).
void visit_folders_of(const std::string& file) {
  visit_folder(folder_of(normal_abs(file).string()));
  visit_folder(normal_abs(".").string());
}

// True when the save copy `target` is the run's to replace: as it stood when
// the run met its folder (or absent then and now), or holding the very bytes
// of the copy that replaces it; and not made read-only by its owner.
bool save_is_ours(const std::string& target, const ReadFile* copy) {
  const std::filesystem::path t = normal_abs(target);
  struct stat dst, now;
  const bool there = lstat(t.c_str(), &now) == 0;
  if (there && S_ISREG(now.st_mode) && !(now.st_mode & S_IWUSR)) return false;
  if (stat(t.parent_path().c_str(), &dst) != 0) return !there;
  const std::string name = t.filename().string();
  for (const SeenFolder& f : g.folders) {
    if (f.dev != dst.st_dev || f.ino != dst.st_ino) continue;
    const SeenSave* was = nullptr;
    for (const SeenSave& s : f.saves)
      if (s.name == name) was = &s;
    if (!was && !there) return true;
    if (was && there && was->dev == now.st_dev && was->ino == now.st_ino && was->size == now.st_size &&
        was->mode == now.st_mode && same_time(was->mtime, now.st_mtim) && same_time(was->ctime, now.st_ctim))
      return true;
    break;
  }
  if (!there || !S_ISREG(now.st_mode) || !copy) return !there;
  const int fd = open(t.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  std::uint64_t h = 0;
  off_t n = 0;
  const bool same = fd >= 0 && hash_of(fd, h, n) && h == copy->hash && n == copy->size;
  if (fd >= 0) ::close(fd);
  return same;
}

// The entry of a file in the files read, made when it is opened; -1 when it
// cannot be read. `as_read`: the file as the run read it before, whatever
// lies on disk now; otherwise the file on disk (a new entry when it changed).
// A state file is read once: later openings get the bytes of the first.
int note_read(const std::string& path, bool as_read, bool state) {
  int at = read_file_index(path);
  if (at >= 0) {
    const ReadFile& old = g.read_files[std::size_t(at)];
    if (old.state || (!state && (as_read || on_disk_as_read(old, path)))) return at;
  }
  if (state) {
    visit_folders_of(path);
    if (g.hook) g.hook("snapshot", path);
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ReadFile f;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !hash_of(fd, f.hash, f.size)) {
    ::close(fd);
    return -1;
  }
  f.abs = normal_abs(path);
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.fd = fd;
  if (state) {
    // The copy is what the run reads; without one (no room anywhere) the
    // file itself, as before.
    std::uint64_t h;
    off_t n;
    const int copy = snapshot_of(fd, h, n);
    if (copy >= 0) {
      ::close(fd);
      f.fd = copy;
      f.hash = h;
      f.size = n;
    }
    f.state = true;
  }
  if (at >= 0) {
    ::close(g.read_files[std::size_t(at)].fd);
    g.read_files[std::size_t(at)] = f;
    return at;
  }
  g.read_files.push_back(f);
  return static_cast<int>(g.read_files.size()) - 1;
}

bool open_read(Unit& u, std::string_view name, bool as_read, bool state = false) {
  if (u.number == 6) fail("open of a file", &u);
  close(u);
  const std::string path(trim_name(name));
  g.open_failure = path + ": ";
  if (path.empty() || path.find('\0') != std::string::npos) {
    g.open_failure += "No file name";
    return false;
  }
  std::error_code ec;
  // A state file is read from the run's copy, even once gone from the disk.
  const int known = as_read ? read_file_index(path) : -1;
  if (known >= 0 && g.read_files[std::size_t(known)].state) {
  } else if (!std::filesystem::is_regular_file(path, ec)) {
    if (ec)
      g.open_failure += ec.message();
    else if (std::filesystem::exists(path, ec))
      g.open_failure += "Not a regular file";
    else
      g.open_failure += std::strerror(ENOENT);
    return false;
  }
  errno = 0;
  const int at = known >= 0 && g.read_files[std::size_t(known)].state ? known : note_read(path, as_read, state);
  if (at < 0) {
    g.open_failure += errno != 0 ? std::strerror(errno) : "Cannot be read";
    return false;
  }
  const int fd = dup(g.read_files[std::size_t(at)].fd);
  std::FILE* fp = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!fp) {
    g.open_failure += std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  u.in = fp;
  u.win.clear();
  u.win_off = 0;
  u.win_to_end = false;
  u.pos = 0;
  u.recno = 0;
  u.past_end = false;
  u.name = path;
  u.mode = Unit::READ;
  if (g.hook) g.hook("read", path);
  return true;
}

}  // namespace

bool open_old(Unit& u, std::string_view name) { return open_read(u, name, false); }

bool open_as_read(Unit& u, std::string_view name) { return open_read(u, name, true); }

bool open_state(Unit& u, std::string_view name) { return open_read(u, name, true, true); }

namespace {

// True when `target` is one of the files in `list` (the same file by any name).
bool among(const std::filesystem::path& target, const std::vector<std::filesystem::path>& list) {
  std::error_code ec;
  for (const auto& f : list)
    if (std::filesystem::equivalent(target, f, ec)) return true;
  return false;
}

// A save copy made or waiting to be put in place, by this name or another.
bool among_saves(const std::filesystem::path& target) {
  if (among(target, g.save_copies)) return true;
  const std::filesystem::path abs = normal_abs(target.string());
  std::error_code ec;
  for (const Pending& p : g.pending)
    if (p.save && (normal_abs(p.target) == abs || std::filesystem::equivalent(target, p.target, ec))) return true;
  return false;
}

bool among_read(const std::filesystem::path& target) {
  std::error_code ec;
  for (const ReadFile& f : g.read_files)
    if (std::filesystem::equivalent(target, f.abs, ec)) return true;
  return false;
}

// Removes the temporaries of `target` left by runs that no longer live (a
// run killed outright cannot remove its own). A run holds a lock on each of
// its temporaries while it lives, so a temporary that can be locked has no
// owner; process numbers say nothing about runs in another PID namespace or
// on another host.
void remove_stale_temps(const std::string& target) {
  const std::filesystem::path t(target);
  const std::string dir = t.has_parent_path() ? t.parent_path().string() : ".";
  const std::string head = t.filename().string() + ".";
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() <= head.size() + 6 || n.compare(0, head.size(), head) != 0 || n.compare(n.size() - 6, 6, ".zvtmp") != 0)
      continue;
    char* end = nullptr;
    const long pid = std::strtol(n.c_str() + head.size(), &end, 10);
    if (end == n.c_str() + head.size() || *end != '.' || pid <= 0) continue;
    const std::string path = dir + "/" + n;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat a, b;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 &&
        a.st_dev == b.st_dev && a.st_ino == b.st_ino)
      unlink(path.c_str());
    ::close(fd);
  }
  closedir(d);
}

// A number for the name of a temporary that no other run, here or on
// another host, is likely to draw as well.
unsigned long temp_number() {
  static unsigned long serial = 0;
  unsigned int r = 0;
  if (getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    r = static_cast<unsigned int>(ts.tv_nsec) ^ static_cast<unsigned int>(ts.tv_sec);
  }
  return (++serial << 32) ^ r;
}

// Creates the temporary of u.target, "<target>.<pid>.<n>.zvtmp", and holds a
// lock on it for as long as it lives (u.lockfd). A name that exists already
// is another run's: a new one is drawn. A temporary removed between its
// creation and its lock (taken for a dead run's) is made again.
std::FILE* create_temp(Unit& u, int& err) {
  remove_stale_temps(u.target);
  for (int tries = 0; tries < 100; ++tries) {
    u.tmp = u.target + "." + std::to_string(getpid()) + "." + std::to_string(temp_number()) + ".zvtmp";
    hold_temp(u, u.tmp);
    const int fd = open(u.tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      err = errno;
      drop_temp(u);
      if (err != EEXIST) return nullptr;
      continue;
    }
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat a, b;
    if (fstat(fd, &a) != 0 || lstat(u.tmp.c_str(), &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
      ::close(fd);
      drop_temp(u);
      continue;
    }
    u.lockfd = dup(fd);
    if (std::FILE* fp = u.lockfd >= 0 ? fdopen(fd, "wb") : nullptr) {
      if (g.hook) g.hook("temporary", u.name);
      return fp;
    }
    err = errno;
    ::close(fd);
    unlink(u.tmp.c_str());
    drop_temp(u);
    close_lock(u.lockfd);
    return nullptr;
  }
  err = EEXIST;
  return nullptr;
}

}  // namespace

bool open_new(Unit& u, std::string_view name, const char* failure, OutKind kind) {
  if (u.number == 6) fail("open of a file", &u);
  close(u);
  u.name = std::string(trim_name(name));
  u.failure = failure ? failure : "";
  u.kind = kind;
  u.out.clear();
  u.last_start = 0;
  u.cut = std::string::npos;
  u.in_place = false;
  u.expect = -1;
  auto leave_out = [&](const char* why) {
    write(unit(6), "(2X,3A)", {"WARNING: ", u.name, why});
    u.discard = true;
    u.mode = Unit::WRITE;
    return false;
  };
  if (u.name.empty() || u.name.find('\0') != std::string::npos) file_failed(u, "create", ENOENT);
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target(u.name);
  struct stat st, lst;
  const bool link = lstat(u.name.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
  if (kind == OutKind::SAVE_COPY && link) {
    // Never written through a link: the link itself gives way to the copy.
    if (among_saves(target)) return leave_out(" is a save copy of this run: not written over");
  } else if (stat(u.name.c_str(), &st) == 0) {
    const bool read = kind != OutKind::REWRITE && among_read(target);
    if (read) return leave_out(" is a file this run reads: not written over");
    if (among_saves(target)) return leave_out(" is a save copy of this run: not written over");
    if (kind == OutKind::REWRITE) {
      // Whatever lies there now, the end of the run decides (a file that is
      // not the one read gets the new one beside it); a link to a file is
      // followed.
      if (link && S_ISREG(st.st_mode)) {
        const fs::path real = fs::canonical(target, ec);
        if (!ec) target = real;
      }
    } else if (!S_ISREG(st.st_mode)) {
      // Never replaced: a pipe or a character device is written into; a save
      // copy must be a file of its own.
      if (S_ISDIR(st.st_mode)) file_failed(u, "create", EISDIR);
      if (kind == OutKind::SAVE_COPY || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))
        return leave_out(" is not a regular file: not written");
      const int fd = open(u.name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 && errno == ENXIO) return leave_out(" is a pipe that nothing reads: not written");
      if (fd < 0) file_failed(u, "create", errno);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      u.fp = fdopen(fd, "wb");
      if (!u.fp) {
        const int e = errno;
        ::close(fd);
        file_failed(u, "create", e);
      }
      u.in_place = true;
      u.discard = false;
      u.mode = Unit::WRITE;
      return true;
    } else if (link) {
      // A link is followed: the file it names gets the new contents.
      const fs::path real = fs::canonical(target, ec);
      if (!ec) target = real;
    }
  }
  if (kind == OutKind::REWRITE) u.expect = read_file_index(u.name);
  u.target = target.string();
  if (kind != OutKind::NEW) visit_folders_of(u.target);
  int err = 0;
  std::FILE* fp = create_temp(u, err);
  if (!fp) file_failed(u, "create", err ? err : EEXIST);
  u.fp = fp;
  u.discard = false;
  u.mode = Unit::WRITE;
  return true;
}

void close(Unit& u) {
  if (u.number == 6) return flush_report();
  if (u.mode == Unit::WRITE) {
    u.cut = std::string::npos;  // the record stepped over stays
    finish_output(u);
  } else if (u.mode == Unit::READ) {
    close_input(u);
  }
  u.mode = Unit::CLOSED;
}

void backspace(Unit& u) {
  if (u.mode == Unit::READ) {
    step_back(u);
  } else if (u.mode == Unit::WRITE) {
    const std::size_t stop = u.cut != std::string::npos ? u.cut : u.out.size();
    if (stop == 0) {
      if (u.fp && !u.discard && std::ftell(u.fp) > 0) fail("backspace over a record already written out", &u);
      return;
    }
    const std::size_t prev = stop >= 2 ? u.out.rfind('\n', stop - 2) : std::string::npos;
    u.cut = prev == std::string::npos ? 0 : prev + 1;
  } else {
    fail("backspace", &u);
  }
}

void abandon_outputs() {
  for (Unit& u : g.units)
    if (u.mode == Unit::WRITE) discard_output(u);
  discard_pending();
}

bool exists(std::string_view name) {
  const std::string path(trim_name(name));
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::string_view file_name(const Unit& u) { return u.mode == Unit::CLOSED ? std::string_view() : std::string_view(u.name); }

std::string open_failure() { return g.open_failure; }

void begin_message() {
  g.last_message.clear();
  g.message_open = true;
}

std::string ending_message(bool last_statement) {
  if (!last_statement && !g.message_open) return {};
  // The report's indent is left out; continuation lines keep their place.
  std::vector<std::string_view> recs;
  std::size_t indent = std::string::npos;
  const std::string_view all = g.last_message;
  for (std::size_t p = 0; p < all.size();) {
    std::size_t e = all.find('\n', p);
    if (e == std::string_view::npos) e = all.size();
    std::string_view r = all.substr(p, e - p);
    while (!r.empty() && r.back() == ' ') r.remove_suffix(1);
    if (!r.empty()) {
      recs.push_back(r);
      indent = std::min(indent, r.find_first_not_of(' '));
    }
    p = e + 1;
  }
  std::string out;
  for (std::string_view r : recs) {
    if (!out.empty()) out += '\n';
    out += r.substr(indent);
  }
  return out;
}

void attach_report(std::string* sink) {
  if (sink && !g.report.empty()) flush_report();
  g.sink = sink;
  g.last_message.clear();
  g.message_open = false;
}

void flush_report() {
  if (g.report_failed) {
    g.report.clear();
    return;  // told once; the run is ending
  }
  if (!report_out()) throw Stop{report_failure(), 1};
}

bool finish_report() { return report_out(); }

std::string report_failure() {
  return std::string(REPORT_FAILURE) + "\nstandard output: " + std::strerror(g.report_errno ? g.report_errno : EIO);
}

void forget_files() {
  discard_pending();
  for (ReadFile& f : g.read_files) ::close(f.fd);
  g.read_files.clear();
  g.save_copies.clear();
  g.folders.clear();
}

void fail_writes_after(long long bytes, std::string_view file) {
  g.write_budget = bytes;
  g.budget_file = std::string(file);
}

bool made_save_copy(std::string_view name) { return among_saves(std::filesystem::path(std::string(trim_name(name)))); }

bool reads_file(std::string_view name) {
  const std::string path(trim_name(name));
  return read_file_index(path) >= 0 || among_read(std::filesystem::path(path));
}

void set_file_hook(FileHook hook) { g.hook = hook; }

void run_hook(const char* event, std::string_view name) {
  if (g.hook) g.hook(event, name);
}

namespace {

// The journals of a set about to be renamed, one in each folder of the set,
// locked for as long as the run lives. False (and none) when one cannot be
// written: the renames then go on without.
bool write_journals(std::vector<int>& fds, Journal& j) {
  std::vector<std::string> dirs;
  for (const Pending& p : g.pending) {
    const std::string d = folder_of(normal_abs(p.target).string());
    if (std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(d);
  }
  for (const std::string& d : dirs)
    j.copies.push_back(d + "/zorvel." + std::to_string(getpid()) + "." + std::to_string(temp_number()) + JOURNAL_TAIL);
  std::vector<std::size_t> at(g.pending.size());
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < g.pending.size(); ++i) {
      const Pending& p = g.pending[i];
      if (p.save != (pass == 0)) continue;
      struct stat st;
      if (lstat(p.tmp.c_str(), &st) != 0) return false;
      at[i] = j.entries.size();
      j.entries.push_back({p.save, static_cast<unsigned long long>(st.st_ino), normal_abs(p.tmp).string(),
                           normal_abs(p.target).string(), -1});
    }
  for (std::size_t i = 0; i < g.pending.size(); ++i)
    for (std::size_t k = 0; k < g.pending.size(); ++k)
      if (!g.pending[i].save && g.pending[k].save && g.pending[i].expect >= 0 && g.pending[k].expect == g.pending[i].expect)
        j.entries[at[i]].save_of = static_cast<int>(at[k]);
  const std::string text = journal_text(j);
  for (const std::string& c : j.copies) {
    const int fd = open(c.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) fds.push_back(fd);
    if (fd < 0 || flock(fd, LOCK_EX) != 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      for (std::size_t k = 0; k < fds.size(); ++k) unlink(j.copies[k].c_str());
      for (int f : fds) ::close(f);
      fds.clear();
      return false;
    }
  }
  return true;
}

void drop_journals(std::vector<int>& fds, const Journal& j) {
  for (std::size_t k = 0; k < fds.size(); ++k) unlink(j.copies[k].c_str());
  for (int f : fds) ::close(f);
  fds.clear();
}

}  // namespace

void commit_state_files() {
  if (g.pending.empty()) return;
  // A report that cannot be written fails the run: nothing is replaced.
  if (!report_out()) {
    discard_pending();
    throw Stop{report_failure(), 1};
  }
  std::vector<std::string> dirs;
  for (const ReadFile& f : g.read_files)
    if (f.state) dirs.push_back(folder_of(f.abs.string()));
  for (const Pending& p : g.pending) {
    dirs.push_back(folder_of(normal_abs(p.target).string()));
    dirs.push_back(folder_of(normal_abs(p.name).string()));
  }
  const FolderLocks locks(dirs);
  if (g.hook) g.hook("locked", {});
  // Every state file as the run read it, none where the run found none, none
  // made read-only by its owner, and every save copy the run's to replace:
  // else the run's state files go beside the files, all of them. `own`
  // holds, for the files the reason is about, the words of their warning.
  std::string why;
  std::vector<std::string> own(g.pending.size());
  std::error_code ec;
  auto tell = [&](std::size_t i, const std::string& own_words, const std::string& why_words) {
    if (own[i].empty()) own[i] = own_words;
    if (why.empty()) why = why_words;
  };
  for (std::size_t k = 0; k < g.read_files.size(); ++k) {
    const ReadFile& f = g.read_files[k];
    bool replaced = false;
    for (const Pending& p : g.pending) replaced = replaced || (!p.save && p.expect == static_cast<int>(k));
    if ((!f.state && !replaced) || on_disk_as_read(f, f.abs.string())) continue;
    const bool gone = !std::filesystem::exists(std::filesystem::symlink_status(f.abs, ec));
    const std::string what = gone ? " was removed since this run read it" : " changed on disk since this run read it";
    if (why.empty()) why = shown_name(f.abs.string()) + what;
    for (std::size_t i = 0; i < g.pending.size(); ++i)
      if (!g.pending[i].save && g.pending[i].expect == static_cast<int>(k))
        tell(i, gone ? what + ": the new file is " : what + ": left as it is, the new file is ", {});
  }
  for (std::size_t i = 0; i < g.pending.size(); ++i) {
    const Pending& p = g.pending[i];
    if (p.save || p.expect >= 0 || !std::filesystem::exists(std::filesystem::symlink_status(p.name, ec))) continue;
    tell(i, " changed on disk since this run read it: left as it is, the new file is ",
         p.name + " changed on disk since this run read it");
  }
  for (std::size_t i = 0; i < g.pending.size(); ++i) {
    const Pending& p = g.pending[i];
    struct stat st;
    if (p.save || p.expect < 0 || stat(p.target.c_str(), &st) != 0 || (st.st_mode & S_IWUSR)) continue;
    tell(i, " is read-only: left as it is, the new file is ", p.name + " is read-only");
  }
  for (const Pending& s : g.pending) {
    if (!s.save || save_is_ours(s.target, s.expect >= 0 ? &g.read_files[std::size_t(s.expect)] : nullptr)) continue;
    const std::string copy = shown_name(normal_abs(s.target).string());
    bool told = false;
    for (std::size_t i = 0; i < g.pending.size(); ++i)
      if (!g.pending[i].save && g.pending[i].expect == s.expect) {
        tell(i, " is left as it is, as its save copy " + copy + " is not this run's to replace: the new file is ",
             "the save copy " + copy + " is not this run's to replace");
        told = true;
      }
    if (!told && why.empty()) why = "the save copy " + copy + " is not this run's to replace";
  }
  // No signal between the first rename and the last: the set is replaced
  // whole; the journal covers a run killed outright meanwhile.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  std::vector<int> journal_fds;
  Journal journal;
  auto failed = [&](const Pending& p, int e) {
    const std::string text = "zorvel: cannot write " + p.name + ": " + std::strerror(e);
    // A set left part old, part new keeps its journal for the next run.
    for (int f : journal_fds) ::close(f);
    discard_pending();
    sigprocmask(SIG_SETMASK, &old, nullptr);
    throw Stop{text, 1};
  };
  if (why.empty()) {
    write_journals(journal_fds, journal);
    // The save copies first: no moment without the old state in the folder.
    for (int pass = 0; pass < 2; ++pass) {
      for (Pending& p : g.pending) {
        if (p.save != (pass == 0) || p.tmp.empty()) continue;
        if (std::rename(p.tmp.c_str(), p.target.c_str()) != 0) failed(p, errno);
        p.tmp.clear();
        drop_slot(p.slot);
        close_lock(p.lockfd);
        if (p.save) g.save_copies.push_back(std::filesystem::absolute(p.target, ec));
        if (g.hook) g.hook("renamed", p.name);
      }
    }
    drop_journals(journal_fds, journal);
    g.pending.clear();
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return;
  }
  for (std::size_t i = 0; i < g.pending.size(); ++i) {
    Pending& p = g.pending[i];
    if (p.save) continue;
    const std::string alt = place_beside(p.name, p.tmp);
    if (alt.empty()) failed(p, errno);
    if (!own[i].empty())
      write(unit(6), "(2X,4A)", {"WARNING: ", p.name, own[i], alt});
    else
      write(unit(6), "(2X,6A)", {"WARNING: ", p.name, " is left as it is, as ", why, ": the new file is ", alt});
  }
  discard_pending();
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void remove_temporaries() noexcept {
  for (TempSlot& t : temp_slots)
    if (t.live) unlink(t.path);
}

bool save_original(Unit& out, std::string_view name, std::string_view save, const char* failure) {
  const std::string path(trim_name(name));
  const int at = note_read(path, true, true);
  if (at < 0) throw Stop{" Cannot open input file\n" + path + ": it can no longer be read (removed or renamed during the run?)", 1};
  const ReadFile& f = g.read_files[std::size_t(at)];
  if (!open_new(out, save, failure, OutKind::SAVE_COPY)) {
    close(out);
    throw Stop{failure ? failure : "", 1};
  }
  out.expect = at;
  // The bytes as the run read them, in chunks (a file read without a copy of
  // its own and changed meanwhile gives no save copy).
  std::uint64_t h = 14695981039346656037ull;
  off_t off = 0;
  std::string& buf = out.out;
  for (;;) {
    buf.resize(READ_CHUNK);
    const ssize_t got = pread(f.fd, buf.data(), buf.size(), off);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int e = errno;
      discard_output(out);
      throw Stop{"zorvel: cannot read " + path + ": " + std::strerror(e), 1};
    }
    buf.resize(std::size_t(got));
    for (char c : buf) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    off += got;
    if (got == 0) break;
    out.last_start = buf.size();
    spill(out);
  }
  if (h != f.hash || off != f.size) {
    discard_output(out);
    return false;
  }
  close(out);
  return true;
}

void write(Unit& u, std::string_view fmt, std::span<const WItem> items) {
  const Fmt& f = format_for(fmt, &u);
  std::string& dst = output_of(u);
  const std::size_t stmt = dst.size();
  Writer w{f, items, dst, &u, stmt};
  try {
    walk(f, static_cast<int>(items.size()), w);
  } catch (...) {
    dst.resize(w.start);  // the records finished before the fault stay
    throw;
  }
  dst += '\n';
  after_write(u, w.start, stmt);
}

void write(Unit& u, std::string_view fmt, std::initializer_list<WItem> items) {
  write(u, fmt, std::span(items.begin(), items.size()));
}

IoStat read(Unit& u, std::string_view fmt, std::span<const RItem> items, unsigned branches) {
  Source src = source_of(u);
  return read_fixed(src, fmt, items, branches);
}

IoStat read(Unit& u, std::string_view fmt, std::initializer_list<RItem> items, unsigned branches) {
  return read(u, fmt, std::span(items.begin(), items.size()), branches);
}

IoStat read_record(Unit& u, std::string& rec, unsigned branches) {
  Source src = source_of(u);
  std::string_view r;
  if (!src.next(r)) return settle(IoStat::END, branches, src, {});
  rec.assign(r);
  return IoStat::OK;
}

void write_free(Unit& u, std::span<const WItem> items) {
  std::string& dst = output_of(u);
  const std::size_t start = dst.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind != WItem::TEXT) {
      dst.resize(start);
      fail("type mismatch: item " + std::to_string(i + 1) + " of a free-form write is not a text", &u);
    }
  }
  if (!items.empty()) dst += ' ';
  for (const WItem& w : items) {
    for (int k = 0; k < w.n; ++k) dst += w.s[k] ? w.s[k] : ' ';
  }
  dst += '\n';
  after_write(u, start, start);
}

void write_free(Unit& u, std::initializer_list<WItem> items) { write_free(u, std::span(items.begin(), items.size())); }

IoStat read_free(Unit& u, std::span<const RItem> items, unsigned branches) {
  Source src = source_of(u);
  return read_list(src, items, branches);
}

IoStat read_free(Unit& u, std::initializer_list<RItem> items, unsigned branches) {
  return read_free(u, std::span(items.begin(), items.size()), branches);
}

std::string exact_text(float x) {
  char buf[32];
  return std::string(buf, static_cast<std::size_t>(fmtimpl::put_shortest(buf, x)));
}

bool real_overflows(std::string_view text) {
  if (text.size() > std::size_t(fmtimpl::MAX_WIDTH)) return false;
  char buf[fmtimpl::MAX_WIDTH + 1];
  const int n = squeeze(text, buf);
  float v;
  bool overflow = false;
  return !fmtimpl::parse_real(buf, n, 0, v, &overflow) && overflow;
}

void write(TextBuf buf, std::string_view fmt, std::span<const WItem> items) {
  const Fmt& f = format_for(fmt, nullptr);
  thread_local std::string scratch;
  scratch.clear();
  Writer w{f, items, scratch, nullptr, 0, buf.n};
  walk(f, static_cast<int>(items.size()), w);
  std::memcpy(buf.p, scratch.data(), scratch.size());
  std::memset(buf.p + scratch.size(), ' ', std::size_t(buf.n) - scratch.size());
}

void write(TextBuf buf, std::string_view fmt, std::initializer_list<WItem> items) {
  write(buf, fmt, std::span(items.begin(), items.size()));
}

IoStat read(std::string_view buf, std::string_view fmt, std::span<const RItem> items, unsigned branches) {
  Source src;
  src.buf = buf;
  return read_fixed(src, fmt, items, branches);
}

IoStat read(std::string_view buf, std::string_view fmt, std::initializer_list<RItem> items, unsigned branches) {
  return read(buf, fmt, std::span(items.begin(), items.size()), branches);
}

IoStat read_free(std::string_view buf, std::span<const RItem> items, unsigned branches) {
  Source src;
  src.buf = buf;
  return read_list(src, items, branches);
}

IoStat read_free(std::string_view buf, std::initializer_list<RItem> items, unsigned branches) {
  return read_free(buf, std::span(items.begin(), items.size()), branches);
}

}  // namespace zorvel
