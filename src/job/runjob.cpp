// The job driver: opening of the run, preparation of every data set and
// phase, the ends of job types 2 to 4 and the closing lines. Each step of the
// preparation is one function below, in the order the run takes them.
#include "job/runjob.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/bounds.h"
#include "common/errout.h"
#include "common/formatter.h"
#include "common/progress.h"
#include "common/rewrite.h"
#include "common/stop.h"
#include "crystal/genref.h"
#include "crystal/modfil.h"
#include "crystal/reccel.h"
#include "crystal/scatt.h"
#include "crystal/strfac.h"
#include "job/chkfin.h"
#include "job/datcor.h"
#include "job/newinp.h"
#include "job/outnam.h"
#include "job/rdbkg.h"
#include "job/rdmeas.h"
#include "job/rdscl.h"
#include "job/readin.h"
#include "refine/calpat.h"
#include "refine/codset.h"
#include "refine/durwat.h"
#include "refine/posfwh.h"
#include "refine/rdpar.h"
#include "refine/refine.h"
#include "report/cycfil.h"
#include "report/intfil.h"
#include "report/obsint.h"
#include "report/outcyc.h"
#include "report/outres.h"
#include "report/phychk.h"
#include "report/plotfl.h"
#include "report/reflist.h"
#include "report/sflist.h"
#include "report/shxins.h"
#include "symmetry/chkcel.h"
#include "symmetry/magnet.h"
#include "symmetry/spgset.h"

