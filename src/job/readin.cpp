// The INPUT file reader, first half: the file as a whole, the global lines
// "INI>", "FIT>", "PAR>" and the data-set lines up to "COR>"; the line search
// and the messages shared with the phase half (readin_phase.cpp).
#include "job/readin.h"

#include <optional>
#include <string>

#include "common/stop.h"
#include "job/outnam.h"
#include "job/readin_lines.h"
#include "refine/profil.h"

namespace zorvel {

namespace readin {

namespace {

// Whether job type jt reads lines of this tag somewhere in the file; 0 is
// the search for "INI>", before the job type is known. nullopt: a tag the
// INPUT file does not know.
std::optional<bool> read_by(int jt, std::string_view tag) {
  // Pairs a three-letter tag with the job types that read it. A tag missing from the table is one
  // the INPUT file does not know.
  struct Tag {
    const char* tag;
    unsigned jobs;  // bit j: read in job type j
  };
  // Under the bit rule, ALL sets bits 1 to 5, REF bits 1 and 5, SF bits 1 to 3 and SHAPE bits 1, 2
  // and 5. Bit 0 is never set, so job type 0 is answered by the range test below.
  constexpr unsigned ALL = 0x3e, REF = 0x22, SF = 0x0e, SHAPE = 0x26;
  // Searched in order, and tags must match in full, so callers pass only the first three
  // characters of a line.
  static constexpr Tag TAGS[] = {
      {"INI", ALL}, {"FIT", REF}, {"PAR", REF}, {"TIT", ALL},   {"COD", ALL}, {"DAT", REF},
      {"EXC", REF}, {"BAC", ALL}, {"SCL", REF}, {"WVL", ALL},   {"THE", ALL}, {"SCA", SF},
      {"COR", ALL}, {"PHS", ALL}, {"SPG", ALL}, {"SYM", ALL},   {"INT", 0x20}, {"MET", ALL},
      {"WAV", ALL}, {"PRO", ALL}, {"ETA", SHAPE}, {"ASY", SHAPE}, {"PRE", 0x06}, {"ATO", SF},
  };
  for (const Tag& t : TAGS)
    if (tag == t.tag) return jt < 1 || jt > 5 || (t.jobs >> jt & 1u) != 0;
  // A line whose first three characters match no tag, such as a misspelt tag or free text.
  return std::nullopt;
}

}  // namespace

// Installs the per-line callback so that lines RDTAG passes over are warned about and remembered
// for missing_where.
Reader::Reader(Unit& in, Records& records) : u(in), r(records) {
  // Once per line: a line passed over is consumed by the search.
  info.skipped = [this](int n, std::string_view line) {
    // Empty lines are passed over silently.
    if (line.empty()) return;
    const std::optional<bool> read = read_by(r.job.JOBTYP, line.substr(0, 3));
    // A known tag that this job type never reads is passed silently, since one INPUT file may hold
    // the lines of several job types.
    if (read && !*read) return;  // a line of another job type
    // A passed line whose tag this job reads is recorded with the tag being sought and a found
    // line of 0, which seek fills in later. The list stops growing at 1000 entries, but the
    // warning is still written.
    if (read && passed.size() < 1000) passed.push_back({std::string(line.substr(0, 3)), n, sought, 0});
    // Both unknown tags and tags this job reads are warned about, with the text cut to 80
    // characters.
    write(unit(6), "(2X,A,I4,2A)", {"WARNING: line ", n, " of the INPUT file is not read: ", line.substr(0, 80)});
  };
}

// status goes into RDTAG carrying the mode (callers use 0 for a text line and 1 for a line of
// fields) and comes back as the result, which is RDEOF or RDSTOP when the tag is not found.
int Reader::seek(std::string_view tag, std::string_view stp, int mode) {
  status = mode;
  // sought is stored in every record the callback adds during this search.
  sought = std::string(tag);
  // Only the entries added by this search receive the found line.
  const std::size_t before = passed.size();
  RDTAG(u, tag, stp, val, txt, NFMAX, nfield, nline, status, &info);
  // On success, every line passed over gets the line where the sought tag was found. missing_where
  // uses this to tell an out-of-order line from a missing one.
  if (status != RDEOF && status != RDSTOP)
    for (std::size_t i = before; i < passed.size(); ++i) passed[i].found = nline;
  // Number faults are kept only when status is 1 after the search, and only for the nfield fields
  // that were read; all other entries are null.
  for (int i = 0; i < NFMAX; ++i) fault[i] = status == 1 && i < nfield ? field_fault(txt[i]) : nullptr;
  return status;
}

// i counts from 1, like the field numbers in the messages. The message joins the fault to the
// field's trimmed text.
void Reader::bad_number(int i) const {
  const std::string text = std::string(fault[i - 1]) + ": " + std::string(txt[i - 1].trim());
  line_error(nline, text.c_str());
}

// Echoes the line just found, cut to 80 characters, after a wrong field count.
void Reader::count_where() const {
  write(unit(6), "(2X,A,I4,A,I3,2A)",
        {"Line ", nline, " holds ", nfield, " fields: ", std::string_view(info.text).substr(0, 80)});
}

// Works from the records of passed lines and from the status of the latest seek.
void Reader::missing_where(std::string_view tag) const {
  // The line stands before the one an earlier search found: out of order.
  for (auto p = passed.rbegin(); p != passed.rend(); ++p) {
    // A found line of 0 marks a line passed by a search that itself failed, which says nothing
    // about order.
    if (p->tag != tag || p->found == 0) continue;
    write(unit(6), "(2X,3A,I4,3A,I4,A)",
          {"\"", tag, "> ...\" stands at line ", p->line, ", before \"", p->sought, "> ...\" of line ", p->found,
           ": the lines are out of order"});
    return;
  }
  // Otherwise the message says whether the search ended at a bounding tag or at the end of the
  // file.
  if (status == RDSTOP)
    write(unit(6), "(2X,3A,I4,2A)",
          {"Expected next: \"", tag, "> ...\"; the search stopped at line ", info.stop_line, ": ",
           std::string_view(info.text).substr(0, 60)});
  else
    write(unit(6), "(2X,3A,I4)",
          {"Expected next: \"", tag, "> ...\"; the search reached the end of the file after line ", nline});
}

// The file name is the text after the first '>', with leading blanks removed; a line without '>'
// gives an empty name. An overlong name stops with its length instead of being cut.
std::string_view Reader::name(int n) const {
  std::string_view d = info.text;
  const std::size_t gt = d.find('>');
  d = gt == std::string_view::npos ? std::string_view() : d.substr(gt + 1);
  while (!d.empty() && d.front() == ' ') d.remove_prefix(1);
  if (static_cast<int>(d.size()) > n) {
    const std::string text = "File name longer than " + std::to_string(n) + " characters (" +
                             std::to_string(d.size()) + "): " + std::string(d.substr(0, 60)) + " ...";
    line_error(nline, text.c_str());
  }
  // The length is checked on info.text, while the value returned comes from t(1, n).
  return t(1, n);
}

void Reader::text(std::string_view s) { write(unit(6), "(2X,A)", {s}); }

// The literal and the name are formatted into echo first, then written with WRLINE.
void Reader::name_line(std::string_view literal, std::string_view name) {
  write(TextBuf(echo), "(2A)", {literal, name});
  WRLINE(unit(6), echo);
}

// The six message helpers share one pattern. Each begins the message, names the tag with the data
// set or phase, then points either at where the search went (missing) or at the line found
// (count), and ends with stop.
void global_missing(const Reader& rd, const char* tag) {
  begin_message();
  write(unit(6), "(/,2X,'Error in INPUT file: Line \"',A3,'> ...\" is missing')", {tag});
  rd.missing_where(tag);
  stop();
}

// n is the field count the line should hold, printed with format I2.
void global_count(const Reader& rd, int n, const char* tag) {
  begin_message();
  write(unit(6),
        "(/,2X,'Error in INPUT file: wrong number of parameters,',' it should be ',I2,',',/,23X,'line \"',A3,'> "
        "...\"')",
        {n, tag});
  rd.count_where();
  stop();
}

void dset_missing(const Reader& rd, const char* tag, int k) {
  begin_message();
  write(unit(6), "(/,2X,'Error in INPUT file: Line \"',A3,'> ...\" is missing, data set ',I2)", {tag, k});
  rd.missing_where(tag);
  stop();
}

void dset_count(const Reader& rd, int n, const char* tag, int k) {
  begin_message();
  write(unit(6),
        "(/,2X,'Error in INPUT file: wrong number of parameters,',' it should be ',I2,',',/,23X,'line: \"',A3,'>"
        "...\", data set ',I2)",
        {n, tag, k});
  rd.count_where();
  stop();
}

void phase_missing(const Reader& rd, const char* tag, int p) {
  begin_message();
  write(unit(6), "(/,2X,'Error in INPUT file: Line \"',A3,'> ...\" is missing, phase ',I2)", {tag, p});
  rd.missing_where(tag);
  stop();
}

void phase_count(const Reader& rd, int n, const char* tag, int p) {
  begin_message();
  write(unit(6),
        "(/,2X,'Error in INPUT file: wrong number of parameters,',' it should be ',I2,',',/,23X,'line \"',A3,'> "
        "...\" , phase ',I2)",
        {n, tag, p});
  rd.count_where();
  stop();
}

void phdset_missing(const Reader& rd, const char* tag, int p, int k) {
  begin_message();
  write(unit(6),
        "(/,2X,'Error in INPUT file: Line \"',A3,'> ...\" is missing, phase ',I2,', data set ',I2)",
        {tag, p, k});
  rd.missing_where(tag);
  stop();
}

void phdset_count(const Reader& rd, int n, const char* tag, int p, int k) {
  begin_message();
  write(unit(6),
        "(/,2X,'Error in INPUT file: wrong number of parameters,',' it should be ',I2,',',/,23X,'line: \"',A3,'> "
        "...\", phase ',I2,', data set ',I2)",
        {n, tag, p, k});
  rd.count_where();
  stop();
}

// The line number and the text are written on two lines of unit 6 before the stop.
void line_error(int nline, const char* text) {
  write(unit(6), "(/,2X,A,I3,A,/,2X,A)", {"Error in INPUT file at line ", nline, ":", text});
  stop();
}

}  // namespace readin

namespace {

using namespace readin;

// A single required line of data set k in field mode with n fields.
void dset_fields(Reader& rd, const char* tag, int n, int k) {
  // The "TIT" bound makes a required line that is absent before the next data set's title count as
  // missing, instead of taking it from a later data set.
  const int st = rd.seek(tag, "TIT", 1);
  if (st == RDEOF || st == RDSTOP) dset_missing(rd, tag, k);
  // Too many fields stop here, just as too few do.
  if (rd.nfield != n) dset_count(rd, n, tag, k);
}

// A single required text line of data set k.
void dset_text(Reader& rd, const char* tag, int k) {
  // Text mode, so no field count is checked.
  const int st = rd.seek(tag, "TIT", 0);
  if (st == RDEOF || st == RDSTOP) dset_missing(rd, tag, k);
}

// "INI>": job type, number of data sets and output flags.
void read_ini(Reader& rd) {
  // job lives in the shared records, so once it is set, the JOBTYP it holds drives read_by and
  // every later branch.
  JOBSET& job = rd.r.job;
  // Only the end of the file counts as missing. "INI>" is sought before the job type is known, so
  // every known tag passed on the way counts as read.
  if (rd.seek("INI", "eee", 1) == RDEOF) global_missing(rd, "INI");
  // The nine fields are stored in order as integers through iv.
  if (rd.nfield != 9) global_count(rd, 9, "INI");
  job.JOBTYP = rd.iv(1);
  job.NDSET = rd.iv(2);
  job.LSYMOP = rd.iv(3);
  job.LCORRM = rd.iv(4);
  job.LSCATT = rd.iv(5);
  job.WRTINP = rd.iv(6);
  job.CYCWID = rd.iv(7);
  job.WRTSHX = rd.iv(8);
  job.POFUNC = rd.iv(9);
  // Any other value would mean "no" without a word.
  for (const auto& [i, what] : {std::pair{6, "write the new INPUT file"}, std::pair{8, "write the SHELX instruction file"}})
    if (!(rd.v(i) == 0.0f || rd.v(i) == 1.0f))
      line_error(rd.nline, ("INI> field " + std::to_string(i) + " (" + what + ") must be 0 or 1: " +
                            std::string(rd.txt[i - 1].trim()))
                               .c_str());
}

// Checks JOBTYP and NDSET before any data set is read, then echoes the job's options to unit 6.
void echo_job(Reader& rd) {
  const JOBSET& job = rd.r.job;
  static constexpr const char* heading[] = {
      "====>  RIETVELD analysis for multiple data sets <====", "===> Pattern calculation <===",
      "===> Structure factors <===", "===> hkl-list <===", "===> Profile refinement <==="};
  const int jt = job.JOBTYP;
  // heading has five entries indexed by jt - 1, so this range test must come before the lookup.
  if (jt < 1 || jt > 5) {
    write(unit(6), "(/,2X,A)", {"Undefined JOBTYP"});
    stop();
  }
  write(unit(6), "(/,2X,A,/)", {heading[jt - 1]});
  // Types 1 and 5 refine. Only they read "FIT>", "PAR>" and the data file names.
  const bool refine = jt == 1 || jt == 5;
  // Every job type stores its data sets from 1 on: the tables hold MAXDS.
  if (job.NDSET > MAXDS) {
    write(unit(6), "(/,2X,A,I3)", {"The number of data sets must be lower or equal ", MAXDS});
    stop();
  }
  if (job.NDSET < 1) {
    write(unit(6), "(/,2X,A,I3)", {"The number of data sets must be greater or equal ", 1});
    stop();
  }
  if (refine) {
    write(unit(6), "(2X,A,I4)", {"Number of data sets = ", job.NDSET});
    if (job.LCORRM == 1) rd.text("Output correlation matrix");
    if (job.WRTINP == 1) rd.text("Generate new input file");
    rd.text(job.CYCWID == 0 ? "Number of columns in CYCLE file = 80" : "Number of columns in CYCLE file = 132");
  }
  // The scattering output flag is echoed only for types 1 to 3.
  if (jt <= 3 && job.LSCATT == 1) rd.text("Output scattering lengths and coefficients");
  if (job.LSYMOP == 1) rd.text("Output symmetry cards");
  if (job.WRTSHX == 1) rd.text("Generate SHELX instruction file");
  rd.text(job.POFUNC == 0 ? "Pref. orientation function: Rietveld (1969)"
                          : "Pref. orientation function: Dollase (1986)");
}

// "FIT>": cycles, convergence factor and the eight relaxation factors.
void read_fit(Reader& rd) {
  JOBSET& job = rd.r.job;
  if (rd.seek("FIT", "eee", 1) == RDEOF) global_missing(rd, "FIT");
  // The ten fields are the cycle count, EPS, and RELAX(1) to RELAX(8) taken from fields 3 to 10.
  if (rd.nfield != 10) global_count(rd, 10, "FIT");
  job.NCYCLE = rd.iv(1);
  // A negative count would run no cycle without a word.
  if (job.NCYCLE < 0) line_error(rd.nline, "The number of cycles must not be negative");
  // The cycle count is bounded by MAXPAR.
  if (job.NCYCLE > MAXPAR) {
    write(unit(6), "(/,2X,A,I4)", {"The number of cycles must be lower or equal to ", MAXPAR});
    stop();
  }
  job.EPS = rd.v(2);
  // Field 2 + i fills RELAX(i), so field 3 gives RELAX(1) and field 10 gives RELAX(8).
  for (int i = 1; i <= 8; ++i) job.RELAX(i) = rd.v(2 + i);
  write(unit(6), "(/,2X,A,I4)", {"Number of cycles = ", job.NCYCLE});
  write(unit(6), "(2X,A,F6.1)", {"EPS-value = ", job.EPS});
  write(unit(6),
        "(/,2X,'Relaxation factors  - ',/,2X,'for coordinates, iso.temp. factors, occupancies  : ',F5.2,/,2X,"
        "'for anisotropic temperature factors,               ',/,2X,'    magnetic moments and modulation "
        "parameters   : ',F5.2,/,2X,'for full-width-at-half-maximum parameters        : ',F5.2,/,2X,'for scale "
        "factors, overall temperature factors,    ',/,2X,'    preferred orientation correction parameters    "
        "',/,2X,'    and integrated intensities                   : ',F5.2,/,2X,'for lattice constants and wave "
        "vector components : ',F5.2,/,2X,'for peak shape function and asymmetry parameters : ',F5.2,/,2X,'for "
        "zeropoint, peak shift corr. and wavelength   : ',F5.2,/,2X,'for background function parameters          "
        "     : ',F5.2)",
        {job.RELAX(1), job.RELAX(2), job.RELAX(3), job.RELAX(4), job.RELAX(5), job.RELAX(6), job.RELAX(7),
         job.RELAX(8)});
}

// "PAR>": the PARAMETER file name.
void read_par(Reader& rd) {
  JOBSET& job = rd.r.job;
  // Text mode: the name follows the tag on the same line and may hold up to 80 characters.
  if (rd.seek("PAR", "eee", 0) == RDEOF) global_missing(rd, "PAR");
  job.PARFIL.set(rd.name(80));
  write_free(unit(6));
  rd.name_line("  PARAMETER file: ", job.PARFIL.view());
}

// "COD>": the data set's codes, heading and the echo of its settings.
void read_cod(Reader& rd, int k) {
  DSETS& ds = rd.r.ds;
  const int jt = rd.r.job.JOBTYP;
  const bool refine = jt == 1 || jt == 5;
  // The eleven integer codes are stored for data set k in field order.
  dset_fields(rd, "COD", 11, k);
  ds.GEOM(k) = rd.iv(1);
  ds.NPHASE(k) = rd.iv(2);
  ds.PKSHAP(k) = rd.iv(3);
  ds.LREFL(k) = rd.iv(4);
  ds.LMERGE(k) = rd.iv(5);
  ds.BKGCOD(k) = rd.iv(6);
  ds.SCLMOD(k) = rd.iv(7);
  ds.LSTIOB(k) = rd.iv(8);
  ds.WRTHKL(k) = rd.iv(9);
  ds.WRTKOF(k) = rd.iv(10);
  ds.OWNREF(k) = rd.iv(11);
  const int geom = ds.GEOM(k);
  // RADTYP is set before the range test: 2 for geometry 5 (the neutron case in the heading below)
  // and 1 otherwise.
  ds.RADTYP(k) = geom == 5 ? 2 : 1;
  if (geom < 1 || geom > 6) {
    write(unit(6), "(/,2X,A,I2)", {"Unknown data typ for data set ", k});
    stop();
  }
  if (geom == 5)
    write(unit(6), "(/,/,2X,A,I2,A,/,2X,A)", {"Data set ", k, ": neutron data", "========================="});
  else
    write(unit(6), "(/,/,2X,A,I2,A,/,2X,A)", {"Data set ", k, ": X-ray data", "======================="});
  write(unit(6), "(/,2X,A,A,/)", {"Title: ", ds.DSTITL(k)});
  static constexpr const char* geometry[] = {
      "Guinier geometry (transmission)", "Guinier geometry (film)",    "Bragg-Brentano for X-ray",
      "Bragg-Brentano for synchrotron",  "Debye-Scherrer for neutron", "Guinier geometry (reflection)"};
  // geometry is indexed by geom - 1, which is valid once the 1 to 6 test has passed.
  rd.text(geometry[geom - 1]);
  if (ds.NPHASE(k) > MAXPH) {
    write(unit(6), "(/,2X,A,I2)", {"Number of phases must be < ", MAXPH + 1});
    stop();
  }
  // Phases are defined by data set 1: a data set has at least one and none
  // that data set 1 lacks.
  if (ds.NPHASE(k) < 1) {
    write(unit(6), "(/,2X,A,I2)", {"Number of phases must be > ", 0});
    stop();
  }
  // Example: with NPHASE(1) = 2, a data set 2 with 3 phases stops with "must be < 3".
  if (k > 1 && ds.NPHASE(k) > ds.NPHASE(1)) {
    write(unit(6), "(/,2X,A,I2)", {"Number of phases must be < ", ds.NPHASE(1) + 1});
    stop();
  }
  write(unit(6), "(2X,A,I2)", {"Number of phases =  ", ds.NPHASE(k)});
  // The peak shape is checked only for types 1, 2 and 5. PKNAME is indexed by ps - 1 after the 1
  // to 9 test.
  if (jt == 1 || jt == 2 || jt == 5) {
    const int ps = ds.PKSHAP(k);
    if (ps < 1 || ps > 9) {
      write(unit(6), "(2X,A,I2)", {"Unknown peak shape function no. ", ps});
      stop();
    }
    FText<23> name;
    name.set(PKNAME[ps - 1]);
    write(unit(6), "(2X,A,A)", {"Peak shape function: ", name});
  }
  if (ds.LREFL(k) != 0 && jt != 4) rd.text("Print reflection list");
  if (ds.LMERGE(k) != 0) rd.text("Print merged reflection list");
  if (refine) {
    // Only refinements check the background code; any code other than 0, 1 or 2 stops. Other job
    // types keep the code unchecked.
    switch (ds.BKGCOD(k)) {
      case 0: rd.text("Background fitting"); break;
      case 1: rd.text("Background data from background data file"); break;
      case 2: rd.text("Background data from data file"); break;
      default:
        rd.text("Unknown background code");
        stop();
    }
  }
  if (ds.LSTIOB(k) != 0 && refine) rd.text("Output structure factors");
  if (ds.WRTHKL(k) != 0 && (jt == 1 || jt == 2 || jt == 5)) rd.text("Generate file with reflection list");
  if (jt == 1 && ds.WRTKOF(k) != 0) rd.text("Generate file with structure factors");
  if (jt == 5 && ds.OWNREF(k) == 1) rd.text("Generate reflections");
}

// "EXC>" lines (up to the "BAC>" line) and the "BAC>" line.
void read_background(Reader& rd, int k) {
  DSETS& ds = rd.r.ds;
  const int jt = rd.r.job.JOBTYP;
  const bool refine = jt == 1 || jt == 5;
  // Code 0 fits the background: refinements first list the excluded regions, then every job type
  // reads the six "BAC>" parameters. Any other code reads a background file name, and only in
  // refinements.
  if (ds.BKGCOD(k) == 0) {
    if (refine) {
      int n = 0;
      for (;;) {
        // "BAC" bounds the list, so RDSTOP ends it without error, and the "BAC>" line is then
        // sought by dset_fields.
        const int st = rd.seek("EXC", "BAC", 1);
        if (st == RDSTOP) break;
        // Reaching the end of the file without a "BAC>" line gives a message that names "EXC".
        if (st == RDEOF) dset_missing(rd, "EXC", k);
        if (rd.nfield != 2) dset_count(rd, 2, "EXC", k);
        // Swapped limits would exclude nothing.
        if (rd.v(1) > rd.v(2)) {
          const std::string text = "Excluded region starts above its end (from, to): " + rd.info.text.substr(0, 60);
          line_error(rd.nline, text.c_str());
        }
        // The test comes before the increment, so MAXEXC regions are stored and the next one
        // stops.
        if (n == MAXEXC) {
          write(unit(6), "(2X,A,I3,/,2X,A,I3,A)",
                {"Number of excluded regions > ", MAXEXC, "Only ", MAXEXC, " are allowed"});
          stop();
        }
        ++n;
        ds.EXCL(1, n, k) = rd.v(1);
        ds.EXCL(2, n, k) = rd.v(2);
        write(unit(6), "(2X,A,2F10.4)", {"Excluded region = ", ds.EXCL(1, n, k), ds.EXCL(2, n, k)});
      }
      // NEXCL counts the stored regions and is 0 when the data set lists none.
      ds.NEXCL(k) = n;
      if (n == 0) rd.text("No excluded regions");
    }
    dset_fields(rd, "BAC", 6, k);
    // Fields 1 to 6 go to DSPAR(4..9), next to the zero point and peak-shift terms that read_the
    // puts in DSPAR(1..3).
    for (int i = 1; i <= 6; ++i) ds.DSPAR(3 + i, k) = rd.v(i);
    write(unit(6), "(2X,A,6F8.2)",
          {"Background parameters = ", ds.DSPAR(4, k), ds.DSPAR(5, k), ds.DSPAR(6, k), ds.DSPAR(7, k),
           ds.DSPAR(8, k), ds.DSPAR(9, k)});
  } else if (refine) {
    // Text mode, as for the "DAT>" line.
    dset_text(rd, "BAC", k);
    ds.BKGFNM(k).set(rd.name(80));
    rd.name_line("  Background data file: ", ds.BKGFNM(k).view());
  }
}

// "WVL>": the two wavelengths and the intensity ratio.
void read_wvl(Reader& rd, int k) {
  DSETS& ds = rd.r.ds;
  dset_fields(rd, "WVL", 3, k);
  // Negative wavelengths stop, while the second wavelength may be 0.
  if (rd.v(1) < 0.0f || rd.v(2) < 0.0f) line_error(rd.nline, "Wavelengths must be greater or equal zero");
  // Every job type places reflections by the first wavelength.
  if (rd.v(1) == 0.0f) line_error(rd.nline, "The first wavelength must be greater than zero");
  ds.WAVE(1, k) = rd.v(1);
  // DSPAR(10) holds the first wavelength alongside WAVE(1, k).
  ds.DSPAR(10, k) = rd.v(1);
  ds.WAVE(2, k) = rd.v(2);
  // The division follows both checks, so v(1) is above 0. Example: 1.5444 / 1.5406 gives about
  // 1.00247, and a second wavelength of 0 gives 0.
  ds.WAVRAT(k) = static_cast<float>(double(rd.v(2)) / rd.v(1));
  // WRATIO holds the weights of the two lines: 1 for the first and field 3 for the second.
  ds.WRATIO(1, k) = 1.0f;
  ds.WRATIO(2, k) = rd.v(3);
  write(unit(6), "(/,2X,A,F10.6,A,F10.6,A,F10.6)",
        {"The wavelengths are ", ds.WAVE(1, k), " and ", ds.WAVE(2, k), " with a ratio of ", ds.WRATIO(2, k)});
}

// "THE>": 2-theta window and step (checked where no data file gives them),
// zero point and peak-shift terms.
void read_the(Reader& rd, int k) {
  DSETS& ds = rd.r.ds;
  const int jt = rd.r.job.JOBTYP;
  dset_fields(rd, "THE", 6, k);
  ds.TTHMIN(k) = rd.v(1);
  ds.TTHMAX(k) = rd.v(2);
  ds.STEP(k) = rd.v(3);
  ds.DSPAR(1, k) = rd.v(4);
  ds.DSPAR(2, k) = rd.v(5);
  ds.DSPAR(3, k) = rd.v(6);
  // Only types 2 to 4 check the window and step, since no data file supplies them there.
  // Refinements store them here unchecked.
  if (jt >= 2 && jt <= 4) {
    if (ds.TTHMIN(k) < 0.0f) line_error(rd.nline, "2-theta minimum must be greater or equal zero");
    // The test is written as !(max > min), so equal limits stop as well.
    if (!(ds.TTHMAX(k) > ds.TTHMIN(k))) line_error(rd.nline, "2-theta maximum must be greater than 2-theta minimum");
    if (ds.STEP(k) <= 0.0f) line_error(rd.nline, "Stepwidth must be greater or equal zero");
    write(unit(6), "(2X,A,2F10.5,2X,A,F10.5)",
          {"2-theta region : ", ds.TTHMIN(k), ds.TTHMAX(k), ", with a stepwidth of ", ds.STEP(k)});
  }
  write(unit(6), "(/,2X,A,F10.5)", {"Zeropoint = ", ds.DSPAR(1, k)});
  write(unit(6), "(2X,A,1X,G10.3,2X,G10.3)", {"Peak-shift parameters = ", ds.DSPAR(2, k), ds.DSPAR(3, k)});
}

// "COR>": the eight correction values.
void read_cor(Reader& rd, int k) {
  DSETS& ds = rd.r.ds;
  const int jt = rd.r.job.JOBTYP;
  // The job types that compute profiles, the same set read_cod uses for the peak shape.
  const bool shape = jt == 1 || jt == 2 || jt == 5;
  dset_fields(rd, "COR", 8, k);
  ds.CONBKG(k) = rd.v(1);
  ds.PKBASE(k) = rd.v(2);
  ds.MONANG(k) = rd.v(3);
  ds.MUR(k) = rd.v(4);
  ds.ASYLIM(k) = rd.v(5);
  ds.YOFFS(k) = rd.v(6);
  ds.ANAANG(k) = rd.v(7);
  ds.SIGTTH(k) = rd.v(8);
  write_free(unit(6));
  if (shape) write(unit(6), "(2X,'Base of peak = 2 * Fwhm *',F5.2)", {ds.PKBASE(k)});
  // For geometry 4 (Bragg-Brentano for synchrotron in read_cod's table), field 3 is read as
  // polarisation K and field 7 is echoed as the analyser angle. Other geometries echo field 3 as
  // the monochromator angle.
  if (ds.GEOM(k) == 4) {
    write(unit(6), "(2X,'Polarisation parameter K = ',F8.4)", {ds.MONANG(k)});
    // K is the fraction of the beam polarised in the diffraction plane: a
    // value outside 0..1 makes the factors of high angles negative.
    if (!(ds.MONANG(k) >= 0.0f && ds.MONANG(k) <= 1.0f))
      line_error(rd.nline, "Polarisation parameter K (COR> field 3) must lie between 0 and 1");
    write(unit(6), "(2X,'Analysator angle = ',F8.4,' degrees')", {ds.ANAANG(k)});
  } else {
    write(unit(6), "(2X,'Monochromator angle = ',F8.4,' degrees')", {ds.MONANG(k)});
  }
  if (shape) {
    write(unit(6), "(2X,'Absorption correction (mu*R) = ',F8.4)", {ds.MUR(k)});
    write(unit(6), "(2X,'Asymmetry correction for angles less than ',F8.3,' degrees')", {ds.ASYLIM(k)});
  }
  if (jt == 1 || jt == 5)
    write(unit(6), "(2X,'Standard deviation of angular positions = ',F8.5,' degrees')", {ds.SIGTTH(k)});
}

// Reads one data set's lines in file order: TIT, COD, DAT, background, SCL, WVL, THE, types (types
// 1 to 3), COR, phases. Each seek only moves forward, so a line placed before its predecessor is
// passed over and later reported as out of order.
void read_data_set(Reader& rd, int k) {
  DSETS& ds = rd.r.ds;
  const int jt = rd.r.job.JOBTYP;
  const bool refine = jt == 1 || jt == 5;
  if (rd.seek("TIT", "eee", 0) == RDEOF) dset_missing(rd, "TIT", k);
  // The title is cut to 70 characters.
  ds.DSTITL(k).set(rd.t(1, 70));
  // COD sets BKGCOD and SCLMOD, which decide below whether the background and "SCL>" lines are
  // read.
  read_cod(rd, k);
  if (refine) {
    dset_text(rd, "DAT", k);
    ds.DATFNM(k).set(rd.name(80));
    write_free(unit(6));
    rd.name_line("  Data file: ", ds.DATFNM(k).view());
  }
  read_background(rd, k);
  if (refine && ds.SCLMOD(k) == 1) {
    dset_text(rd, "SCL", k);
    ds.SCLFNM(k).set(rd.name(80));
    rd.name_line("  Scaling file: ", ds.SCLFNM(k).view());
  }
  read_wvl(rd, k);
  read_the(rd, k);
  if (jt <= 3) read_types(rd, k);
  read_cor(rd, k);
  read_phases(rd, k);
}

}  // namespace

// An open failure stops with the reason given by open_failure.
void READIN(Unit& u, Records& r) {
  if (!open_state(u, r.job.INPFIL.trim())) stop(" Error: Cannot open INPUT file\n" + open_failure());
  Reader rd(u, r);
  // read_ini must come first, since until it sets JOBTYP every known tag counts as read. echo_job
  // then checks JOBTYP and NDSET before the code below relies on them.
  read_ini(rd);
  echo_job(rd);
  const int jt = r.job.JOBTYP;
  if (jt == 1 || jt == 5) {
    read_fit(rd);
    read_par(rd);
  }
  // Data sets are numbered from 1 to NDSET, the indices the tables are stored under.
  for (int k = 1; k <= r.job.NDSET; ++k) read_data_set(rd, k);
  close(u);
}

}  // namespace zorvel
