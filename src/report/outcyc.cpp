// The per-cycle report. One walk over the decoded codes gives the listed
// values in report order; the report, the CYCLE table and the width check
// of the driver all follow that walk, so they can never disagree.
#include "report/outcyc.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "common/dattim.h"
#include "common/formatter.h"
#include "common/progress.h"
#include "crystal/cellesd.h"
#include "report/figure.h"
#include "crystal/reccel.h"

namespace zorvel {

namespace {

// Relaxation classes of the shifts.
enum Class { ATOM_XYZBN = 1, ATOM_REST = 2, WIDTH = 3, SCALE = 4, CELL_Q = 5, SHAPE = 6, ZERO = 7, BACKGROUND = 8 };

// The record a listed value comes from; it picks the case in list() and in VARNAM.
enum class Kind { DSPAR, PHPAR, CELL, ATOM, WAVE, INTENSITY };

// One listed value: where it sits and how it is coded.
struct Entry {
  Kind kind;
  int k = 0, p = 0;  // data set, phase
  int item = 0;      // DSPAR, PHPAR or ATPAR item, cell value 1..6, wave value 1..2
  int index = 0;     // atom, or reflection in data set 1's list
  int wave = 0;      // wave of the atom
  int ordinal = 0;   // reflection within its phase
  int n = 0;         // variable
  float c = 0.0f;    // coefficient
  int cls = 0;       // relaxation class
};

// A variable number counts only within 1..nvar and MAXPAR; 0 means the value is not refined.
bool listed(int n, int nvar) { return n >= 1 && n <= nvar && n <= MAXPAR; }

// Maps a phase item to its relaxation class: 1-3 shape, 4-7 (scale, O-Temp., G1, G2) scale, 8-10
// (U, V, W) width, 11-13 (q) cell, 20-23 shape. Items 14-19 never arrive here, because they are
// listed as cell values.
int phase_class(int item) {
  if (item <= 3) return SHAPE;
  if (item <= 7) return SCALE;
  if (item <= 10) return WIDTH;
  if (item <= 13) return CELL_Q;
  return SHAPE;  // asymmetry 20-23
}

// Calls visit(entry) for every listed value in report order.
template <class Visit>
void walk(const Records& r, Visit&& visit) {
  const PARCOD& pc = r.pc;
  const int nvar = pc.NVAR;
  // Data sets are capped at MAXDS and phases at MAXPH, the room of the coded tables.
  const int ndset = r.job.NDSET < MAXDS ? r.job.NDSET : MAXDS;
  for (int k = 1; k <= ndset; ++k) {
    for (int i = 1; i <= 10; ++i) {
      const int n = pc.DSVAR(i, k);
      if (listed(n, nvar))
        visit(Entry{Kind::DSPAR, k, 0, i, 0, 0, 0, n, pc.DSCOEF(i, k), i >= 4 && i <= 9 ? BACKGROUND : ZERO});
    }
    const int nphase = r.ds.NPHASE(k) < MAXPH ? r.ds.NPHASE(k) : MAXPH;
    int atom0 = 1;
    int ref0 = 1;
    for (int p = 1; p <= nphase; ++p) {
      // Phase items in report order, leaving out 14-19, which follow as cell values.
      static constexpr int ORDER[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20, 21, 22, 23};
      for (int i : ORDER) {
        const int n = pc.PHVAR(i, p, k);
        if (listed(n, nvar)) visit(Entry{Kind::PHPAR, k, p, i, 0, 0, 0, n, pc.PHCOEF(i, p, k), phase_class(i)});
      }
      for (int i = 1; i <= 6; ++i) {
        const int n = pc.PHVAR(13 + i, p, k);
        if (listed(n, nvar)) visit(Entry{Kind::CELL, k, p, i, 0, 0, 0, n, pc.PHCOEF(13 + i, p, k), CELL_Q});
      }
      // Atoms and intensities are listed with data set 1 only: job type 1 lists atoms, any other
      // type lists the phase's intensities.
      if (k == 1 && r.job.JOBTYP == 1) {
        for (int a = atom0; a <= atom0 + r.ph.NATOM(p) - 1 && a <= MAXAT; ++a) {
          for (int i = 1; i <= 14; ++i) {
            const int n = pc.ATVAR(i, a);
            if (listed(n, nvar))
              visit(Entry{Kind::ATOM, k, p, i, a, 0, 0, n, pc.ATCOEF(i, a), i <= 5 ? ATOM_XYZBN : ATOM_REST});
          }
          // Wave values are listed only for atoms of a kind-1 phase.
          if (r.ph.PHKIND(p) != 1) continue;
          for (int w = 1; w <= r.mw.NWAVE(a) && w <= MAXBV; ++w)
            for (int i = 1; i <= 2; ++i) {
              const int n = pc.WVVAR(i, w, a);
              if (listed(n, nvar)) visit(Entry{Kind::WAVE, k, p, i, a, w, 0, n, pc.WVCOEF(i, w, a), ATOM_REST});
            }
        }
      } else if (k == 1) {
        // j runs over the phase's block of data set 1's list from ref0; ir is its place in the
        // whole list and stops past MAXREF.
        for (int j = 1; j <= r.rf.NREFPH(p, 1) && ref0 + j - 1 <= MAXREF; ++j) {
          const int ir = ref0 + j - 1;
          const int n = pc.RIVAR(ir);
          if (listed(n, nvar)) visit(Entry{Kind::INTENSITY, k, p, 0, ir, 0, j, n, pc.RICOEF(ir), SCALE});
        }
      }
      // Each phase's atoms and reflections form a block right after the previous phase's, so the
      // starts advance by the block sizes.
      atom0 += r.ph.NATOM(p);
      ref0 += r.rf.NREFPH(p, k);
    }
  }
}

// The direct cell of phase p in data set k from its reciprocal cell, with
// the e.s.d.s of the refined values (the state before the shift, whose
// covariance is gone by now: the variables taken as independent).
void direct_cell(const Records& r, int p, int k, float cell[6], float esd[6]) {
  const PhaseCell c = phase_cell(r, p, k, esd_covar(r));
  for (int i = 0; i < 6; ++i) {
    cell[i] = c.cell[i];
    esd[i] = c.esd[i];
  }
}

// True when any of phase items 14-19 (the cell values) carries a listed variable; only such phases
// get a new direct cell.
bool cell_refined(const Records& r, int p, int k) {
  for (int i = 14; i <= 19; ++i)
    if (listed(r.pc.PHVAR(i, p, k), r.pc.NVAR)) return true;
  return false;
}

// ---- names and labels ----

constexpr const char* DS_NAME[10] = {"Zeropoint ", "t1        ", "t2        ", "c0        ", "c1        ",
                                     "c2        ", "c3        ", "c4        ", "c5        ", "Wavelength"};
constexpr const char* DS_LABEL[10] = {" Zero  ", " t1    ", " t2    ", " c0    ", " c1    ",
                                      " c2    ", " c3    ", " c4    ", " c5    ", "Lambda "};

constexpr const char* PH_NAME[23] = {
    nullptr,      nullptr,      "Eta2      ", "Scale     ", "O-Temp.   ", "G1        ", "G2        ", "U         ",
    "V         ", "W         ", "q1        ", "q2        ", "q3        ", "A         ", "B         ", "C         ",
    "Alpha     ", "Beta      ", "Gamma     ", nullptr,      nullptr,      "A1        ", "B1        "};
constexpr const char* PH_LABEL[23] = {
    nullptr,   nullptr,   " Eta2  ", "Scale  ", "O-Temp ", " G1    ", " G2    ", "  U    ", "  V    ", "  W    ",
    " q1    ", " q2    ", " q3    ", "  A    ", "  B    ", "  C    ", "Alpha  ", " Beta  ", "Gamma  ",
    nullptr,   nullptr,   " A1    ", " B1    "};

// Names of phase items 1, 2, 20 and 21 for a peak shape. Shapes without
// peak-shape parameters cannot refine items 1 and 2 (the code check stops
// such a run), so they get the pseudo-Voigt names.
const char* phase_name(int item, int shape, bool label) {
  // Items 1 and 2 are named by shape: 5 skewness/excess, 7 M0/M1, otherwise Eta0/Eta1. Items 20
  // and 21 are S/L and H/L for shape 9, otherwise A0/B0. Labels are 7 characters, names 10.
  if (item == 1 || item == 2) {
    const bool first = item == 1;
    if (shape == 5) return label ? (first ? " Skew  " : " Exce  ") : (first ? "Skewness  " : "Excess    ");
    if (shape == 7) return label ? (first ? " M0    " : " M1    ") : (first ? "M0        " : "M1        ");
    return label ? (first ? " Eta0  " : " Eta1  ") : (first ? "Eta0      " : "Eta1      ");
  }
  if (item == 20 || item == 21) {
    const bool first = item == 20;
    if (shape == 9) return label ? (first ? " S/L   " : " H/L   ") : (first ? "S/L       " : "H/L       ");
    return label ? (first ? " A0    " : " B0    ") : (first ? "A0        " : "B0        ");
  }
  // The table slots these four items leave null are answered above.
  return label ? PH_LABEL[item - 1] : PH_NAME[item - 1];
}

constexpr const char* AT_TITLE[14] = {"        x ", "        y ", "        z ", "Iso-Temp. ", "Occupancy ",
                                      "      b11 ", "      b22 ", "      b33 ", "      b12 ", "      b13 ",
                                      "      b23 ", "       Mx ", "       My ", "       Mz "};
// A tag follows the first three characters of the atom's name to make a 7-character label.
constexpr const char* AT_TAG[14] = {",x  ", ",y  ", ",z  ", ",B  ", ",N  ", ",b11", ",b22",
                                    ",b33", ",b12", ",b13", ",b23", ",Mx ", ",My ", ", Mz"};

// An agreement value that does not exist (no degrees of freedom, no
// weights): the report and the CYCLE file say so in words.
constexpr float UNDEFINED = std::numeric_limits<float>::quiet_NaN();

struct Agreement {
  float rexp, gof, nsig;
};

// Rexp = 100·sqrt(np/swy2), Gof = sqrt(resid/np), Nsig = (resid−np)/sqrt(2np). Example: np 900,
// swy2 10000 and resid 3600 give Rexp 30, Gof 2 and Nsig 2700/42.43 ≈ 63.6. With np 0, Rexp is 0
// and the others are undefined; with negative np, all three are undefined.
Agreement agreement(int np, float swy2, float resid) {
  Agreement a{UNDEFINED, UNDEFINED, UNDEFINED};
  const float fnp = static_cast<float>(np);
  if (np >= 0 && swy2 > 0.0f) a.rexp = 100.0f * std::sqrt(fnp / swy2);
  if (np > 0) {
    a.gof = std::sqrt(resid / fnp);
    a.nsig = (resid - fnp) / std::sqrt(2.0f * fnp);
  }
  return a;
}

// ---- the report of one cycle ----

class CycleReport {
 public:
  explicit CycleReport(Records& r) : r_(r), cyc_(r.cyc) {}

