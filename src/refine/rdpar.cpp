#include "refine/rdpar.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/bounds.h"
#include "common/fmtimpl.h"
#include "common/formatter.h"
#include "common/explst.h"
#include "common/stop.h"
#include "refine/coderecs.h"
#include "refine/pntcal.h"
#include "refine/posfwh.h"

namespace zorvel {

namespace {

// ---- messages ----

// The reader of the file being read, for the line after a message that
// names the file, the line and its text (or where a search ended).
struct Where {
  std::string file;
  int nline = 0;
  int status = 0;
  const TagLine* info = nullptr;
};
Where current;

void where() {
  if (current.file.empty() || !current.info) return;
  if (current.status == RDSTOP) {
    std::string_view t = current.info->text;
    if (t.size() > 60) t = t.substr(0, 60);
    write(unit(6), "(2X,A,A,I4,2A)", {current.file, ", line ", current.info->stop_line, ": the search stopped at ", t});
  } else if (current.status == RDEOF && current.nline == 0) {
    write(unit(6), "(2X,2A)", {current.file, ": the file is empty"});
  } else if (current.status == RDEOF) {
    write(unit(6), "(2X,2A,I4)", {current.file, ": the search reached the end of the file after line ", current.nline});
  } else {
    std::string_view t = current.info->text;
    if (t.size() > 70) t = t.substr(0, 70);
    write(unit(6), "(2X,A,A,I4,2A)", {current.file, ", line ", current.nline, ": ", t});
  }
}


[[noreturn]] void line_missing(const char* tag, int p, int k) {
  begin_message();
  write(unit(6), "(/,2X,'Error in PARAMETER file: Line \"',A3,'> ...\" is missing,',/,2X,'phase ',I2,', data set ',I2)",
        {tag, p, k});
  where();
  stop();
}

[[noreturn]] void glb_missing(int k) {
  begin_message();
  write(unit(6), "(/,2X,'Error in PARAMETER file: Line \"',A3,'> ...\" is missing, data set ',I2)", {"GLB", k});
  where();
  stop();
}

[[noreturn]] void atom_missing(int a, int p, int k) {
  begin_message();
  write(unit(6),
        "(/,2X,'Error in PARAMETER file: Line \"',A3,'> ...\" is missing,',/,2X,'atom ',I2,', phase ',I2,"
        "', data set ',I2)",
        {"ATO", a, p, k});
  where();
  stop();
}

[[noreturn]] void glb_count(int k) {
  begin_message();
  write(unit(6),
        "(/,2X,'Error in PARAMETER file: wrong number of parameters,',' it should be ',I2,',',/,23X,'line: \"',A3,"
        "'>...\", data set ',I2)",
        {10, "GLB", k});
  where();
  stop();
}

[[noreturn]] void phase_count(int n, const char* tag, int p, int k) {
  begin_message();
  write(unit(6),
        "(/,2X,'Error in PARAMETER file: wrong number of parameters,',' it should be ',I2,',',/,23X,'line: \"',A3,"
        "'> ...\", phase ',I2,', data set ',I2)",
        {n, tag, p, k});
  where();
  stop();
}

[[noreturn]] void atom_count(int n, int a, int p, int k) {
  begin_message();
  write(unit(6),
        "(/,2X,'Error in PARAMETER file: wrong number of parameters,',' it should be ',I2,',',/,23X,'line \"',A3,"
        "'> ...\" , atom ',I3,', phase ',I2,', data set ',I2)",
        {n, "ATO", a, p, k});
  where();
  stop();
}

[[noreturn]] void too_many_numbers(int p, int k) {
  begin_message();
  write(unit(6),
        "(/,2X,'Error in PARAMETER file: more than ',I3,' numbers in line \"PAR> ...\",',/,2X,'phase ',I2,"
        "', data set ',I2)",
        {MAXPAR, p, k});
  where();
  stop();
}

[[noreturn]] void unknown_number(int p, int k, int n) {
  begin_message();
  write(unit(6), "(/,2X,A,A,I2,A,I2,A,I4)",
        {"Unknown parameter number in line \"PAR> ...\":", " phase ", p, ", data set ", k, ": no. ", n});
  where();
  stop();
}

[[noreturn]] void modulated_xyz(int p, int k, int n) {
  begin_message();
  write(unit(6), "(/,2X,A,/,2X,A,I2,A,I2,A,I4)",
        {"Parameter cannot be refined for modulated structures:", "line \"PAR> ...\", phase ", p, ", data set ", k,
         ", parameter no. ", n});
  where();
  stop();
}

// A plain field that would leave a variable undriven or drive the wrong one.
[[noreturn]] void coding_error(const char* what, const char* tag, int p, int k, int n) {
  begin_message();
  write(unit(6), "(/,2X,2A,/,2X,A,A3,A,I2,A,I2,A,I4)",
        {"ERROR: ", what, "line \"", tag, "> ...\", phase ", p, ", data set ", k, ", parameter no. ", n});
  where();
  stop("Bad coding of variables");
}

// A reference that names nothing the file has coded before it.
[[noreturn]] void reference_error(const char* what, const char* tag, int p, int k, int n) {
  begin_message();
  write(unit(6),
        "(/,2X,'Error in PARAMETER file: ',A,/,2X,'line \"',A3,'> ...\", phase ',I2,', data set ',I2,"
        "', parameter no. ',I4)",
        {what, tag, p, k, n});
  where();
  stop();
}

[[noreturn]] void ratio_error(float ratio) {
  begin_message();
  write(unit(6), "(/,2X,A,F10.4)",
        {"Error in PARAMETER file: intensities cannot be tied with the intensity ratio ", ratio});
  stop();
}

// ---- the reader ----

enum LineKind { GLB, PRO, MET, ATO };
constexpr const char* kTag[] = {"GLB", "PRO", "MET", "ATO"};

// Parameter numbers of a block run up to the last atom's fourteenth value.
constexpr int MAXNUM = 20 * MAXAT + 40;

struct Reader : CodeRecords {
  Unit& u;
  int nline = 0;
  int nfield = 0;
  int nvar = 0;   // variables given so far
  int k = 0;      // block: data set and phase
  int p = 0;
  int atom0 = 0;  // atoms of the phases before p
  int natom = 0;  // atoms of p
  int nlist = 0;  // entries of the block's list in PLNUM
  bool applied[MAXNUM + 1] = {};
  // The decoded fields of the line being applied.
  int iref[15] = {};
  float coef[15] = {};
  char kind[15] = {};

