/*
 * Lists the raw refinement codes, stops the run on codes the model cannot refine, and decodes each
 * code in place into a variable number and a coefficient. Coder carries the records with the
 * current data set k, phase p and the ranges of that phase's atoms and reflections, which locate
 * sets before each per-phase step. CODSET runs first_pass, second_pass and idle_variables in that
 * order. Every listing and check reads raw codes, so it must come before the decode of the same
 * array, and idle_variables reads only decoded variable numbers.
 */
#include "refine/codset.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/bounds.h"
#include "common/formatter.h"
#include "common/stop.h"
#include "refine/coderecs.h"
#include "refine/pntcal.h"

namespace zorvel {

namespace {

// A code counts as set for the listing and the checks above this.
bool is_set(float c) { return c > 0.01f; }

bool any_set(const float* c, int n) {
  for (int i = 0; i < n; ++i)
    if (is_set(c[i])) return true;
  return false;
}

// x = 10 n + c (or its negative) into variable n and coefficient c.
void decode(float& code, int& var) {
  // For -23.5: a = 23.5 and n = 2, so var = 2 and code = -3.5. Any code below 10 in magnitude
  // gives variable 0, which map and the later checks ignore.
  const double x = code;
  const double a = std::fabs(x);
  const double n = std::trunc(a / 10.0);
  var = static_cast<int>(n);
  code = static_cast<float>((x < 0.0 ? -1.0 : 1.0) * (a - 10.0 * n));
}

void decode_all(float* code, int* var, int n) {
  for (int i = 0; i < n; ++i) decode(code[i], var[i]);
}

// One line of codes after its label.
void code_line(const char* fmt, const char* label, const float* c, int n) {
  std::vector<WItem> items{label};
  for (int i = 0; i < n; ++i) items.emplace_back(c[i]);
  write(unit(6), fmt, items);
}

struct Coder : CodeRecords {
  int k = 0, p = 0;
  int atom0 = 0, natom = 0;  // atoms of phase p: atom0 + 1 .. atom0 + natom
  int ref0 = 0, nref = 0;    // reflections of phase p in data set k

  // Clamped so that a negative or oversized wave count never walks past MAXBV waves of WVCOEF or
  // WVVAR.
  int waves(int a) const { return std::clamp(mw.NWAVE(a), 0, MAXBV); }

  void map(int v, int kk) {
    if (v >= 1 && v <= MAXPAR) pc.VARMAP(v, kk) = v;
  }

  // Phase p in data set k: its atoms and reflections.
  void locate(int kk, int pp) {
    k = kk;
    p = pp;
    atom0 = 0;
    ref0 = 0;
    // Atoms and reflections of earlier phases come first: with phases of 3 and 5 atoms, phase 2
    // has atom0 = 3 and atoms 4 to 8.
    for (int q = 1; q < p; ++q) {
      atom0 += ph.NATOM(q);
      ref0 += rf.NREFPH(q, k);
    }
    // Clipped to the array sizes, so a phase lying beyond MAXAT or MAXREF gets no atoms or
    // reflections.
    natom = std::max(0, std::min(ph.NATOM(p), MAXAT - atom0));
    nref = std::max(0, std::min(rf.NREFPH(p, k), MAXREF - ref0));
  }

  bool atoms_set() const {
    for (int a = atom0 + 1; a <= atom0 + natom; ++a)
      if (any_set(pc.ATCOEF.at(1, a), 14)) return true;
    return false;
  }
  bool waves_set() const {
    for (int a = atom0 + 1; a <= atom0 + natom; ++a)
      if (any_set(pc.WVCOEF.at(1, 1, a), 2 * waves(a))) return true;
    return false;
  }
  bool intensities_set() const { return k == 1 && nref > 0 && any_set(pc.RICOEF.at(ref0 + 1), nref); }

