#ifndef ZORVEL_JOB_READIN_LINES_H
#define ZORVEL_JOB_READIN_LINES_H

// Shared by the two halves of the INPUT file reader (global and data-set
// lines; scattering types, phases and atoms): the line search and the
// messages of a missing line, a wrong field count and a bad value.

#include <array>
#include <string>
#include <vector>
#include <string_view>

#include "common/bounds.h"
#include "common/formatter.h"
#include "common/rdtag.h"
#include "common/records.h"

namespace zorvel::readin {

// Every INPUT line is sought with this field limit.
inline constexpr int NFMAX = 23;

struct Reader {
  Unit& u;
  Records& r;
  int nline = 0;   // physical lines read so far
  int nfield = 0;  // fields of the last line
  std::array<float, NFMAX> val{};
  std::array<FieldText, NFMAX> txt{};
  std::array<const char*, NFMAX> fault{};  // what is wrong with a field used as a number
  int status = 0;   // of the last search
  TagLine info;     // the text of the last line found, or of the stop-tag line
  FText<132> echo;  // a name line
  // Lines of a known tag that a search passed over: a line missing later
  // may stand before the line that search found.
  struct Passed {
    std::string tag;
    int line = 0;
    std::string sought;  // the tag of that search, and the line it found
    int found = 0;
  };
  std::vector<Passed> passed;
  std::string sought;

  Reader(Unit& unit, Records& records);

  // Seeks the next `tag` line (stop tag `stp`, "eee" for none); mode 0 text,
  // 1 fields. Returns the status of RDTAG. Each line passed over that this
  // job type would read, or whose tag the INPUT file does not know, gets a
  // warning.
  int seek(std::string_view tag, std::string_view stp, int mode);
  // Value i (from 1) of the last line, and its nearest integer. A field that
  // is not a number (or none a float holds) is an error of its line.
  float v(int i) const {
    if (fault[i - 1]) bad_number(i);
    return val[i - 1];
  }
  int iv(int i) const { return nearest_int(v(i)); }
  [[noreturn]] void bad_number(int i) const;
  // The second line of a message: where the line stands and what it holds,
  // or where the search for a missing line stopped.
  void count_where() const;
  void missing_where(std::string_view tag) const;
  // The first n characters of field i (text mode: the data).
  std::string_view t(int i, int n) const { return std::string_view(txt[i - 1].c, n); }
  // A file name (text mode): the data, which must fit the n characters of
  // its field; a longer name is an error of its line, never cut.
  std::string_view name(int n) const;

  // A text line of the echo, "(2X,A)".
  void text(std::string_view s);
  // A name line: the literal and the name, written without trailing blanks.
  void name_line(std::string_view literal, std::string_view name);
};

// The messages of a faulty line; each ends the run. The "missing" and
// "count" messages add a line on where the search stopped or what the line
// holds.
[[noreturn]] void global_missing(const Reader& rd, const char* tag);
[[noreturn]] void global_count(const Reader& rd, int n, const char* tag);
[[noreturn]] void dset_missing(const Reader& rd, const char* tag, int k);
[[noreturn]] void dset_count(const Reader& rd, int n, const char* tag, int k);
[[noreturn]] void phase_missing(const Reader& rd, const char* tag, int p);
[[noreturn]] void phase_count(const Reader& rd, int n, const char* tag, int p);
[[noreturn]] void phdset_missing(const Reader& rd, const char* tag, int p, int k);
[[noreturn]] void phdset_count(const Reader& rd, int n, const char* tag, int p, int k);
[[noreturn]] void line_error(int nline, const char* text);

// The scattering-type lines of data set k (job types 1 to 3).
void read_types(Reader& rd, int k);
// The lines of every phase of data set k.
void read_phases(Reader& rd, int k);

}  // namespace zorvel::readin

#endif
