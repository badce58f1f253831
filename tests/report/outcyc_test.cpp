// The per-cycle report and the CYCLE table on hand-filled records: report
// lines in their columns, labels and values of the table, the direct cell
// and wavelength kept in step, undefined agreement values.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "crystal/reccel.h"
#include "report/outcyc.h"

namespace zorvel {
namespace {

std::unique_ptr<Records> records() { return std::make_unique<Records>(); }

// Runs OUTCYC and returns its report lines, the date and time masked.
std::vector<std::string> report_of(Records& r) {
  std::string out;
  attach_report(&out);
  OUTCYC(r);
  attach_report(nullptr);
  out = std::regex_replace(out, std::regex("\\d\\d-[A-Z][a-z][a-z]-\\d\\d"), "DD-MMM-YY");
  out = std::regex_replace(out, std::regex("\\d\\d:\\d\\d:\\d\\d"), "HH:MM:SS");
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

}  // namespace
}  // namespace zorvel
