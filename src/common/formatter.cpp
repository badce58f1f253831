// The record formatter: units, record files, the walk of a format list and
// free-form records. Conversions are in numconv.cpp, list parsing in
// fmtparse.cpp.
#include "common/formatter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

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
  // Reading: the whole file with the bounds of each record; `next` is the
  // record the next read takes (records + 1 once the end has been read).
  std::string data;
  std::vector<std::size_t> begin, end;
  std::size_t next = 0;
  // Writing: the records so far, written out at close; a backspace marks
  // where the next write replaces the last record.
  std::FILE* fp = nullptr;
  std::string out;
  std::size_t last_start = 0;
  std::size_t cut = std::string::npos;
};

namespace {

constexpr std::size_t REPORT_CHUNK = std::size_t(1) << 16;

// Owns the units so that files still open and the report are written out
// when the program ends.
struct UnitTable {
  Unit units[4];
  std::string report;
  std::string* sink = nullptr;
  UnitTable() {
    const int numbers[4] = {1, 2, 3, 6};
    for (int i = 0; i < 4; ++i) units[i].number = numbers[i];
  }
  ~UnitTable();
};
UnitTable g;

void write_out(Unit& u) {
  bool ok = std::fwrite(u.out.data(), 1, u.out.size(), u.fp) == u.out.size();
  ok = std::fclose(u.fp) == 0 && ok;
  u.fp = nullptr;
  u.out.clear();
  u.out.shrink_to_fit();
  u.mode = Unit::CLOSED;
  if (!ok) throw Stop{"zorvel: formatter error: write error on unit " + std::to_string(u.number) + " (file " + u.name + ")", 2};
}

UnitTable::~UnitTable() {
  for (Unit& u : units) {
    if (u.mode == Unit::WRITE && u.fp) {
      std::fwrite(u.out.data(), 1, u.out.size(), u.fp);
      std::fclose(u.fp);
    }
  }
  if (!report.empty()) {
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
  }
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
  if (u.cut != std::string::npos) {
    u.out.resize(u.cut);
    u.cut = std::string::npos;
  }
  return u.out;
}

void after_write(Unit& u, std::size_t record_start) {
  if (u.number == 6) {
    if (!g.sink && g.report.size() >= REPORT_CHUNK) flush_report();
  } else {
    u.last_start = record_start;
  }
}

// ------------------------------------------------------------------ reading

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
    const std::size_t n = u->begin.size();
    if (u->next >= n) {
      u->next = n + 1;
      return false;
    }
    rec = std::string_view(u->data).substr(u->begin[u->next], u->end[u->next] - u->begin[u->next]);
    ++u->next;
    return true;
  }
  std::size_t record_number() const { return u ? u->next : 1; }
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

bool open_old(Unit& u, std::string_view name) {
  if (u.number == 6) fail("open of a file", &u);
  close(u);
  const std::string path(trim_name(name));
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return false;
  std::string data;
  char chunk[1 << 16];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, fp)) > 0) data.append(chunk, got);
  const bool bad = std::ferror(fp);
  std::fclose(fp);
  if (bad) return false;
  u.data = std::move(data);
  u.begin.clear();
  u.end.clear();
  // One record per line; the last line may lack its newline; a CR before
  // the newline (files from other systems) is not part of the record.
  std::size_t at = 0;
  while (at < u.data.size()) {
    std::size_t nl = u.data.find('\n', at);
    const std::size_t stop = nl == std::string::npos ? u.data.size() : nl;
    std::size_t e = stop;
    if (e > at && u.data[e - 1] == '\r') --e;
    u.begin.push_back(at);
    u.end.push_back(e);
    at = stop + 1;
  }
  u.next = 0;
  u.name = path;
  u.mode = Unit::READ;
  return true;
}

void open_new(Unit& u, std::string_view name) {
  if (u.number == 6) fail("open of a file", &u);
  close(u);
  u.name = std::string(trim_name(name));
  std::FILE* fp = u.name.empty() || u.name.find('\0') != std::string::npos ? nullptr : std::fopen(u.name.c_str(), "wb");
  if (!fp) throw Stop{"zorvel: formatter error: file cannot be created on unit " + std::to_string(u.number) + " (file " + u.name + ")", 2};
  u.fp = fp;
  u.out.clear();
  u.last_start = 0;
  u.cut = std::string::npos;
  u.mode = Unit::WRITE;
}

void close(Unit& u) {
  if (u.number == 6) return flush_report();
  if (u.mode == Unit::WRITE) {
    if (u.cut != std::string::npos) u.cut = std::string::npos;  // the record stepped over stays
    write_out(u);
  } else if (u.mode == Unit::READ) {
    u.data.clear();
    u.data.shrink_to_fit();
    u.begin.clear();
    u.end.clear();
  }
  u.mode = Unit::CLOSED;
}

void backspace(Unit& u) {
  if (u.mode == Unit::READ) {
    if (u.next > 0) --u.next;
  } else if (u.mode == Unit::WRITE) {
    const std::size_t stop = u.cut != std::string::npos ? u.cut : u.out.size();
    if (stop == 0) return;
    const std::size_t prev = stop >= 2 ? u.out.rfind('\n', stop - 2) : std::string::npos;
    u.cut = prev == std::string::npos ? 0 : prev + 1;
  } else {
    fail("backspace", &u);
  }
}

bool exists(std::string_view name) {
  const std::string path(trim_name(name));
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

void attach_report(std::string* sink) {
  if (sink && !g.report.empty()) flush_report();
  g.sink = sink;
}

void flush_report() {
  if (!g.report.empty()) std::fwrite(g.report.data(), 1, g.report.size(), stdout);
  std::fflush(stdout);
  g.report.clear();
}

void write(Unit& u, std::string_view fmt, std::span<const WItem> items) {
  const Fmt& f = format_for(fmt, &u);
  std::string& dst = output_of(u);
  Writer w{f, items, dst, &u, dst.size()};
  try {
    walk(f, static_cast<int>(items.size()), w);
  } catch (...) {
    dst.resize(w.start);  // the records finished before the fault stay
    throw;
  }
  dst += '\n';
  after_write(u, w.start);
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
  after_write(u, start);
}

void write_free(Unit& u, std::initializer_list<WItem> items) { write_free(u, std::span(items.begin(), items.size())); }

IoStat read_free(Unit& u, std::span<const RItem> items, unsigned branches) {
  Source src = source_of(u);
  return read_list(src, items, branches);
}

IoStat read_free(Unit& u, std::initializer_list<RItem> items, unsigned branches) {
  return read_free(u, std::span(items.begin(), items.size()), branches);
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