namespace zorvel {

namespace {

// An optional real setting counts as set above this.
constexpr float SET_LIMIT = 1e-5f;

// ---- report lines of the driver ----

// The message line: the literal followed by the 80-character name, written
// without its trailing blanks.
void message_line(Records& r, const char* literal, const FText<80>& name) {
  write(TextBuf(r.drv.MSGLIN), "(2A)", {literal, name});
  WRLINE(unit(6), r.drv.MSGLIN);
}

// An empty line, then the message line (files read and written).
void announce(Records& r, const char* literal, const FText<80>& name) {
  write_free(unit(6));
  message_line(r, literal, name);
}

// One line of the banner frame: the text centred between "|" and "|".
std::string frame_line(const std::string& text) {
  const int width = 59;
  const int left = (width - static_cast<int>(text.size())) / 2;
  std::string line(width + 2, ' ');
  line.front() = '|';
  line.back() = '|';
  line.replace(1 + left, text.size(), text);
  return line;
}

// ---- opening ----

void write_banner() {
  const std::string rule = "+" + std::string(59, '-') + "+";
  const std::string blank = frame_line("");
  const std::string name = frame_line("Z O R V E L");
  const std::string version = frame_line(std::string("Version ") + ZORVEL_VERSION);
  const std::string date = frame_line("Released December 2026");
  const std::string line9 = frame_line("Rietveld analysis of powder diffraction data");
  const std::string line10 = frame_line("for up to four data sets and three phases");
  const std::string line11 = frame_line("Written by the zorvel developers");
  write(unit(6), "(13(/,2X,A))",
        {rule, blank, name, blank, version, blank, date, blank, line9, line10, line11, blank, rule});
}

void write_start_time(Records& r) {
  DATTIM(r.job.RUNDAT, r.job.RUNTIM);
  write(unit(6), "(/,2X,A,4X,A)", {r.job.RUNDAT, r.job.RUNTIM});
}

void write_bounds() {
  write(unit(6), "(11(/,2X,A,I5))",
        {"Maximum number of data sets                    : ", MAXDS,
         "Maximum number of phases per data set          : ", MAXPH,
         "Maximum number of reflections per data set     : ", MAXREF,
         "Maximum number of atoms in the asymm. unit     : ", MAXAT,
         "Maximum number of measured data points         : ", MAXPTS,
         "Maximum number of background data per data set : ", MAXBG,
         "Maximum number of excl. regions per data set   : ", MAXEXC,
         "Maximum number of parameters                   : ", MAXPAR,
         "Maximum number of parameters in CYCLE file     : ", MAXCOL,
         "Maximum number of base vectors                 : ", MAXBV,
         "Maximum order of the satellites                : ", MAXSAT});
}

// READIN: read, check and echo the INPUT file (unit 1).
void read_input(Records& r) { READIN(unit(1), r); }

// ---- preparation of data set IDS: measured data (job types 1 and 5) ----

// The point array from the data set's first point to the end of the arrays
// (room for the reader), or just its NPTS points (for the corrections).
Slice<float> points_from(FArray<float, MAXPTS>& a, int istart, int n) {
  return {a.v + (istart - 1), n};
}
Slice<float> room_from(FArray<float, MAXPTS>& a, int istart) {
  return points_from(a, istart, istart <= MAXPTS ? MAXPTS - istart + 1 : 0);
}
Slice<float> data_set_points(Records& r, FArray<float, MAXPTS>& a) {
  return points_from(a, r.drv.ISTART, r.ds.NPTS(r.drv.IDS));
}
Slice2<float, 2> excluded_regions(Records& r) { return {r.ds.EXCL.at(1, 1, r.drv.IDS), MAXEXC}; }

// RDMEAS: the data file into the points from ISTART.
// Per data set: a THE> window that reaches well beyond the points of its
// file, named when the refinement ends singular (the few points left may
// not fix every variable).
std::string g_window_note[MAXDS + 1];

std::string degrees(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", static_cast<double>(v));
  return b;
}

void read_data_file(Records& r) {
  const int k = r.drv.IDS;
  const int i0 = r.drv.ISTART;
  const float wlo = r.ds.TTHMIN(k), whi = r.ds.TTHMAX(k);
  announce(r, "  Data file: ", r.ds.DATFNM(k));
  RDMEAS(unit(1), MAXPTS, r.ds.DATFNM(k).view(), r.ds.TTHMIN(k), r.ds.TTHMAX(k), r.ds.STEP(k), r.ds.TEMPER(k),
         r.ds.NPTS(k), room_from(r.pt.TTH, i0), room_from(r.pt.YOBS, i0), room_from(r.pt.YVAR, i0),
         room_from(r.pt.YBKG, i0));
  g_window_note[k].clear();
  const double taken = static_cast<double>(r.ds.TTHMAX(k)) - r.ds.TTHMIN(k);
  if (whi > 0.0f && whi > wlo && taken < 0.9 * (static_cast<double>(whi) - wlo))
    g_window_note[k] = "Data set " + std::to_string(k) + ": the THE> window " + degrees(wlo) + " to " +
                       degrees(whi) + " reaches beyond the data, which give points from " +
                       degrees(r.ds.TTHMIN(k)) + " to " + degrees(r.ds.TTHMAX(k)) + " only";
}

// All data sets' points must fit the point arrays.
void count_points(Records& r) {
  const int k = r.drv.IDS;
  const long total = static_cast<long>(r.drv.NTOT) + r.ds.NPTS(k);
  r.drv.NTOT = static_cast<int>(std::min<long>(total, INT_MAX));
  if (total > MAXPTS) {
    const std::string where = "data set " + std::to_string(k) + ", " + std::string(r.ds.DATFNM(k).trim()) + ": " +
                              std::to_string(r.ds.NPTS(k)) + " points, " + std::to_string(total) +
                              " in all data sets so far";
    write(unit(6), "(/,2X,A,I6,A,/,2X,A)", {"To many data points. Only ", MAXPTS, " are allowed.", where});
    stop();
  }
}

// RDBKG and BKGLIN: background points and excluded regions, then the
// background interpolated onto the data set's points.
void read_background_file(Records& r) {
  const int k = r.drv.IDS;
  announce(r, "  Background data file: ", r.ds.BKGFNM(k));
  AUXPTS& a = r.aux;
  RDBKG(unit(1), r.ds.BKGFNM(k).view(), {a.BGTTH.v, MAXBG}, {a.BGINT.v, MAXBG}, a.NBGPT, MAXBG,
        excluded_regions(r), r.ds.NEXCL(k), MAXEXC);
  BKGLIN({a.BGTTH.v, MAXBG}, {a.BGINT.v, MAXBG}, a.NBGPT, data_set_points(r, r.pt.TTH),
         data_set_points(r, r.pt.YBKG), r.ds.NPTS(k));
}

// SUBOFF: the constant offset taken off YOBS and YBKG.
void subtract_offset(Records& r) {
  const int k = r.drv.IDS;
  SUBOFF(r.ds.YOFFS(k), data_set_points(r, r.pt.YOBS), data_set_points(r, r.pt.YBKG), r.ds.NPTS(k));
}

// CYLABS: absorption correction of the Debye-Scherrer geometry, after the
// variances so that they follow the corrected counts. The transmission
// formula holds for small mu R; far outside it the transmission leaves (0, 1].
void correct_absorption(Records& r) {
  const int k = r.drv.IDS;
  if (r.ds.GEOM(k) != 5) return;
  if (r.ds.MUR(k) > 1.0f)
    write(unit(6), "(/,2X,A,F8.4,A,/,2X,A)",
          {"WARNING: mu*R = ", r.ds.MUR(k), ": the absorption correction is an approximation for mu*R up to 1;",
           "beyond, its transmission is off by more than 1 %."});
  const Slice<float> yobs = data_set_points(r, r.pt.YOBS), yvar = data_set_points(r, r.pt.YVAR);
  bool ok = CYLABS(5, r.ds.MUR(k), data_set_points(r, r.pt.TTH), yobs, data_set_points(r, r.pt.YBKG), yvar,
                   r.ds.NPTS(k));
  for (int i = 1; i <= r.ds.NPTS(k) && ok; ++i) ok = std::isfinite(yobs(i)) && std::isfinite(yvar(i));
  if (!ok) stop(" Absorption correction out of range: mu*R too large");
}

// RDSCL and SCLSTD: the SCALE file and the 2-theta scaling on its standards.
void scale_on_file(Records& r) {
  const int k = r.drv.IDS;
  announce(r, "  Scale file: ", r.ds.SCLFNM(k));
  AUXPTS& a = r.aux;
  RDSCL(unit(1), r.ds.SCLFNM(k).view(), a.SCTITL, {a.SCOBS.v, MAXBG}, {a.SCREF.v, MAXBG}, a.NSCPT, MAXBG);
  SCLSTD({a.SCOBS.v, MAXBG}, {a.SCREF.v, MAXBG}, a.NSCPT, excluded_regions(r), r.ds.NEXCL(k),
         data_set_points(r, r.pt.TTH), r.ds.NPTS(k));
}

// Silicon standard: the last phase takes the silicon cell at the data set's
// temperature.
void scale_on_silicon(Records& r) {
  const int k = r.drv.IDS;
  DRVSTA& d = r.drv;
  write(unit(6), "(/,2X,A)", {"Scaling on Silicon pattern:"});
  d.SIACON = SILATT(r.ds.TEMPER(k));
  for (int i = 1; i <= 3; ++i) {
    d.SICELL(i) = d.SIACON;
    d.SICELL(i + 3) = 90.0f;
  }
  write(unit(6), "(2X,A,F6.1,A,F9.5)", {"Lattice constant at ", r.ds.TEMPER(k), " K : ", d.SIACON});
  RECCEL(d.SICELL.v, d.RCELL.v);
  const int p = r.ds.NPHASE(k);
  for (int i = 1; i <= 6; ++i) {
    r.ph.PHCELL(i, p, k) = d.SICELL(i);
    r.ph.PHPAR(13 + i, p, k) = d.RCELL(i);
  }
}

// CNTVAR: the count variances from the counts. The
// derivative needs a step (a DAT file's header may give none), and a step so
// small that the squared derivative overflows gives no usable weight either.
void count_variances(Records& r) {
  const int k = r.drv.IDS;
  if (r.ds.STEP(k) == 0.0f) stop(" Stepwidth = 0 in data file: count variances not possible");
  const Slice<float> yvar = data_set_points(r, r.pt.YVAR);
  CNTVAR(r.ds.NPTS(k), data_set_points(r, r.pt.YOBS), r.ds.STEP(k), r.ds.SIGTTH(k), yvar);
  for (int i = 1; i <= r.ds.NPTS(k); ++i)
    if (!std::isfinite(yvar(i))) stop(" Count variances out of range: stepwidth in data file too small");
}

void prepare_measured_data(Records& r) {
  const int k = r.drv.IDS;
  read_data_file(r);
  count_points(r);
  if (r.ds.BKGCOD(k) == 1) read_background_file(r);
  if (r.ds.GEOM(k) == 2 && r.ds.YOFFS(k) > SET_LIMIT) subtract_offset(r);
  if (r.ds.SCLMOD(k) == 1)
    scale_on_file(r);
  else if (r.ds.SCLMOD(k) == 2)
    scale_on_silicon(r);
  if (r.ds.SIGTTH(k) > SET_LIMIT || r.ds.SIGTTH(k) < -SET_LIMIT) count_variances(r);
  if (r.ds.MUR(k) > SET_LIMIT) correct_absorption(r);
}

// SCATFC: the data set's scattering data completed from the built-in tables
// (job types 1 to 3).
void complete_scattering(Records& r) {
  const int k = r.drv.IDS;
  SCATFC(r.ds.WAVE(1, k), r.job.LSCATT, r.ds.RADTYP(k), r.sc.NTYPE(k), r.ds.NPHASE(k),
         {r.at.ATSCAT.at(1, k), MAXAT}, {r.ph.NATOM.at(1), MAXPH}, {r.ph.PHKIND.at(1), MAXPH},
         {r.sc.ATTYPE.at(1, k), MAXAT}, {r.sc.TYPNAM.at(1, k), MAXAT}, {r.sc.SFCOEF.at(1, 1, k), MAXAT},
         {r.sc.FPRIM.at(1, k), MAXAT}, {r.sc.FDPRIM.at(1, k), MAXAT});
  if (r.ds.RADTYP(k) == 1) return;
  // A moment on a type without a magnetic form factor scatters nothing: it
  // would be refined against a pattern it cannot touch.
  std::vector<bool> said(MAXAT + 1, false);
  int a = 0;
  for (int p = 1; p <= r.ds.NPHASE(k) && p <= MAXPH; ++p)
    for (int i = 1; i <= r.ph.NATOM(p) && a < MAXAT; ++i) {
      ++a;
      const int t = r.sc.ATTYPE(a, k);
      if (r.ph.PHKIND(p) != 2 || t < 1 || t > MAXAT || said[t]) continue;
      if (r.at.ATPAR(12, a) == 0.0f && r.at.ATPAR(13, a) == 0.0f && r.at.ATPAR(14, a) == 0.0f) continue;
      bool none = true;
      for (int c = 1; c <= 8; ++c) none = none && r.sc.SFCOEF(c, t, k) == 0.0f;
      if (!none) continue;
      said[t] = true;
      write(unit(6), "(/,2X,5A,I2,A,/,2X,A)",
            {"WARNING: Atom ", r.at.ATNAME(a).str(), " (type ", r.sc.TYPNAM(t, k).str(), ") of magnetic phase", p,
             " has no magnetic form factor: its moment scatters nothing.",
             "Name its ion (MN+2, FE+3, ...) or give the form factor on an SCA> line."});
    }
}

// ---- preparation of phase IPH of data set IDS ----

// SPGSET: the phase's symmetry cards (data set 1 only).
void set_up_symmetry(Records& r) {
  const int p = r.drv.IPH;
  SPGSET(1, r.ph.SGFILE(p), r.ph.PHKIND(p), r.job.LSYMOP, r.ph.SGSYMB(p), r.sym.LATTIC(p), r.sym.LAUE(p),
         r.sym.CENTRO(p), phase_cards(r.sym, p), r.sym.NSYM(p), r.ph.PHPAR.at(11, p, 1));
  // The magnetic wave vector belongs to the group, and every data set
  // generates its reflections with it.
  if (r.ph.PHKIND(p) == 2)
    for (int k = 2; k <= r.job.NDSET; ++k)
      for (int i = 11; i <= 13; ++i) r.ph.PHPAR(i, p, k) = r.ph.PHPAR(i, p, 1);
}

// A moment component the magnetic site symmetry forbids cancels in the
// structure factor. Refined, it is a variable no point depends on (the
// cycles cannot settle it); held, its value is set to 0 (a held moment, to
// the part its site keeps), which changes no calculated number, so that
// every listing and the new INPUT file give the moment the structure factor
// uses.
void check_moments(Records& r, int p, int a0) {
  static const char* const COMPONENT[3] = {"Mx", "My", "Mz"};
  for (int a = a0; a < a0 + r.ph.NATOM(p) && a <= MAXAT; ++a) {
    double P[3][3];
    if (!MAGSIT(r.sym, p, r.at.ATPAR.at(1, a), r.ph.PHPAR.at(11, p, 1), P)) continue;
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(P[i][0]) > 1e-6 || std::fabs(P[i][1]) > 1e-6 || std::fabs(P[i][2]) > 1e-6) continue;
      const std::string head = "Atom " + r.at.ATNAME(a).str() + " of phase " + std::to_string(p) +
                               ": its site symmetry forbids the moment component " + COMPONENT[i];
      if (r.pc.ATVAR(12 + i, a) != 0) {
        const std::string l1 = "ERROR: " + head + ",";
        const std::string l2 = "which cancels in the structure factor and cannot be refined: hold it at 0";
        write(unit(6), "(/,2X,A,/,2X,A)", {l1, l2});
        stop(l1 + "\n" + l2);
      }
      if (r.at.ATPAR(12 + i, a) != 0.0f) {
        write(unit(6), "(/,2X,A,/,2X,A)",
              {"WARNING: " + head + ";", "the value read cancels in the structure factor and is taken as 0"});
        r.at.ATPAR(12 + i, a) = 0.0f;
      }
    }
    // A held moment the site ties across components (along a two-fold in
    // the plane, say) is seen only in part: that part is the moment.
    if (r.pc.ATVAR(12, a) != 0 || r.pc.ATVAR(13, a) != 0 || r.pc.ATVAR(14, a) != 0) continue;
    float pm[3];
    bool moved = false;
    for (int i = 0; i < 3; ++i) {
      pm[i] = static_cast<float>(P[i][0] * r.at.ATPAR(12, a) + P[i][1] * r.at.ATPAR(13, a) +
                                 P[i][2] * r.at.ATPAR(14, a));
      moved = moved || std::fabs(pm[i] - r.at.ATPAR(12 + i, a)) > 1e-5f * (1.0f + std::fabs(r.at.ATPAR(12 + i, a)));
    }
    if (!moved) continue;
    write(unit(6), "(/,2X,A,/,2X,A,3F10.5)",
          {"WARNING: Atom " + r.at.ATNAME(a).str() + " of phase " + std::to_string(p) +
               ": its site symmetry keeps only part of the moment read;",
           "the structure factor and the listings use Mx, My, Mz =", pm[0], pm[1], pm[2]});
    for (int i = 0; i < 3; ++i) r.at.ATPAR(12 + i, a) = pm[i];
  }
}