  void run() {
    // Columns are counted afresh each cycle, so the same walk puts each value in the same column
    // every cycle.
    cyc_.NCOLS = 0;
    const int icycle = r_.lsq.ICYCLE;
    write(unit(6), "(/,/,2X,A,I3,A)", {"Fit in cycle", icycle, ":"});
    write(unit(6), "(2X,A,/)", {"================"});
    // A trial taken back lists what was tried; a trial never calculated
    // lists the kept values with no shift and has its own warning.
    if (icycle >= 1 && icycle <= MAXPAR && r_.cyc.CYCBAK(icycle) == 1)
      write(unit(6), "(2X,A,/)", {"Trial taken back: the values listed are not kept; those before this cycle stay."});
    if (r_.pc.NVAR > 0) write(unit(6), "(25X,A)", {"ds phs   parameter    shift      stdd."});
    walk(r_, [this](const Entry& e) { list(e); });
    const int ndset = r_.job.NDSET < MAXDS ? r_.job.NDSET : MAXDS;
    for (int k = 1; k <= ndset; ++k) WAVSET(r_.ds, k);
    agreement_factors();
  }

 private:
  // Columns past the table's end are not stored; the driver refuses such a
  // table before the first cycle.
  void store(std::string_view label, float value) {
    // The label is stored whatever the cycle; the value only for a cycle the table has a row for.
    if (cyc_.NCOLS >= MAXCOL) return;
    ++cyc_.NCOLS;
    cyc_.CYCLAB(cyc_.NCOLS) = label;
    const int icycle = r_.lsq.ICYCLE;
    if (icycle >= 1 && icycle <= MAXPAR) cyc_.CYCVAL(cyc_.NCOLS, icycle) = value;
  }
  // Each listed value takes three columns, which is the 3 per value in cycle_columns.
  void triple(const FText<7>& label, float value, float shift, float esd) {
    store(label.view(), value);
    store("Delt   ", shift);
    store("Stdd   ", esd);
  }

