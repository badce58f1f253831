#include "job/newinp.h"

#include <string>
#include <vector>

#include "common/rdtag.h"
#include "common/rewrite.h"
#include "common/stop.h"

namespace zorvel {

namespace {

// Where a replaced line stands, for the messages: a data-set line (p 0), a
// phase line, or the line of an atom.
struct Where {
  const char* tag;
  int p = 0;
  int k = 0;
  const Text4* atom = nullptr;
};

// A NaN or infinity has no field: the old INPUT file stays.
[[noreturn]] void not_a_number(const Where& at) {
  if (at.atom)
    write(unit(6), "(/,2X,'Error: new INPUT file not written, a value of atom ',A,' is not a number')",
          {*at.atom});
  else
    write(unit(6),
          "(/,2X,'Error: new INPUT file not written, a value of line \"',A3,'> ...\" is not a number, data set ',"
          "I2)",
          {at.tag, at.k});
  stop();
}

// The INPUT file changed since it was read: the old one stays.
[[noreturn]] void not_found(const char* tag) {
  write(unit(6), "(/,2X,'Error: new INPUT file not written, line \"',A3,'> ...\" is missing in the save file')",
        {tag});
  stop();
}

struct Writer {
  LineCopy lines;
  Unit& out;
  LineBuilder b;
  std::vector<std::string> old;  // the data fields of the line replaced

  // Copies the lines up to the next one tagged `tag`, which is replaced: it
  // and its continuation lines are read, their fields kept for the values
  // that nothing moved.
  void find(const char* tag) {
    while (lines.next()) {
      if (lines.tagged(tag)) {
        lines.drop_continuation(&old);
        return;
      }
      lines.copy();
    }
    not_found(tag);
  }
  // The text of data field i (from 1) of the line replaced.
  std::string_view field(int i) const {
    return i >= 1 && i <= static_cast<int>(old.size()) ? std::string_view(old[i - 1]) : std::string_view();
  }
  // Writes the physical line built so far.
  void end_line(const Where& at) {
    if (!b.finite()) not_a_number(at);
    b.write_to(out);
  }