// A multiplicity other than the site's scales the atom's scattering
// (1 where the site has 4): said, not refused, since an occupancy may be
// meant to hide in it. Ordinary phases, whose cards give the sites.
void check_multiplicities(Records& r) {
  const int p = r.drv.IPH;
  if (r.ph.PHKIND(p) == 1 || r.ph.PHKIND(p) == 2) return;
  for (int a = r.drv.IATOM0; a <= r.drv.IATOM0 + r.ph.NATOM(p) - 1 && a <= MAXAT; ++a) {
    const int site = SITMUL(r.sym, p, r.at.ATPAR.at(1, a));
    if (site > 0 && nearest_int(r.at.ATMULT(a)) != site)
      write(unit(6), "(/,2X,A)",
            {"WARNING: Atom " + r.at.ATNAME(a).str() + ": multiplicity " + exact_text(r.at.ATMULT(a)) +
             " on its ATO> line, but its site has " + std::to_string(site) + " positions in the space group."});
  }
}

// CHKCEL: the cell against its Laue group; violated conditions end the run
// (a stop without text).
void check_cell(Records& r) {
  if (CHKCEL(r.ph.PHCELL.at(1, r.drv.IPH, r.drv.IDS), r.drv.LAUECU) > 0) stop();
}

// The 2-theta limits of the reflection generation: the measured range in job
// types 1 and 5, the INPUT window otherwise, each corrected by
// POLVAL(x, DSPAR(1..3), 3). They go into TTGLO and TTGHI.
void generation_limits(Records& r) {
  const int k = r.drv.IDS;
  const float* c = r.ds.DSPAR.at(1, k);
  float lo, hi;
  if (r.job.JOBTYP == 1 || r.job.JOBTYP == 5) {
    const int last = r.drv.ISTART + (r.ds.NPTS(k) > 0 ? r.ds.NPTS(k) - 1 : 0);
    lo = r.pt.TTH(r.drv.ISTART);
    hi = r.pt.TTH(last);
  } else {
    lo = r.ds.TTHMIN(k);
    hi = r.ds.TTHMAX(k);
  }
  r.drv.TTGLO = lo + POLVAL(lo, c, 3);
  r.drv.TTGHI = hi + POLVAL(hi, c, 3);
}

// The peak base of the data set where a pattern is calculated (job types
// 1, 2 and 5): the list then takes in every reflection whose window reaches
// the points. The lists of job types 3 and 4 hold the range alone.
float pattern_reach(const Records& r, int k) {
  const int job = r.job.JOBTYP;
  return job == 1 || job == 2 || job == 5 ? r.ds.PKBASE(k) : 0.0f;
}

// GENREF: the phase's reflections between TTGLO and TTGHI from IREF0 on.
void generate_reflections(Records& r) {
  const int k = r.drv.IDS;
  const int p = r.drv.IPH;
  GENREF(r.ph.PHKIND(p), phase_sym(r.sym, p), r.drv.LAUECU, r.ds.GEOM(k), r.ph.SATORD(p),
         r.ph.PHPAR.at(8, p, k), r.ph.PHPAR.at(11, p, k), r.ph.PHCELL.at(1, p, k), r.ds.WAVE.at(1, k),
         r.ds.MONANG(k), r.ds.ANAANG(k), r.drv.TTGLO, r.drv.TTGHI,
         ref_block(r.rf, k, r.drv.IREF0, p), r.rf.NREFPH(p, k), pattern_reach(r, k));
  check_reflections(r, k, p, r.drv.IREF0, r.rf.NREFPH(p, k), false);
}

// The phase's reflections on the report: RECCEL of the phase's cell into
// RCELL, then LSTREF (LREFL below 2) or LSTHKL.
void list_reflections(Records& r) {
  const int k = r.drv.IDS;
  const int p = r.drv.IPH;
  const int i0 = r.drv.IREF0;
  write_free(unit(6));
  RECCEL(r.ph.PHCELL.at(1, p, k), r.drv.RCELL.v);
  const int* hkl = r.rf.RFHKL.at(1, i0, k);
  const float* q = r.ph.PHPAR.at(11, p, k);
  if (r.ds.LREFL(k) < 2)
    LSTREF(6, r.ph.PHKIND(p), r.drv.RCELL.v, q, hkl, r.rf.RFTHET.at(i0, k), r.rf.RFFWHM.at(i0, k),
           r.rf.RFLP.at(i0, k), r.rf.NREFPH(p, k), MAXREF);
  else
    LSTHKL(6, r.drv.RCELL.v, q, hkl, r.rf.RFTHET.at(i0, k), r.rf.NREFPH(p, k), MAXREF);
}

