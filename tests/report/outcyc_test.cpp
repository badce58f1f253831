// The per-cycle report and the CYCLE table on hand-filled records: report
// lines in their columns, labels and values of the table, the direct cell
// and wavelength kept in step, undefined agreement values.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "crystal/reccel.h"
#include "report/outcyc.h"
#include "mask_stamps.h"

namespace zorvel {
namespace {

std::unique_ptr<Records> records() { return std::make_unique<Records>(); }

// Runs OUTCYC and returns its report lines, the date and time masked.
std::vector<std::string> report_of(Records& r) {
  std::string out;
  attach_report(&out);
  OUTCYC(r);
  attach_report(nullptr);
  out = mask_stamps(out);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::vector<std::string> labels(const Records& r) {
  std::vector<std::string> out;
  for (int c = 1; c <= r.cyc.NCOLS; ++c) out.emplace_back(r.cyc.CYCLAB(c).view());
  return out;
}

// A cubic cell a in phase p of data set k, refined with variable n.
void cubic_cell(Records& r, int p, int k, float a, int n) {
  const float cell[6] = {a, a, a, 90.0f, 90.0f, 90.0f};
  float rmet[13];
  RECCEL(cell, rmet);
  for (int i = 1; i <= 6; ++i) {
    r.ph.PHCELL(i, p, k) = cell[i - 1];
    r.ph.PHPAR(13 + i, p, k) = rmet[i - 1];
  }
  for (int i = 14; i <= 16; ++i) {
    r.pc.PHVAR(i, p, k) = n;
    r.pc.PHCOEF(i, p, k) = 1.0f;
  }
}

// One data set, one phase, job type 1: a Pearson VII pattern with zero
// point, M0, scale, a refined cubic cell and an atom coordinate.
std::unique_ptr<Records> rietveld() {
  auto r = records();
  r->job.JOBTYP = 1;
  r->job.NDSET = 1;
  for (int i = 1; i <= 8; ++i) r->job.RELAX(i) = 1.0f;
  r->job.RELAX(7) = 0.5f;
  r->ds.NPHASE(1) = 1;
  r->ds.PKSHAP(1) = 7;
  r->ph.NATOM(1) = 2;
  r->lsq.ICYCLE = 3;
  r->pc.NVAR = 5;
  const float shf[6] = {0.01f, 0.1f, -0.25f, 0.0f, 0.004f, 9.0f};
  const float esd[6] = {0.002f, 0.05f, 0.01f, 0.0001f, 0.001f, 9.0f};
  for (int n = 1; n <= 6; ++n) {
    r->lsq.SHFVEC(n) = shf[n - 1];
    r->lsq.ESD(n) = esd[n - 1];
  }
  r->ds.DSPAR(1, 1) = 0.0125f;
  r->pc.DSVAR(1, 1) = 1;
  r->pc.DSCOEF(1, 1) = 1.0f;
  r->ds.DSPAR(10, 1) = 1.5406f;
  r->ph.PHPAR(1, 1, 1) = 1.5f;
  r->pc.PHVAR(1, 1, 1) = 2;
  r->pc.PHCOEF(1, 1, 1) = 1.0f;
  r->ph.PHPAR(4, 1, 1) = 2.5f;
  r->pc.PHVAR(4, 1, 1) = 3;
  r->pc.PHCOEF(4, 1, 1) = 1.0f;
  cubic_cell(*r, 1, 1, 5.0f, 4);
  r->ph.PHCELL(1, 1, 1) = 5.01f;  // the cell of the cycle before
  r->at.ATNAME(1) = "Mn12";
  r->at.ATNAME(2) = "O1";
  r->at.ATPAR(1, 1) = 0.25f;
  r->pc.ATVAR(1, 1) = 5;
  r->pc.ATCOEF(1, 1) = -1.0f;
  r->pc.ATVAR(4, 2) = 6;  // beyond NVAR: not listed
  r->pc.ATCOEF(4, 2) = 1.0f;
  FITSTA& f = r->fit;
  f.NOBSDS(1) = 100;
  f.SWY2DS(1) = 1000.0f;
  f.RESDS(1) = 190.0f;
  f.RPDS(1) = 12.5f;
  f.RWPDS(1) = 43.589f;
  f.NOBS = 100;
  f.SUMYD = 125.0f;
  f.SUMYO = 1000.0f;
  f.RESID = 190.0f;
  f.SUMWY2 = 1000.0f;
  return r;
}

TEST(Outcyc, OneDataSetReportAndTable) {
  auto r = rietveld();
  const std::vector<std::string> expected = {
      "",
      "",
      "  Fit in cycle  3:",
      "  ================",
      "",
      "                         ds phs   parameter    shift      stdd.",
      "  Zeropoint               1         0.01250   0.00500   0.00200",
      "  M0                      1   1     1.50000   0.10000   0.05000",
      "  Scale                   1   1     2.50000  -0.25000   0.01000",
      "  A                       1   1     5.00000  -0.01000   0.00250",
      "  B                       1   1     5.00000   0.00000   0.00250",
      "  C                       1   1     5.00000   0.00000   0.00250",
      "  Mn12         x              1     0.25000  -0.00400   0.00100",
      "",
      "  Fit in cycle    3                           DD-MMM-YY    HH:MM:SS",
      "  -----------------------------------------------------------------",
      "  Rp  1 =     12.5000   Rwp  1 =     43.5890   Rexp 1 =     30.8221",
      "  Gof 1 =      1.4142   N-P    =    95         Nsig 1 =      6.8920",
      "  -----------------------------------------------------------------",
      "  Rp    =     12.5000   Rwp    =     43.5890   Rexp   =     30.8221",
      "  Gof   =      1.4142   N-P    =    95         Nsig   =      6.8920",
  };
  EXPECT_EQ(report_of(*r), expected);
  const std::vector<std::string> lab = {
      " Zero  ", "Delt   ", "Stdd   ", " M0    ", "Delt   ", "Stdd   ", "Scale  ", "Delt   ", "Stdd   ",
      "  A    ", "Delt   ", "Stdd   ", "  B    ", "Delt   ", "Stdd   ", "  C    ", "Delt   ", "Stdd   ",
      "Mn1,x  ", "Delt   ", "Stdd   ", "Rp 1   ", "Rw 1   ", "Ex 1   ", "Go 1   ", "Ns 1   ",
      "Rp     ", "Rwp    ", "Rexp   ", "Gof    ", "Nsig   "};
  EXPECT_EQ(labels(*r), lab);
  EXPECT_EQ(r->cyc.NCOLS, cycle_columns(*r));
  EXPECT_FLOAT_EQ(r->cyc.CYCVAL(1, 3), 0.0125f);
  EXPECT_FLOAT_EQ(r->cyc.CYCVAL(2, 3), 0.005f);  // shift times the relaxation factor of its class
  EXPECT_NEAR(r->cyc.CYCVAL(11, 3), -0.01f, 1e-6);  // change of the direct cell length
  EXPECT_FLOAT_EQ(r->cyc.CYCVAL(20, 3), -0.004f);
  // Rows of the table pair up: data set 1 and the totals.
  for (int j = 0; j < 5; ++j) EXPECT_FLOAT_EQ(r->cyc.CYCVAL(22 + j, 3), r->cyc.CYCVAL(27 + j, 3));
  EXPECT_EQ(r->ds.WAVE(1, 1), 1.5406f);
  for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(r->ph.PHCELL(i, 1, 1), 5.0f);
  for (int i = 4; i <= 6; ++i) EXPECT_FLOAT_EQ(r->ph.PHCELL(i, 1, 1), 90.0f);
}

// Two data sets with two phases each: data set 1 with its phases and atoms,
// then data set 2; peak-shape names follow each data set's shape.
TEST(Outcyc, TwoDataSetsTwoPhasesInListingOrder) {
  auto r = records();
  r->job.JOBTYP = 1;
  r->job.NDSET = 2;
  for (int i = 1; i <= 8; ++i) r->job.RELAX(i) = 1.0f;
  r->lsq.ICYCLE = 1;
  r->pc.NVAR = 7;
  for (int n = 1; n <= 7; ++n) r->lsq.ESD(n) = 0.001f * n;
  for (int k = 1; k <= 2; ++k) r->ds.NPHASE(k) = 2;
  r->ds.PKSHAP(1) = 5;
  r->ds.PKSHAP(2) = 9;
  r->ph.NATOM(1) = 1;
  r->ph.NATOM(2) = 1;
  r->at.ATNAME(1) = "Si";
  r->at.ATNAME(2) = "Fe12";
  auto code = [](int& var, float& coef, int n) { var = n, coef = 1.0f; };
  code(r->pc.DSVAR(4, 2), r->pc.DSCOEF(4, 2), 1);         // c0 of data set 2
  code(r->pc.PHVAR(2, 1, 1), r->pc.PHCOEF(2, 1, 1), 2);   // excess, phase 1
  code(r->pc.PHVAR(20, 2, 2), r->pc.PHCOEF(20, 2, 2), 3); // S/L, phase 2 of data set 2
  code(r->pc.PHVAR(21, 2, 1), r->pc.PHCOEF(21, 2, 1), 4); // B0, phase 2 of data set 1
  code(r->pc.ATVAR(6, 2), r->pc.ATCOEF(6, 2), 5);         // b11 of Fe12 (phase 2)
  code(r->pc.ATVAR(5, 1), r->pc.ATCOEF(5, 1), 6);         // occupancy of Si (phase 1)
  code(r->pc.PHVAR(4, 1, 2), r->pc.PHCOEF(4, 1, 2), 7);   // scale, phase 1 of data set 2
  for (int k = 1; k <= 2; ++k) r->fit.NOBSDS(k) = 50;
  r->fit.NOBS = 100;
  const std::vector<std::string> rep = report_of(*r);
  const std::vector<std::string> head(rep.begin() + 6, rep.begin() + 13);
  EXPECT_EQ(head, (std::vector<std::string>{
                      "  Excess                  1   1     0.00000   0.00000   0.00200",
                      "  Si   Occupancy              1     0.00000   0.00000   0.00600",
                      "  B0                      1   2     0.00000   0.00000   0.00400",
                      "  Fe12       b11              2     0.00000   0.00000   0.00500",
                      "  c0                      2         0.00000   0.00000   0.00100",
                      "  Scale                   2   1     0.00000   0.00000   0.00700",
                      "  S/L                     2   2     0.00000   0.00000   0.00300",
                  }));
  const std::vector<std::string> lab = labels(*r);
  ASSERT_EQ(lab.size(), 3u * 7 + 15);
  EXPECT_EQ(lab[0], " Exce  ");
  EXPECT_EQ(lab[3], "Si ,N  ");
  EXPECT_EQ(lab[6], " B0    ");
  EXPECT_EQ(lab[9], "Fe1,b11");
  EXPECT_EQ(lab[18], " S/L   ");
  const std::vector<std::string> agree(lab.begin() + 21, lab.end());
  EXPECT_EQ(agree, (std::vector<std::string>{"Rp 1   ", "Rw 1   ", "Ex 1   ", "Go 1   ", "Ns 1   ", "Rp 2   ",
                                             "Rw 2   ", "Ex 2   ", "Go 2   ", "Ns 2   ", "Rp     ", "Rwp    ",
                                             "Rexp   ", "Gof    ", "Nsig   "}));
  EXPECT_EQ(rep[rep.size() - 4], "  Gof 2 =      0.0000   N-P    =    43         Nsig 2 =     -4.6368");
  EXPECT_EQ(r->cyc.NCOLS, cycle_columns(*r));
}

// Profile refinement: intensity lines by phase kind, the ordinal within the
// phase counting held reflections too.
TEST(Outcyc, RefinedIntensitiesByPhaseKind) {
  auto r = records();
  r->job.JOBTYP = 5;
  r->job.NDSET = 1;
  for (int i = 1; i <= 8; ++i) r->job.RELAX(i) = 1.0f;
  r->job.RELAX(4) = 0.5f;
  r->lsq.ICYCLE = 2;
  r->ds.NPHASE(1) = 3;
  r->ph.PHKIND(1) = 0;
  r->ph.PHKIND(2) = 1;
  r->ph.PHKIND(3) = 2;
  r->ph.PHPAR(11, 3, 1) = 0.5f;  // wave vector of the magnetic phase
  r->rf.NREFPH(1, 1) = 12;
  r->rf.NREFPH(2, 1) = 1;
  r->rf.NREFPH(3, 1) = 1;
  const int hkl[3][4] = {{1, 1, 1, 0}, {2, 0, 0, -1}, {1, 0, 0, 1}};
  const int at[3] = {12, 13, 14};
  r->pc.NVAR = 3;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 4; ++i) r->rf.RFHKL(i + 1, at[j], 1) = hkl[j][i];
    r->rf.RFICAL(at[j], 1) = 1000.0f * (j + 1);
    r->pc.RIVAR(at[j]) = j + 1;
    r->pc.RICOEF(at[j]) = 1.0f;
    r->lsq.SHFVEC(j + 1) = 10.0f;
    r->lsq.ESD(j + 1) = 4.0f;
  }
  r->fit.NOBSDS(1) = 10;
  r->fit.NOBS = 10;
  const std::vector<std::string> rep = report_of(*r);
  EXPECT_EQ(rep[6], "  I(   1   1   1)             1  1000.00000   5.00000   4.00000");
  EXPECT_EQ(rep[7], "  I(   2   0   0  -1)         2  2000.00000   5.00000   4.00000");
  EXPECT_EQ(rep[8], "  I(   1.5   0.0   0.0)       3  3000.00000   5.00000   4.00000");
  const std::vector<std::string> lab = labels(*r);
  EXPECT_EQ(lab[0], "I  12  ");
  EXPECT_EQ(lab[3], "I   1  ");
  EXPECT_EQ(lab[6], "I   1  ");
}

TEST(Outcyc, WaveLinesAndLabels) {
  auto r = records();
  r->job.JOBTYP = 1;
  r->job.NDSET = 1;
  for (int i = 1; i <= 8; ++i) r->job.RELAX(i) = 1.0f;
  r->lsq.ICYCLE = 1;
  r->ds.NPHASE(1) = 1;
  r->ph.PHKIND(1) = 1;
  r->ph.NATOM(1) = 1;
  r->at.ATNAME(1) = "Fe12";
  r->mw.NWAVE(1) = 1;
  r->mw.WVBVNO(1, 1) = 3;
  r->mw.WVPAR(1, 1, 1) = 0.05f;
  r->mw.WVPAR(2, 1, 1) = 0.25f;
  r->pc.NVAR = 2;
  for (int i = 1; i <= 2; ++i) {
    r->pc.WVVAR(i, 1, 1) = i;
    r->pc.WVCOEF(i, 1, 1) = 1.0f;
  }
  const std::vector<std::string> rep = report_of(*r);
  EXPECT_EQ(rep[6], "  Fe12   u  3                 1     0.05000   0.00000   0.00000");
  EXPECT_EQ(rep[7], "  Fe12 phi  3                 1     0.25000   0.00000   0.00000");
  const std::vector<std::string> lab = labels(*r);
  EXPECT_EQ(lab[0], "Fe1u003");
  EXPECT_EQ(lab[3], "Fe1p003");
}

// No degrees of freedom in a small data set, and no weights: the values
// that do not exist print as asterisks, in the report and the table alike.
// Undefined figures are said in words, in the number's columns.
TEST(Outcyc, UndefinedAgreementValuesAreSaidInWords) {
  auto r = rietveld();
  r->fit.NOBSDS(1) = 5;  // N - P = 0
  r->fit.NOBS = 3;       // N - P = -2
  r->fit.SUMYO = 0.0f;
  r->fit.SUMWY2 = 0.0f;
  const std::vector<std::string> rep = report_of(*r);
  const std::vector<std::string> tail(rep.end() - 5, rep.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "  Rp  1 =     12.5000   Rwp  1 =     43.5890   Rexp 1 =      0.0000",
                      "  Gof 1 =   undefined   N-P    =     0         Nsig 1 =   undefined",
                      "  -----------------------------------------------------------------",
                      "  Rp    =   undefined   Rwp    =   undefined   Rexp   =   undefined",
                      "  Gof   =   undefined   N-P    =    -2         Nsig   =   undefined",
                  }));
  for (const std::string& l : rep) {
    EXPECT_EQ(l.find("nan"), std::string::npos) << l;
    EXPECT_EQ(l.find('*'), std::string::npos) << l;
  }
}

