/*
 * Lists reflections on a formatter unit: one phase's short list (LSTREF) or long list (LSTHKL),
 * and a data set's list in the order of an index array (HKLFIL), which IDXSRT can build from a key
 * array. Every list reads reflections as records of seven integers: the first four are integer
 * indices, the fourth multiplying q; the fifth fills the "Co." column; the sixth is the
 * multiplicity; and in HKLFIL the seventh is the phase number. Stored angles are multiplied by
 * 360/pi for printing, and d comes from DSTAR2 at the real position h + m q. Every list is cut at
 * maxref entries.
 */
#include "report/reflist.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "common/formatter.h"
#include "common/stop.h"
#include "crystal/reccel.h"
#include "report/opnout.h"

namespace zorvel {

namespace {

// Multiplying the stored angle by this gives the printed 2-theta: a stored 0.5 prints as 57.2958.
constexpr float kTwoThetaDeg = 114.59155f;  // 360/pi

// Real position h + m q of a reflection record.
void position(const int* rec, const float* q, float* hr) { SATPOS(rec[0], rec[1], rec[2], rec[3], q, hr); }

// d of a position, 0 when 1/d^2 is not positive.
float dspace(const float* hr, const float* rmet) {
  const float s = DSTAR2(hr, rmet);
  // For s = 0.25 this gives d = 2. A zero or negative 1/d^2, such as at the 000 position, gives 0
  // instead of a division by zero or the root of a negative number.
  return s > 0.0f ? 1.0f / std::sqrt(s) : 0.0f;
}

}  // namespace

void LSTREF(int u, int PHKIND, const float* rmet, const float* q, const int* RFHKL,
            const float* RFTHET, const float* RFFWHM, const float* RFLP, int NREFPH, int maxref) {
  Unit& un = unit(u);
  // The count is cut to maxref so no array is read past its capacity.
  const int n = NREFPH < maxref ? NREFPH : maxref;
  // The header chosen here must match, column for column, the row format of the same kind below.
  if (PHKIND == 1) {
    write(un, "(2X,A,A)", {" No. Co.   2-theta      d        Lopo", "      Fwhm        h   k   l   n    Mult"});
  } else if (PHKIND == 2) {
    write(un, "(2X,A,A)", {" No.   2-theta      d        Lopo", "      Fwhm       H     K     L     Mult"});
  } else {
    write(un, "(2X,A,A)", {" No. Co.   2-theta      d        Lopo", "      Fwhm        h   k   l    Mult"});
  }
  for (int i = 1; i <= n; ++i) {
    // Reflection i is 1-based, and its record starts 7*(i-1) integers in.
    const int* r = RFHKL + 7 * (i - 1);
    float hr[3];
    // The real position feeds d for every kind but is printed only in the magnetic layout.
    position(r, q, hr);
    const float d = dspace(hr, rmet);
    const float tt = RFTHET[i - 1] * kTwoThetaDeg;
    if (PHKIND == 1) {
      write(un, "(2X,2I4,4F10.4,4X,4I4,I8)",
            {i, r[4], tt, d, RFLP[i - 1], RFFWHM[i - 1], r[0], r[1], r[2], r[3], r[5]});
    } else if (PHKIND == 2) {
      // Magnetic rows print the real position h + m q (F6.1) in place of integer indices and leave
      // out the "Co." column.
      write(un, "(2X,I4,4F10.4,2X,3F6.1,I8)",
            {i, tt, d, RFLP[i - 1], RFFWHM[i - 1], hr[0], hr[1], hr[2], r[5]});
    } else {
      // The plain layout drops the fourth index r[3].
      write(un, "(2X,2I4,4F10.4,4X,3I4,I8)",
            {i, r[4], tt, d, RFLP[i - 1], RFFWHM[i - 1], r[0], r[1], r[2], r[5]});
    }
  }
}

void LSTHKL(int u, const float* rmet, const float* q, const int* RFHKL, const float* RFTHET,
            int NREFPH, int maxref) {
  Unit& un = unit(u);
  const int n = NREFPH < maxref ? NREFPH : maxref;
  write(un, "(2X,2A)", {" No. Co.     h   k   l   n", "     H       K       L    Mult   2-theta      d"});
  for (int i = 1; i <= n; ++i) {
    const int* r = RFHKL + 7 * (i - 1);
    float hr[3];
    position(r, q, hr);
    // Each row shows both the four integer indices and the real position they give, so a
    // satellite's offset along q can be read off directly.
    write(un, "(2X,2I4,2X,4I4,3(F8.3),I6,2X,F8.3,F10.5)",
          {i, r[4], r[0], r[1], r[2], r[3], hr[0], hr[1], hr[2], r[5], RFTHET[i - 1] * kTwoThetaDeg,
           dspace(hr, rmet)});
  }
}

// Heap sort of an index (Numerical Recipes' indexx), 1-based as written.
void IDXSRT(int maxref, const float* key, int* index, int n) {
  // A count above maxref is cut to the capacity of index.
  if (n > maxref) n = maxref;
  auto K = [&](int j) { return key[j - 1]; };
  auto X = [&](int j) -> int& { return index[j - 1]; };
  // The index starts as the identity, so n of 0 or 1 returns at once with nothing to sort.
  for (int j = 1; j <= n; ++j) X(j) = j;
  if (n <= 1) return;
  // Heap building runs while l > 1. After that, each pass moves the index of the largest remaining
  // key to position ir and shrinks the heap. Example: keys (3, 1, 2) end as index (2, 3, 1).
  int l = n / 2 + 1;
  int ir = n;
  for (;;) {
    int t;
    float x;
    if (l > 1) {
      --l;
      t = X(l);
      x = K(t);
    } else {
      t = X(ir);
      x = K(t);
      X(ir) = X(1);
      --ir;
      if (ir == 1) {
        X(1) = t;
        return;
      }
    }
    int i = l;
    int j = 2 * l;
    while (j <= ir) {
      // Follows the child with the larger key, so the heap keeps its maximum on top.
      if (j < ir && K(X(j)) < K(X(j + 1))) ++j;
      if (x < K(X(j))) {
        X(i) = X(j);
        i = j;
        j = 2 * j;
      } else {
        // Ends the sift-down once t's key is not below the child's.
        j = ir + 1;
      }
    }
    X(i) = t;
  }
}

void HKLFIL(int u, std::string_view name, int kind, const float* PHPAR, std::string_view title,
            const int* RFHKL, const int* RFINDX, const float* RFTHET, const float* RFFWHM,
            const float* RFLP, int NREFDS, int maxref, int maxph) {
  Unit& un = unit(u);
  // Unit 6 is the report and is written to as it stands. Any other unit is opened through OPNOUT
  // with the title and an error text.
  if (u != 6) {
    OPNOUT(un, name, title, " Cannot open hkl file");
  }
  if (kind == 1) {
    write(un, "(2X,A,A)", {" No. Ph. Co.     2-Theta       Lopo", "        Fwhm        h   k   l   n    Mult"});
  } else if (kind == 2) {
    write(un, "(2X,A,A)", {" No. Ph. Co.     2-Theta       Lopo", "        Fwhm         H     K     L     Mult"});
  } else {
    write(un, "(2X,A,A)", {" No. Ph. Co.     2-Theta       Lopo", "        Fwhm        h   k   l    Mult"});
  }
  const int n = NREFDS < maxref ? NREFDS : maxref;
  for (int i = 1; i <= n; ++i) {
    // RFINDX maps list position i to a record number r, so every array below is read at r; i only
    // numbers the rows.
    const int r = RFINDX[i - 1];
    const int* rec = RFHKL + 7 * (r - 1);
    const float tt = RFTHET[r - 1] * kTwoThetaDeg;
    const float lp = RFLP[r - 1], fw = RFFWHM[r - 1];
    if (kind == 1) {
      write(un, "(2X,3I4,3F12.4,4X,4I4,I8)",
            {i, rec[6], rec[4], tt, lp, fw, rec[0], rec[1], rec[2], rec[3], rec[5]});
    } else if (kind == 2) {
      // A phase number outside 1..maxph falls back to phase 1, so the PHPAR offset stays in range.
      const int p = rec[6] >= 1 && rec[6] <= maxph ? rec[6] : 1;
      float hr[3];
      // Phase parameters come in blocks of 23, and the wave vector is read from the 11th value of
      // the block.
      position(rec, PHPAR + 23 * (p - 1) + 10, hr);
      write(un, "(2X,3I4,3F12.4,4X,3F6.1,I8)",
            {i, rec[6], rec[4], tt, lp, fw, hr[0], hr[1], hr[2], rec[5]});
    } else {
      write(un, "(2X,3I4,3F12.4,4X,3I4,I8)",
            {i, rec[6], rec[4], tt, lp, fw, rec[0], rec[1], rec[2], rec[5]});
    }
  }
  // The report unit stays open for later output.
  if (u != 6) close(un);
}

}  // namespace zorvel