  TagLine info{};  // the text of the last line found

  // A line passed over is lost: a list continued without "\", a second
  // "PAR>" line. Atom lines are passed over silently where no atoms are read.
  void watch_skipped() {
    info.skipped = [this](int n, std::string_view line) {
      if (line.empty()) return;
      if (line.substr(0, 3) == "ATO" && !(job.JOBTYP == 1 && k == 1)) return;
      write(unit(6), "(2X,A,I4,2A)", {"WARNING: line ", n, " of the PARAMETER file is not read: ", line.substr(0, 80)});
    };
  }

  // A "PAR>" list may run over as many continued lines as its numbers need.
  int seek(const char* tag, std::string_view stp, int mode) {
    int st = mode;
    info.joined = std::string_view(tag) == "PAR" ? MAXJOINED : 500;
    RDTAG(u, tag, stp, {pc.PLVAL.v, MAXPAR}, {pc.PLITEM.v, MAXPAR}, MAXPAR, nfield, nline, st, &info);
    current.nline = nline;
    current.status = st;
    current.info = &info;
    return st;
  }
  // A field that cannot be decoded ends the run; the second line names the
  // file, the line, the field and the line's text.
  void decode(int n) {
    const int bad = DECFLD({pc.PLITEM.v, MAXPAR}, iref, coef, kind, n);
    if (bad == 0) return;
    std::string_view text = info.text;
    if (text.size() > 60) text = text.substr(0, 60);
    stop("Bad coding of variables\n" + std::string(file_name(u)) + ", line " + std::to_string(nline) + ", field " +
         std::to_string(bad) + " \"" + std::string(pc.PLITEM(bad).trim()) + "\": " + std::string(text));
  }