  void data_set_codes() {
    write_free(unit(6));
    if (job.NDSET > 1) {
      write(unit(6), "(2X,A,I2,A)", {"Data set ", k, ":"});
      write(unit(6), "(2X,A)", {"------------"});
    }
    // Ten values per data set: zero point and peak shift at 0..2, background at 3..8 and
    // wavelength at 9. All are listed before decode_all overwrites them.
    float* c = pc.DSCOEF.at(1, k);
    if (any_set(c, 3)) code_line("(2X,A,3F8.2)", "Zeropoint, peak-shift param. = ", c, 3);
    if (any_set(c + 3, 6)) code_line("(2X,A,6F8.2)", "Background parameters = ", c + 3, 6);
    if (is_set(c[9])) code_line("(2X,A,F8.2)", "Wavelength = ", c + 9, 1);
    int* v = pc.DSVAR.at(1, k);
    decode_all(c, v, 10);
    for (int j = 0; j < 10; ++j) map(v[j], k);
  }

  void shape_codes() {
    const float* c = pc.PHCOEF.at(1, p, k);
    // Shape codes are checked against the peak-shape code. Code 5 allows the first two and stops
    // the run on the third, codes 6, 7 and 9 allow all three, and any other code stops the run if
    // one is set.
    switch (ds.PKSHAP(k)) {
      case 5:
        if (is_set(c[0]) || is_set(c[1])) code_line("(2X,A,2F8.2)", "Skewness, Excess = ", c, 2);
        if (is_set(c[2])) {
          write(unit(6), "(/,2X,A)", {"ERROR: Profile parameter \"Eta2/M2\" cannot be refined"});
          stop();
        }
        break;
      case 6:
      case 9:
        if (any_set(c, 3)) code_line("(2X,A,3F8.2)", "Eta (Pseudo-Voigt) = ", c, 3);
        break;
      case 7:
        if (any_set(c, 3)) code_line("(2X,A,3F8.2)", "Pearson-M = ", c, 3);
        break;
      default:
        if (any_set(c, 3)) {
          write(unit(6), "(/,2X,A,A)",
                {"ERROR: Profile parameter ", "\"Skewness/Eta/Pearson-M\" cannot be refined"});
          stop();
        }
        break;
    }
  }

  void phase_codes() {
    // Layout of the 23 phase values: shape 0..2, scale 3, temperature 4, preferred orientation
    // 5..6, halfwidth 7..9, wave vector 10..12, cell 13..18, asymmetry 19..22.
    float* c = pc.PHCOEF.at(1, p, k);
    if (ds.NPHASE(k) > 1 &&
        (any_set(c, 23) || (k == 1 && (atoms_set() || waves_set() || intensities_set()))))
      write(unit(6), "(/,2X,A,I2,A)", {"Phase ", p, ":"});
    shape_codes();
    if (any_set(c + 19, 4)) code_line("(2X,A,4F8.2)", "Asymmetry parameters = ", c + 19, 4);
    if (is_set(c[3])) code_line("(2X,A,F8.2)", "Overall scale factor = ", c + 3, 1);
    if (is_set(c[4])) code_line("(2X,A,F8.2)", "Overall temperature factor = ", c + 4, 1);
    if (any_set(c + 5, 2)) code_line("(2X,A,2F8.2)", "Preferred orientation parameters = ", c + 5, 2);
    if (any_set(c + 7, 3)) code_line("(2X,A,3F8.2)", "Halfwidth parameters = ", c + 7, 3);
    if (any_set(c + 13, 6)) code_line("(2X,A,6F8.2)", "Cell constants = ", c + 13, 6);
    if (any_set(c + 10, 3)) {
      if (ph.PHKIND(p) != 1) {
        write(unit(6), "(/,2X,2A)", {"ERROR: Wave vector cannot be refined"});
        stop();
      }
      code_line("(2X,A,3F8.2)", "Wave vector of the modulation = ", c + 10, 3);
    }
    int* v = pc.PHVAR.at(1, p, k);
    decode_all(c, v, 23);
    for (int j = 0; j < 23; ++j) map(v[j], k);
  }

