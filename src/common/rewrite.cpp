#include "common/rewrite.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/rdtag.h"
#include "common/stop.h"

namespace zorvel {

namespace fs = std::filesystem;

namespace {

constexpr int NAME_LEN = 80;  // the name fields of the records

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

fs::path resolved(std::string_view name) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(std::string(name)), ec);
  if (ec) return fs::path(std::string(name)).lexically_normal();
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : c;
}

std::string file_part(std::string_view name) {
  const std::size_t sep = name.find_last_of("/\\]");
  return std::string(sep == std::string_view::npos ? name : name.substr(sep + 1));
}

// A file that a run could rewrite with a save copy: a modulation file, an
// intensity file (its header) or an INPUT file (an "INI>" line), judged by
// its name and its first 64 KiB. A report, a data file or a picture of the
// same stem is none.
bool looks_like_state(const fs::path& p, const std::string& ext) {
  if (ext == "mod") return true;
  std::ifstream in(p, std::ios::binary);
  std::string head(std::size_t(1) << 16, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head.rfind(" No. Co.", 0) == 0 || head.rfind("INI>", 0) == 0 || head.find("\nINI>") != std::string::npos;
}

// Another state file of the folder that would take the same save copy: one
// of the same stem with another extension, unless it is a file the program
// names itself (output files of a run, save copies, temporaries, editor
// backups) or a file this run reads. Empty when there is none.
std::string other_owner(std::string_view name, const std::string& save) {
  static const char* const OWN[] = {"bak", "cyc", "plt", "hkl", "kof", "res", "zvtmp"};
  const fs::path p{std::string(name)};
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  const std::string self = file_part(name), wanted = file_part(save);
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string f = it->path().filename().string();
    if (f == self || f.back() == '~' || file_part(save_name(f)) != wanted) continue;
    const std::size_t dot = f.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : f.substr(dot + 1);
    bool own = false;
    for (const char* e : OWN) own = own || ext == e;
    if (own || !it->is_regular_file(ec) || reads_file(it->path().string()) || same_file(it->path().string(), name) ||
        !looks_like_state(it->path(), ext))
      continue;
    return f;
  }
  return {};
}

// The save name of a state file, or its whole name followed by ".bak" when
// the save name is taken (why, for the warning; empty when it is not).
std::string free_save_name(std::string_view name, std::string_view inpfil, std::string& why) {
  const std::string save = save_name(name);
  why.clear();
  std::string other;
  if (!inpfil.empty() && same_file(save, save_name(trim(inpfil))))
    why = "is the save copy of the INPUT file";
  else if (made_save_copy(save))
    why = "is the save copy of another file";
  else if (reads_file(save))
    why = "is a file this run reads";
  else if (!(other = other_owner(name, save)).empty())
    why = "would also be the save copy of " + other;
  return why.empty() ? save : std::string(trim(name)) + ".bak";
}

void tell_save_name(std::string_view name, std::string_view save, const std::string& why) {
  if (why.empty()) return;
  write(unit(6), "(/,2X,'WARNING: the save copy of ',A,' is ',A,', as ',A,1X,A)",
        {trim(name), save, save_name(name), why});
}

}  // namespace

std::string save_name(std::string_view name) {
  name = trim(name);
  const std::size_t sep = name.find_last_of("/\\]");
  const std::size_t dot = name.rfind('.');
  const bool cut = dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep);
  return std::string(cut ? name.substr(0, dot) : name) + ".bak";
}

bool same_file(std::string_view a, std::string_view b) {
  a = trim(a);
  b = trim(b);
  if (resolved(a) == resolved(b)) return true;
  std::error_code ec;
  const fs::path pa{std::string(a)}, pb{std::string(b)};
  return fs::exists(pa, ec) && fs::exists(pb, ec) && fs::equivalent(pa, pb, ec);
}

bool BAKCPY(Unit& out, const FText<80>& name, FText<80>& save) {
  // Its own save name: the copy would truncate the file it copies.
  if (same_file(save_name(name.trim()), name.trim())) stop(" Cannot open save file");
  std::string why;
  const std::string s = free_save_name(name.trim(), {}, why);
  if (static_cast<int>(s.size()) > NAME_LEN) {
    write(unit(6), "(/,2X,A,I2,A)", {"Save file name too long. Only ", NAME_LEN, " characters are allowed."});
    stop();
  }
  tell_save_name(name.trim(), s, why);
  save.set(s);
  return backup_copy(out, name.trim(), s);
}

bool backup_copy(Unit& out, std::string_view name, std::string_view save) {
  // A file the run read is copied from the bytes it read, even when it is
  // gone from the disk now (the end of the run then puts the new file beside).
  if (!exists(name) && !reads_file(name))
    stop(" Cannot open input file\n" + std::string(name) + ": it is no longer there (removed or renamed during the run)");
  return save_original(out, name, save, " Cannot open save file");
}

std::string state_save_name(std::string_view name, std::string_view inpfil) {
  std::string why;
  const std::string save = free_save_name(name, inpfil, why);
  tell_save_name(name, save, why);
  return save;
}

// ---- LineCopy ----