  // Fields per atom line of phase p.
  int atom_fields() const { return ph.PHKIND(p) == 2 ? 14 : 11; }

  // The code of parameter n of the line kind, in data set kk, phase pp; for
  // an atom line the atom is the one of phase p with number n.
  float& code(LineKind lk, int n, int kk, int pp) {
    switch (lk) {
      case GLB: return pc.DSCOEF(n, kk);
      case PRO: return pc.PHCOEF(n <= 20 ? n - 10 : n - 1, pp, kk);
      case MET: return pc.PHCOEF(n <= 36 ? n - 17 : n - 26, pp, kk);
      default: {
        const int a = (n - 21) / 20;
        return pc.ATCOEF(n - 20 * a - 20, atom0 + a);
      }
    }
  }

  // "=" may name the parameters of its own line kind: for an atom line any
  // value of any atom of the phase.
  bool in_line(LineKind lk, int i) const {
    switch (lk) {
      case GLB: return i >= 1 && i <= 10;
      case PRO: return i >= 11 && i <= 24;
      case MET: return i >= 31 && i <= 39;
      default: {
        if (i < 41) return false;
        const int a = (i - 21) / 20;
        return a <= natom && i - 20 * a - 20 <= atom_fields();
      }
    }
  }

  // The same atom name in phase q (first such atom), or 0.
  int same_name(int q, int ia) const {
    int first = 1;
    for (int s = 1; s < q; ++s) first += ph.NATOM(s);
    const int last = std::min(first + ph.NATOM(q) - 1, MAXAT);
    for (int b = first; b <= last; ++b)
      if (at.ATNAME(b) == at.ATNAME(ia)) return b;
    return 0;
  }

  // Applies field j of the line to listed parameter n.
  void apply(LineKind lk, int j, int n) {
    const char* tag = kTag[lk];
    const bool again = applied[n];
    applied[n] = true;
    float& target = code(lk, n, k, p);
    const int i = iref[j];
    const double f = coef[j];
    const double sign = f < 0 ? -1.0 : 1.0;
    switch (kind[j]) {
      case '1':
        if (again) coding_error("Parameter listed twice with a plain code", tag, p, k, n);
        if (f == 0.0) coding_error("Plain code 0 for a refined parameter", tag, p, k, n);
        if (f >= 10.0) coding_error("Plain code of 10 or more", tag, p, k, n);
        ++nvar;
        target = static_cast<float>(10.0 * nvar + f);
        return;
      case '%':
        if (lk == ATO) return;  // atoms exist in data set 1 only
        if (i < 1 || i >= k) reference_error("reference to a later or missing data set", tag, p, k, n);
        if (lk != GLB && p > ds.NPHASE(i)) reference_error("the data set referred to lacks this phase", tag, p, k, n);
        target = static_cast<float>(sign * code(lk, n, i, p));
        return;
      case '&':
        if (lk == GLB) return;  // data-set parameters belong to no phase
        if (i < 1 || i >= p) reference_error("reference to a later or missing phase", tag, p, k, n);
        if (lk == ATO) {
          const int a = (n - 21) / 20;
          const int b = same_name(i, atom0 + a);
          if (b == 0) reference_error("no atom of the same name in the phase referred to", tag, p, k, n);
          target = static_cast<float>(sign * pc.ATCOEF(n - 20 * a - 20, b));
        } else {
          target = static_cast<float>(sign * code(lk, n, k, i));
        }
        return;
      default: {
        if (!in_line(lk, i)) reference_error("reference to a parameter outside the line", tag, p, k, n);
        // The variable the referred code names, whatever its sign.
        const double named = std::trunc(std::fabs(static_cast<double>(code(lk, i, k, p))) / 10.0);
        if (named == 0.0) {
          warning(std::to_string(n), "tied by \"=" + std::to_string(i) + "\" to parameter no. " + std::to_string(i) +
                                         ", which is not refined: it is not refined either");
          // A parameter listed later has no code yet: the list order is the fault.
          if (listed(i) && !applied[i])
            write(unit(6), "(2X,A)",
                  {"Parameter no. " + std::to_string(i) + " is refined, but listed after no. " + std::to_string(n) +
                   " in \"PAR> ...\": a tie must follow the parameter it names; list no. " + std::to_string(i) +
                   " before no. " + std::to_string(n) + " to tie the two."});
          // Held: its code is 0, as the code listing shows a held value.
          target = 0.0f;
          return;
        }
        target = static_cast<float>(sign * (10.0 * named + std::fabs(f)));
        return;
      }
    }
  }