  // n values from data field `first` on.
  void reals(int first, int n, const float* v, char kind, int w, int d, int pre = 1, int post = 0) {
    for (int i = 0; i < n; ++i) {
      b.skip(pre);
      b.real(kind, w, d, v[i], field(first + i));
      b.skip(post);
    }
  }
};

void data_set_lines(Writer& wr, const Records& r, int k) {
  const DSETS& ds = r.ds;
  LineBuilder& b = wr.b;
  if (ds.BKGCOD(k) == 0) {
    const Where at{"BAC", 0, k};
    wr.find(at.tag);
    b.text("BAC> ");  // (A,6(F10.2,1X))
    wr.reals(1, 6, ds.DSPAR.at(4, k), 'F', 10, 2, 0, 1);
    wr.end_line(at);
  }
  {
    const Where at{"WVL", 0, k};
    wr.find(at.tag);
    b.text("WVL> ");  // (A,2(F10.6,1X),F9.5)
    wr.reals(1, 2, ds.WAVE.at(1, k), 'F', 10, 6, 0, 1);
    wr.reals(3, 1, ds.WRATIO.at(2, k), 'F', 9, 5, 0);
    wr.end_line(at);
  }
  {
    const Where at{"THE", 0, k};
    wr.find(at.tag);
    b.text("THE> ");  // (A,4(1X,F9.5),1X,2(1X,G11.4))
    const float range[4] = {ds.TTHMIN(k), ds.TTHMAX(k), ds.STEP(k), ds.DSPAR(1, k)};
    wr.reals(1, 4, range, 'F', 9, 5);
    b.skip(1);
    wr.reals(5, 2, ds.DSPAR.at(2, k), 'G', 11, 4);
    wr.end_line(at);
  }
}

void phase_lines(Writer& wr, const Records& r, int p, int k) {
  const PHASES& ph = r.ph;
  LineBuilder& b = wr.b;
  const float* par = ph.PHPAR.at(1, p, k);  // par[i - 1] is PHPAR(i)
  auto line = [&](const char* tag, auto body) {
    const Where at{tag, p, k};
    wr.find(tag);
    b.text(std::string(tag) + "> ");
    body();
    wr.end_line(at);
  };
  line("MET", [&] { wr.reals(1, 6, ph.PHCELL.at(1, p, k), 'F', 9, 5); });  // (A,6(1X,F9.5))
  if (ph.PHKIND(p) == 1) line("WAV", [&] { wr.reals(1, 3, par + 10, 'F', 9, 5); });  // (A,3(1X,F9.5))
  line("PRO", [&] {  // (A,1X,G10.4,4(1X,F9.5))
    wr.reals(1, 1, par + 3, 'G', 10, 4);
    wr.reals(2, 1, par + 4, 'F', 9, 5);
    wr.reals(3, 3, par + 7, 'F', 9, 5);
  });
  line("ETA", [&] {  // (A,1X,F9.5,2(1X,G11.4))
    wr.reals(1, 1, par, 'F', 9, 5);
    wr.reals(2, 2, par + 1, 'G', 11, 4);
  });
  line("ASY", [&] { wr.reals(1, 4, par + 19, 'F', 9, 5); });  // (A,4(1X,F9.5))
  if (r.job.JOBTYP == 1)
    line("PRE", [&] {  // (A,2(1X,F9.5),3(1X,F8.3))
      wr.reals(1, 2, par + 5, 'F', 9, 5);
      wr.reals(3, 3, ph.POVEC.at(1, p, k), 'F', 8, 3);
    });
}

// An atom line: two physical lines, three for a magnetic phase, joined by
// continuation marks.
void atom_line(Writer& wr, const Records& r, int p, int a) {
  const ATOMS& at = r.at;
  LineBuilder& b = wr.b;
  const Where where{"ATO", p, 1, &at.ATNAME(a)};
  const float* par = at.ATPAR.at(1, a);
  wr.find("ATO");
  // (A,A4,1X,A4,1X,I7,5(1X,F8.5),A)
  b.text("ATO> ");
  b.text(at.ATNAME(a).view());
  b.skip(1);
  b.text(at.ATSCAT(a, 1).view());
  b.skip(1);
  // The multiplicity is never refined: the number read, when dividing it by
  // the cards and multiplying it back gives the value held (a fraction
  // need not come back to its last bit).
  const float mult = at.ATMULT(a);
  const std::string_view text = wr.field(3);
  const int nsym = r.sym.NSYM(p);
  float was = 0.0f;
  const bool as_read = read_number(text, was) &&
                       (nsym >= 1 ? was / static_cast<float>(nsym) * static_cast<float>(nsym) : was) == mult;
  if (as_read)
    b.number_text(7, text);
  else
    b.real('I', 7, 0, mult);
  wr.reals(4, 5, par, 'F', 8, 5);
  b.text(" \\");
  wr.end_line(where);
  // (4X,6(1X,F8.5)), magnetic (4X,6(1X,F8.5),A,/,4X,3(1X,F8.5))
  b.skip(4);
  wr.reals(9, 6, par + 5, 'F', 8, 5);
  if (r.ph.PHKIND(p) == 2) {
    b.text(" \\");
    wr.end_line(where);
    b.skip(4);
    wr.reals(15, 3, par + 11, 'F', 8, 5);
  }
  wr.end_line(where);
}

}  // namespace

void NEWINP(Unit& in, Unit& out, const Records& r) {
  write(unit(6), "(/,2X,A)", {"Creating a new INPUT file."});
  // The old lines are those the run read (the save copy's bytes), whatever
  // lies on disk now.
  if (!open_as_read(in, r.job.INPFIL.trim())) stop(" Cannot open INPUT file");
  open_new(out, r.job.INPFIL.trim(), " Cannot open OUPUT file", OutKind::REWRITE);
  Writer wr{LineCopy(in, out), out, {}, {}};
  for (int k = 1; k <= r.job.NDSET; ++k) {
    data_set_lines(wr, r, k);
    int before = 0;  // atoms of the phases before p
    for (int p = 1; p <= r.ds.NPHASE(k); ++p) {
      phase_lines(wr, r, p, k);
      if (k == 1 && r.job.JOBTYP == 1)
        for (int n = 1; n <= r.ph.NATOM(p); ++n) atom_line(wr, r, p, before + n);
      before += r.ph.NATOM(p);
    }
  }
  wr.lines.copy_rest();
  report_wider(r.job.INPFIL.trim(), wr.b.wider());
  close(in);
  close(out);
}

}  // namespace zorvel