bool LineCopy::next() {
  if (read_record(in_, line_, ON_END) == IoStat::END) return false;
  inside_ = carry_;
  // A comment line neither starts nor ends a continued line.
  if (line_.empty() || line_[0] != '\\') carry_ = CONTLN(line_);
  return true;
}

bool LineCopy::tagged(std::string_view tag) const {
  return !inside_ && line_.size() >= tag.size() && std::string_view(line_).substr(0, tag.size()) == tag;
}

void LineCopy::copy() {
  const std::string_view s = trim(line_);
  write(out_, "(A)", {s.empty() ? std::string_view(" ") : s});
}

namespace {

// The data fields of a tagged line joined from its physical lines, split as
// the tagged-line reader splits them (its line limits included).
std::vector<std::string> tag_fields(const std::vector<std::string>& physical) {
  constexpr std::size_t PHYS = 250, LOGICAL = 500;
  std::string line;
  for (const std::string& ph : physical) {
    for (std::size_t i = 0; i < ph.size() && i < PHYS && line.size() < LOGICAL; ++i) {
      const char c = ph[i];
      if (c == '\\' && (i == 0 || ph[i - 1] == ' ' || ph[i - 1] == '\t')) break;
      line += c == '\t' || c == '\r' ? ' ' : c;
    }
  }
  std::vector<std::string> f;
  std::size_t j = line.find('>');
  if (j == std::string::npos) return f;
  j = line.find_first_not_of(' ', j + 1);
  if (j == std::string::npos) return f;
  f.emplace_back();
  int blanks = 0;
  bool comma = false;
  for (; j < line.size(); ++j) {
    const char c = line[j];
    if (c == ' ') {
      ++blanks;
    } else if (c == ',') {
      comma = true;
      f.emplace_back();
    } else {
      if (blanks > 0 && !comma) f.emplace_back();
      f.back() += c;
      blanks = 0;
      comma = false;
    }
  }
  return f;
}

}  // namespace

void LineCopy::drop_continuation(std::vector<std::string>* fields) {
  std::vector<std::string> physical{line_};
  while (carry_ && next()) physical.push_back(line_);
  if (fields) *fields = tag_fields(physical);
}

void LineCopy::copy_rest() {
  while (next()) copy();
}

// ---- LineBuilder ----

void LineBuilder::text(std::string_view s) {
  if (pending_ > 0) line_.append(static_cast<std::size_t>(pending_), ' ');
  pending_ = 0;
  for (char c : s) line_ += c ? c : ' ';
}

bool read_number(std::string_view text, float& v) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  text = trim(text);
  if (text.empty() || text.size() > 15) return false;
  char field[15];
  std::memset(field, ' ', sizeof field);
  std::memcpy(field, text.data(), text.size());
  return read(std::string_view(field, sizeof field), "(BN,F15.0)", {v}, ON_ERR) == IoStat::OK;
}

bool reads_as(std::string_view text, float v) {
  float got = 0.0f;
  return std::isfinite(v) && read_number(text, got) && got == v;
}

void report_wider(std::string_view file, int n) {
  if (n > 0)
    write(unit(6), "(2X,'WARNING: ',A,': ',A,I5)",
          {file, "values written wider than their fields, with the digits that read back exactly:", n});
}

void LineBuilder::real(char kind, int w, int d, float v, std::string_view old) {
  if (!std::isfinite(v)) {
    finite_ = false;
    number_text(w, std::string(static_cast<std::size_t>(w), '*'));
    return;
  }
  if (reads_as(old, v)) return number_text(w, old);
  std::string s(static_cast<std::size_t>(w), ' ');
  std::string fmt = "(";
  fmt += kind;
  fmt += std::to_string(w);
  if (kind != 'I') {
    fmt += '.';
    fmt += std::to_string(d);
  }
  fmt += ')';
  if (kind == 'I')
    write(TextBuf(s.data(), w), fmt, {nearest_int(v)});
  else
    write(TextBuf(s.data(), w), fmt, {v});
  if (s.find('*') != std::string::npos || !reads_as(s, v)) {
    ++wider_;
    return number_text(w, exact_text(v));
  }
  put(s);  // the field as its format list lays it out (G's blanks included)
}

void LineBuilder::integer(int w, int v) {
  std::string s(static_cast<std::size_t>(w), ' ');
  write(TextBuf(s.data(), w), "(I" + std::to_string(w) + ")", {v});
  if (s.find('*') != std::string::npos) {
    ++wider_;
    return number_text(w, std::to_string(v));
  }
  put(s);
}

void LineBuilder::number_text(int w, std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  std::string t(trim(s));
  if (static_cast<int>(t.size()) < w) t.insert(0, static_cast<std::size_t>(w) - t.size(), ' ');
  put(t);
}

void LineBuilder::put(const std::string& t) {
  const bool touches = pending_ == 0 && !line_.empty() && line_.back() != ' ' && t.front() != ' ';
  if (touches) pending_ = 1;
  text(t);
}

void LineBuilder::write_to(Unit& u) {
  const std::string_view s = trim(line_);
  write(u, "(A)", {s.empty() ? std::string_view(" ") : s});
  line_.clear();
  pending_ = 0;
  finite_ = true;
}

}  // namespace zorvel
