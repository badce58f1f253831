#ifndef ZORVEL_COMMON_FORMATTER_H
#define ZORVEL_COMMON_FORMATTER_H

// The record formatter: every fixed-column line the program writes or reads
// goes through here. A call is one record statement: a unit (an open file,
// the report, or a text buffer), a format list such as "(/,2X,A,I2,A)" and
// the items. Format lists are parsed on first use and cached.
//
// Real items are float: the stored 4-byte value is what gets printed. A double
// item does not compile. Digits come from the exact value of the float; an
// exact half-way value rounds to even (0.125 with two decimals gives 0.12).
// A value that does not fit its field, and a NaN or infinity, gives asterisks.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "common/ftext.h"

namespace zorvel {

// An item of a write: integer, real or text.
struct WItem {
  enum Kind : unsigned char { INT, REAL, TEXT };
  Kind kind;
  int i = 0;
  float f = 0.0f;
  const char* s = nullptr;
  int n = 0;  // text length

  WItem(int v) : kind(INT), i(v) {}
  WItem(float v) : kind(REAL), f(v) {}
  WItem(const char* t) : kind(TEXT), s(t), n(static_cast<int>(std::char_traits<char>::length(t))) {}
  WItem(std::string_view t) : kind(TEXT), s(t.data()), n(static_cast<int>(t.size())) {}
  WItem(const std::string& t) : kind(TEXT), s(t.data()), n(static_cast<int>(t.size())) {}
  template <int N>
  WItem(const FText<N>& t) : kind(TEXT), s(t.c), n(N) {}
  WItem(double) = delete;
  WItem(long) = delete;
  WItem(unsigned) = delete;
  WItem(bool) = delete;
  WItem(char) = delete;
};

// An item of a read: where the value goes.
struct RItem {
  enum Kind : unsigned char { INT, REAL, TEXT, LOGICAL };
  Kind kind;
  int* i = nullptr;
  float* f = nullptr;
  char* s = nullptr;
  int n = 0;

