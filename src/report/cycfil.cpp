#include "report/cycfil.h"

#include <vector>

#include "common/dattim.h"
#include "common/formatter.h"

namespace zorvel {

namespace {

struct Layout {
  int triples;          // triples per full block
  const char* header;
  const char* row;
};

constexpr Layout NARROW{2, "(4X,2(4X,A7,3X,A7,2X,A7))", "(1X,I2,2(' |',F10.5,F9.5,F9.5))"};
constexpr Layout WIDE{4, "(4X,4(4X,A7,2X,A7,1X,A7))", "(1X,I2,4(' |',F10.5,F8.5,F8.5))"};

// Columns first .. last of the table: their labels, then one row per cycle.
// A short last block writes fewer items; the formats end where they run out.
void block(Unit& u, const CYCTAB& cyc, int first, int last, int cycles, const char* header, const char* row) {
  std::vector<WItem> items;
  for (int c = first; c <= last; ++c) items.emplace_back(cyc.CYCLAB(c));
  write(u, header, items);
  for (int n = 1; n <= cycles; ++n) {
    items.clear();
    items.emplace_back(n);
    for (int c = first; c <= last; ++c) items.emplace_back(cyc.CYCVAL(c, n));
    write(u, row, items);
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
  write_free(un);
  write_free(un);
  // Without a cycle the table holds no columns and no rows.
  const int cycles = ICYCLE < MAXPAR ? ICYCLE : MAXPAR;
  const int ncols = cyc.NCOLS < MAXCOL ? cyc.NCOLS : MAXCOL;
  const int t = 5 * ndset + 5;
  if (cycles >= 1 && ncols >= t) {
    const Layout& lay = CYCWID == 0 ? NARROW : WIDE;
    const int m = (ncols - t) / 3;
    const int width = 3 * lay.triples;
    const int full = m / lay.triples;
    for (int b = 1; b <= full; ++b) {
      block(un, cyc, width * (b - 1) + 1, width * b, cycles, lay.header, lay.row);
      write_free(un);
    }
    if (m % lay.triples > 0) {
      block(un, cyc, width * full + 1, width * full + 3 * (m % lay.triples), cycles, lay.header, lay.row);
      write_free(un);
    }
    for (int j = 1; j <= ndset + 1; ++j)
      block(un, cyc, ncols - t + 5 * j - 4, ncols - t + 5 * j, cycles, "(5X,5(6X,A7,1X))", "(1X,I2,5(' |',F12.5))");
  }
  if (ICYCLE < NCYCLE) write(un, "(/,/,1X,A,/,1X,A)", {"Forced termination", "=================="});
}

}  // namespace zorvel