// The intensity records of phase IPH in data set IDS from IREF0 (the
// sigma, code and intensity variables serve data set 1, the only one of a
// profile refinement), with the room left in the list.
IntList intensity_block(Records& r) {
  const int k = r.drv.IDS;
  const int i0 = r.drv.IREF0;
  const int room = MAXREF - (i0 - 1);
  const int r0 = room > 0 ? i0 : 1;  // a full list gets empty slices
  const int n = room > 0 ? room : 0;
  REFLS& rf = r.rf;
  return {{rf.RFHKL.at(1, r0, k), n}, {rf.RFTHET.at(r0, k), n}, {rf.RFLP.at(r0, k), n},
          {rf.RFICAL.at(r0, k), n}, {rf.RFSIGI.at(r0), n}, {rf.RFCODE.at(r0), n}};
}

// DEFINT: the phase's default intensity for its generated reflections
// (job type 5).
void default_intensities(Records& r) {
  const int k = r.drv.IDS;
  const int p = r.drv.IPH;
  DEFINT(r.drv.LAUECU, r.ph.PHIDEF(p), r.ds.WRATIO.at(1, k), intensity_block(r), r.rf.NREFPH(p, k));
}

// RDINT: the phase's intensity file into its reflections from IREF0; sets
// IHKLMD and IHKLST, and returns the records that match no reflection;
// `fault` names the line of a read error.
int read_intensity_file(Records& r, std::string& fault) {
  const int k = r.drv.IDS;
  const int p = r.drv.IPH;
  int unmatched = 0;
  RDINT(unit(1), r.ph.INTFNM(p).trim(), r.ph.PHKIND(p), intensity_block(r), r.rf.NREFPH(p, k), r.drv.IHKLMD,
        r.drv.IHKLST, unmatched, &fault);
  return unmatched;
}

// WRINT: the phase's reflections in the intensity-file layout.
void list_intensities(Records& r) {
  WRINT(unit(6), {}, r.ph.PHKIND(r.drv.IPH), intensity_block(r), r.rf.NREFPH(r.drv.IPH, r.drv.IDS));
}

// Job type 5: an existing intensity file of the phase is read and listed.
// The file written at the end must hold the list and the file's other
// records; that is known now, before the refinement.
void prepare_intensity_file(Records& r) {
  const int p = r.drv.IPH;
  int unmatched = 0;
  r.ph.INTEXS(p) = exists(r.ph.INTFNM(p).trim());
  if (r.ph.INTEXS(p)) {
    std::string fault;
    unmatched = read_intensity_file(r, fault);
    if (r.drv.IHKLST == 1) stop("Error: Cannot open intensity file.\n" + open_failure());
    if (r.drv.IHKLST == 2) stop("Error reading intensity file." + (fault.empty() ? "" : "\n" + fault));
    write(unit(6), "(/,2X,A)", {"Reflection data:"});
    message_line(r, "  Data file: ", r.ph.INTFNM(p));
    write(unit(6), "(2X,A,I4,/)", {"Number of reflections = ", r.drv.IHKLMD});
    list_intensities(r);
  }
  check_merge_room(r.ph.INTFNM(p).trim(), r.rf.NREFPH(p, r.drv.IDS) + unmatched);
}

// RDMOD: the modulation file of atom IAT (its name without blanks plus
// ".mod"), when it exists.
void read_modulation_file(Records& r) {
  const int a = r.drv.IAT;
  RDMOD(unit(1), a, r.at.ATNAME(a), r.at.ATPAR.at(1, a), r.ph.PHCELL.at(1, r.drv.IPH, r.drv.IDS), r.mw);
}

// An atom of a modulated phase takes its positions from its modulation
// file alone: without the file it adds nothing to the structure factors,
// which the report says.
void warn_without_modulation_file(Records& r) {
  std::string name;
  for (char c : r.at.ATNAME(r.drv.IAT).trim())
    if (c != ' ') name += c;
  if (exists(name + ".mod")) return;
  write(unit(6), "(/,2X,5A,/,11X,A)",
        {"WARNING: No modulation file ", name + ".mod", " for atom ", r.at.ATNAME(r.drv.IAT).trim(), ":",
         "it has no positions and adds nothing to the structure factors."});
}

// Modulated phase, data set 1: the modulation files of its atoms.
void read_modulation_files(Records& r) {
  write(unit(6), "(/,/,2X,A)", {"Symmetry equivalent positions, phases and displacement vectors:"});
  const int p = r.drv.IPH;
  for (r.drv.IAT = r.drv.IATOM0; r.drv.IAT <= r.drv.IATOM0 + r.ph.NATOM(p) - 1; ++r.drv.IAT) {
    read_modulation_file(r);
    warn_without_modulation_file(r);
  }
}

// The structure-factor stages work with multiplicities divided by the number
// of symmetry cards (multiplied back at the end of job type 1).
void reduce_multiplicities(Records& r) {
  const int p = r.drv.IPH;
  const int nsym = r.sym.NSYM(p);
  if (nsym < 1) return;  // no cards set up: nothing to reduce by
  for (int a = r.drv.IATOM0; a <= r.drv.IATOM0 + r.ph.NATOM(p) - 1; ++a)
    r.at.ATMULT(a) /= static_cast<float>(nsym);
}

// SFKIND: structure factors and intensities of the phase's reflections
// (job types 2 and 3, nothing refined).
void structure_factors(Records& r) {
  r.pc.NVAR = 0;
  SFKIND(sfargs(r, r.drv.IDS, r.drv.IPH, r.drv.IATOM0, r.drv.IREF0));
  check_reflections(r, r.drv.IDS, r.drv.IPH, r.drv.IREF0, r.rf.NREFPH(r.drv.IPH, r.drv.IDS), true);
}

// SUMF00: F(000) of phase IPH of data set IDS from its own atoms (from
// IATOM0).
void phase_f000(Records& r) {
  const int k = r.drv.IDS;
  const int p = r.drv.IPH;
  // A phase without atoms may start one past the atom table's end.
  const int a0 = r.drv.IATOM0 <= MAXAT ? r.drv.IATOM0 : MAXAT;
  const int na = r.drv.IATOM0 <= MAXAT ? MAXAT - a0 + 1 : 0;
  SUMF00(r.ph.F000.at(1, p, k), r.ds.RADTYP(k), r.ph.NATOM(p), {r.at.ATPAR.at(1, a0), na},
         {r.sc.SFCOEF.at(1, 1, k), MAXAT}, {r.sc.FPRIM.at(1, k), MAXAT}, {r.sc.FDPRIM.at(1, k), MAXAT},
         {r.sc.ATTYPE.at(a0, k), na}, {r.at.ATMULT.at(a0), na}, r.sym.NSYM(p));
}

// SUMF00 and SFLIST: F(000) of the phase and the structure-factor listing
// (job type 3).
void list_structure_factors(Records& r) {
  const int k = r.drv.IDS;
  const int p = r.drv.IPH;
  const int i0 = r.drv.IREF0;
  phase_f000(r);
  write_free(unit(6));
  SFLIST(6, r.ph.PHKIND(p), r.ph.PHPAR.at(11, p, k), r.rf.RFHKL.at(1, i0, k), r.rf.RFTHET.at(i0, k),
         r.rf.RFLP.at(i0, k), r.ph.F000.at(1, p, k), r.rf.RFA.at(i0, k), r.rf.RFB.at(i0, k),
         r.rf.RFICAL.at(i0, k), r.ph.PHPAR(4, p, k), r.rf.NREFPH(p, k), MAXREF - i0 + 1);
}

