// The INPUT file reader, second half: the scattering-type lines of a data
// set, the lines of each phase and the atom lines.
#include <cmath>
#include <string>

#include "common/stop.h"
#include "crystal/reccel.h"
#include "job/readin_lines.h"

namespace zorvel::readin {

namespace {

// Reads the scattering-type lines of one data set and the lines of each of its phases from the
// INPUT file through the shared Reader, storing values in SCATT, PHASES and ATOMS and echoing them
// on unit 6. read_types takes "SCA>" lines until the "COR" stop tag. read_phases walks the phases
// of data set k: header, settings, symmetry and atom lines are read only for data set 1, while
// cell, profile, shape and orientation lines are read for every data set. Atoms of all phases
// share one array, indexed from a running offset a0. A fault writes its message and ends the run.
constexpr float SET_LIMIT = 1e-5f;

// A per-data-set phase line in field mode with n fields.
void phase_fields(Reader& rd, const char* tag, int n, int p, int k) {
  // Reaching end of file or the "TIT" stop tag means the line is missing for phase p of data set
  // k.
  const int st = rd.seek(tag, "TIT", 1);
  if (st == RDEOF || st == RDSTOP) phdset_missing(rd, tag, p, k);
  if (rd.nfield != n) phdset_count(rd, n, tag, p, k);
}

// A cell that RECCEL and every later stage can work with: edges above 0, and
// angles that close a cell of positive volume (each strictly between 0 and
// 180 degrees and a positive Gram determinant).
void check_cell(const Reader& rd, const float cell[6], int p, int k) {
  // Written as a negation so that a NaN edge also fails, since every comparison with NaN is false.
  if (!(cell[0] > 0.0f && cell[1] > 0.0f && cell[2] > 0.0f)) {
    write(unit(6), "(/,2X,A,I3,A,/,2X,A,I2,A,I2)",
          {"Error in INPUT file at line ", rd.nline, ":", "Cell edges must be greater than zero, phase ", p,
           ", data set ", k});
    stop();
  }
  bool ok = true;
  double c[3];
  for (int i = 0; i < 3; ++i) {
    ok = ok && cell[3 + i] > 0.0f && cell[3 + i] < 180.0f;
    // Cosines of the three angles, converted from degrees, feed the determinant below.
    c[i] = std::cos(static_cast<double>(cell[3 + i]) * 3.1415927f / 180.0);
  }
  // Example: 90/90/90 gives c = 0 and g = 1, which is accepted; 120/120/120 gives c = -0.5 and g =
  // 1 - 0.25 - 0.75 = 0, a flat cell, which is rejected.
  const double g = 1.0 + 2.0 * c[0] * c[1] * c[2] - c[0] * c[0] - c[1] * c[1] - c[2] * c[2];
  // The negated test rejects a NaN g as well.
  if (!ok || !(g > 0.0)) {
    write(unit(6), "(/,2X,A,I3,A,/,2X,A,I2,A,I2)",
          {"Error in INPUT file at line ", rd.nline, ":", "Cell angles do not form a cell, phase ", p,
           ", data set ", k});
    stop();
  }
}

// Names are held in 4 characters: a longer one would be cut into another
// (PB+2X into the scatterer PB+2, CL37A and CL37B into one CL37).
void uncut_name(const Reader& rd, int field, const char* what) {
  // Trimmed first, so trailing blanks do not count toward the 4 characters.
  const std::string_view name = rd.txt[field - 1].trim();
  // Example: "CL37A" (5 characters) ends the run with a message naming the cut form "CL37".
  if (name.size() > 4)
    line_error(rd.nline, (std::string(what) + " longer than 4 characters: " + std::string(name) +
                          " (it would be cut to " + std::string(name.substr(0, 4)) + ")")
                             .c_str());
}

// "PHS>" (data set 1): name, kind and settings of phase p.
void read_phs(Reader& rd, int p) {
  PHASES& ph = rd.r.ph;
  const int st = rd.seek("PHS", "TIT", 1);
  if (st == RDEOF || st == RDSTOP) phase_missing(rd, "PHS", p);
  // A PHS line must hold exactly 7 fields.
  if (rd.nfield != 7) phase_count(rd, 7, "PHS", p);
  uncut_name(rd, 1, "Phase name");
  ph.PHNAME(p).set(rd.t(1, 4));
  ph.PHKIND(p) = rd.iv(2);
  ph.PHLAUE(p) = rd.iv(3);
  ph.SATORD(p) = rd.iv(4);
  // The stored kind is rounded, but the check below tests the raw value, so 1.4 is rejected even
  // though it would round to 1.
  ph.ANITYP(p) = rd.iv(5);
  // Another value would drop the anisotropic values without a word.
  if (!(rd.v(5) == 0.0f || rd.v(5) == 1.0f || rd.v(5) == 2.0f))
    line_error(rd.nline, ("Type of the anisotropic values (PHS> field 5) must be 0 (beta_ij), 1 (B_ij) or 2 (u_ij): " +
                          std::string(rd.txt[4].trim()))
                             .c_str());
  // The reflections of a modulated phase are generated in this Laue group.
  if (ph.PHKIND(p) == 1 && (ph.PHLAUE(p) < 1 || ph.PHLAUE(p) > 15))
    line_error(rd.nline, ("Laue group (PHS> field 3) of a modulated phase must lie between 1 and 15: " +
                          std::string(rd.txt[2].trim()))
                             .c_str());
  // DISMAX and PHIDEF are kept as floats; they are echoed by echo_phase_settings.
  ph.DISMAX(p) = rd.v(6);
  ph.PHIDEF(p) = rd.v(7);
}

// Also checks the satellite order of modulated and magnetic phases; the run stops here, after part
// of the echo has already been written, if SATORD lies outside 0 to MAXSAT.
void echo_phase_settings(Reader& rd, int p) {
  const PHASES& ph = rd.r.ph;
  const int jt = rd.r.job.JOBTYP;
  if (ph.PHKIND(p) == 1) {
    rd.text("==> Modulated structure");
    write(unit(6), "(2X,A,I2)", {"Laue group of the modulated structure = ", ph.PHLAUE(p)});
    if (ph.SATORD(p) < 0 || ph.SATORD(p) > MAXSAT) {
      write(unit(6), "(/,2X,A,I2)", {"Max. order of the satellites must be between 0 and ", MAXSAT});
      stop();
    }
    write(unit(6), "(2X,A,I4)", {"Max. order of the satellite peaks: ", ph.SATORD(p)});
  } else if (ph.PHKIND(p) == 2) {
    rd.text("==> Magnetic structure");
    // An echo of "PHS>" field 3: magnetic reflections are generated in the
    // Laue class of the space group, listed with the symmetry.
    write(unit(6), "(2X,A,I2)", {"Laue group of the magnetic structure = ", ph.PHLAUE(p)});
    if (ph.SATORD(p) < 0 || ph.SATORD(p) > MAXSAT) {
      write(unit(6), "(/,2X,A,A,I2)", {"Max. order of the magnetic reflections must be ", "between 0 and ", MAXSAT});
      stop();
    }
    write(unit(6), "(2X,A,I4)", {"Max. order of the magnetic reflections: ", ph.SATORD(p)});
  }
  // Only job types 1 to 3 echo these. read_phs already limits ANITYP to 0, 1 or 2, so the default
  // case writes nothing.
  if (jt <= 3) {
    switch (ph.ANITYP(p)) {
      case 0: rd.text("Anisotropic temperature factors: beta_ij"); break;
      case 1: rd.text("Anisotropic temperature factors: B_ij"); break;
      case 2: rd.text("Anisotropic temperature factors: u_ij"); break;
      default: break;
    }
    // A DISMAX at or below 1e-5, such as 0, turns the distance listing line off.
    if (ph.DISMAX(p) > SET_LIMIT) write(unit(6), "(2X,A,F8.4)", {"Calculate atomic distances lower than", ph.DISMAX(p)});
  }
  // Only job type 5 echoes the default Bragg intensity.
  if (jt == 5) write(unit(6), "(2X,A,F12.2)", {"Default Bragg intensity = ", ph.PHIDEF(p)});
}

// "SPG>" or, standing before it, "SYM>" (data set 1).
void read_symmetry_line(Reader& rd, int p) {
  PHASES& ph = rd.r.ph;
  // Text mode with "SYM" as the stop tag, so a SYM line standing before any SPG line ends this
  // search with RDSTOP.
  const int st = rd.seek("SPG", "SYM", 0);
  if (st == RDEOF) phase_missing(rd, "SPG", p);
  // A SYM line came first: the phase takes its symmetry from the file named there, and the
  // space-group symbol is left empty.
  if (st == RDSTOP) {
    rd.seek("SYM", "eee", 0);  // the pushed-back line itself
    ph.SGSYMB(p).set("");
    // name(80) ends the run if the file name is longer than 80 characters, so it is never cut.
    ph.SGFILE(p).set(rd.name(80));
    rd.name_line("  Space group file: ", ph.SGFILE(p).view());
  } else {
    // The symbol is taken from the first 60 characters of the text.
    ph.SGSYMB(p).set(rd.t(1, 60));
    rd.name_line("  Space group: ", ph.SGSYMB(p).view());
  }
}

// The per-data-set lines of phase p: "INT>", "MET>", "WAV>", "PRO>", "ETA>",
// "ASY>", "PRE>".
void read_phase_lines(Reader& rd, int p, int k) {
  // Layout of PHPAR per phase and data set: 1-3 shape values, 4 scale, 5 overall temperature
  // factor, 6-7 preferred orientation, 8-10 halfwidth, 11-13 wave vector, 14-19 RECCEL output,
  // 20-23 asymmetry.
  PHASES& ph = rd.r.ph;
  const int jt = rd.r.job.JOBTYP;
  if (jt == 5) {
    // Searched without a stop tag, so only end of file makes the line missing.
    if (rd.seek("INT", "eee", 0) == RDEOF) phase_missing(rd, "INT", p);
    ph.INTFNM(p).set(rd.name(80));
    rd.name_line("  Intensity data file: ", ph.INTFNM(p).view());
  }
  phase_fields(rd, "MET", 6, p, k);
  float cell[6];
  // Copied into a local array first, so nothing reaches PHCELL until check_cell has passed.
  for (int i = 0; i < 6; ++i) cell[i] = rd.v(i + 1);
  check_cell(rd, cell, p, k);
  for (int i = 1; i <= 6; ++i) ph.PHCELL(i, p, k) = cell[i - 1];
  write(unit(6), "(2X,A,6F9.5)", {"Direct cell param. = ", cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]});
  float rmet[13];
  // Only the first six of the 13 values that RECCEL writes are kept.
  RECCEL(cell, rmet);
  for (int i = 1; i <= 6; ++i) ph.PHPAR(13 + i, p, k) = rmet[i - 1];
  // Only modulated phases (kind 1) have a WAV line.
  if (ph.PHKIND(p) == 1) {
    phase_fields(rd, "WAV", 3, p, k);
    for (int i = 1; i <= 3; ++i) ph.PHPAR(10 + i, p, k) = rd.v(i);
    write(unit(6), "(2X,A,3F9.5)", {"Wave vector = ", ph.PHPAR(11, p, k), ph.PHPAR(12, p, k), ph.PHPAR(13, p, k)});
  }
  phase_fields(rd, "PRO", 5, p, k);
  ph.PHPAR(4, p, k) = rd.v(1);
  ph.PHPAR(5, p, k) = rd.v(2);
  for (int i = 0; i < 3; ++i) ph.PHPAR(8 + i, p, k) = rd.v(3 + i);
  write(unit(6), "(2X,A,G8.2)", {"Scale factor = ", ph.PHPAR(4, p, k)});
  write(unit(6), "(2X,A,F12.5)", {"Overall-Temp. factor = ", ph.PHPAR(5, p, k)});
  write(unit(6), "(2X,A,3F12.5)",
        {"Halfwidth Parameters (Caglioti) = ", ph.PHPAR(8, p, k), ph.PHPAR(9, p, k), ph.PHPAR(10, p, k)});
  // The shape line and the asymmetry line are read only for job types 1, 2 and 5.
  if (jt == 1 || jt == 2 || jt == 5) {
    phase_fields(rd, "ETA", 3, p, k);
    for (int i = 1; i <= 3; ++i) ph.PHPAR(i, p, k) = rd.v(i);
    const float e1 = ph.PHPAR(1, p, k), e2 = ph.PHPAR(2, p, k), e3 = ph.PHPAR(3, p, k);
    // The echo depends on the peak shape of data set k. Values are stored for every shape, but
    // other shapes echo nothing, and shape 5 echoes only two values.
    switch (rd.r.ds.PKSHAP(k)) {
      case 5: write(unit(6), "(2X,'Skewness = ',F8.3,/,2X,'Excess = ',F8.3)", {e1, e2}); break;
      case 6:
      case 9: write(unit(6), "(2X,'Eta (pseudo-Voigt) = ',3F8.3)", {e1, e2, e3}); break;
      case 7: write(unit(6), "(2X,'Pearson-M = ',3F8.3)", {e1, e2, e3}); break;
      default: break;
    }
    phase_fields(rd, "ASY", 4, p, k);
    for (int i = 1; i <= 4; ++i) ph.PHPAR(19 + i, p, k) = rd.v(i);
    write(unit(6), "(2X,A,4F10.5)",
          {"Asymmetry correction parameters = ", ph.PHPAR(20, p, k), ph.PHPAR(21, p, k), ph.PHPAR(22, p, k),
           ph.PHPAR(23, p, k)});
  }
  // Preferred orientation is read only for job types 1 and 2; fields 3 to 5 go to POVEC.
  if (jt == 1 || jt == 2) {
    phase_fields(rd, "PRE", 5, p, k);
    ph.PHPAR(6, p, k) = rd.v(1);
    ph.PHPAR(7, p, k) = rd.v(2);
    for (int i = 1; i <= 3; ++i) ph.POVEC(i, p, k) = rd.v(2 + i);
    write(unit(6), "(2X,A,2F8.5)", {"Pref. orientation parameters = ", ph.PHPAR(6, p, k), ph.PHPAR(7, p, k)});
    write(unit(6), "(2X,A,3F8.4)",
          {"Preferred orientation vector = ", ph.POVEC(1, p, k), ph.POVEC(2, p, k), ph.POVEC(3, p, k)});
  }
}

// "ATO>" lines of phase p (data set 1), from atom a0 + 1 on, and their echo.
void read_atoms(Reader& rd, int p, int a0) {
  PHASES& ph = rd.r.ph;
  ATOMS& at = rd.r.at;
  const bool magnetic = ph.PHKIND(p) == 2;
  // Fields: name, type, multiplicity, then 11 values into ATPAR 1-11; magnetic phases add the
  // three moment components as ATPAR 12-14.
  const int need = magnetic ? 17 : 14;
  // Atom lines belong to phase p until the next phase's PHS line, or the TIT line after the last
  // phase of data set 1.
  const char* stp = p < rd.r.ds.NPHASE(1) ? "PHS" : "TIT";
  int n = 0;
  int bare = 0, bare_line = 0;  // atoms of a magnetic phase without a moment; the line of the first
  for (;;) {
    const int st = rd.seek("ATO", stp, 1);
    // Hitting end of file or the stop tag ends the atom list normally; only lines that were found
    // are counted.
    if (st == RDEOF || st == RDSTOP) break;
    ++n;
    if (rd.nfield != need) phase_count(rd, need, "ATO", p);
    // a0 + n is the index across all phases, so MAXAT caps the total number of atoms, not the
    // atoms of each phase.
    if (a0 + n > MAXAT) {
      write(unit(6), "(/,2X,A,I3,A,/,2X,A,I2,A,I3,A)",
            {"Error in INPUT file at line ", rd.nline, ":", "Too many atoms in phase ", p, ", only ", MAXAT,
             " are allowed in all phases together"});
      stop();
    }
    const int a = a0 + n;
    // A longer name would be cut: two atoms could become one name (and
    // share a modulation file).
    uncut_name(rd, 1, "Atom name");
    uncut_name(rd, 2, "Scattering type name");
    // A multiplicity of 0 would make the atom vanish.
    if (!(rd.v(3) > 0.0f) || nearest_int(rd.v(3)) > 192)
      line_error(rd.nline, ("Multiplicity (ATO> field 3) must be above 0 and at most 192: " +
                            std::string(rd.txt[2].trim()))
                               .c_str());
    at.ATNAME(a).set(rd.t(1, 4));
    at.ATSCAT(a, 1).set(rd.t(2, 4));
    at.ATMULT(a) = rd.v(3);
    for (int i = 1; i <= 11; ++i) at.ATPAR(i, a) = rd.v(3 + i);
    if (magnetic) {
      for (int i = 12; i <= 14; ++i) at.ATPAR(i, a) = rd.v(3 + i);
      // The post-increment counts every atom without a moment but records only the line of the
      // first.
      if (at.ATPAR(12, a) == 0.0f && at.ATPAR(13, a) == 0.0f && at.ATPAR(14, a) == 0.0f && bare++ == 0)
        bare_line = rd.nline;
    }
  }
  // A phase must hold at least one atom.
  if (n == 0) phase_missing(rd, "ATO", p);
  ph.NATOM(p) = n;

  bool aniso = false;
  // If any atom of the phase has a nonzero ATPAR 6-11, one layout with the anisotropic line is
  // used for all of its atoms.
  for (int a = a0 + 1; a <= a0 + n; ++a)
    for (int i = 6; i <= 11; ++i) aniso = aniso || at.ATPAR(i, a) != 0.0f;
  if (!aniso)
    write(unit(6), "(/,2X,'Atom',9X,'Mult.',6X,'x',9X,'y',9X,'z',9X,'B',9X,'N')");
  else
    write(unit(6),
          "(/,2X,'Atom',9X,'Mult.',6X,'x',9X,'y',9X,'z',9X,'B',9X,'N',/,25X,'B11',7X,'B22',7X,'B33',7X,'B12',7X,"
          "'B13',7X,'B23')");
  for (int a = a0 + 1; a <= a0 + n; ++a) {
    // The multiplicity is echoed as its nearest integer.
    const int mult = nearest_int(at.ATMULT(a));
    if (!aniso)
      write(unit(6), "(2X,A4,1X,A4,I7,2X,5F10.5)",
            {at.ATNAME(a), at.ATSCAT(a, 1), mult, at.ATPAR(1, a), at.ATPAR(2, a), at.ATPAR(3, a), at.ATPAR(4, a),
             at.ATPAR(5, a)});
    else
      write(unit(6), "(2X,A4,1X,A4,I7,2X,5F10.5,/,20X,6F10.5)",
            {at.ATNAME(a), at.ATSCAT(a, 1), mult, at.ATPAR(1, a), at.ATPAR(2, a), at.ATPAR(3, a), at.ATPAR(4, a),
             at.ATPAR(5, a), at.ATPAR(6, a), at.ATPAR(7, a), at.ATPAR(8, a), at.ATPAR(9, a), at.ATPAR(10, a),
             at.ATPAR(11, a)});
  }
  if (magnetic) {
    write(unit(6), "(/,2X,'Atom',7X,'Mx',8X,'My',8X,'Mz')");
    for (int a = a0 + 1; a <= a0 + n; ++a)
      write(unit(6), "(2X,A4,2X,3F10.5)", {at.ATNAME(a), at.ATPAR(12, a), at.ATPAR(13, a), at.ATPAR(14, a)});
    // Such atoms add nothing to the pattern: a nuclear structure written
    // into the magnetic phase is lost without a word otherwise.
    if (bare > 0)
      write(unit(6), "(/,2X,A,/,2X,A)",
            {"WARNING: Magnetic phase " + std::to_string(p) + " holds " + std::to_string(bare) +
                 (bare == 1 ? " atom" : " atoms") + " without a moment, the first at line " +
                 std::to_string(bare_line) + " of the INPUT file:",
             std::string(bare == 1 ? "it scatters" : "they scatter") +
                 " nothing, as a magnetic phase scatters magnetically only; the nuclear structure is a phase of "
                 "its own."});
  }
}

}  // namespace

