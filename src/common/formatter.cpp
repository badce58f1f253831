// Placeholder until the formatter proper lands: free-form writes on the
// report only; everything else is a formatter error.
#include "common/formatter.h"

#include <cstdio>

#include "common/stop.h"

namespace zorvel {

class Unit {
 public:
  int number = 0;
};

namespace {
Unit g_units[4] = {{1}, {2}, {3}, {6}};
std::string* g_sink = nullptr;
std::string g_report;
[[noreturn]] void unbuilt() { throw Stop{"zorvel: formatter: not built yet", 2}; }
}  // namespace

Unit& unit(int number) {
  for (Unit& u : g_units)
    if (u.number == number) return u;
  unbuilt();
}
bool open_old(Unit&, std::string_view) { unbuilt(); }
void open_new(Unit&, std::string_view) { unbuilt(); }
void close(Unit&) { unbuilt(); }
void backspace(Unit&) { unbuilt(); }
bool exists(std::string_view) { unbuilt(); }
void attach_report(std::string* sink) { g_sink = sink; }
void flush_report() {
  std::fwrite(g_report.data(), 1, g_report.size(), stdout);
  std::fflush(stdout);
  g_report.clear();
}
void write(Unit&, std::string_view, std::span<const WItem>) { unbuilt(); }
void write(Unit& u, std::string_view f, std::initializer_list<WItem> it) { write(u, f, std::span(it.begin(), it.size())); }
IoStat read(Unit&, std::string_view, std::span<const RItem>, unsigned) { unbuilt(); }
IoStat read(Unit& u, std::string_view f, std::initializer_list<RItem> it, unsigned b) { return read(u, f, std::span(it.begin(), it.size()), b); }
void write_free(Unit& u, std::span<const WItem> items) {
  if (u.number != 6) unbuilt();
  std::string& out = g_sink ? *g_sink : g_report;
  if (!items.empty()) out += ' ';
  for (const WItem& w : items) {
    if (w.kind != WItem::TEXT) unbuilt();
    out.append(w.s, w.n);
  }
  out += '\n';
}
void write_free(Unit& u, std::initializer_list<WItem> it) { write_free(u, std::span(it.begin(), it.size())); }
IoStat read_free(Unit&, std::span<const RItem>, unsigned) { unbuilt(); }
IoStat read_free(Unit& u, std::initializer_list<RItem> it, unsigned b) { return read_free(u, std::span(it.begin(), it.size()), b); }
void write(TextBuf, std::string_view, std::span<const WItem>) { unbuilt(); }
void write(TextBuf b, std::string_view f, std::initializer_list<WItem> it) { write(b, f, std::span(it.begin(), it.size())); }
IoStat read(std::string_view, std::string_view, std::span<const RItem>, unsigned) { unbuilt(); }
IoStat read(std::string_view s, std::string_view f, std::initializer_list<RItem> it, unsigned b) { return read(s, f, std::span(it.begin(), it.size()), b); }
IoStat read_free(std::string_view, std::span<const RItem>, unsigned) { unbuilt(); }
IoStat read_free(std::string_view s, std::initializer_list<RItem> it, unsigned b) { return read_free(s, std::span(it.begin(), it.size()), b); }

}  // namespace zorvel
