#include "report/intfil.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/bounds.h"
#include "common/rewrite.h"
#include "common/stop.h"
#include "crystal/genref.h"

namespace zorvel {

namespace {

// 360/pi in single precision, both ways, so that the angles of records kept
// from run to run do not drift.
constexpr float kTwoThetaDeg = 114.59155f;

const char* const kHeadPlain = " No. Co.     h   k   l  Mult   2-Theta";
const char* const kHeadModulated = " No. Co.     h   k   l   n  Mult   2-Theta";
const char* const kHeadTail = "     Lopo     Intensity      sigma   R";

// One record of a file, as read.
struct IntRecord {
  int comp = 0, h = 0, k = 0, l = 0, n = 0, mult = 0, flag = 0;
  float tt = 0, lp = 0, ical = 0, sig = 0;
};

// The refine flag of a code (its first character as a one-digit integer).
int code_flag(const FText<5>& code) {
  int flag = 0;
  if (read(std::string_view(code.c, 1), "(I1)", {flag}, ON_ERR) != IoStat::OK) flag = 0;
  return flag;
}

void set_flag(FText<5>& code, int flag) { write(TextBuf(code.c, 1), "(I1)", {flag}); }

// A record's values must come back from the file it is written to: one
// wavelength component of two, indices the reflection generation can give,
// a satellite order within the table, a multiplicity and a one-digit flag
// that fit their columns.
bool plausible(const IntRecord& x, int PHKIND) {
  auto index_ok = [](int v) { return v >= -kMaxIndex && v <= kMaxIndex; };
  return (x.comp == 1 || x.comp == 2) && index_ok(x.h) && index_ok(x.k) && index_ok(x.l) &&
         (PHKIND != 1 || (x.n >= -MAXSAT && x.n <= MAXSAT)) && x.mult >= 0 && x.mult <= 99999 &&
         x.flag >= 0 && x.flag <= 9;
}

// A line as a record: every item, each a number that can be written back.
bool parse_record(std::string_view line, int PHKIND, IntRecord& x) {
  // A "/" would end the read and leave the rest of the record unset.
  if (line.find('/') != std::string_view::npos) return false;
  x = IntRecord{};
  int seq = 0;
  IoStat s;
  if (PHKIND == 1)
    s = read_free(line, {seq, x.comp, x.h, x.k, x.l, x.n, x.mult, x.tt, x.lp, x.ical, x.sig, x.flag}, ON_END_ERR);
  else
    s = read_free(line, {seq, x.comp, x.h, x.k, x.l, x.mult, x.tt, x.lp, x.ical, x.sig, x.flag}, ON_END_ERR);
  return s == IoStat::OK && plausible(x, PHKIND);
}

// The next record of the file on u: one line, blank lines passed over. A line
// without every item, or with a value that is not a number or cannot be
// written back, is an error.
IoStat read_record(Unit& u, int PHKIND, IntRecord& x, long* nline = nullptr, FText<256>* text = nullptr) {
  // The whole line: a cut to a fixed width would change its last number.
  std::string line;
  do {
    if (zorvel::read_record(u, line, ON_END) == IoStat::END) return IoStat::END;
    if (nline) ++*nline;
  } while (line.find_first_not_of(" \t\r") == std::string::npos);
  if (text) *text = std::string_view(line).substr(0, std::min<std::size_t>(line.size(), 256));
  for (char& c : line)
    if (c == '\t' || c == '\r') c = ' ';
  return parse_record(line, PHKIND, x) ? IoStat::OK : IoStat::ERR;
}

// The first reflection of b(1..n) that a record describes, 0 when none.
int find_reflection(const IntList& b, int n, int PHKIND, const IntRecord& x) {
  for (int i = 1; i <= n; ++i) {
    if (b.RFHKL(5, i) == x.comp && (PHKIND != 1 || b.RFHKL(4, i) == x.n) && b.RFHKL(3, i) == x.l &&
        b.RFHKL(1, i) == x.h && b.RFHKL(2, i) == x.k)
      return i;
  }
  return 0;
}

// Stores a record as entry i of a list.
void store(const IntList& b, int i, const IntRecord& x) {
  b.RFHKL(1, i) = x.h;
  b.RFHKL(2, i) = x.k;
  b.RFHKL(3, i) = x.l;
  b.RFHKL(4, i) = x.n;
  b.RFHKL(5, i) = x.comp;
  b.RFHKL(6, i) = x.mult;
  b.RFTHET(i) = x.tt / kTwoThetaDeg;
  b.RFLP(i) = x.lp;
  b.RFICAL(i) = x.ical;
  b.RFSIGI(i) = x.sig;
  set_flag(b.RFCODE(i), x.flag);
}

// Whether Fw.4 shows x: it fits with a blank before it (the reader needs
// that to tell it from the column before), and a value that is not zero
// keeps a significant digit.
bool shows_fixed(float x, int w) {
  const char* fmt = w == 10 ? "(F10.4)" : w == 12 ? "(F12.4)" : "(F13.4)";
  char buf[13];
  write(TextBuf(buf, w), fmt, {x});
  bool digit = false;
  for (int i = 0; i < w; ++i) {
    if (buf[i] == '*') return false;
    if (buf[i] >= '1' && buf[i] <= '9') digit = true;
  }
  return buf[0] == ' ' && (digit || x == 0.0f);
}

// The Fw.4 column of a real, when it shows the value with a blank before it;
// else empty.
std::string column_text(float x, int w) {
  if (!shows_fixed(x, w)) return {};
  std::string t(static_cast<std::size_t>(w), ' ');
  write(TextBuf(t.data(), w), w == 10 ? "(F10.4)" : w == 12 ? "(F12.4)" : "(F13.4)", {x});
  return t;
}

// The angle a 2-theta text gives when it is read back.
bool angle_reads_as(std::string_view text, float theta) {
  float tt = 0.0f;
  return read_number(text, tt) && tt / kTwoThetaDeg == theta;
}

// The 2-theta whose reading gives theta back: the nearest float to theta
// times 360/pi that does. A float 2-theta cannot reach every theta (the
// degrees have fewer floats than the radians in some octaves); then the one
// whose angle lies nearest.
float two_theta_of(float theta) {
  const float x0 = theta * kTwoThetaDeg;
  float best = x0;
  float miss = std::fabs(x0 / kTwoThetaDeg - theta);
  float lo = x0, hi = x0;
  for (int step = 0; step <= 4 && miss > 0.0f; ++step) {
    for (const float x : {hi, lo}) {
      const float d = std::fabs(x / kTwoThetaDeg - theta);
      if (d < miss) {
        miss = d;
        best = x;
      }
    }
    lo = std::nextafter(lo, -INFINITY);
    hi = std::nextafter(hi, INFINITY);
  }
  return best;
}

// The record layout with each real in F or, when it cannot show there, E
// form of the same width after a blank; indices that would touch their
// neighbour column get wider columns (the reader takes the records
// free-form).
std::string record_format(int PHKIND, bool wide, const bool fixed[4]) {
  static const char* const F[4] = {"F10.4", "F10.4", "F13.4", "F12.4"};
  static const char* const E[4] = {"1X,E9.3", "1X,E9.3", "1X,E12.6", "1X,E11.5"};
  std::string f = "(2I4,2X,";
  f += PHKIND == 1 ? (wide ? "4I6" : "4I4") : (wide ? "3I6" : "3I4");
  f += ",I6";
  for (int i = 0; i < 4; ++i) {
    f += ',';
    f += fixed[i] ? F[i] : E[i];
  }
  f += ",I3)";
  return f;
}

bool touches(int v) { return v < -99 || v > 999; }

// The merge's private list, rebuilt at each call, and the sort's work room.
struct MergeList {
  FArray<int, 7, MAXMRG> hkl;
  FArray<float, MAXMRG> thet, lp, ical, sigi;
  FArray<FText<5>, MAXMRG> code;
  FArray<int, MAXMRG> index;
  IntList list() {
    return {{hkl.v, MAXMRG}, {thet.v, MAXMRG}, {lp.v, MAXMRG}, {ical.v, MAXMRG}, {sigi.v, MAXMRG}, {code.v, MAXMRG}};
  }
};
MergeList merged;
MergeList sort_work;

void copy_entry(const IntList& from, int i, const IntList& to, int j) {
  for (int w = 1; w <= 7; ++w) to.RFHKL(w, j) = from.RFHKL(w, i);
  to.RFTHET(j) = from.RFTHET(i);
  to.RFLP(j) = from.RFLP(i);
  to.RFICAL(j) = from.RFICAL(i);
  to.RFSIGI(j) = from.RFSIGI(i);
  to.RFCODE(j) = from.RFCODE(i);
}

// Orders b(1..n) by theta, equal angles keeping their order (insertion:
// a file written here is in order already).
void sort_by_angle(const IntList& b, int n) {
  const IntList held = sort_work.list();
  for (int i = 2; i <= n; ++i) {
    if (!(b.RFTHET(i) < b.RFTHET(i - 1))) continue;
    copy_entry(b, i, held, 1);
    int j = i;
    for (; j > 1 && held.RFTHET(1) < b.RFTHET(j - 1); --j) copy_entry(b, j - 1, b, j);
    copy_entry(held, 1, b, j);
  }
}

}  // namespace

void DEFINT(int LAUECU, float PHIDEF, const float* WRATIO, const IntList& b, int NREFPH) {
  for (int i = 1; i <= NREFPH; ++i) {
    const int c = b.RFHKL(5, i) == 2 ? 2 : 1;
    b.RFICAL(i) = PHIDEF * WRATIO[c - 1];
    if (!std::isfinite(b.RFICAL(i)))
      stop("Default intensity times intensity ratio out of range");
    set_flag(b.RFCODE(i), 1);
    const int h = b.RFHKL(1, i), k = b.RFHKL(2, i), l = b.RFHKL(3, i);
    for (int j = 1; j < i; ++j) {
      if (b.RFHKL(5, j) != b.RFHKL(5, i) || b.RFHKL(4, j) != b.RFHKL(4, i)) continue;
      const int hj = b.RFHKL(1, j), kj = b.RFHKL(2, j), lj = b.RFHKL(3, j);
      bool same;
      switch (LAUECU) {
        case 4: case 5:
          same = lj == l && hj * hj + kj * kj == h * h + k * k;
          break;
        case 6: case 7: case 8: case 9: case 15:
          same = lj * lj == l * l && hj * hj + hj * kj + kj * kj == h * h + h * k + k * k;
          break;
        case 10: case 11:
          same = hj * hj + kj * kj + lj * lj == h * h + k * k + l * l;
          break;
        case 13: case 14:
          same = hj * hj + kj * kj + lj * lj == h * h + k * k + l * l &&
                 hj * kj + hj * lj + kj * lj == h * k + h * l + k * l;
          break;
        default:  // 1b, 2/m, m m m: equivalent reflections have no exact twin
          same = false;
          break;
      }
      if (same) {
        b.RFICAL(i) = 0.0f;
        set_flag(b.RFCODE(i), 0);
        break;
      }
    }
  }
}

void RDINT(Unit& u, std::string_view name, int PHKIND, const IntList& b, int& NREFPH, int& IHKLMD,
           int& IHKLST, int& unmatched, std::string* fault) {
  IHKLMD = 0;
  unmatched = 0;
  if (!open_state(u, name)) {
    IHKLST = 1;
    return;
  }
  FText<80> head;
  // Not even the header: no list at all, an input mistake.
  if (read(u, "(A)", {head}, ON_END) == IoStat::END) {
    IHKLST = 2;
    if (fault) *fault = std::string(name) + ": the file is empty";
    close(u);
    return;
  }
  // A first line that reads as a reflection is one, not the header: it
  // would be lost here and in the file written back.
  if (IntRecord first; parse_record(head.view(), PHKIND, first)) {
    IHKLST = 2;
    if (fault)
      *fault = std::string(name) + ", line 1: the header line is missing: the first line reads as a reflection: " +
               std::string(head.trim());
    close(u);
    return;
  }
  const bool whole_list = NREFPH == 0;
  IHKLST = 0;
  long nline = 1;
  for (;;) {
    IntRecord x;
    FText<256> text;
    const IoStat s = read_record(u, PHKIND, x, &nline, &text);
    if (s == IoStat::END) break;
    if (s == IoStat::ERR) {
      IHKLST = 2;
      if (fault) {
        std::string_view t = text.trim();
        if (t.size() > 70) t = t.substr(0, 70);
        *fault = std::string(name) + ", line " + std::to_string(nline) + ": not a record of " +
                 (PHKIND == 1 ? "12" : "11") + " numbers: " + std::string(t);
      }
      break;
    }
    ++IHKLMD;
    if (whole_list) {
      if (IHKLMD > b.room()) {
        close(u);
        stop("Too many reflections in intensity file " + std::string(name) + ": a data set holds at most " +
             std::to_string(MAXREF) + " reflections.");
      }
      store(b, IHKLMD, x);
    } else if (const int i = find_reflection(b, NREFPH, PHKIND, x)) {
      b.RFICAL(i) = x.ical;
      b.RFSIGI(i) = x.sig;
      set_flag(b.RFCODE(i), x.flag);
    } else {
      ++unmatched;
    }
  }
  // The refinement takes a phase's reflections in the order of their angles,
  // as the generation gives them; a hand-made file need not be in order.
  if (whole_list && IHKLST == 0) {
    NREFPH = IHKLMD;
    sort_by_angle(b, NREFPH);
  }
  close(u);
}

void WRINT(Unit& u, std::string_view name, int PHKIND, const IntList& b, int n) {
  write(u, "(A,A)", {PHKIND == 1 ? kHeadModulated : kHeadPlain, kHeadTail});
  // A file is read back: each real goes in its column where that shows it
  // exactly, else with the digits it needs. The report keeps the columns.
  const bool file = !name.empty();
  static const int widths[4] = {10, 10, 13, 12};
  int wider = 0;
  for (int r = 1; r <= n; ++r) {
    const float v[4] = {file ? two_theta_of(b.RFTHET(r)) : b.RFTHET(r) * kTwoThetaDeg, b.RFLP(r), b.RFICAL(r),
                        b.RFSIGI(r)};
    bool fixed[4];
    bool eform = false;
    std::string text[4];
    for (int i = 0; i < 4; ++i) {
      if (!std::isfinite(v[i]))
        stop("Intensity file " + std::string(name) + ": reflection " + std::to_string(r) +
             " has a value that is not a number");
      fixed[i] = shows_fixed(v[i], widths[i]);
      eform = eform || !fixed[i];
      if (!file) continue;
      text[i] = column_text(v[i], widths[i]);
      if (i == 0 ? !angle_reads_as(text[i], b.RFTHET(r)) : !reads_as(text[i], v[i])) {
        text[i] = exact_text(v[i]);
        if (static_cast<int>(text[i].size()) < widths[i])
          text[i].insert(0, static_cast<std::size_t>(widths[i]) - text[i].size(), ' ');
        else
          text[i].insert(0, 1, ' ');
        ++wider;
      }
    }
    const int h = b.RFHKL(1, r), k = b.RFHKL(2, r), l = b.RFHKL(3, r), m = b.RFHKL(4, r);
    const bool wide = touches(h) || touches(k) || touches(l) || (PHKIND == 1 && touches(m));
    const int flag = code_flag(b.RFCODE(r));
    if (file) {
      const std::string fmt = PHKIND == 1 ? (wide ? "(2I4,2X,4I6,I6,4A,I3)" : "(2I4,2X,4I4,I6,4A,I3)")
                                          : (wide ? "(2I4,2X,3I6,I6,4A,I3)" : "(2I4,2X,3I4,I6,4A,I3)");
      if (PHKIND == 1)
        write(u, fmt, {r, b.RFHKL(5, r), h, k, l, m, b.RFHKL(6, r), text[0], text[1], text[2], text[3], flag});
      else
        write(u, fmt, {r, b.RFHKL(5, r), h, k, l, b.RFHKL(6, r), text[0], text[1], text[2], text[3], flag});
      continue;
    }
    const std::string fmt = record_format(PHKIND, wide, fixed);
    if (PHKIND == 1)
      write(u, fmt, {r, b.RFHKL(5, r), h, k, l, m, b.RFHKL(6, r), v[0], v[1], v[2], v[3], flag});
    else
      write(u, fmt, {r, b.RFHKL(5, r), h, k, l, b.RFHKL(6, r), v[0], v[1], v[2], v[3], flag});
  }
  if (file) report_wider(name, wider);
}

void check_merge_room(std::string_view name, int n) {
  if (n > MAXMRG)
    stop("Too many reflections for intensity file " + std::string(name) + ": it holds at most " +
         std::to_string(MAXMRG) + " reflections of a phase.");
}

void MRGINT(Unit& u1, Unit& u2, std::string_view name, bool INTEXS, int PHKIND, const IntList& b,
            Slice<const int> RIVAR, Slice<const float> RICOEF, int NREFPH, Slice<const float> ESD, int& IHKLST) {
  check_merge_room(name, NREFPH);
  const IntList list = merged.list();
  for (int r = 1; r <= NREFPH; ++r) {
    copy_entry(b, r, list, r);
    const int v = RIVAR(r);
    list.RFSIGI(r) = v != 0 ? std::fabs(RICOEF(r)) * ESD(v) : 0.0f;
  }
  int n = NREFPH;
  if (INTEXS) {
    if (!open_as_read(u1, name)) {
      IHKLST = 1;
      return;
    }
    FText<80> head;
    if (read(u1, "(A)", {head}, ON_END) != IoStat::OK) {
      close(u1);
      IHKLST = 2;
      return;
    }
    for (;;) {
      IntRecord x;
      const IoStat s = read_record(u1, PHKIND, x);
      if (s == IoStat::END) break;
      if (s == IoStat::ERR) {
        close(u1);
        IHKLST = 2;
        return;
      }
      if (find_reflection(list, NREFPH, PHKIND, x)) continue;  // the refined values win
      if (n == MAXMRG) {
        close(u1);
        check_merge_room(name, n + 1);
      }
      store(list, ++n, x);
    }
    close(u1);
    if (n > 0) SRTINT(list, n, {merged.index.v, MAXMRG}, MAXMRG);
  }
  // The record layer writes behind a temporary file and renames it over the
  // old one only when complete; a file it cannot create or write out ends
  // the run, the old file as it was.
  if (!open_new(u2, name, nullptr, OutKind::REWRITE)) {
    close(u2);  // left out, and said so by the record layer
    IHKLST = 1;
    return;
  }
  WRINT(u2, name, PHKIND, list, n);
  close(u2);
  IHKLST = 0;
}

void SRTINT(const IntList& list, int n, Slice<int> index, int maxpass) {
  if (n > MAXMRG) n = MAXMRG;  // the work room of the merge
  for (int i = 1; i <= n; ++i) index(i) = i;
  for (int pass = 1; pass <= maxpass; ++pass) {
    bool exchanged = false;
    for (int start = 1; start <= 2; ++start) {
      for (int i = start; i + 1 <= n; i += 2) {
        if (list.RFTHET(index(i + 1)) < list.RFTHET(index(i))) {
          const int t = index(i);
          index(i) = index(i + 1);
          index(i + 1) = t;
          exchanged = true;
        }
      }
    }
    if (!exchanged) break;
  }
  const IntList work = sort_work.list();
  for (int i = 1; i <= n; ++i) copy_entry(list, index(i), work, i);
  for (int i = 1; i <= n; ++i) copy_entry(work, i, list, i);
}

}  // namespace zorvel
