#include "common/rewrite.h"

#include <cmath>
#include <filesystem>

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
  const std::string s = save_name(name.trim());
  if (static_cast<int>(s.size()) > NAME_LEN) {
    write(unit(6), "(/,2X,A,I2,A)", {"Save file name too long. Only ", NAME_LEN, " characters are allowed."});
    stop();
  }
  // Its own save name: the copy would truncate the file it copies.
  if (same_file(s, name.trim())) stop(" Cannot open save file");
  save.set(s);
  return backup_copy(out, name.trim(), s);
}

bool backup_copy(Unit& out, std::string_view name, std::string_view save) {
  if (!exists(name)) stop(" Cannot open input file");
  return save_original(out, name, save, " Cannot open save file");
}

std::string state_save_name(std::string_view name, std::string_view inpfil) {
  const std::string save = save_name(name);
  const std::string input_save = save_name(trim(inpfil));
  const bool input = same_file(save, input_save);
  if (!input && !made_save_copy(save)) return save;
  const std::string other = std::string(trim(name)) + ".bak";
  write(unit(6), "(/,2X,'WARNING: the save copy of ',A,' is ',A,', as ',A,' is the save copy of ',A)",
        {trim(name), other, save, input ? "the INPUT file" : "another file"});
  return other;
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

void LineCopy::drop_continuation() {
  while (carry_ && next()) {
  }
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

void LineBuilder::real(char kind, int w, int d, float v) {
  if (!std::isfinite(v)) finite_ = false;
  field(std::string(1, kind), w, d, WItem(v));
}

void LineBuilder::integer(int w, int v) { field("I", w, -1, WItem(v)); }

void LineBuilder::field(const std::string& kind, int w, int d, const WItem& v) {
  auto desc = [&](int width) {
    std::string t = kind;
    t += std::to_string(width);
    if (d >= 0) {
      t += '.';
      t += std::to_string(d);
    }
    return t;
  };
  auto put = [&](int width, std::string& s) {
    s.assign(static_cast<std::size_t>(width), ' ');
    std::string fmt = "(";
    fmt += desc(width);
    fmt += ')';
    write(TextBuf(s.data(), width), fmt, {v});
    return s.find('*') == std::string::npos;
  };
  std::string s;
  int width = w;
  if (!put(width, s) && finite_) {
    while (!put(++width, s)) {
    }
    const std::size_t lead = s.find_first_not_of(' ');
    wide_.push_back({s.substr(lead), desc(w), desc(width)});
  }
  const bool touches = pending_ == 0 && !line_.empty() && line_.back() != ' ' && s.front() != ' ';
  if (touches) pending_ = 1;
  text(s);
}

void LineBuilder::write_to(Unit& u) {
  const std::string_view s = trim(line_);
  write(u, "(A)", {s.empty() ? std::string_view(" ") : s});
  line_.clear();
  pending_ = 0;
  finite_ = true;
  wide_.clear();
}

}  // namespace zorvel