void prepare_phase(Records& r) {
  const int k = r.drv.IDS;
  const int p = r.drv.IPH;
  const int job = r.job.JOBTYP;
  r.drv.IREF0 = r.drv.NREFB + 1;
  if (p > 1) r.drv.IATOM0 += r.ph.NATOM(p - 1);
  if (r.ph.PHKIND(p) > 0) r.drv.KINDMX = r.ph.PHKIND(p);
  write(unit(6), "(/,2X,A,I2,2A,/,2X,A)", {"Phase ", p, ": ", r.ph.PHNAME(p), "--------------"});
  if (k == 1) {
    set_up_symmetry(r);
    if (job <= 3) check_multiplicities(r);
  }
  if (k == 1 && (job == 2 || job == 3) && r.ph.PHKIND(p) == 2) check_moments(r, p, r.drv.IATOM0);
  r.drv.LAUECU = r.ph.PHKIND(p) == 1 ? r.ph.PHLAUE(p) : r.sym.LAUE(p);
  check_cell(r);
  if (job < 5 || (job == 5 && r.ds.OWNREF(k) == 1)) {
    generation_limits(r);
    generate_reflections(r);
    if (job == 4 || r.ds.LREFL(k) > 0) list_reflections(r);
  }
  if (job == 5 && r.ds.OWNREF(k) == 1) default_intensities(r);
  // A list read from a file gets its factors at the refined angles too.
  if (job == 5 && r.ds.OWNREF(k) != 1) LPDEFS(r.ds.GEOM(k), r.ds.WAVE(1, k), r.ds.MONANG(k), r.ds.ANAANG(k));
  if (job == 5) prepare_intensity_file(r);
  r.drv.NREFB += r.rf.NREFPH(p, k);
  if (job < 4 && k == 1 && r.ph.PHKIND(p) == 1) read_modulation_files(r);
  if (job < 4 && k == 1) reduce_multiplicities(r);
  if (job == 2 || job == 3) structure_factors(r);
  if (job == 3) list_structure_factors(r);
}

// ---- finishing data set IDS after its phases ----

// Every reflection carries its phase in word 7 of its record.
void mark_phases(Records& r) {
  const int k = r.drv.IDS;
  int last = 0;
  for (int p = 1; p <= r.ds.NPHASE(k); ++p) {
    const int first = last + 1;
    last += r.rf.NREFPH(p, k);
    for (int ir = first; ir <= last; ++ir) r.rf.RFHKL(7, ir, k) = p;
  }
  r.drv.NREFDS = last;
}

// IDXSRT: RFINDX orders the data set's reflections by angle.
void index_by_angle(Records& r) {
  const int k = r.drv.IDS;
  IDXSRT(MAXREF, r.rf.RFTHET.at(1, k), r.rf.RFINDX.at(1, k), r.drv.NREFDS);
}

// HKLFIL on unit u: the data set's reflections in angle order.
void hkl_list(Records& r, int u) {
  const int k = r.drv.IDS;
  HKLFIL(u, r.job.OUTFNM.view(), r.drv.KINDMX, r.ph.PHPAR.at(1, 1, k), r.ds.DSTITL(k).view(),
         r.rf.RFHKL.at(1, 1, k), r.rf.RFINDX.at(1, k), r.rf.RFTHET.at(1, k), r.rf.RFFWHM.at(1, k),
         r.rf.RFLP.at(1, k), r.drv.NREFDS, MAXREF, MAXPH);
}

// HKLFIL: the merged reflection list of the data set on the report.
void list_merged(Records& r) {
  write_free(unit(6));
  hkl_list(r, 6);
}

// Job type 4: HKLFIL writes the merged list to the hkl file (unit 2).
void write_hkl_file(Records& r) {
  OUTNAM(r.job.OUTFNM, r.job.INPFIL, "hkl", r.drv.FNLEN, 0);
  announce(r, "  Writing on file ", r.job.OUTFNM);
  hkl_list(r, 2);
}

void finish_data_set(Records& r) {
  const int k = r.drv.IDS;
  mark_phases(r);
  index_by_angle(r);
  if (r.ds.LMERGE(k) == 1) list_merged(r);
  if (r.job.JOBTYP == 4) write_hkl_file(r);
}

void prepare_data_set(Records& r) {
  const int k = r.drv.IDS;
  const int job = r.job.JOBTYP;
  if (k > 1) r.drv.ISTART += r.ds.NPTS(k - 1);
  write(unit(6), "(/,/,2X,A,I2,A,/,2X,A)", {"Data set ", k, ": ", "============"});
  if (job == 1 || job == 5) prepare_measured_data(r);
  if (job >= 1 && job <= 3) complete_scattering(r);
  r.drv.IATOM0 = 1;
  r.drv.NREFB = 0;
  r.drv.KINDMX = 0;
  for (r.drv.IPH = 1; r.drv.IPH <= r.ds.NPHASE(k); ++r.drv.IPH) prepare_phase(r);
  finish_data_set(r);
}

// ---- ends of the job types ----

// CALPAT: the pattern of data set 1 on the INPUT grid (job type 2).
void calculate_pattern(Records& r) {
  CALPAT(r, 1);
  check_points(r, 1);
}

// PLOTFL: the calculated pattern to OUTFNM (unit 2).
void write_pattern(Records& r) {
  announce(r, "  Writing on file ", r.job.OUTFNM);
  const DSETS& ds = r.ds;
  const POINTS& pt = r.pt;
  PLOTFL(2, r.job.OUTFNM.view(), ds.DSTITL(1).view(), ds.STEP(1), ds.TEMPER(1), ds.DSPAR.at(1, 1), pt.YOBS.at(1),
         pt.YCALC.at(1), pt.YBKG.at(1), pt.TTH.at(1), pt.PTFLAG.at(1), ds.NPTS(1), MAXPTS);
}

// HKLFIL: the hkl file of data set 1 to OUTFNM (unit 2).
void write_pattern_hkl(Records& r) {
  announce(r, "  Writing on file ", r.job.OUTFNM);
  r.drv.IDS = 1;
  hkl_list(r, 2);
}

void end_pattern_calculation(Records& r) {
  r.drv.IDS = 1;  // the data-set loop has left the cursor past the last one
  r.job.OUTFNM = "pattern.dat";
  calculate_pattern(r);
  write_pattern(r);
  if (r.ds.WRTHKL(1) == 1) {
    r.job.OUTFNM = "pattern.hkl";
    write_pattern_hkl(r);
  }
}

// ---- job types 1 and 5: the refinement and its output files ----
// Each step below is filled by the stage it names; the order is fixed.

// RDPAR and CODSET: the PARAMETER file named on the INPUT file's "PAR>"
// line (unit 1), decoded into variables.
void read_refinement_codes(Records& r) {
  RDPAR(unit(1), r.job.PARFIL.view(), r.job, r.ds, r.ph, r.at, r.mw, r.rf, r.pc);
  CODSET(r.job, r.ds, r.ph, r.at, r.mw, r.rf, r.pc);
  CELCOD(r);
  if (r.job.JOBTYP != 1) return;
  int a0 = 1;
  for (int p = 1; p <= r.ds.NPHASE(1); ++p) {
    if (r.ph.PHKIND(p) == 2) check_moments(r, p, a0);
    a0 += r.ph.NATOM(p);
  }
}