  // A "WARNING:" line on parameter no. `number` of the block.
  void warning(const std::string& number, const std::string& what) const {
    write(unit(6), "(/,2X,A)",
          {"WARNING: Parameter no. " + number + " (phase " + std::to_string(p) + ", data set " + std::to_string(k) +
           ") is " + what + "."});
  }

  // Fields 1..nf of the line, parameter numbers from + 0.. on, that code the
  // parameter though its number is not listed: it stays as it is.
  void coded_unlisted(LineKind lk, int from, int nf) const {
    for (int j = 0; j < nf; ++j) {
      const bool coded = kind[j] != '1' || coef[j] != 0.0f;
      if (coded && !listed(from + j))
        warning(std::to_string(from + j), "coded in line \"" + std::string(kTag[lk]) +
                                              "> ...\" but not listed in \"PAR> ...\": it is not refined");
    }
  }

  // Every listed number from..to, in list order, from field number - offset.
  void apply_listed(LineKind lk, int from, int to, int offset) {
    for (int e = 1; e <= nlist; ++e) {
      const int n = pc.PLNUM(e);
      if (n >= from && n <= to) apply(lk, n - offset - 1, n);
    }
  }

  bool listed(int n) const {
    for (int e = 1; e <= nlist; ++e)
      if (pc.PLNUM(e) == n) return true;
    return false;
  }

  void read_list() {
    if (seek("PAR", NO_STOP, 1) == RDEOF) line_missing("PAR", p, k);
    if (nfield > MAXPAR) too_many_numbers(p, k);
    check_list("PARAMETER file " + std::string(file_name(u)), nline, {pc.PLITEM.v, MAXPAR}, nfield);
    nlist = EXPLST({pc.PLITEM.v, MAXPAR}, {pc.PLVAL.v, MAXPAR}, nfield, {pc.PLRAW.v, MAXPAR});
    pc.NLIST += nlist;
    // The highest number is the last atom's fourteenth value; a phase without
    // atoms keeps the cell and wave-vector numbers.
    const int limit = job.JOBTYP == 1 ? std::max(20 * natom + 34, 39) : 40;
    bool told25 = false, told_atom = false;  // one warning of each kind a block
    for (int e = 1; e <= nlist; ++e) {
      const int n = pc.PLRAW(e);
      // Numbers that name no value of any line would be dropped: 0 and below
      // (also a fraction such as 1.0D-3), and the atom fields past the line's.
      const bool atom = n >= 41;
      if (n > limit || n < 1 || n == 40 || (n >= 26 && n <= 30) || (atom && (n - 21) % 20 >= atom_fields()))
        unknown_number(p, k, n);
      // Values the job does not refine here: said, and left as they are.
      if (n == 25 && (job.JOBTYP != 5 || k != 1) && !std::exchange(told25, true))
        warning("25", "not refined: only a profile refinement (job type 5) refines intensities, in data set 1");
      if (atom && k != 1 && !std::exchange(told_atom, true))
        warning(std::to_string(n), "not refined: atoms are refined in data set 1 only");
      if (k == 1 && ph.PHKIND(p) == 1 && n >= 41 && (n - 21) % 20 < 3) modulated_xyz(p, k, n);
      pc.PLNUM(e) = n;
    }
  }

  void read_glb() {
    if (seek("GLB", NO_STOP, 1) == RDEOF) glb_missing(k);
    if (nfield != 10) glb_count(k);
    decode(10);
    coded_unlisted(GLB, 1, 10);
    apply_listed(GLB, 1, 10, 0);
  }

  void read_phase_line(LineKind lk, int nwant, int from, int to) {
    if (seek(kTag[lk], NO_STOP, 1) == RDEOF) line_missing(kTag[lk], p, k);
    if (nfield != nwant) phase_count(nwant, kTag[lk], p, k);
    // The 15th field of "PRO>" must be there but codes nothing.
    decode(std::min(nwant, 14));
    coded_unlisted(lk, from, to - from + 1);
    apply_listed(lk, from, to, from - 1);
  }