// A table wider than its bound is never written past its end.
TEST(Outcyc, ColumnsBeyondTheTableAreNotStored) {
  auto r = records();
  r->job.JOBTYP = 5;
  r->job.NDSET = 1;
  r->lsq.ICYCLE = 1;
  r->ds.NPHASE(1) = 1;
  r->rf.NREFPH(1, 1) = 400;
  r->pc.NVAR = MAXPAR;
  for (int i = 1; i <= 400; ++i) {
    r->pc.RIVAR(i) = (i - 1) % MAXPAR + 1;  // doublet components share variables
    r->pc.RICOEF(i) = 1.0f;
  }
  EXPECT_EQ(cycle_columns(*r), 1210);
  report_of(*r);
  EXPECT_EQ(r->cyc.NCOLS, MAXCOL);
}

// After a refinement whose last trial was taken back, the direct cell and
// the first wavelength follow the restored parameters, not the trial.
TEST(Outcyc, ModelValuesFollowTheRestoredState) {
  auto r = rietveld();
  report_of(*r);  // the trial: cell 5.0, wavelength 1.5406
  cubic_cell(*r, 1, 1, 4.98f, 4);
  r->ph.PHCELL(1, 1, 1) = 5.0f;  // as the trial left it
  r->ds.DSPAR(10, 1) = 1.54f;
  keep_model_in_step(*r);
  for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(r->ph.PHCELL(i, 1, 1), 4.98f);
  EXPECT_EQ(r->ds.WAVE(1, 1), 1.54f);
}

}  // namespace
}  // namespace zorvel
