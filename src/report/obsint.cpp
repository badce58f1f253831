// Observed intensities (OBSINT), their listing (LSTINT) and the Bragg
// R-factors (BRAGGR).

#include "report/obsint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/bounds.h"
#include "common/formatter.h"
#include "crystal/reccel.h"
#include "refine/pntcal.h"
#include "refine/posfwh.h"
#include "refine/profil.h"

namespace zorvel {

namespace {

// Corrected angles of the data set's points (the call's working values).
float XCORR[MAXPTS];

// One prepared profile; large (the code-9 tables), so static.
PRFSHP SHAPE;

}  // namespace

void OBSINT(int PKSHAP, float ASYLIM, float PKBASE, const float* DSPAR, const float* PHPAR, const float* YOBS,
            const float* YCALC, const float* YBKG, const float* TTH, const int* PTFLAG, int NPTS, const float* EXCL,
            int NEXCL, const float* RFTHET, const float* RFFWHM, const float* RFICAL, float* RFIOBS, int NREFPH) {
  // NPTS is held to 0..MAXPTS, the room of XCORR, so a negative count gives no points.
  const int n = std::clamp(NPTS, 0, MAXPTS);
  if (NREFPH <= 0) return;
  bool ascending = true;
  for (int i = 0; i < n; ++i) {
    // Each angle gets the zero-point correction from DSPAR, the same one the excluded regions get
    // below, so points, regions and reflection positions compare on one scale. A single descent
    // clears ascending, and the window search then starts at point 0.
    XCORR[i] = TTH[i] + POLVAL(TTH[i], DSPAR, 3);
    if (i > 0 && XCORR[i] < XCORR[i - 1]) ascending = false;
  }
  // The first and last corrected points are taken as the limits of the data; with no points both
  // are 0.
  const float a = n > 0 ? XCORR[0] : 0.0f;
  const float b = n > 0 ? XCORR[n - 1] : 0.0f;
  // The asymmetry values start at the phase's 20th value (offset 19).
  const float* asym = PHPAR + 19;
  for (int r = 0; r < NREFPH; ++r) {
    const float pos = RFTHET[r] * TTHDEG;
    const float h = RFFWHM[r];
    float p1, p2;
    PKPARS(PKSHAP, PHPAR, pos, p1, p2);
    bool excluded = false;
    for (int e = 0; e < NEXCL && !excluded; ++e) {
      const float lo = EXCL[2 * e] + POLVAL(EXCL[2 * e], DSPAR, 3);
      const float hi = EXCL[2 * e + 1] + POLVAL(EXCL[2 * e + 1], DSPAR, 3);
      // The bounds are open, so a position exactly on a region's end is not excluded; the loop
      // stops at the first region that excludes.
      excluded = lo < pos && pos < hi;
    }
    // A reflection whose position lies outside the data is not observed,
    // however far its tail reaches in: neither listed nor in the Bragg R.
    if (excluded || !(pos >= a && pos <= b)) {
      // -1 marks the reflection as unobserved for LSTINT and BRAGGR; the negated range test also
      // sends a NaN position here.
      RFIOBS[r] = -1.0f;
      continue;
    }
    // The window reaches PKBASE FWHMs on each side, clipped to the data: PKBASE 5, h 0.2 and pos
    // 40.0 give 39.0 to 41.0.
    const float w = PKBASE * h;
    const float lower = std::max(a, pos - w);
    const float upper = std::min(b, pos + w);
    float s = 0.0f;
    // A reflection without width has no profile to share by.
    if (h > 0.0f) {
      PRFSET(SHAPE, PKSHAP, pos, p1, p2, asym, h, ASYLIM);
      // On an ascending grid the points below the window add nothing and
      // stop nothing: start at the first point inside it.
      int i = 0;
      // lower_bound gives the first point at or above the window's start.
      if (ascending) i = static_cast<int>(std::lower_bound(XCORR, XCORR + n, lower) - XCORR);
      for (; i < n - 1; ++i) {
        const float xi = XCORR[i];
        // A step counts only when both its ends lie in the window and its point is flagged 1. It
        // adds its width times the reflection's share of the net count, Icalc·phi over Ycalc−Ybkg,
        // with that divisor at least 1. Example: width 0.02, Icalc 100, phi 0.5, Yobs−Ybkg 60 and
        // Ycalc−Ybkg 40 give 0.02·100·0.5·60/40 = 1.5.
        if (xi >= lower && XCORR[i + 1] <= upper && PTFLAG[i] == 1) {
          PRFOUT d;
          const float phi = PRFVAL(SHAPE, xi, d);
          s += (XCORR[i + 1] - xi) * RFICAL[r] * phi * (YOBS[i] - YBKG[i]) / std::max(YCALC[i] - YBKG[i], 1.0f);
        } else if (xi > upper) {
          break;
        }
      }
    }
    // A negative sum becomes 0, so the reflection still counts as observed, unlike the -1 above.
    RFIOBS[r] = std::max(s, 0.0f);
  }
}

void LSTINT(int u, int PHKIND, const float q[3], const int* RFHKL, const float* RFTHET, const float* RFICAL,
            const float* RFIOBS, int NREFPH) {
  Unit& out = unit(u);
  if (PHKIND == 1)
    write(out, "(/,'   No. Co.     h   k   l   n  Mult    Pos.','       Icalc        Iobs       Diff.')");
  else if (PHKIND == 2)
    write(out, "(/,'   No.      H     K     L   Mult    Pos.','       Icalc        Iobs       Diff.')");
  else
    write(out, "(/,'   No. Co.     h   k   l  Mult    Pos.','       Icalc        Iobs       Diff.')");
  for (int r = 0; r < NREFPH; ++r) {
    // The negated test skips both -1 (unobserved) and NaN values.
    if (!(RFIOBS[r] >= 0.0f)) continue;
    // Each reflection has seven integers; the formats use 0-2 as the indices, 3 as the n column, 4
    // as the component (Co.) and 5 as the multiplicity.
    const int* h = RFHKL + 7 * r;
    const float tth = RFTHET[r] * TTHDEG;
    const float ic = RFICAL[r], io = RFIOBS[r];
    if (PHKIND == 1) {
      write(out, "(2X,2I4,2X,4I4,I6,F8.3,3F12.2)", {r + 1, h[4], h[0], h[1], h[2], h[3], h[5], tth, ic, io, io - ic});
    } else if (PHKIND == 2) {
      float hr[3];
      // Kind 2 lists the real position that SATPOS gives with q, in place of integer indices.
      SATPOS(h[0], h[1], h[2], h[3], q, hr);
      write(out, "(2X,I4,2X,3F6.1,I6,F8.3,3F12.2)", {r + 1, hr[0], hr[1], hr[2], h[5], tth, ic, io, io - ic});
    } else {
      write(out, "(2X,2I4,2X,3I4,I6,F8.3,3F12.2)", {r + 1, h[4], h[0], h[1], h[2], h[5], tth, ic, io, io - ic});
    }
  }
}

void BRAGGR(int u, int NDSET, const int* NPHASE, const float* RFIOBS, const float* RFICAL, const int* NREFPH,
            int maxph, int maxref) {
  // Every line goes both to unit 6 and to unit u.
  Unit& rep = unit(6);
  Unit& cyc = unit(u);
  const int nds = std::clamp(NDSET, 0, MAXDS);
  int m = 1;
  // m is the widest phase count over the data sets, capped at maxph and at least 1; it sets the
  // columns of the header and of the totals row.
  for (int k = 0; k < nds; ++k) m = std::max(m, std::min(NPHASE[k], maxph));
  float tobs[MAXPH] = {}, tdif[MAXPH] = {};
  write(rep, "(/,/,2X,A)", {"Derived BRAGG R-Factors:"});
  write(cyc, "(/,2X,A)", {"Derived BRAGG R-Factors:"});
  // The formats carry their repeat counts, written with (I2) into columns
  // 8-9 (header, data-set rows) or 10-11 (totals).
  FText<20> head, row, tot;
  // Example: m 3 makes the header format (/2x,a, 3(a,i3)).
  head = "(/2x,a,  (a,i3))";
  write(TextBuf(head.c + 7, 2), "(I2)", {m});
  std::vector<WItem> items = {"Data set"};
  for (int p = 1; p <= m; ++p) {
    items.emplace_back("     phase");
    items.emplace_back(p);
  }
  write(rep, head.view(), items);
  write(cyc, head.view(), items);
  for (int k = 0; k < nds; ++k) {
    const int nph = std::clamp(NPHASE[k], 0, maxph);
    row = "(i7,3x,  f13.2)";
    write(TextBuf(row.c + 7, 2), "(I2)", {nph});
    items.assign(1, WItem(k + 1));
    // Each phase's reflections follow the previous phase's in the data set's list, so first
    // accumulates the block sizes.
    int first = 0;
    for (int p = 0; p < nph; ++p) {
      float so = 0.0f, sd = 0.0f;
      const int nr = NREFPH[maxph * k + p];
      // The block stops at maxref, the room of one data set's list.
      for (int r = first; r < first + nr && r < maxref; ++r) {
        const float io = RFIOBS[maxref * k + r];
        if (!(io >= 0.0f)) continue;
        so += io;
        sd += std::fabs(io - RFICAL[maxref * k + r]);
      }
      first += nr;
      tobs[p] += so;
      tdif[p] += sd;
      // R = 100 Σ|Io−Ic| / Σ Io, so Σ Io 200 and Σ|diff| 10 give 5.00; the value is -1 when
      // nothing was observed.
      items.emplace_back(so != 0.0f ? 100.0f * sd / so : -1.0f);
    }
    write(rep, row.view(), items);
    write(cyc, row.view(), items);
  }
  if (nds > 1) {
    tot = "(3x,a,2x,  f13.2)";
    write(TextBuf(tot.c + 9, 2), "(I2)", {m});
    items.assign(1, WItem("total"));
    // Totals pool the sums over the data sets rather than average the R values: 10/200 and 30/100
    // give 40/300, 13.33.
    for (int p = 0; p < m; ++p) items.emplace_back(tobs[p] != 0.0f ? 100.0f * tdif[p] / tobs[p] : -1.0f);
    write(rep, tot.view(), items);
    write(cyc, tot.view(), items);
  }
  write_free(rep);
  write_free(cyc);
}

}  // namespace zorvel