  void read_atoms() {
    const int nf = atom_fields();
    for (int a = 1; a <= natom; ++a) {
      const int st = seek("ATO", "TIT", 1);
      if (st == RDEOF || st == RDSTOP) atom_missing(a, p, k);
      if (nfield != nf) atom_count(nf, a, p, k);
      decode(nf);
      coded_unlisted(ATO, 20 * a + 21, nf);
      apply_listed(ATO, 20 * a + 21, 20 * a + 20 + nf, 20 * a + 20);
    }
    // One line more than the phase has atoms: the lines and the atoms do not
    // match, and the codes may belong to other atoms.
    if (const int st = seek("ATO", "TIT", 1); st != RDEOF && st != RDSTOP) {
      begin_message();
      write(unit(6), "(/,2X,A,I2,A,I2,A,I2,A)",
            {"Error in PARAMETER file: more \"ATO> ...\" lines than the ", natom, " atoms of phase ", p,
             ", data set ", k, ""});
      where();
      stop();
    }
  }

  // Modulated atoms: one variable per coded wave; an atom that repeats the
  // name of an earlier one takes its codes wave by wave.
  void wave_codes() {
    for (int a = atom0 + 1; a <= atom0 + natom; ++a) {
      int first = 0;
      for (int b = atom0 + 1; b < a && first == 0; ++b)
        if (at.ATNAME(b) == at.ATNAME(a)) first = b;
      const int nw = std::clamp(mw.NWAVE(a), 0, MAXBV);
      for (int w = 1; w <= nw; ++w) {
        if (first > 0) {
          pc.WVCOEF(1, w, a) = pc.WVCOEF(1, w, first);
          pc.WVCOEF(2, w, a) = pc.WVCOEF(2, w, first);
        } else if (mw.WVCODE(w, a) != 0) {
          ++nvar;
          pc.WVCOEF(mw.WVCODE(w, a) > 0 ? 1 : 2, w, a) = static_cast<float>(10.0 * nvar + 1.0);
        }
      }
    }
  }

  // Profile refinement: one variable per flagged reflection; the other
  // wavelength component of a reflection shares it with its intensity ratio;
  // reflections in excluded regions are held.
  void intensity_codes() {
    int r0 = 0;
    for (int q = 1; q < p; ++q) r0 += rf.NREFPH(q, 1);
    const int last = std::min(r0 + rf.NREFPH(p, 1), MAXREF);
    for (int r = r0 + 1; r <= last; ++r) {
      float& c = pc.RICOEF(r);
      c = 0.0f;
      int twin = 0;
      for (int s = r0 + 1; s < r && twin == 0; ++s)
        if (std::equal(rf.RFHKL.at(1, s, 1), rf.RFHKL.at(5, s, 1), rf.RFHKL.at(1, r, 1))) twin = s;
      if (twin > 0) {
        const float base = pc.RICOEF(twin);
        if (base == 0.0f) continue;  // the reflection it follows is held
        const float ratio = ds.WRATIO(std::clamp(rf.RFHKL(5, r, 1), 1, 2), 1);
        if (!(ratio >= 0.0f && ratio < 10.0f)) ratio_error(ratio);
        c = base - 1.0f + ratio;
        continue;
      }
      if (rf.RFCODE(r).c[0] == '1') {
        ++nvar;
        c = static_cast<float>(10.0 * nvar + 1.0);
      }
      const float tth = rf.RFTHET(r, 1) * TTHDEG;
      const float pos = tth - POLVAL(tth, ds.DSPAR.at(1, 1), 3);
      for (int e = 1; e <= std::min(ds.NEXCL(1), MAXEXC); ++e) {
        if (ds.EXCL(1, e, 1) <= pos && pos <= ds.EXCL(2, e, 1)) {
          if (c != 0.0f) --nvar;
          c = 0.0f;
          break;
        }
      }
    }
  }

