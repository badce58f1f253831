#ifndef ZORVEL_COMMON_REWRITE_H
#define ZORVEL_COMMON_REWRITE_H

// Rewriting the files that hold a user's state (the INPUT file, modulation
// files): the save copy, the copy of old lines, and new lines whose numbers
// always read back as written. The record files replace a file only once its
// new content is complete.

#include <string>
#include <string_view>
#include <vector>

#include "common/formatter.h"
#include "common/ftext.h"

namespace zorvel {

// The save name of a file: its name up to the last "." that follows the last
// directory separator ("/", "\" or "]"), or the whole name when there is
// none, then ".bak". The save copy so stays in the file's own directory.
std::string save_name(std::string_view name);

// True when the two names reach one file: the same path once resolved, or
// two existing names of one file.
bool same_file(std::string_view a, std::string_view b);

// BAKCPY: the save copy of the file `name` (unit out) under its save name,
// returned in `save`: the file as the run read it, byte for byte (the state
// the user may want back, so nothing in it is changed), put in place at the
// end of the run together with the new file (commit_state_files). A name
// that is its own save name (it ends in ".bak") is refused before anything
// is opened, with " Cannot open save file"; so is a save name longer than
// 80 characters, with a message. A save name that is taken (as for
// state_save_name) gives way to the whole name followed by ".bak".
bool BAKCPY(Unit& out, const FText<80>& name, FText<80>& save);

// The copy of BAKCPY to a given save name: " Cannot open input file" when the
// file cannot be read, " Cannot open save file" when the copy cannot be made
// or would replace a file the run reads (the file is not rewritten without
// its copy).
bool backup_copy(Unit& out, std::string_view name, std::string_view save);

// The save name of a state file rewritten beside the INPUT file (a
// modulation or an intensity file): its own save name, unless that is the
// save name of the INPUT file, of another save copy of the run, a file the
// run reads, or the save name another state file of the folder would take
// too (the same stem, another extension: an INPUT, intensity or modulation
// file); then the whole name followed by ".bak",
// said so in a "WARNING:" line.
std::string state_save_name(std::string_view name, std::string_view inpfil);

// The lines of an old file copied to a new one, physical line by physical
// line, whole (up to the record files' bound of 1 MiB). A line that follows a continued line
// (comment lines inside it included) belongs to that line and never starts
// a tagged line of its own, as the tagged-line reader joins them.
class LineCopy {
 public:
  LineCopy(Unit& in, Unit& out) : in_(in), out_(out) {}
  // Reads the next line; false at the end of the file.
  bool next();
  const std::string& line() const { return line_; }
  // The line read starts a line tagged `tag` (its first three characters).
  bool tagged(std::string_view tag) const;
  // Writes the line read without its trailing blanks (a blank line as one
  // blank).
  void copy();
  // Reads and drops the lines that continue the line read; `fields`, when
  // given, receives the data fields of the whole line as the tagged-line
  // reader splits them (after the first ">", at blanks and commas).
  void drop_continuation(std::vector<std::string>* fields = nullptr);
  // Copies every line up to the end of the file.
  void copy_rest();

 private:
  Unit& in_;
  Unit& out_;
  std::string line_;
  bool inside_ = false;  // the line read continues an earlier one
  bool carry_ = false;   // the line read leaves its line continued
};

// A new line of a rewritten file, built item by item. Every number reads
// back as exactly the value given: in its own field where that field holds
// it, else with as many digits as it needs (a wider field; the file's
// readers are free-format). A number whose field would touch the text before
// it gets one blank more, so that the reader, which splits at blanks, always
// finds it as one field.
class LineBuilder {
 public:
  void text(std::string_view s);
  void skip(int n) { pending_ += n; }
  // Fw.d or Gw.d (kind 'F' or 'G'), or Iw of a whole number (kind 'I').
  // `old`, the text the value was read from, is kept when it still reads as
  // the value (a value nothing moved keeps the user's digits).
  void real(char kind, int w, int d, float v, std::string_view old = {});
  // Iw.
  void integer(int w, int v);
  // A text that reads as the value wanted, right-justified in w columns.
  void number_text(int w, std::string_view s);
  // False when a number is a NaN or an infinity: no field holds it.
  bool finite() const { return finite_; }
  // How many numbers since the builder was made needed more columns or
  // digits than their fields have.
  int wider() const { return wider_; }
  // Writes the line as one record and starts a new one (finite() then
  // starts afresh too).
  void write_to(Unit& u);

 private:
  void put(const std::string& t);
  std::string line_;
  int pending_ = 0;
  bool finite_ = true;
  int wider_ = 0;
};

// The value of a number text as the readers of the rewritten files take it
// (a tagged field's first 15 characters, a free-form value): false when the
// text is empty, longer than 15 characters or no number.
bool read_number(std::string_view text, float& v);
// True when the text reads as exactly v.
bool reads_as(std::string_view text, float v);

// The "WARNING:" line of a rewritten file in which n numbers needed more
// columns or digits than their fields have (nothing when n is 0).
void report_wider(std::string_view file, int n);

}  // namespace zorvel

#endif