// NCOLRQ against MAXCOL: the CYCLE table must hold every listed value. The
// count by parameter numbers misses the three columns of every intensity
// and wave, so the columns the cycle report will fill are counted too.
void check_cycle_width(Records& r) {
  r.cyc.NCOLRQ = 3 * r.pc.NLIST + 5 * r.job.NDSET + 5;
  if (r.cyc.NCOLRQ <= MAXCOL && cycle_columns(r) <= MAXCOL) return;
  write(unit(6), "(2(/,2X,A))", {"WARNING: Arrays will exceed in module OUTCYC.", "Please decrease the number of parameters."});
  stop();
}

// REFINE: every cycle, with OUTCYC reporting each one. The refinement may
// have generated a data set's list anew: its angle order follows.
RFEND run_refinement(Records& r) {
  const RFEND e = REFINE(r, OUTCYC);
  PRGEND();
  for (int k = 1; k <= r.job.NDSET; ++k) {
    int n = 0;
    for (int p = 1; p <= r.ds.NPHASE(k); ++p) n += r.rf.NREFPH(p, k);
    IDXSRT(MAXREF, r.rf.RFTHET.at(1, k), r.rf.RFINDX.at(1, k), n);
  }
  return e;
}

// A ratio of shift to e.s.d. in words or digits, with as many decimals
// (two at least) as it takes to show it above `limit`.
std::string ratio_text(float x, float limit) {
  if (!(x >= 0.0f) || !std::isfinite(x)) return "undefined";
  auto text = [](float v, int d) {
    char buf[16];
    const std::string f = v < 1e6f ? "(F15." + std::to_string(d) + ")" : "(E15.3)";
    write(TextBuf(buf, 15), f, {v});
    std::string t(buf, 15);
    return t.substr(t.find_first_not_of(' '));
  };
  int d = 2;
  while (d < 6 && x > limit && std::stod(text(x, d)) <= std::stod(text(limit, d))) ++d;
  return text(x, d);
}

// The correlation of two variables as the report prints it.
std::string correlation_text(float c) {
  char buf[7];
  write(TextBuf(buf, 7), "(F7.4)", {c});
  const std::string t(buf, 7);
  return t.substr(t.find_first_not_of(' '));
}

// Variables so nearly dependent that their values mean little apart; the
// matrix still had an inverse, so the run goes on with their large e.s.d.s.
// Where single precision has no inverse along them, their e.s.d.s mean
// nothing: they are named undetermined.
void dependence_warnings(Records& r, const RFEND& e) {
  for (int i = 0; i < e.npair && i < MAXDEP; ++i) {
    ERROUT("WARNING: Correlation " + correlation_text(e.pair[i].r) + " of " + VARNAM(r, e.pair[i].var1) + " and " +
           VARNAM(r, e.pair[i].var2) + ": tie the two or hold one of them.");
    if (e.undetermined)
      ERROUT("WARNING: The e.s.d.s of variables " + std::to_string(e.pair[i].var1) + " and " +
             std::to_string(e.pair[i].var2) + " are undetermined: the matrix has no inverse along them.", false);
  }
}

// Why a refinement that is not converged stopped before its cycles ran out,
// or which ratio a converged one held at its bound.
void early_stop_warning(const RFEND& e) {
  if (e.why == RFEND::STALLED)
    ERROUT("WARNING: Stopped early: " + std::to_string(e.stall) +
           (e.stall == 1 ? " trial" : " trials in a row") +
           " taken back, the last too short to matter; chi**2 resolves no smaller step.", false);
  else if (e.why == RFEND::BOUND)
    ERROUT(std::string("WARNING: Data set ") + std::to_string(e.bound_k) + ", phase " + std::to_string(e.bound_p) +
               ": " + (e.bound_hl ? "H/L" : "S/L") + " reached its bound 0: hold it or start it elsewhere.",
           false);
}

// How the refinement ended, on the report and standard error; a converged
// refinement has had its verdict from REFINE. A singular or impossible
// refinement ends the run here, before any output file.
void verdict(Records& r, const RFEND& e) {
  switch (e.kind) {
    case RFEND::CONVERGED:
    case RFEND::NO_CYCLES:
      // The others converged with a ratio held at its bound.
      if (e.why == RFEND::BOUND) early_stop_warning(e);
      dependence_warnings(r, e);
      return;
    case RFEND::NOT_CONVERGED: {
      const float eps = r.job.EPS;
      ERROUT("WARNING: Refinement not converged in " + std::to_string(r.lsq.ICYCLE) + " cycles; largest shift " +
             ratio_text(e.ratio, eps) + " e.s.d. (limit " + ratio_text(eps, eps) + ") of " +
             (e.ratio >= 0.0f ? VARNAM(r, e.var1) : "any variable"));
      early_stop_warning(e);
      dependence_warnings(r, e);
      return;
    }
    case RFEND::DIVERGED:
      ERROUT("WARNING: Every trial was taken back; nothing is refined.");
      ERROUT("WARNING: The INPUT file, intensity files and modulation files are left as they were.", false);
      return;
    case RFEND::SINGULAR: {
      std::string line;
      if (e.site) {
        line = VARNAM(r, e.var1) + " moves its atom only where the site symmetry holds it";
      } else {
        line = VARNAM(r, e.var1) + " depends on the other variables";
      }
      line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
      for (int k = 1; k <= std::min(r.job.NDSET, MAXDS); ++k)
        if (!g_window_note[k].empty()) line += "\n" + g_window_note[k];
      // One message, one write: the report holds it once.
      std::string fmt = "(/,2X,A";
      std::vector<WItem> items{"ERROR: singular matrix in module gaussj"};
      for (std::size_t a = 0, b; a <= line.size(); a = b + 1) {
        b = std::min(line.find('\n', a), line.size());
        fmt += ",/,2X,A";
        items.emplace_back(std::string_view(line).substr(a, b - a));
      }
      write(unit(6), fmt + ")", std::span<const WItem>(items));
      stop("ERROR: singular matrix in module gaussj\n" + line);
    }
    case RFEND::IMPOSSIBLE: {
      std::string line;
      const std::string ds = "ERROR: Data set " + std::to_string(e.k) + ": ";
      if (e.what == RFEND::NO_POINTS)
        line = ds + "no counted point; nothing to refine against";
      else if (e.what == RFEND::NO_WEIGHT)
        line = ds + "sum of w*yobs**2 = 0; nothing to refine against";
      else
        line = "ERROR: N-P = " + std::to_string(r.fit.NOBS - r.pc.NVAR) +
               (r.fit.NOBS < r.pc.NVAR ? ": fewer counted points (" : ": no more counted points (") +
               std::to_string(r.fit.NOBS) + ") than variables (" + std::to_string(r.pc.NVAR) + ")";
      write(unit(6), "(/,2X,A)", {line});
      stop(line);
    }
  }
}

// OUTRES: the final listing of refined parameters.
void final_listing(Records& r) { OUTRES(6, r); }

// DURWAT per data set, then d and Q over all data sets. Undefined values
// (no more points than variables, or no residual at all) give a warning.
void durbin_watson(Records& r) {
  FITSTA& f = r.fit;
  f.DWSUMN = 0.0f;
  f.DWSUMD = 0.0f;
  int i0 = 1;
  for (int k = 1; k <= r.job.NDSET; ++k) {
    const int n = std::min(r.ds.NPTS(k), MAXPTS - i0 + 1);
    DURWAT(f.DWD, f.DWQ, f.DWNUM, f.DWDEN, r.pt.YOBS.at(i0), r.pt.YCALC.at(i0), r.pt.YVAR.at(i0),
           r.pt.PTFLAG.at(i0), n, r.pc.NVAR, r.ds.BKGCOD(k));
    f.DWSUMN += f.DWNUM;
    f.DWSUMD += f.DWDEN;
    i0 += n;
  }
  const char* head = "Durbin-Watson statistic:";
  switch (DWTOTL(f.DWSUMN, f.DWSUMD, f.NOBS, r.pc.NVAR, f.DWD, f.DWQ)) {
    case DWSTAT::DEFINED:
      write(unit(6), "(/,2X,A,/,2X,3(A,F10.4))",
            {head, "d = ", f.DWD, "    Q = ", f.DWQ, "    4-Q = ", 4.0f - f.DWQ});
      break;
    case DWSTAT::FEW_POINTS:
      write(unit(6), "(/,2X,A,/,2X,A)", {head, "WARNING: d and Q undefined: no more points than variables."});
      break;
    case DWSTAT::NO_RESIDUAL:
      write(unit(6), "(/,2X,A,/,2X,A)", {head, "WARNING: d and Q undefined: every weighted residual is 0."});
      break;
  }
}