  void list(const Entry& e) {
    // shift = solution component × coefficient × relaxation of the value's class, and e.s.d. =
    // |coefficient| × the variable's e.s.d. Example: SHFVEC 0.02, c −1 and relaxation 0.5 give
    // −0.01.
    const float shift = r_.lsq.SHFVEC(e.n) * e.c * r_.job.RELAX(e.cls);
    const float esd = std::fabs(e.c) * r_.lsq.ESD(e.n);
    FText<7> label;
    Unit& u = unit(6);
    switch (e.kind) {
      case Kind::DSPAR: {
        const float v = r_.ds.DSPAR(e.item, e.k);
        write(u, "(2X,A10,13X,I2,6X,3F10.5)", {DS_NAME[e.item - 1], e.k, v, shift, esd});
        label = DS_LABEL[e.item - 1];
        triple(label, v, shift, esd);
        break;
      }
      case Kind::PHPAR: {
        const int shape = r_.ds.PKSHAP(e.k);
        const float v = r_.ph.PHPAR(e.item, e.p, e.k);
        write(u, "(2X,A10,13X,I2,2X,I2,2X,3F10.5)", {phase_name(e.item, shape, false), e.k, e.p, v, shift, esd});
        label = phase_name(e.item, shape, true);
        triple(label, v, shift, esd);
        break;
      }
      case Kind::CELL: {
        // A cell value's shift and e.s.d. come from the new direct cell against the one it
        // replaces, not from SHFVEC.
        cell_of(e.p, e.k);
        const int i = e.item;
        const float v = cell_[i - 1];
        const float dv = v - old_[i - 1];
        write(u, "(2X,A10,13X,I2,2X,I2,2X,3F10.5)", {PH_NAME[12 + i], e.k, e.p, v, dv, cell_esd_[i - 1]});
        label = PH_LABEL[12 + i];
        triple(label, v, dv, cell_esd_[i - 1]);
        break;
      }
      case Kind::ATOM: {
        const float v = r_.at.ATPAR(e.item, e.index);
        write(u, "(2X,A4,1X,A10,12X,I2,2X,3F10.5)", {r_.at.ATNAME(e.index), AT_TITLE[e.item - 1], e.p, v, shift, esd});
        // A3 keeps the name's first three characters, so an atom "Fe1 " with item x gives the
        // label "Fe1,x  ".
        write(TextBuf(label), "(A3,A4)", {r_.at.ATNAME(e.index), AT_TAG[e.item - 1]});
        triple(label, v, shift, esd);
        break;
      }
      case Kind::WAVE: {
        const float v = r_.mw.WVPAR(e.item, e.wave, e.index);
        const int bv = r_.mw.WVBVNO(e.wave, e.index);
        write(u, "(2X,A4,1X,A3,I3,16X,I2,2X,3F10.5)",
              {r_.at.ATNAME(e.index), e.item == 1 ? "  u" : "phi", bv, e.p, v, shift, esd});
        // The wave label is three name characters, u or p, and the wave's number zero-padded to
        // three digits (bv 2 gives "002").
        write(TextBuf(label), "(A3,A1,I3.3)", {r_.at.ATNAME(e.index), e.item == 1 ? "u" : "p", bv});
        triple(label, v, shift, esd);
        break;
      }
      case Kind::INTENSITY: {
        // Intensities are read from data set 1's list at the reflection's place in the whole list.
        const int* h = r_.rf.RFHKL.at(1, e.index, 1);
        const float v = r_.rf.RFICAL(e.index, 1);
        const int kind = r_.ph.PHKIND(e.p);
        if (kind == 1) {
          write(u, "(2X,A,4I4,A,8X,I2,2X,3F10.5)", {"I(", h[0], h[1], h[2], h[3], ")", e.p, v, shift, esd});
        } else if (kind == 2) {
          float hr[3];
          // The wave vector is taken from phase item 11 onward (q1..q3).
          SATPOS(h[0], h[1], h[2], h[3], r_.ph.PHPAR.at(11, e.p, e.k), hr);
          write(u, "(2X,A,3F6.1,A,6X,I2,2X,3F10.5)", {"I(", hr[0], hr[1], hr[2], ")", e.p, v, shift, esd});
        } else {
          write(u, "(2X,A,3I4,A,12X,I2,2X,3F10.5)", {"I(", h[0], h[1], h[2], ")", e.p, v, shift, esd});
        }
        // The label is "I" and the ordinal within the phase in four columns, so ordinal 12 gives
        // "I  12".
        write(TextBuf(label), "(A,I4)", {"I", e.ordinal});
        triple(label, v, shift, esd);
        break;
      }
    }
  }

