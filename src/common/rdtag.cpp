#include "common/rdtag.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "common/farray.h"
#include "common/fmtimpl.h"
#include "common/stop.h"

namespace zorvel {

namespace {

constexpr int PHYS = 250;     // characters of a physical line
constexpr int LOGICAL = 500;  // characters of a joined line
constexpr int FIELD = 132;    // characters kept of a field
constexpr std::size_t MAXREC = 1 << 16;  // characters of a physical line looked at

// A field's number, read whole: a cut to a fixed width would drop the
// exponent of a long number (1.0000000000000000e-02 is not 1.0). A field
// that is no number (or none a real can hold: overflow, "inf", "nan") reads
// as 0.0.
float field_value(const FieldText& text) {
  const std::string_view f = text.trim();
  float v = 0.0f;
  if (!fmtimpl::parse_real(f.data(), static_cast<int>(f.size()), 0, v)) return 0.0f;
  return v;
}

std::string_view trimmed(const char* line, int n) {
  while (n > 0 && line[n - 1] == ' ') --n;
  return std::string_view(line, static_cast<std::size_t>(n));
}

// A line whose text goes past what the reader holds ends the run.
[[noreturn]] void too_long(const Unit& u, int nline, std::string_view phys, const std::string& what) {
  std::string_view text = phys.substr(0, std::min<std::size_t>(phys.size(), 60));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  stop("ERROR: line " + std::to_string(nline) + " is " + what + "\n" + std::string(file_name(u)) + ", line " +
       std::to_string(nline) + ": " + std::string(text) + " ...");
}

}  // namespace

const char* field_fault(const FieldText& text) {
  const std::string_view f = text.trim();
  if (f.empty()) return nullptr;
  float v = 0.0f;
  bool overflow = false;
  const bool whole = fmtimpl::parse_real(f.data(), static_cast<int>(f.size()), 0, v, &overflow);
  if (!whole && !overflow) return "Not a number";
  if (overflow) return "Number beyond single precision";
  return nullptr;
}

void check_numbers(std::string_view what, int nline, std::span<const FieldText> texts, int first, int last) {
  for (int i = first; i <= last && i <= static_cast<int>(texts.size()); ++i) {
    const char* fault = field_fault(texts[i - 1]);
    if (!fault) continue;
    const std::string text = std::string(fault) + ": " + std::string(texts[i - 1].trim());
    write(unit(6), "(/,2X,3A,I4,A,/,2X,A)", {"Error in ", what, " at line ", nline, ":", text});
    stop();
  }
}

void RDTAG(Unit& u, std::string_view tag, std::string_view stp, std::span<float> values,
           std::span<FieldText> texts, int limit, int& nfield, int& nline, int& mode, TagLine* info) {
  index_check(limit >= 1 && limit <= static_cast<int>(values.size()) && limit <= static_cast<int>(texts.size()),
              "RDTAG limit", limit, static_cast<long>(std::min(values.size(), texts.size())));
  for (int i = 0; i < limit; ++i) {
    std::memset(texts[i].c, ' ', FIELD);
    values[i] = 0.0f;
  }
  nfield = 0;
  const bool blank_tag = tag == BLANK_TAG;
  const bool have_stop = stp != NO_STOP;
  const int cap = info && info->joined > LOGICAL ? std::min(info->joined, MAXJOINED) : LOGICAL;
  std::string phys;
  char line[MAXJOINED];
  int j = -1;  // 0-based start of the data once a line matched
  while (j < 0) {
    // A new logical line.
    std::memset(line, ' ', static_cast<std::size_t>(cap));
    int len = 0;
    int nread = 0;  // physical lines of this logical line, comments included
    bool more = true;
    while (more) {
      if (read_record(u, phys, ON_END) == IoStat::END) {
        mode = RDEOF;  // a line begun with continuation marks is dropped
        return;
      }
      // Line counts are ints: a file longer than that cannot be counted.
      if (nline == INT_MAX || nread == INT_MAX) stop("ERROR: more than 2147483647 lines in file");
      ++nline;
      ++nread;
      more = false;
      const int n = static_cast<int>(std::min<std::size_t>(phys.size(), MAXREC));
      for (int i = 0; i < n; ++i) {
        const char c = phys[i];
        // A comment line or a continuation mark: the rest is not read.
        if (c == '\\' && (i == 0 || phys[i - 1] == ' ' || phys[i - 1] == '\t')) {
          more = true;
          break;
        }
        // A tab separates fields like a blank; so does the carriage return
        // of a DOS line end, which would else stick to the last field.
        const char b = c == '\t' || c == '\r' ? ' ' : c;
        // Text the line cannot hold would be lost, or read as something else.
        if (b != ' ' && i >= PHYS) too_long(u, nline, phys, "longer than " + std::to_string(PHYS) + " characters");
        if (b != ' ' && len >= cap)
          too_long(u, nline, phys, "joined with the lines it continues, longer than " + std::to_string(cap) + " characters");
        if (i < PHYS && len < cap) line[len++] = b;
      }
      // The blanks that pad a physical line to its full width belong to it.
      if (!more) len = std::min(cap, len + std::max(0, PHYS - n));
      else len = std::min(cap, len);
    }
    const std::string_view head(line, 3);
    if (blank_tag) {
      j = 0;
      if (info) info->text.assign(trimmed(line, cap));
    } else if (have_stop && head == stp) {
      if (info) {
        info->text.assign(trimmed(line, cap));
        info->stop_line = nline;
      }
      for (int n = 0; n < nread; ++n) backspace(u);
      nline -= nread;
      mode = RDSTOP;
      return;
    } else if (head == tag) {
      const void* gt = std::memchr(line, '>', static_cast<std::size_t>(cap));
      if (!gt) {
        std::string_view text = trimmed(line, cap);
        if (text.size() > 80) text = text.substr(0, 80);
        stop("ERROR: \">\" is missing\n" + std::string(file_name(u)) + ", line " + std::to_string(nline) + ": " +
             std::string(text));
      }
      j = static_cast<int>(static_cast<const char*>(gt) - line) + 1;
      if (info) info->text.assign(trimmed(line, cap));
    } else if (info && info->skipped) {
      info->skipped(nline, trimmed(line, cap));
    }
  }
  // j: start of the data; skip leading blanks.
  while (j < cap && line[j] == ' ') ++j;
  if (j >= cap) return;  // blank data: no field, status = mode
  if (mode == 0) {
    const int n = std::min(FIELD, cap - j);
    std::memcpy(texts[0].c, line + j, n);
    return;
  }
  int n = 1, k = 0, blanks = 0;
  bool comma = false;
  for (; j < cap; ++j) {
    const char c = line[j];
    if (c == ' ') {
      ++blanks;
    } else if (c == ',') {
      comma = true;
      ++n;
      k = 0;
    } else {
      if (blanks > 0 && !comma) {
        ++n;
        k = 0;
      }
      if (n <= limit && k < FIELD) texts[n - 1].c[k] = c;
      // A field cut to what the text holds would read as another value or
      // name. Lines of the blank tag may be title lines of a data file,
      // whose words are never used.
      if (n <= limit && k == FIELD && !blank_tag)
        too_long(u, nline, std::string_view(line + j - k, static_cast<std::size_t>(cap - (j - k))),
                 "holding a field longer than " + std::to_string(FIELD) + " characters");
      ++k;
      blanks = 0;
      comma = false;
    }
  }
  nfield = n;
  if (n > limit) {
    mode = RDMANY;
    return;
  }
  for (int i = 0; i < n; ++i) values[i] = field_value(texts[i]);
}

bool CONTLN(std::string_view line) {
  // The whole line: a mark past any fixed width must not orphan the line
  // that continues it.
  const std::size_t n = line.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (line[i] != '\\') continue;
    if (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t') return true;
  }
  return false;
}

int nearest_int(float value) {
  const double r = std::round(static_cast<double>(value));  // halves away from zero
  if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (std::isnan(r)) return 0;
  return static_cast<int>(r);
}

}  // namespace zorvel