// The direct cell and the first wavelength follow the refined state (the
// cycle report sets them from each trial, also from one taken back).
void model_in_step(Records& r) { keep_model_in_step(r); }

// CYCFIL: the CYCLE file; unit 3 stays open for the Bragg R-factors. Only
// a converged refinement ends it with its verdict (CYCFIL writes "Forced
// termination" for a cycle count below NCYCLE).
void write_cycle_file(Records& r, const RFEND& end) {
  OUTNAM(r.job.CYCFNM, r.job.INPFIL, "cyc", r.drv.FNLEN, 0);
  announce(r, "  Writing on file ", r.job.CYCFNM);
  open_new(unit(3), r.job.CYCFNM.trim(), "Cannot open CYCLE file");
  const bool converged = end.kind == RFEND::CONVERGED;
  CYCFIL(3, r.lsq.ICYCLE, converged ? r.job.NCYCLE : r.lsq.ICYCLE, r.job.CYCWID, r.ds.DSTITL, r.job.NDSET, r.cyc);
  if (end.last_cycle) write(unit(3), "(/,/,1X,A)", {"Converged in the last allowed cycle."});
}

// After a failure of a later output: the CYCLE file as written so far, when
// its own writing has not failed (that took it away already).
void keep_cycle_file(Records& r) {
  Unit& u = unit(3);
  if (file_name(u).empty() || file_name(u) != r.job.CYCFNM.trim()) return;
  try {
    close(u);
  } catch (const Stop&) {
    // Its failure is on the report; the first one ends the run.
  }
}

// PLOTFL: the plot file of data set IDS (unit 2).
void write_plot_file(Records& r) {
  const int k = r.drv.IDS;
  const int i0 = r.drv.ISTART;
  OUTNAM(r.job.OUTFNM, r.job.INPFIL, "plt", r.drv.FNLEN, r.drv.FNUMDS);
  announce(r, "  Writing on file ", r.job.OUTFNM);
  const DSETS& ds = r.ds;
  const POINTS& pt = r.pt;
  PLOTFL(2, r.job.OUTFNM.view(), ds.DSTITL(k).view(), ds.STEP(k), ds.TEMPER(k), ds.DSPAR.at(1, k), pt.YOBS.at(i0),
         pt.YCALC.at(i0), pt.YBKG.at(i0), pt.TTH.at(i0), pt.PTFLAG.at(i0), ds.NPTS(k), MAXPTS - i0 + 1);
}

// hkl file of data set IDS (the name is built even when none is written).
void write_refinement_hkl(Records& r) {
  const int k = r.drv.IDS;
  r.drv.NREFDS = 0;
  r.drv.KINDMX = 0;
  for (int p = 1; p <= r.ds.NPHASE(k); ++p) {
    r.drv.NREFDS += r.rf.NREFPH(p, k);
    if (r.ph.PHKIND(p) > 0) r.drv.KINDMX = r.ph.PHKIND(p);
  }
  OUTNAM(r.job.OUTFNM, r.job.INPFIL, "hkl", r.drv.FNLEN, r.drv.FNUMDS);
  if (r.ds.WRTHKL(k) != 1) return;
  announce(r, "  Writing on file ", r.job.OUTFNM);
  hkl_list(r, 2);
}

// SUMF00: F(000) of the phases of data set IDS (job type 1).
void refinement_f000(Records& r) {
  r.drv.IATOM0 = 1;
  for (r.drv.IPH = 1; r.drv.IPH <= r.ds.NPHASE(r.drv.IDS); ++r.drv.IPH) {
    if (r.drv.IPH > 1) r.drv.IATOM0 += r.ph.NATOM(r.drv.IPH - 1);
    phase_f000(r);
  }
}

// OBSINT: observed intensities of phase IPH of data set IDS.
void observed_intensities(Records& r) {
  const int k = r.drv.IDS;
  const int p = r.drv.IPH;
  const int i0 = r.drv.IREF0;
  const int s = r.drv.ISTART;
  if (r.rf.NREFPH(p, k) < 1 || r.ds.NPTS(k) < 1) return;  // nothing to share out
  OBSINT(r.ds.PKSHAP(k), r.ds.ASYLIM(k), r.ds.PKBASE(k), r.ds.DSPAR.at(1, k), r.ph.PHPAR.at(1, p, k),
         r.pt.YOBS.at(s), r.pt.YCALC.at(s), r.pt.YBKG.at(s), r.pt.TTH.at(s), r.pt.PTFLAG.at(s), r.ds.NPTS(k),
         r.ds.EXCL.at(1, 1, k), r.ds.NEXCL(k), r.rf.RFTHET.at(i0, k), r.rf.RFFWHM.at(i0, k), r.rf.RFICAL.at(i0, k),
         r.rf.RFIOBS.at(i0, k), r.rf.NREFPH(p, k));
}

// MRGINT: the intensity file of phase IPH rewritten with the refined
// intensities (job type 5). The refined intensities are the job's product:
// a file that cannot be written ends the run, and no state file is
// replaced.
void write_intensity_file(Records& r) {
  const int p = r.drv.IPH;
  const int i0 = r.drv.IREF0;
  const int n = MAXREF - (i0 - 1) > 0 ? MAXREF - (i0 - 1) : 0;
  const int r0 = n > 0 ? i0 : 1;
  announce(r, "  Writing on file ", r.ph.INTFNM(p));
  // The old file, the state of the next run, keeps a save copy as the INPUT
  // file does.
  const std::string_view name = r.ph.INTFNM(p).trim();
  if (r.ph.INTEXS(p)) backup_copy(unit(2), name, state_save_name(name, r.job.INPFIL.trim()));
  MRGINT(unit(1), unit(2), r.ph.INTFNM(p).trim(), r.ph.INTEXS(p), r.ph.PHKIND(p), intensity_block(r),
         {r.pc.RIVAR.at(r0), n}, {r.pc.RICOEF.at(r0), n}, r.rf.NREFPH(p, r.drv.IDS), {r.lsq.ESD.at(1), MAXPAR},
         r.drv.IHKLST);
  if (r.drv.IHKLST != 0) {
    begin_message();
    write(unit(6), "(2X,3A)", {"Error: intensity file ", r.ph.INTFNM(p).trim(), " not written"});
    stop(r.drv.IHKLST == 1 ? "the old file cannot be opened again, or the new one is left out (see the report)"
                           : "the old file cannot be read again");
  }
}

// SHXINS: the SHELX instruction file of phase IPH (data set 1).
void write_shelx_file(Records& r) {
  r.drv.FNUMPH = r.ds.NPHASE(1) > 1 ? r.drv.IPH : 0;
  OUTNAM(r.job.OUTFNM, r.job.INPFIL, "res", r.drv.FNLEN, r.drv.FNUMPH);
  announce(r, "  Writing on file ", r.job.OUTFNM);
  SHXINS(2, r.job.OUTFNM.view(), r, r.drv.IPH);
}

