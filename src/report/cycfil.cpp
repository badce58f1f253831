#include "report/cycfil.h"

#include <string>
#include <vector>

#include "common/dattim.h"
#include "common/formatter.h"
#include "report/figure.h"

namespace zorvel {

namespace {

struct Layout {
  int triples;          // triples per full block
  const char* header;
  const char* row;
  int w[3];             // widths of value, shift and e.s.d. (5 decimals)
};

// The rows hold each value as its F field writes it, or the word for an
// undefined one (FIGURE), in the columns of the F fields.
// The character after the cycle number marks a cycle taken back.
constexpr Layout NARROW{2, "(4X,2(4X,A7,3X,A7,2X,A7))", "(1X,I2,A1,'|',A10,A9,A9,' |',A10,A9,A9)", {10, 9, 9}};
constexpr Layout WIDE{4, "(4X,4(4X,A7,2X,A7,1X,A7))", "(1X,I2,A1,'|',A10,A8,A8,3(' |',A10,A8,A8))", {10, 8, 8}};
constexpr Layout AGREEMENT{5, "(5X,5(6X,A7,1X))", "(1X,I2,A1,'|',A12,4(' |',A12))", {12, 12, 12}};

// Columns first .. last of the table: their labels, then one row per cycle.
// A short last block writes fewer items; the formats end where they run out.
void block(Unit& u, const CYCTAB& cyc, int first, int last, int cycles, const Layout& lay) {
  std::vector<WItem> items;
  for (int c = first; c <= last; ++c) items.emplace_back(cyc.CYCLAB(c));
  write(u, lay.header, items);
  std::vector<std::string> texts;
  for (int n = 1; n <= cycles; ++n) {
    texts.clear();
    for (int c = first; c <= last; ++c) texts.push_back(FIGURE(cyc.CYCVAL(c, n), lay.w[(c - first) % 3], 5));
    items.clear();
    items.emplace_back(n);
    items.emplace_back(cyc.CYCBAK(n) != 0 ? "*" : " ");
    for (const std::string& t : texts) items.emplace_back(t);
    write(u, lay.row, items);
  }
}

}  // namespace

void CYCFIL(int u, int ICYCLE, int NCYCLE, int CYCWID, const FArray<FText<70>, MAXDS>& DSTITL, int NDSET,
            const CYCTAB& cyc) {
  Unit& un = unit(u);
  FText<9> date;
  FText<8> time;
  DATTIM(date, time);
  write(un, "(1X,A,4X,A)", {date, time});
  const int ndset = NDSET < MAXDS ? NDSET : MAXDS;
  for (int k = 1; k <= ndset; ++k) write(un, "(/,1X,A)", {DSTITL(k)});
  const int cycles = ICYCLE < MAXPAR ? ICYCLE : MAXPAR;
  bool back = false;
  for (int c = 1; c <= cycles; ++c) back = back || cyc.CYCBAK(c) != 0;
  if (back) write(un, "(/,1X,A)", {"* cycle taken back: its shifts were not kept"});
  write_free(un);
  write_free(un);
  // Without a cycle the table holds no columns and no rows.
  const int ncols = cyc.NCOLS < MAXCOL ? cyc.NCOLS : MAXCOL;
  const int t = 5 * ndset + 5;
  if (cycles >= 1 && ncols >= t) {
    const Layout& lay = CYCWID == 0 ? NARROW : WIDE;
    const int m = (ncols - t) / 3;
    const int width = 3 * lay.triples;
    const int full = m / lay.triples;
    for (int b = 1; b <= full; ++b) {
      block(un, cyc, width * (b - 1) + 1, width * b, cycles, lay);
      write_free(un);
    }
    if (m % lay.triples > 0) {
      block(un, cyc, width * full + 1, width * full + 3 * (m % lay.triples), cycles, lay);
      write_free(un);
    }
    for (int j = 1; j <= ndset + 1; ++j)
      block(un, cyc, ncols - t + 5 * j - 4, ncols - t + 5 * j, cycles, AGREEMENT);
  }
  if (ICYCLE < NCYCLE) write(un, "(/,/,1X,A,/,1X,A)", {"Forced termination", "=================="});
}

}  // namespace zorvel
