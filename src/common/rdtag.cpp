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

// A field's number: its first 15 characters as "(BN,F15.0)"; a field that is
// no number (or none a real can hold: the formatter refuses overflow, "inf"
// and "nan") reads as 0.0.
float field_value(const FieldText& text) {
  float v = 0.0f;
  if (read(std::string_view(text.c, 15), "(BN,F15.0)", {v}, ON_ERR) != IoStat::OK) return 0.0f;
  return v;
}

std::string_view trimmed(const char* line, int n) {
  while (n > 0 && line[n - 1] == ' ') --n;
  return std::string_view(line, static_cast<std::size_t>(n));
}

}  // namespace

const char* field_fault(const FieldText& text) {
  const std::string_view f = text.trim();
  if (f.empty()) return nullptr;
  float v = 0.0f;
  bool overflow = false;
  const bool whole = fmtimpl::parse_real(f.data(), static_cast<int>(f.size()), 0, v, &overflow);
  if (!whole && !overflow) return "Not a number";
  if (overflow || real_overflows(f.substr(0, 15))) return "Number beyond single precision";
  // The value comes from the first 15 characters: they must be a number too.
  if (!fmtimpl::parse_real(f.data(), static_cast<int>(std::min<std::size_t>(f.size(), 15)), 0, v))
    return "Number longer than 15 characters";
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
  char phys[PHYS];
  char line[LOGICAL];
  int j = -1;  // 0-based start of the data once a line matched
  while (j < 0) {
    // A new logical line.
    std::memset(line, ' ', LOGICAL);
    int len = 0;
    int nread = 0;  // physical lines of this logical line, comments included
    bool more = true;
    while (more) {
      if (read(u, "(A)", {RItem(phys, PHYS)}, ON_END) == IoStat::END) {
        mode = RDEOF;  // a line begun with continuation marks is dropped
        return;
      }
      // Line counts are ints: a file longer than that cannot be counted.
      if (nline == INT_MAX || nread == INT_MAX) stop("ERROR: more than 2147483647 lines in file");
      ++nline;
      ++nread;
      more = false;
      for (int i = 0; i < PHYS && len < LOGICAL; ++i) {  // nothing past the 500th character is seen
        const char c = phys[i];
        if (c == '\\' && (i == 0 || phys[i - 1] == ' ' || phys[i - 1] == '\t')) {  // comment line or continuation mark
          more = true;
          break;
        }
        // A tab separates fields like a blank; so does the carriage return
        // of a DOS line end, which would else stick to the last field.
        line[len++] = c == '\t' || c == '\r' ? ' ' : c;
      }
    }
    const std::string_view head(line, 3);
    if (blank_tag) {
      j = 0;
      if (info) info->text.assign(trimmed(line, LOGICAL));
    } else if (have_stop && head == stp) {
      if (info) {
        info->text.assign(trimmed(line, LOGICAL));
        info->stop_line = nline;
      }
      for (int n = 0; n < nread; ++n) backspace(u);
      nline -= nread;
      mode = RDSTOP;
      return;
    } else if (head == tag) {
      const void* gt = std::memchr(line, '>', LOGICAL);
      if (!gt) {
        std::string_view text = trimmed(line, LOGICAL);
        if (text.size() > 80) text = text.substr(0, 80);
        stop("ERROR: \">\" is missing\n" + std::string(file_name(u)) + ", line " + std::to_string(nline) + ": " +
             std::string(text));
      }
      j = static_cast<int>(static_cast<const char*>(gt) - line) + 1;
      if (info) info->text.assign(trimmed(line, LOGICAL));
    } else if (info && info->skipped) {
      info->skipped(nline, trimmed(line, LOGICAL));
    }
  }
  // j: start of the data; skip leading blanks.
  while (j < LOGICAL && line[j] == ' ') ++j;
  if (j >= LOGICAL) return;  // blank data: no field, status = mode
  if (mode == 0) {
    const int n = std::min(FIELD, LOGICAL - j);
    std::memcpy(texts[0].c, line + j, n);
    return;
  }
  int n = 1, k = 0, blanks = 0;
  bool comma = false;
  for (; j < LOGICAL; ++j) {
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