  // The new direct cell of phase p, set once per phase and cycle: the values
  // the refined reciprocal cell moves follow it, the others stay exactly as
  // they are; the shifts listed are taken from the cell it replaces.
  void cell_of(int p, int k) {
    // The walk lists a phase's cell values one after another, so the first of them computes the
    // cell and the others reuse it. Phases start at 1, so the first call always computes.
    if (p == cell_p_ && k == cell_k_) return;
    cell_p_ = p;
    cell_k_ = k;
    if (!cell_refined(r_, p, k)) return;
    direct_cell(r_, p, k, cell_, cell_esd_);
    for (int i = 1; i <= 6; ++i) {
      // PHCELL is overwritten here, and old_ keeps the value it had so the listed shift is new
      // minus old; computing the cell twice in one cycle would list zero shifts.
      old_[i - 1] = r_.ph.PHCELL(i, p, k);
      r_.ph.PHCELL(i, p, k) = cell_[i - 1];
    }
  }

  void agreement_factors() {
    Unit& u = unit(6);
    const FITSTA& f = r_.fit;
    const int nvar = r_.pc.NVAR;
    write_free(u);
    FText<9> date;
    FText<8> time;
    DATTIM(date, time);
    write(u, "(2X,A,I4,27X,A9,4X,A8)", {"Fit in cycle ", r_.lsq.ICYCLE, date, time});
    write_free(u, {" ---------------------------------------------------", "--------------"});
    const int ndset = r_.job.NDSET < MAXDS ? r_.job.NDSET : MAXDS;
    for (int k = 1; k <= ndset; ++k) {
      // N−P of a data set is its observations less all refined variables.
      const int np = f.NOBSDS(k) - nvar;
      const Agreement a = agreement(np, f.SWY2DS(k), f.RESDS(k));
      static constexpr const char* LABEL[5] = {"Rp     ", "Rwp    ", "Ex     ", "Gof    ", "Ns     "};
      const float value[5] = {f.RPDS(k), f.RWPDS(k), a.rexp, a.gof, a.nsig};
      for (int j = 0; j < 5; ++j) {
        FText<7> label;
        label = LABEL[j];
        // k goes into characters 3-4 of the label, so Rp for data set 2 becomes "Rp 2   ".
        write(TextBuf(label.c + 2, 2), "(I2)", {k});
        store(label.view(), value[j]);
      }
      write(u, "(3(A,I2,A,A11,2X))",
            {"  Rp ", k, " = ", FIGURE(f.RPDS(k), 11, 4), " Rwp ", k, " = ", FIGURE(f.RWPDS(k), 11, 4), " Rexp", k,
             " = ", FIGURE(a.rexp, 11, 4)});
      write(u, "(A,I2,A,A11,2X,A,I5,7X,A,I2,A,A11)",
            {"  Gof", k, " = ", FIGURE(a.gof, 11, 4), " N-P    = ", np, "  Nsig", k, " = ", FIGURE(a.nsig, 11, 4)});
      write_free(u, {" ------------------------------------------------", "-----------------"});
    }
    // The totals over all data sets are Rp = 100 ΣYd/ΣYo and Rwp = 100·sqrt(RESID/SUMWY2); each is
    // undefined when its sum is zero.
    const float rp = f.SUMYO != 0.0f ? 100.0f * f.SUMYD / f.SUMYO : UNDEFINED;
    const float rwp = f.SUMWY2 > 0.0f ? 100.0f * std::sqrt(f.RESID / f.SUMWY2) : UNDEFINED;
    const int np = f.NOBS - nvar;
    const Agreement a = agreement(np, f.SUMWY2, f.RESID);
    store("Rp     ", rp);
    store("Rwp    ", rwp);
    store("Rexp   ", a.rexp);
    store("Gof    ", a.gof);
    store("Nsig   ", a.nsig);
    write(u, "(3(A,A11,2X))",
          {"  Rp    = ", FIGURE(rp, 11, 4), " Rwp    = ", FIGURE(rwp, 11, 4), " Rexp   = ", FIGURE(a.rexp, 11, 4)});
    write(u, "(A,A11,2X,A,I5,8X,A,A11)",
          {"  Gof   = ", FIGURE(a.gof, 11, 4), " N-P    = ", np, " Nsig   = ", FIGURE(a.nsig, 11, 4)});
    // A long run shows each cycle as it ends, also in a file or a pipe.
    flush_report();
    // The progress line takes χ² per degree of freedom, undefined when N−P is not positive.
    PROGRS(r_.lsq.ICYCLE, r_.job.NCYCLE, np > 0 ? double(f.RESID) / np : UNDEFINED, rwp);
    run_hook("cycle", std::to_string(r_.lsq.ICYCLE));
  }