// WRKOF: the KOF file of data set IDS (job type 1).
void write_kof_file(Records& r) {
  r.drv.FNUMDS = r.job.NDSET > 1 ? r.drv.IDS : 0;
  OUTNAM(r.job.OUTFNM, r.job.INPFIL, "kof", r.drv.FNLEN, r.drv.FNUMDS);
  announce(r, "  Writing on file ", r.job.OUTFNM);
  WRKOF(2, r.job.OUTFNM.view(), r, r.drv.IDS);
}

// The output files of data set IDS and its phases; the intensity files only
// from a refined state.
void refinement_files(Records& r, bool refined) {
  const int k = r.drv.IDS;
  r.drv.FNUMDS = r.job.NDSET == 1 ? 0 : k;
  write_plot_file(r);
  write_refinement_hkl(r);
  if (r.job.JOBTYP == 1) refinement_f000(r);
  r.drv.NREFB = 0;
  r.drv.IATOM0 = 1;
  for (r.drv.IPH = 1; r.drv.IPH <= r.ds.NPHASE(k); ++r.drv.IPH) {
    const int p = r.drv.IPH;
    r.drv.IREF0 = r.drv.NREFB + 1;
    if (p > 1) r.drv.IATOM0 += r.ph.NATOM(p - 1);
    observed_intensities(r);
    if (r.job.JOBTYP == 5 && refined) write_intensity_file(r);
    if (r.job.WRTSHX == 1 && k == 1) write_shelx_file(r);
    r.drv.NREFB += r.rf.NREFPH(p, k);
  }
  if (r.job.JOBTYP == 1 && r.ds.WRTKOF(k) == 1) write_kof_file(r);
}

// LSTINT with A(000), B(000): observed intensities of data set IDS on the
// report (LSTIOB 1).
void list_observed_intensities(Records& r) {
  const int k = r.drv.IDS;
  const int nph = r.ds.NPHASE(k);
  write(unit(6), "(/,/,2X,A,I2,A)", {"Data set ", k, ":"});
  int nrefb = 0;
  for (int p = 1; p <= nph; ++p) {
    const float a0 = r.ph.F000(1, p, k), b0 = r.ph.F000(2, p, k);
    if (r.job.JOBTYP == 1 && nph < 2)
      write(unit(6), "(/,2X,2(A,F10.3))", {"A(000) = ", a0, "    B(000) = ", b0});
    else if (r.job.JOBTYP == 1)
      write(unit(6), "(/,2X,A,I2,A,A,5X,2(A,F10.3))",
            {"Phase: ", p, ": ", r.ph.PHNAME(p), "A(000) = ", a0, "    B(000) = ", b0});
    // A phase without reflections at the end of a full list starts past it.
    const int i0 = std::min(nrefb + 1, MAXREF);
    LSTINT(6, r.ph.PHKIND(p), r.ph.PHPAR.at(11, p, k), r.rf.RFHKL.at(1, i0, k), r.rf.RFTHET.at(i0, k),
           r.rf.RFICAL.at(i0, k), r.rf.RFIOBS.at(i0, k), r.rf.NREFPH(p, k));
    nrefb += r.rf.NREFPH(p, k);
  }
}

// BRAGGR: Bragg R-factors on the CYCLE file (unit 3) and the report.
void bragg_r_factors(Records& r) {
  BRAGGR(3, r.job.NDSET, r.ds.NPHASE.v, r.rf.RFIOBS.v, r.rf.RFICAL.v, r.rf.NREFPH.v, MAXPH, MAXREF);
}

// Job type 1: the multiplicities divided at the preparation are restored.
void restore_multiplicities(Records& r) {
  int a0 = 1;
  for (int p = 1; p <= r.ds.NPHASE(1); ++p) {
    const int nsym = r.sym.NSYM(p);
    if (nsym >= 1)  // as in the reduction: a phase without cards was not divided
      for (int a = a0; a <= a0 + r.ph.NATOM(p) - 1; ++a) r.at.ATMULT(a) *= static_cast<float>(nsym);
    a0 += r.ph.NATOM(p);
  }
}

// BAKCPY and NEWINP: the new INPUT file behind its save copy (WRTINP 1).
// The copy is complete before the INPUT file is written.
void write_new_input(Records& r) {
  BAKCPY(unit(2), r.job.INPFIL, r.job.BAKFNM);
  NEWINP(unit(1), unit(2), r);
}

// WRMOD: the modulation files of the atoms of modulated phases (data set 1)
// that have waves.
void write_modulation_files(Records& r) {
  int a0 = 1;
  for (int p = 1; p <= r.ds.NPHASE(1); ++p) {
    if (r.ph.PHKIND(p) == 1)
      for (int a = a0; a <= a0 + r.ph.NATOM(p) - 1; ++a)
        if (r.mw.NWAVE(a) > 0) WRMOD(unit(1), unit(2), a, r.at.ATNAME(a), r.mw, r.job.INPFIL);
    a0 += r.ph.NATOM(p);
  }
}

// False when the refinement diverged: the run ends with status 1 after its
// listings, and no file holding the user's state is rewritten.
bool end_refinement(Records& r) {
  read_refinement_codes(r);
  check_cycle_width(r);
  const RFEND end = run_refinement(r);
  verdict(r, end);
  const bool refined = end.kind != RFEND::DIVERGED;
  model_in_step(r);
  CELFIN(r);
  final_listing(r);
  durbin_watson(r);
  PHYCHK(r);
  write_cycle_file(r, end);
  try {
    r.drv.ISTART = 1;
    for (r.drv.IDS = 1; r.drv.IDS <= r.job.NDSET; ++r.drv.IDS) {
      if (r.drv.IDS > 1) r.drv.ISTART += r.ds.NPTS(r.drv.IDS - 1);
      refinement_files(r, refined);
    }
    r.drv.ISTART = 1;
    for (r.drv.IDS = 1; r.drv.IDS <= r.job.NDSET; ++r.drv.IDS) {
      if (r.drv.IDS > 1) r.drv.ISTART += r.ds.NPTS(r.drv.IDS - 1);
      if (r.ds.LSTIOB(r.drv.IDS) == 1) list_observed_intensities(r);
    }
    bragg_r_factors(r);
  } catch (const Stop&) {
    // The report has named the CYCLE file: it keeps the cycles written so
    // far when a later output fails (the Bragg R-factors come last).
    keep_cycle_file(r);
    throw;
  }
  close(unit(3));
  if (r.job.JOBTYP == 1) restore_multiplicities(r);
  if (r.job.WRTINP == 1 && refined) write_new_input(r);
  if (refined) write_modulation_files(r);
  // Every state file of the run, as one set, once all are complete.
  commit_state_files();
  return refined;
}

void write_end_time(Records& r) {
  DATTIM(r.job.RUNDAT, r.job.RUNTIM);
  write(unit(6), "(/,2X,A,4X,A,/)", {r.job.RUNDAT, r.job.RUNTIM});
}

}  // namespace

void RUNJOB(Records& r) {
  // A run starts with no file read (a process may hold several, as tests do).
  forget_files();
  for (std::string& n : g_window_note) n.clear();
  write_banner();
  write_start_time(r);
  write_bounds();
  read_input(r);
  // Job types 2 to 5 work on the first data set only.
  if (r.job.JOBTYP >= 2) r.job.NDSET = 1;
  r.drv.ISTART = 1;
  r.drv.NTOT = 0;
  for (r.drv.IDS = 1; r.drv.IDS <= r.job.NDSET; ++r.drv.IDS) prepare_data_set(r);
  if (r.job.JOBTYP == 2) end_pattern_calculation(r);
  const bool refined = r.job.JOBTYP != 1 && r.job.JOBTYP != 5 ? true : end_refinement(r);
  write_end_time(r);
  // The verdict told standard error why; the date line is no message.
  if (!refined) stop_told();
}

}  // namespace zorvel
