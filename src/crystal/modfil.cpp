#include "crystal/modfil.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "common/explst.h"
#include "common/rdtag.h"
#include "common/rewrite.h"
#include "common/stop.h"

namespace zorvel {

namespace {

constexpr int NFMOD = 200;          // field limit of every modulation-file line
constexpr int RANGE_MAX = 11000;    // entries of one "a_b" field: both ends have at most four characters
constexpr double DEG = 0.017453292;  // radians per degree

// The fields of the line last read.
struct Fields {
  int n = 0;
  std::array<float, NFMOD> val{};
  std::array<FieldText, NFMOD> txt{};
};

struct ModReader {
  Unit& u;
  const std::string& name;
  int nline = 0;
  Fields f;

  TagLine info{};
  int status = 0;

  int seek(const char* tag, const char* stp, int mode) {
    status = mode;
    RDTAG(u, tag, stp, f.val, f.txt, NFMOD, f.n, nline, status, &info);
    return status;
  }
};

// ---- the messages of RDMOD; each ends the run ----

// The reader of the file being read, for the line that says where.
const ModReader* current = nullptr;

// The second line of a message: the line found and its text, or where the
// search for a missing line ended.
void where() {
  if (!current) return;
  if (current->status == RDEOF && current->nline == 0) {
    write(unit(6), "(2X,2A)", {current->name, ": the file is empty"});
    return;
  }
  if (current->status == RDEOF) {
    write(unit(6), "(2X,2A,I4)", {current->name, ": the search reached the end of the file after line ", current->nline});
    return;
  }
  std::string_view t = current->info.text;
  if (t.size() > 70) t = t.substr(0, 70);
  write(unit(6), "(2X,A,A,I4,2A)", {current->name, ", line ", current->nline, ": ", t});
}

[[noreturn]] void fail(const std::string& name, const char* fmt) {
  begin_message();
  write(unit(6), fmt, {name});
  where();
  stop();
}

[[noreturn]] void fail(const std::string& name, const char* fmt, int n) {
  begin_message();
  write(unit(6), fmt, {name, n});
  where();
  stop();
}

[[noreturn]] void fail(const std::string& name, const char* fmt, int n, int m) {
  begin_message();
  write(unit(6), fmt, {name, n, m});
  where();
  stop();
}

// Expands the first n fields of a "BAS>" or "PAR>" line field by field, so
// that a list of any length is counted before it is stored; returns false
// when it holds more than room entries (out then holds the first room).
// Field i expanded on its own into `one` (a range has at most RANGE_MAX
// entries); returns the count.
int expand_field(const Fields& f, int i, std::array<int, RANGE_MAX>& one) {
  return EXPLST(std::span(f.txt.data() + i, 1), std::span(f.val.data() + i, 1), 1, one);
}

bool expand(const Fields& f, int n, std::span<int> out, int& count) {
  static std::array<int, RANGE_MAX> one;
  count = 0;
  for (int i = 0; i < n; ++i) {
    const int m = expand_field(f, i, one);
    for (int j = 0; j < m; ++j) {
      if (count == static_cast<int>(out.size())) return false;
      out[count++] = one[j];
    }
  }
  return true;
}

// |e| without overflow (a field may read as the most negative integer).
int magnitude(int e) { return e == INT_MIN ? INT_MAX : e < 0 ? -e : e; }

bool listed(const int* list, int n, int v) {
  for (int i = 0; i < n; ++i)
    if (list[i] == v) return true;
  return false;
}

}  // namespace

std::string modulation_file_name(const Text4& atname) {
  std::string name;
  for (char c : atname.trim())
    if (c != ' ' && c != '\0') name += c;
  return name + ".mod";
}

double ABSVAL(const double v[3], const float cell[6], int mode) {
  double x[3];
  for (int i = 0; i < 3; ++i) {
    if (mode == 0)
      x[i] = v[i] * static_cast<double>(cell[i]);
    else if (mode == 1)
      x[i] = v[i];
    else {
      write(unit(6), "(/,2X,A)", {"Error in function ABSVAL: unknown parameter."});
      stop();
    }
  }
  const double ca = std::cos(cell[3] * DEG), cb = std::cos(cell[4] * DEG), cg = std::cos(cell[5] * DEG);
  const double l2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + 2.0 * (x[0] * x[1] * cg + x[0] * x[2] * cb + x[1] * x[2] * ca);
  return l2 > 0.0 ? std::sqrt(l2) : 0.0;
}

void RDMOD(Unit& u, int a, const Text4& atname, const float atpar[3], const float cell[6], MODWAV& mw) {
  const std::string name = modulation_file_name(atname);
  mw.NWAVE(a) = 0;
  if (!exists(name)) return;
  write(unit(6), "(/,/,2X,A,A,3X,A,3F8.4)", {"Atom: ", atname, "x =  ", atpar[0], atpar[1], atpar[2]});
  if (!open_state(u, name)) {
    begin_message();
    write(unit(6), "(A,A)", {" Error: Cannot open file ", name});
    stop(open_failure());
  }
  // Static: large, and the PAR line is kept while the later lines are read.
  static Fields par;
  static std::array<int, RANGE_MAX> list;
  ModReader rd{u, name, 0, {}};
  current = &rd;
  struct Forget {
    ~Forget() { current = nullptr; }
  } forget;

  if (rd.seek("TIT", "eee", 0) == RDEOF) fail(name, "(/,2X,'Error in file ',A,': title is missing')");

  if (rd.seek("BAS", "eee", 1) == RDEOF)
    fail(name, "(/,2X,'Error in file ',A,': line \"BAS> ...\" is missing')");
  const std::string what = "modulation file " + name;
  const int bas_line = rd.nline;
  const std::string bas_text = rd.info.text;
  check_list(what, rd.nline, rd.f.txt, std::min(rd.f.n, NFMOD));
  int bas[MAXBV];
  int nbas = 0;
  if (!expand(rd.f, std::min(rd.f.n, NFMOD), bas, nbas))
    fail(name, "(/,2X,'Error in file ',A,': to many base vectors selected')");

  if (rd.seek("PAR", "eee", 1) == RDEOF)
    fail(name, "(/,2X,'Error in file ',A,': line \"PAR> ...\" is missing')");
  check_list(what, rd.nline, rd.f.txt, std::min(rd.f.n, NFMOD));
  const int par_line = rd.nline;
  const std::string par_text = rd.info.text;
  par = rd.f;
  const int npar = std::min(par.n, NFMOD);
  // Every refined amplitude or phase must belong to a selected base vector.
  for (int i = 0; i < npar; ++i) {
    const int m = expand_field(par, i, list);
    for (int j = 0; j < m; ++j) {
      const int e = list[j];
      if (listed(bas, nbas, magnitude(e))) continue;
      if (e < 0)
        fail(name,
             "(/,2X,'Error in file ',A,': Phase of base vector ',I3,' could not be refined,',/,2X,'base vector "
             "not selected.')",
             magnitude(e));
      fail(name,
           "(/,2X,'Error in file ',A,': Amplitude of base vector ',I3,' could not be refined,',/,2X,'base vector "
           "not selected.')",
           e);
    }
  }

  // Positions up to the first MOD line.
  int npos = 0;
  for (;;) {
    const int st = rd.seek("POS", "MOD", 1);
    if (st == RDEOF) {
      begin_message();
      write(unit(6), "(/,2X,3A)", {"Error in file ", name, ". Data missing."});
      where();
      stop();
    }
    if (st == RDSTOP) break;
    if (npos == MAXPOS)
      fail(name, "(/,2X,'Error in file ',A,': to many positions, only ',I3,' are allowed')", MAXPOS);
    ++npos;
    if (rd.f.n != 7)
      fail(name,
           "(/,2X,'Error in file ',A,':',' wrong number of parameters, it should be 7,',/,24X,'line \"POS> ...\", "
           "position ',I3)",
           npos);
    check_numbers(what, rd.nline, rd.f.txt, 2, 7);
    for (int c = 1; c <= 3; ++c) {
      mw.POSXYZ(c, npos, a) = rd.f.val[c];
      mw.POSTV(c, npos, a) = rd.f.val[c + 3];
    }
  }
  mw.NPOS(a) = npos;
  write(unit(6), "(/,2X,2A)", {"Pos      x/a       y/b       z/c", "       t_x       t_y       t_z"});
  for (int n = 1; n <= npos; ++n)
    write(unit(6), "(2X,I3,2X,6F10.5)",
          {n, mw.POSXYZ(1, n, a), mw.POSXYZ(2, n, a), mw.POSXYZ(3, n, a), mw.POSTV(1, n, a), mw.POSTV(2, n, a),
           mw.POSTV(3, n, a)});

  // The MOD lines, the selected ones with their VEC lines.
  int nmod = 0;
  if (nbas > 0) {
    write(unit(6), "(/,2X,A,A)", {"Base vector  No.       u        phi", "     pos         p_abs          p_phase"});
    int st = rd.seek("MOD", "eee", 1);
    while (st != RDEOF) {
      ++nmod;
      if (rd.f.n != 6)
        fail(name,
             "(/,2X,'Error in file ',A,':',' wrong number of parameters, it should be 6,',/,24X,'line \"MOD> ...\", "
             "base vector ',I3)",
             nmod);
      check_numbers(what, rd.nline, rd.f.txt, 3, 6);
      if (!listed(bas, nbas, nmod)) {
        st = rd.seek("MOD", "eee", 1);
        continue;
      }
      // The label is written back into the file: a part cut to its
      // columns would change it there.
      if (rd.f.txt[0].trim().size() > 4 || rd.f.txt[1].trim().size() > 2)
        fail(name,
             "(/,2X,'Error in file ',A,': label in line \"MOD> ...\", base vector ',I3,' is longer than its 4 and "
             "2 characters')",
             nmod);
      const int w = ++mw.NWAVE(a);
      // The label's number is written back in three columns.
      const int labno = nearest_int(rd.f.val[2]);
      if (labno < -99 || labno > 999)
        fail(name,
             "(/,2X,'Error in file ',A,': label number in line \"MOD> ...\", base vector ',I3,' must lie in -99 to "
             "999')",
             nmod);
      write(TextBuf(mw.WVLABL(w, a)), "(A4,1X,A2,I3)",
            {std::string_view(rd.f.txt[0].c, 4), std::string_view(rd.f.txt[1].c, 2), labno});
      mw.WVBVNO(w, a) = nearest_int(rd.f.val[3]);
      mw.WVPAR(1, w, a) = rd.f.val[4];
      mw.WVPAR(2, w, a) = rd.f.val[5];
      mw.WVORD(w, a) = nmod;
      int j = 0;
      for (;;) {
        st = rd.seek("VEC", "MOD", 1);
        if (st == RDEOF || st == RDSTOP) break;
        ++j;
        if (rd.f.n != 7)
          fail(name,
               "(/,2X,'Error in file ',A,':',' wrong number of parameters, it should be 7,',/,21X,'line \"VEC> "
               "...\", position ',I2,', base vector ',I3)",
               j, w);
        check_numbers(what, rd.nline, rd.f.txt, 1, 7);
        const int p = nearest_int(rd.f.val[0]);
        if (p < 1 || p > MAXPOS)
          fail(name,
               "(/,2X,'Error in file ',A,': position ',I11,' in line \"VEC> ...\" is not between 1 and ',I3)", p,
               MAXPOS);
        const double d[3] = {rd.f.val[1], rd.f.val[2], rd.f.val[3]};
        const double len = ABSVAL(d, cell, 0);
        int deg[3];
        for (int c = 1; c <= 3; ++c) {
          mw.WVVEC(c, p, w, a) = len > 0.0 ? static_cast<float>(d[c - 1] / len) : 0.0f;
          mw.WVVEC(c + 3, p, w, a) = static_cast<float>(rd.f.val[c + 3] * DEG);
          deg[c - 1] = nearest_int(static_cast<float>(mw.WVVEC(c + 3, p, w, a) * 57.29578));
        }
        const float* e = mw.WVVEC.at(1, p, w, a);
        if (j == 1)
          write(unit(6), "(2X,A10,I6,1X,2F10.5,I6,2X,3F6.2,1X,3I4)",
                {mw.WVLABL(w, a), mw.WVBVNO(w, a), mw.WVPAR(1, w, a), mw.WVPAR(2, w, a), p, e[0], e[1], e[2],
                 deg[0], deg[1], deg[2]});
        else
          write(unit(6), "(39X,I6,2X,3F6.2,1X,3I4)", {p, e[0], e[1], e[2], deg[0], deg[1], deg[2]});
      }
      if (st == RDSTOP) st = rd.seek("MOD", "eee", 1);
    }
  }
  // The messages below name the line that holds the number.
  auto line_of = [&rd](int n, const std::string& text) {
    rd.nline = n;
    rd.info.text = text;
    rd.status = 1;
  };
  line_of(bas_line, bas_text);
  for (int i = 0; i < nbas; ++i)
    if (bas[i] < 1 || bas[i] > nmod)
      fail(name, "(/,2X,'Error in file ',A,': base vector ',I3,' in line \"BAS> ...\" is unknown')", bas[i]);
  close(u);
  line_of(par_line, par_text);

  // The refinement codes of the waves, the last entry of a wave counting.
  for (int i = 0; i < npar; ++i) {
    const int m = expand_field(par, i, list);
    for (int j = 0; j < m; ++j) {
      const int e = list[j];
      int w = 1;
      while (w <= mw.NWAVE(a) && mw.WVBVNO(w, a) != magnitude(e)) ++w;
      if (w > mw.NWAVE(a))
        fail(name, "(/,2X,'Error in file ',A,': base vector ',I3,' in line \"PAR> ...\" is unknown')", magnitude(e));
      mw.WVCODE(w, a) = e;
    }
  }
}

void WRMOD(Unit& in, Unit& out, int a, const Text4& atname, const MODWAV& mw, const FText<80>& inpfil) {
  const std::string name = modulation_file_name(atname);
  backup_copy(out, name, state_save_name(name, inpfil.trim()));
  write(unit(6), "(/,2X,A,A)", {"Writing on file ", name});
  // The old lines are those the run read at set-up (the save copy's bytes).
  if (!open_as_read(in, name)) {
    write(unit(6), "(/,2X,A,A)", {"Cannot open file ", name});
    stop();
  }
  try {
    open_new(out, name, nullptr, OutKind::REWRITE);
  } catch (const Stop&) {
    close(in);
    write(unit(6), "(/,2X,A,A)", {"Cannot open file ", name});
    throw;
  }
  LineCopy lines(in, out);
  LineBuilder b;
  // The MOD lines are counted from the "PAR>" line on, as RDMOD met them.
  static constexpr const char* heads[] = {"TIT", "BAS", "PAR"};
  int stage = 0;
  int k = 0;
  while (lines.next()) {
    if (stage < 3) {
      if (lines.tagged(heads[stage])) ++stage;
      lines.copy();
      continue;
    }
    if (!lines.tagged("MOD")) {
      lines.copy();
      continue;
    }
    ++k;
    int w = 1;
    while (w <= mw.NWAVE(a) && mw.WVORD(w, a) != k) ++w;
    if (w > mw.NWAVE(a)) {
      lines.copy();
      continue;
    }
    std::vector<std::string> old;  // its fields: the amplitude and phase as read are 5 and 6
    lines.drop_continuation(&old);
    // (A,A10,I7,7X,2F10.5); a label whose two-character part runs into its
    // number gets a blank between them, so that it reads back as two fields.
    const std::string_view label = mw.WVLABL(w, a).view();
    b.text("MOD> ");
    if (label[6] != ' ' && label[7] != ' ') {
      b.text(label.substr(0, 7));
      b.skip(1);
      b.text(label.substr(7));
    } else {
      b.text(label);
    }
    b.integer(7, mw.WVBVNO(w, a));
    b.skip(7);
    for (int i = 1; i <= 2; ++i)
      b.real('F', 10, 5, mw.WVPAR(i, w, a), old.size() == 6 ? std::string_view(old[3 + i]) : std::string_view());
    if (!b.finite()) {
      write(unit(6), "(/,2X,'Error: file ',A,' not written, a value of base vector ',I3,' is not a number')",
            {name, mw.WVBVNO(w, a)});
      stop();
    }
    b.write_to(out);
  }
  report_wider(name, b.wider());
  close(in);
  close(out);
}

}  // namespace zorvel