void read_types(Reader& rd, int k) {
  SCATT& sc = rd.r.sc;
  // Radiation type 1 also carries the f'' field.
  const bool xray = rd.r.ds.RADTYP(k) == 1;
  // Example: X-rays take name, f', f'' (3 fields) or those plus 9 coefficients (12); other
  // radiation takes name and value (2) or those plus 8 coefficients (11).
  const int short_n = xray ? 3 : 2;
  const int long_n = xray ? 12 : 11;
  // Marks the types given in the long form, so the echo prints coefficients only for those.
  bool coeffs[MAXAT] = {};
  int n = 0;
  for (;;) {
    const int st = rd.seek("SCA", "COR", 1);
    if (st == RDEOF || st == RDSTOP) break;
    if (rd.nfield != short_n && rd.nfield != long_n) {
      begin_message();
      write(unit(6),
            "(/,2X,'Error in INPUT file: wrong number of parameters,',' it should be ',I2,' or ',I2,',',/,23X,"
            "'line: \"',A3,'>...\", data set ',I2)",
            {short_n, long_n, "SCA", k});
      rd.count_where();
      stop();
    }
    // Checked before the increment, so type MAXAT + 1 ends the run and n never exceeds MAXAT.
    if (n == MAXAT) {
      write(unit(6), "(/,2X,A,I3,A,/,2X,A,I2,A,I3,A)",
            {"Error in INPUT file at line ", rd.nline, ":", "Too many scattering types in data set ", k, ", only ",
             MAXAT, " are allowed"});
      stop();
    }
    ++n;
    uncut_name(rd, 1, "Scattering type name");
    sc.TYPNAM(n, k).set(rd.t(1, 4));
    sc.FPRIM(n, k) = rd.v(2);
    coeffs[n - 1] = rd.nfield == long_n;
    if (xray) {
      sc.FDPRIM(n, k) = rd.v(3);
      if (coeffs[n - 1])
        for (int i = 1; i <= 9; ++i) sc.SFCOEF(i, n, k) = rd.v(3 + i);
    } else if (coeffs[n - 1]) {
      for (int i = 1; i <= 8; ++i) sc.SFCOEF(i, n, k) = rd.v(2 + i);
    }
  }
  sc.NTYPE(k) = n;
  // With no SCA lines, NTYPE is 0 and nothing is echoed.
  if (n == 0) return;
  write_free(unit(6));
  for (int t = 1; t <= n; ++t) {
    auto c = [&](int i) { return sc.SFCOEF(i, t, k); };
    if (xray) {
      write(unit(6), "(2X,2A,2(A,F10.6))",
            {"Formfactors for ", sc.TYPNAM(t, k), ":   df' = ", sc.FPRIM(t, k), "  df'' = ", sc.FDPRIM(t, k)});
      if (!coeffs[t - 1]) continue;
      rd.text("Coefficients:");
      write(unit(6), "(10X,3(A,F10.6),A)", {"a1 = ", c(1), ",  b1 = ", c(2), ",  a2 = ", c(3), ","});
      write(unit(6), "(10X,3(A,F10.6),A)", {"b2 = ", c(4), ",  a3 = ", c(5), ",  b3 = ", c(6), ","});
      write(unit(6), "(10X,3(A,F10.6))", {"a4 = ", c(7), ",  b4 = ", c(8), ",  c  = ", c(9)});
    } else {
      write(unit(6), "(2X,2A,2(A,F10.6))", {"Scattering lengths for ", sc.TYPNAM(t, k), ": ", sc.FPRIM(t, k)});
      if (!coeffs[t - 1]) continue;
      write(unit(6), "(10X,A)", {"Magnetic formfactor:"});
      write(unit(6), "(10X,3(A,F10.6),A)", {"A = ", c(1), ",  a = ", c(2), ",  B = ", c(3), ","});
      write(unit(6), "(10X,3(A,F10.6),A)", {"b = ", c(4), ",  C = ", c(5), ",  c = ", c(6), ","});
      write(unit(6), "(10X,2(A,F10.6))", {"D = ", c(7), ",  e = ", c(8)});
    }
  }
}

void read_phases(Reader& rd, int k) {
  const PHASES& ph = rd.r.ph;
  const int jt = rd.r.job.JOBTYP;
  int a0 = 0;  // atoms of the phases before p
  for (int p = 1; p <= rd.r.ds.NPHASE(k); ++p) {
    // Name, kind and settings are read only with data set 1; later data sets reuse them.
    if (k == 1) read_phs(rd, p);
    write(unit(6), "(/,2X,A,I2,A,A,/,2X,A)", {"Phase ", p, ": ", ph.PHNAME(p), "--------------"});
    if (k == 1) {
      echo_phase_settings(rd, p);
      read_symmetry_line(rd, p);
    }
    read_phase_lines(rd, p, k);
    if (jt <= 3) {
      // Later data sets reread no atoms; each atom's scattering type for data set k is copied from
      // column 1.
      if (k == 1)
        read_atoms(rd, p, a0);
      else
        for (int a = a0 + 1; a <= a0 + ph.NATOM(p); ++a) rd.r.at.ATSCAT(a, k) = rd.r.at.ATSCAT(a, 1);
    }
    // NATOM comes from data set 1, so a0 points at phase p + 1's first atom in every data set.
    a0 += ph.NATOM(p);
  }
}

}  // namespace zorvel::readin