  RItem(int& v) : kind(INT), i(&v) {}
  RItem(float& v) : kind(REAL), f(&v) {}
  template <int N>
  RItem(FText<N>& t) : kind(TEXT), s(t.c), n(N) {}
  RItem(char* t, int len) : kind(TEXT), s(t), n(len) {}
  RItem(double&) = delete;
};

// Outcome of a read. END and ERR are returned only when the caller gave the
// matching branch; otherwise they are formatter errors.
enum class IoStat { OK, END, ERR };
enum Branch : unsigned { NO_BRANCH = 0, ON_END = 1, ON_ERR = 2, ON_END_ERR = 3 };

// A unit: 1 the input file being read, 2 the output file being written,
// 3 the CYCLE file, 6 the report (standard output).
class Unit;
Unit& unit(int number);

// How an output file stands to the other files of the run.
enum class OutKind : unsigned char {
  NEW,        // never written over a file the run reads, nor over a save copy
  REWRITE,    // the new state of a file the run read (INPUT, intensity and
              // modulation files): may replace it, never a save copy
  SAVE_COPY,  // a save copy: like NEW, and no later output replaces it
};

// Record files. open_old fails (returns false) when the file does not exist
// or cannot be read; the file is read as a stream, a record at a time (a line
// longer than 1 MiB keeps its first 1 MiB), and is noted as read by the run.
// The bytes of each file read stay at hand for the run: open_as_read reads
// a file again as the run read it before, whatever lies on disk now.
// open_state opens a state file (INPUT, intensity, modulation file): its
// bytes are copied at the opening and the run reads the copy, then and at
// every later opening, so that an edit in place reaches neither the run nor
// its save copy nor the new file built from it.
// Numeric input fields of every opened file treat blanks as nothing.
//
// open_new writes the records under a temporary name next to the file, one
// that no other run can hold ("<file>.<process>.<n>.zvtmp"), locked for as
// long as it lives (the temporaries of other runs are removed only when no
// one holds their lock: their runs no longer live); close renames it over
// the old file only when everything is written and the report so far has
// reached standard output. A failure to create or write the file takes the
// temporary file away, leaves the old file as it was and ends the run
// (status 1) with `failure`, when given, and a line naming the file and the
// system's reason. An output that would replace a file the run reads
// (unless REWRITE) or a save copy is left out: open_new writes a "WARNING:"
// line on the report and returns false, and the unit takes the writes and
// the close without writing anything. A pipe or a character device is
// written into in place, never replaced (a pipe that nothing reads is left
// out with a warning); other files that are not regular files are left out.
// A save copy is never written through a link: it replaces the link.
//
// REWRITE outputs and save copies wait, finished, for commit_state_files at
// the end of the run: it checks every state file the run read, and replaces
// them (save copies first) only while every one is still as the run read it,
// none has appeared where the run found none, none is read-only to its owner,
// and every save copy to be replaced is as it stood when the run first met
// its folder (another run's save copy may hold the only copy of an
// original); otherwise every new state file goes beside its file as
// "<stem>.new.<ext>" (".new2", ... when taken) with a "WARNING:" line, and no
// save copy is made. The renames run with every signal blocked, behind a
// journal in each folder that the next run meeting the folder settles when
// the run was killed meanwhile. A file still open or waiting when the
// program ends (a stop came first) is left out as well. A state file the run
// read is read again from its copy, even when it is gone from the disk.
bool open_old(Unit& u, std::string_view name);
bool open_as_read(Unit& u, std::string_view name);
bool open_state(Unit& u, std::string_view name);
// The end of a run that rewrites state files (above); nothing to do when it
// rewrites none. Holds an exclusive lock on the folders of the state files
// meanwhile, waiting for another run that holds one (said on standard error
// after two seconds).
void commit_state_files();
// After open_old failed: the file name and the system's reason
// ("garnet.dat: No such file or directory").
std::string open_failure();
bool open_new(Unit& u, std::string_view name, const char* failure = nullptr, OutKind kind = OutKind::NEW);
void close(Unit& u);
void backspace(Unit& u);  // step back one record
// Takes every output file still open away, unwritten (a run that stopped).
void abandon_outputs();
bool exists(std::string_view name);
// The name of the file open on a unit (empty when none is).
std::string_view file_name(const Unit& u);

// The save copy of the file `name` under `save`: the file as the run read
// it, byte for byte, put in place by commit_state_files together with the
// file's new version (false, no copy, only for a file read without a copy of
// its own that changed meanwhile). A copy that cannot be made ends the run
// with `failure` and a line naming the file and the reason.
bool save_original(Unit& out, std::string_view name, std::string_view save, const char* failure);

// True when the run has made a save copy of that name (or will make it at
// the end).
bool made_save_copy(std::string_view name);
// True when the run has read that file (by this name or another).
bool reads_file(std::string_view name);

// Tests of the program as a whole (a test build of the program sets it; the
// program itself never does): called after a file was opened for reading
// ("read", its name), before a state file is first opened, its folders
// noted ("snapshot", its name), after a temporary was made and locked
// ("temporary", the output's name), once the folders of the state files are
// locked at the end ("locked"), and after each rename of a state file or a
// save copy there ("renamed", its name), and once the report of a cycle is
// written out ("cycle", its number; through run_hook).
using FileHook = void (*)(const char* event, std::string_view name);
void set_file_hook(FileHook hook);
void run_hook(const char* event, std::string_view name);

// Removes the temporary files that exist at this moment: safe inside a
// signal handler (it only unlinks names held in fixed storage).
void remove_temporaries() noexcept;

// Tests collect the report in a string instead of standard output; nullptr
// sends it back to standard output.
void attach_report(std::string* sink);
// Writes out what the report holds (before a stop text goes to stderr). When
// standard output refuses the report, the run ends (status 1) with the
// message of finish_report's failure; later calls write nothing.
void flush_report();
// The last flush, for the end of the run: false when any part of the report
// could not be written. Never throws.
bool finish_report();
// The message that ends a run, for standard error: the records of every
// report statement since begin_message() (a message of several statements,
// or one written before a stop with its own text), else, when
// `last_statement`, those of the last statement. Empty records are left out.
void begin_message();
std::string ending_message(bool last_statement);
inline constexpr const char* REPORT_FAILURE = "zorvel: cannot write the report to standard output";
// REPORT_FAILURE and a second line with the system's reason.
std::string report_failure();

// Tests: a new run in the same process forgets the files read so far; a
// write to the record files (to the file named `file` only, when given)
// fails once `bytes` more bytes have been written (negative: never), as on
// a full disk.
void forget_files();
void fail_writes_after(long long bytes, std::string_view file = {});

// Formatted write and read on a unit.
void write(Unit& u, std::string_view fmt, std::span<const WItem> items);
void write(Unit& u, std::string_view fmt, std::initializer_list<WItem> items = {});
IoStat read(Unit& u, std::string_view fmt, std::span<const RItem> items, unsigned branches = NO_BRANCH);
IoStat read(Unit& u, std::string_view fmt, std::initializer_list<RItem> items, unsigned branches = NO_BRANCH);
// The next record whole, up to the bound above (copies of text files).
IoStat read_record(Unit& u, std::string& rec, unsigned branches = NO_BRANCH);

// Free-form write (one leading blank, then the texts; no items: an empty
// record) and free-form read (numbers separated by blanks or commas).
void write_free(Unit& u, std::span<const WItem> items);
void write_free(Unit& u, std::initializer_list<WItem> items = {});
IoStat read_free(Unit& u, std::span<const RItem> items, unsigned branches = NO_BRANCH);
IoStat read_free(Unit& u, std::initializer_list<RItem> items, unsigned branches = NO_BRANCH);

// The shortest text that the formatter's input conversions read back as
// exactly x: the fewest significant digits, in fixed form ("0.000008",
// "1234.5", "3.0") or, for very small or large values, "1.76E-12"; at most
// 15 characters, so a tagged field's first 15 characters hold it whole.
// x must be finite.
std::string exact_text(float x);

// True when the text (blanks count as nothing) is a well-formed number that
// no float can hold; such a field reads as a conversion error.
bool real_overflows(std::string_view text);

// Text buffers (internal records): a write fills the whole buffer, blank-padded.
struct TextBuf {
  char* p;
  int n;
  template <int N>
  TextBuf(FText<N>& t) : p(t.c), n(N) {}
  TextBuf(char* q, int len) : p(q), n(len) {}
};
void write(TextBuf buf, std::string_view fmt, std::span<const WItem> items);
void write(TextBuf buf, std::string_view fmt, std::initializer_list<WItem> items);
IoStat read(std::string_view buf, std::string_view fmt, std::span<const RItem> items, unsigned branches = NO_BRANCH);
IoStat read(std::string_view buf, std::string_view fmt, std::initializer_list<RItem> items, unsigned branches = NO_BRANCH);
IoStat read_free(std::string_view buf, std::span<const RItem> items, unsigned branches = NO_BRANCH);
IoStat read_free(std::string_view buf, std::initializer_list<RItem> items, unsigned branches = NO_BRANCH);

}  // namespace zorvel

#endif