  // One table of atom codes, values first..first+n-1, when one is set.
  void atom_table(const char* head, const char* row, int first, int n) {
    // Columns index ATCOEF from first: 1..5 are position, B and N; 6..11 are the b_ij; 12..14 are
    // the M components. Every atom of the phase is printed once any atom has one of them set.
    bool any = false;
    for (int a = atom0 + 1; a <= atom0 + natom && !any; ++a) any = any_set(pc.ATCOEF.at(first, a), n);
    if (!any) return;
    write(unit(6), head);
    for (int a = atom0 + 1; a <= atom0 + natom; ++a) {
      std::vector<WItem> items{at.ATNAME(a)};
      for (int i = 0; i < n; ++i) items.emplace_back(pc.ATCOEF(first + i, a));
      write(unit(6), row, items);
    }
  }

  void atom_codes() {
    atom_table("(/,2X,'Atom',8X,'x',9X,'y',9X,'z',9X,'B',9X,'N')", "(2X,A4,1X,5F10.2)", 1, 5);
    atom_table("(/,2X,'Atom',7X,'b11',7X,'b22',7X,'b33',7X,'b12',7X,'b13',7X,'b23')", "(2X,A4,1X,6F10.2)", 6, 6);
    atom_table("(/,2X,'Atom',7X,'Mx',8X,'My',8X,'Mz')", "(2X,A4,1X,3F10.2)", 12, 3);
    // Decoded only after the three tables have read the raw values; the wave codes likewise wait
    // until their listing is written.
    for (int a = atom0 + 1; a <= atom0 + natom; ++a) decode_all(pc.ATCOEF.at(1, a), pc.ATVAR.at(1, a), 14);
    if (waves_set()) {
      write(unit(6), "(/,2X,A)", {"Atom   base vector    No.         u        phi"});
      for (int a = atom0 + 1; a <= atom0 + natom; ++a)
        for (int w = 1; w <= waves(a); ++w)
          write(unit(6), "(2X,A4,3X,A,I8,2X,2F10.2)",
                {at.ATNAME(a), mw.WVLABL(w, a), mw.WVBVNO(w, a), pc.WVCOEF(1, w, a), pc.WVCOEF(2, w, a)});
    }
    for (int a = atom0 + 1; a <= atom0 + natom; ++a)
      decode_all(pc.WVCOEF.at(1, 1, a), pc.WVVAR.at(1, 1, a), 2 * waves(a));
  }

  void intensity_listing() {
    const float* c = pc.RICOEF.at(ref0 + 1);
    // Seven values go on the labelled line and the rest follow it: 20 reflections give 7 and 13.
    const int head = std::min(7, nref);
    code_line("(2X,A,7F8.2)", "Intensities =   ", c, head);
    std::vector<WItem> rest;
    for (int r = head; r < nref; ++r) rest.emplace_back(c[r]);
    write(unit(6), "(2X,9F8.2)", rest);
  }

  void first_pass() {
    for (int kk = 1; kk <= std::clamp(job.NDSET, 0, MAXDS); ++kk) {
      k = kk;
      data_set_codes();
      for (int pp = 1; pp <= std::clamp(ds.NPHASE(kk), 0, MAXPH); ++pp) {
        locate(kk, pp);
        phase_codes();
        // Atom and wave codes are listed and decoded once, with data set 1, and only for job type
        // 1.
        if (job.JOBTYP == 1 && k == 1) atom_codes();
        if (job.JOBTYP == 5 && intensities_set()) intensity_listing();
      }
    }
  }