  void block() {
    std::fill(std::begin(applied), std::end(applied), false);
    if (seek("TIT", NO_STOP, 0) == RDEOF) line_missing("TIT", p, k);
    read_list();
    if (p == 1) read_glb();
    read_phase_line(PRO, 15, 11, 24);
    read_phase_line(MET, 9, 31, 39);
    if (job.JOBTYP == 1 && k == 1) {
      read_atoms();
      if (ph.PHKIND(p) == 1) wave_codes();
    }
    if (job.JOBTYP == 5 && k == 1 && listed(25)) intensity_codes();
  }
};

}  // namespace

int DECFLD(std::span<const FieldText> items, std::span<int> iref, std::span<float> coef, std::span<char> kind,
           int n) {
  for (int j = 0; j < n; ++j) {
    const FieldText& t = items[j];
    const char c0 = t.c[0];
    if (c0 == '%' || c0 == '&' || c0 == '=') {
      // The whole number: a cut to a fixed width would name another parameter.
      const std::string_view num = t.trim().substr(1);
      float v = 0.0f;
      if (num.empty() || !fmtimpl::parse_real(num.data(), static_cast<int>(num.size()), 0, v)) return j + 1;
      const double a = std::fabs(static_cast<double>(v));
      if (a <= 1e-5) return j + 1;
      const double whole = std::trunc(a);
      double frac = a - whole;
      if (frac < 1e-5) frac = 1.0;
      kind[j] = c0;
      // Far beyond every data set, phase and parameter number.
      iref[j] = whole > 1e6 ? 1000000 : static_cast<int>(whole);
      coef[j] = static_cast<float>(v < 0.0f ? -frac : frac);
    } else {
      int c = 0;
      const std::string_view num = t.trim();
      if (!fmtimpl::parse_int(num.data(), static_cast<int>(num.size()), c) || c < 0) return j + 1;
      kind[j] = '1';
      iref[j] = 0;
      coef[j] = static_cast<float>(c);
    }
  }
  return 0;
}

void RDPAR(Unit& u, std::string_view name, const JOBSET& job, const DSETS& ds, const PHASES& ph, const ATOMS& at,
           const MODWAV& mw, const REFLS& rf, PARCOD& pc) {
  write(unit(6), "(/,2(/,2X,A))", {"Coding of variables:", "===================="});
  if (!open_old(u, name)) stop(" Cannot open PARAMETER file\n" + open_failure());
  pc.NLIST = 0;
  Reader rd{{job, ds, ph, at, mw, rf, pc}, u};
  rd.watch_skipped();
  current = Where{std::string(file_name(u)), 0, 0, nullptr};
  struct Forget {
    ~Forget() { current = Where{}; }
  } forget;
  const int ndset = std::clamp(job.NDSET, 0, MAXDS);
  for (rd.k = 1; rd.k <= ndset; ++rd.k) {
    rd.atom0 = 0;
    const int nph = std::clamp(ds.NPHASE(rd.k), 0, MAXPH);
    for (rd.p = 1; rd.p <= nph; ++rd.p) {
      if (rd.p > 1) rd.atom0 += ph.NATOM(rd.p - 1);
      rd.natom = std::max(0, std::min(ph.NATOM(rd.p), MAXAT - rd.atom0));
      rd.block();
    }
  }
  // A block beyond the INPUT file's data sets and phases is not read.
  if (rd.seek("TIT", NO_STOP, 0) < RDEOF)
    write(unit(6), "(/,2X,A,I4,A,/,2X,A)",
          {"WARNING: line ", rd.nline, " of the PARAMETER file begins a block that is not read:",
           "the INPUT file has no more data sets or phases"});
  pc.NVAR = rd.nvar;
  if (pc.NVAR > MAXPAR) {
    begin_message();
    write(unit(6), "(/,2X,A,I4,A)", {"Only ", MAXPAR, " parameters are allowed"});
    write(unit(6), "(2X,I4,A)", {pc.NVAR, " parameters are used"});
    stop();
  }
  write(unit(6), "(/,2X,I4,A)", {pc.NVAR, pc.NVAR == 1 ? " parameter is adjusted" : " parameters are adjusted"});
  close(u);
}

}  // namespace zorvel