  Records& r_;
  CYCTAB& cyc_;
  int cell_p_ = 0, cell_k_ = 0;
  float cell_[6] = {}, cell_esd_[6] = {}, old_[6] = {};
};

}  // namespace

// Each call builds a fresh report, so the cell cache starts empty every cycle.
void OUTCYC(Records& r) { CycleReport(r).run(); }

// Names variable v after the first listed value, in walk order, that it drives, for example
// "variable 5 (data set 1, phase 2, Scale)".
std::string VARNAM(const Records& r, int v) {
  std::string name;
  auto trimmed = [](const char* t) {
    std::string s(t);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
  };
  walk(r, [&](const Entry& e) {
    // Only the first match names the variable; later values tied to the same variable are passed
    // over.
    if (!name.empty() || e.n != v) return;
    const std::string ds = "data set " + std::to_string(e.k);
    const std::string ph = "phase " + std::to_string(e.p);
    switch (e.kind) {
      case Kind::DSPAR: name = ds + ", " + trimmed(DS_NAME[e.item - 1]); break;
      case Kind::PHPAR: name = ds + ", " + ph + ", " + trimmed(phase_name(e.item, r.ds.PKSHAP(e.k), false)); break;
      case Kind::CELL: name = ds + ", " + ph + ", " + trimmed(PH_NAME[12 + e.item]); break;
      case Kind::ATOM:
        name = ph + ", " + r.at.ATNAME(e.index).str() + " " + trimmed(AT_TITLE[e.item - 1]);
        break;
      case Kind::WAVE:
        name = ph + ", " + r.at.ATNAME(e.index).str() + (e.item == 1 ? " u " : " phi ") +
               std::to_string(r.mw.WVBVNO(e.wave, e.index));
        break;
      case Kind::INTENSITY: {
        const int* h = r.rf.RFHKL.at(1, e.index, 1);
        name = ds + ", " + ph + ", I(" + std::to_string(h[0]) + " " + std::to_string(h[1]) + " " +
               std::to_string(h[2]) + (r.ph.PHKIND(e.p) == 1 ? " " + std::to_string(h[3]) : "") + ")";
        break;
      }
    }
  });
  // A variable that no listed value uses is named "no parameter".
  if (name.empty()) name = "no parameter";
  return "variable " + std::to_string(v) + " (" + name + ")";
}

// Counts columns by the same walk that run() stores them by: three per listed value, five
// agreement values per data set and five totals. Example: 10 values over 2 data sets need 30 + 10
// + 5 = 45.
int cycle_columns(const Records& r) {
  int listed_values = 0;
  walk(r, [&listed_values](const Entry&) { ++listed_values; });
  const int ndset = r.job.NDSET < MAXDS ? r.job.NDSET : MAXDS;
  return 3 * listed_values + 5 * ndset + 5;
}

// Sets each refined phase's direct cell from its reciprocal cell, as the cycle report does, but
// with nothing listed or stored. WAVSET runs for each data set as well.
void keep_model_in_step(Records& r) {
  const int ndset = r.job.NDSET < MAXDS ? r.job.NDSET : MAXDS;
  for (int k = 1; k <= ndset; ++k) {
    WAVSET(r.ds, k);
    for (int p = 1; p <= r.ds.NPHASE(k) && p <= MAXPH; ++p) {
      if (!cell_refined(r, p, k)) continue;
      float cell[6], esd[6];
      direct_cell(r, p, k, cell, esd);
      for (int i = 1; i <= 6; ++i) r.ph.PHCELL(i, p, k) = cell[i - 1];
    }
  }
}

}  // namespace zorvel