  // For job types other than 1, decodes each reflection's intensity code and maps it to its data
  // set. For job type 1, maps the atom and wave variables decoded in first_pass to every data set
  // the phase appears in.
  void second_pass() {
    for (int kk = 1; kk <= std::clamp(job.NDSET, 0, MAXDS); ++kk) {
      for (int pp = 1; pp <= std::clamp(ds.NPHASE(kk), 0, MAXPH); ++pp) {
        locate(kk, pp);
        if (job.JOBTYP != 1) {
          for (int r = ref0 + 1; r <= ref0 + nref; ++r) {
            decode(pc.RICOEF(r), pc.RIVAR(r));
            map(pc.RIVAR(r), k);
          }
          continue;
        }
        for (int a = atom0 + 1; a <= atom0 + natom; ++a) {
          for (int j = 1; j <= 14; ++j) map(pc.ATVAR(j, a), k);
          for (int w = 1; w <= waves(a); ++w)
            for (int j = 1; j <= 2; ++j) map(pc.WVVAR(j, w, a), k);
        }
      }
    }
  }

  // ---- warnings from the decoded codes ----

  // Whether phase parameter j of phase p in data set k enters the pattern.
  bool phase_parameter_acts(int j, bool below_limit) const {
    const int code = ds.PKSHAP(k);
    if (j <= 3) return code == 5 ? j <= 2 : (code == 6 || code == 7 || code == 9);
    if (j <= 7) return job.JOBTYP == 1;  // profile refinement refines the intensities instead
    if (j <= 10) return true;
    if (j <= 13) return job.JOBTYP != 1 || ph.PHKIND(p) == 1;
    if (j <= 19) return true;
    // Asymmetry values 20..23: shape code 9 uses only 20 and 21, and other shapes use them only
    // when some reflection of the phase lies at or below ASYLIM.
    if (code == 9) return j <= 21;  // S/L and H/L only
    return below_limit;
  }

  // Every variable none of whose parameters can change the pattern: its row
  // of the normal matrix stays zero.
  void idle_variables() {
    const int nvar = pc.NVAR;
    std::vector<bool> acts(nvar + 1, false);
    auto mark = [&](int v, bool a) {
      if (a && v >= 1 && v <= nvar) acts[v] = true;
    };
    for (int kk = 1; kk <= std::clamp(job.NDSET, 0, MAXDS); ++kk) {
      // Background values 4..9 act only with the polynomial background of BKGCOD 0, as in CALPAT;
      // the other values always act.
      for (int j = 1; j <= 10; ++j) mark(pc.DSVAR(j, kk), j <= 3 || j == 10 || ds.BKGCOD(kk) == 0);
      for (int pp = 1; pp <= std::clamp(ds.NPHASE(kk), 0, MAXPH); ++pp) {
        locate(kk, pp);
        bool below = false;
        for (int r = ref0 + 1; r <= ref0 + nref && !below; ++r) below = rf.RFTHET(r, k) * TTHDEG <= ds.ASYLIM(k);
        for (int j = 1; j <= 23; ++j) mark(pc.PHVAR(j, p, k), phase_parameter_acts(j, below));
        for (int a = atom0 + 1; a <= atom0 + natom; ++a) {
          for (int j = 1; j <= 14; ++j) mark(pc.ATVAR(j, a), true);
          for (int w = 1; w <= waves(a); ++w)
            for (int j = 1; j <= 2; ++j) mark(pc.WVVAR(j, w, a), true);
        }
        if (job.JOBTYP != 1)
          for (int r = ref0 + 1; r <= ref0 + nref; ++r) mark(pc.RIVAR(r), true);
      }
    }
    // A variable tied to at least one acting parameter counts as acting, so only variables all of
    // whose parameters are idle get the warning.
    for (int v = 1; v <= nvar; ++v)
      if (!acts[v])
        write(unit(6), "(/,2X,A,I4,A)", {"WARNING: Variable ", v, " cannot change the calculated pattern"});
  }
};

}  // namespace

void CODSET(const JOBSET& job, const DSETS& ds, const PHASES& ph, const ATOMS& at, const MODWAV& mw,
            const REFLS& rf, PARCOD& pc) {
  Coder c{{job, ds, ph, at, mw, rf, pc}};
  c.first_pass();
  c.second_pass();
  c.idle_variables();
}

}  // namespace zorvel
