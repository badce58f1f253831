// Whole runs that a powder pattern must pass whatever the coding: a
// non-centrosymmetric structure with anomalous scatterers and its inverse
// give one pattern (the Friedel mean, checked against a direct sum over the
// cell, as tools/friedel_reference.py prints it); a K-alpha doublet whose
// wavelength is refined moves as one and calibrates back to the wavelength
// the data were made with; S/L tied to H/L has the e.s.d. of its one
// derivative, counted once.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/records.h"
#include "job_run.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

fs::path fresh_dir(const std::string& name) {
  const fs::path dir = test_dir() / "powder_physics" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Zinc-blende GaAs at Cu K-alpha1; As on 1/4 1/4 1/4, or on 3/4 3/4 3/4 in
// the inverse structure.
std::string gaas(int job, bool inverse) {
  std::ostringstream s;
  s << "INI> " << job << " 1 0 0 0 0 0 0 0\n"
    << "TIT> GaAs\nCOD> 3 1 6 0 0 0 0 0 0 0 0\nBAC> 10 0 0 0 0 0\nWVL> 1.5406 0 0\n"
    << "THE> 20 120 0.02 0 0 0\nCOR> 0 10 0 0 0 0 0 0\nPHS> GaAs 0 0 0 0 0 0\nSPG> F 4b 3 m\n"
    << "MET> 5.6533 5.6533 5.6533 90 90 90\nPRO> 1 0 0.01 -0.005 0.003\nETA> 0.5 0 0\nASY> 0 0 0 0\n"
    << "PRE> 0 0 0 0 1\nATO> Ga GA 4 0 0 0 0.5 1 0 0 0 0 0 0\n"
    << (inverse ? "ATO> As AS 4 0.75 0.75 0.75 0.6 1 0 0 0 0 0 0\n" : "ATO> As AS 4 0.25 0.25 0.25 0.6 1 0 0 0 0 0 0\n");
  return s.str();
}

// F(h) of the eight atoms of the cubic cell from the run's scattering types.
std::complex<double> direct_sf(const Records& r, int h, int k, int l, bool inverse) {
  const double s2 = (h * h + k * k + l * l) / (4.0 * 5.6533 * 5.6533);
  const double fcc[4][3] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
  const double as = inverse ? 0.75 : 0.25;
  const double site[2][3] = {{0, 0, 0}, {as, as, as}};
  const double biso[2] = {0.5, 0.6};
  std::complex<double> F = 0.0;
  for (int a = 0; a < 2; ++a) {
    const int t = r.sc.ATTYPE(a + 1, 1);
    double f0 = r.sc.SFCOEF(9, t, 1);
    for (int g = 0; g < 4; ++g) f0 += r.sc.SFCOEF(2 * g + 1, t, 1) * std::exp(-r.sc.SFCOEF(2 * g + 2, t, 1) * s2);
    const std::complex<double> f = std::complex<double>(f0 + r.sc.FPRIM(t, 1), r.sc.FDPRIM(t, 1)) *
                                   std::exp(-biso[a] * s2);
    for (const auto& c : fcc)
      F += f * std::polar(1.0, 2.0 * kPi * (h * (site[a][0] + c[0]) + k * (site[a][1] + c[1]) +
                                           l * (site[a][2] + c[2])));
  }
  return F;
}

TEST(FriedelPairs, StructureAndInverseGiveTheFriedelMean) {
  JobRun sf[2], pat[2];
  for (int inv = 0; inv < 2; ++inv) {
    run_job(sf[inv], fresh_dir(inv ? "sf_inverse" : "sf"), gaas(3, inv));
    run_job(pat[inv], fresh_dir(inv ? "pattern_inverse" : "pattern"), gaas(2, inv));
    ASSERT_FALSE(sf[inv].stopped || pat[inv].stopped) << sf[inv].report << pat[inv].report;
  }
  const Records& a = *sf[0].r;
  const Records& b = *sf[1].r;
  ASSERT_EQ(a.rf.NREFPH(1, 1), b.rf.NREFPH(1, 1));
  int off = 0;
  for (int n = 1; n <= a.rf.NREFPH(1, 1); ++n) {
    const int h = a.rf.RFHKL(1, n, 1), k = a.rf.RFHKL(2, n, 1), l = a.rf.RFHKL(3, n, 1);
    for (const Records* r : {&a, &b}) {
      const bool inverse = r == &b;
      const double fh = std::norm(direct_sf(*r, h, k, l, inverse));
      const double fm = std::norm(direct_sf(*r, -h, -k, -l, inverse));
      const double ff = double(r->rf.RFA(n, 1)) * r->rf.RFA(n, 1) + double(r->rf.RFB(n, 1)) * r->rf.RFB(n, 1);
      EXPECT_NEAR(ff, (fh + fm) / 2.0, 2e-6 * fh + 1e-3) << h << k << l << (inverse ? " inverse" : "");
      off += std::fabs(fh - fm) > 0.01 * fh;
    }
    EXPECT_NEAR(a.rf.RFICAL(n, 1), b.rf.RFICAL(n, 1), 1e-6 * a.rf.RFICAL(n, 1)) << h << k << l;
  }
  EXPECT_GT(off, 10);  // the pairs differ: the mean is not |F(h)|^2
  // (1 1 1), as the listing prints it.
  EXPECT_NE(sf[0].report.find("     1   1     1   1   1       8        27.3016      4.1936"), std::string::npos)
      << sf[0].report;
  const Records& p = *pat[0].r;
  const Records& q = *pat[1].r;
  ASSERT_EQ(p.ds.NPTS(1), q.ds.NPTS(1));
  float top = 0.0f;
  for (int i = 1; i <= p.ds.NPTS(1); ++i) top = std::fmax(top, p.pt.YCALC(i));
  for (int i = 1; i <= p.ds.NPTS(1); ++i) EXPECT_NEAR(p.pt.YCALC(i), q.pt.YCALC(i), 1e-6f * top) << i;
}

// LaB6 (P m 3b m) measured with Cu K-alpha1 and K-alpha2 at 0.5; pseudo-Voigt,
// or with axial divergence S/L, H/L below 60 degrees.
struct Asym {
  float sl = 0.0f, hl = 0.0f;
};
std::string lab6(int job, float wave, const std::string& dat, const Asym* axial = nullptr, int ncycle = 30) {
  std::ostringstream s;
  s << "INI> " << job << " 1 0 0 0 0 0 0 0\n";
  if (job == 1) s << "FIT> " << ncycle << " 0.02 1 1 1 1 1 1 1 1\nPAR> run.par\n";
  s << "TIT> LaB6\nCOD> 3 1 " << (axial ? 9 : 6) << " 0 0 0 0 0 0 0 0\n";
  if (job == 1) s << "DAT> " << dat << "\n";
  char wvl[64];
  std::snprintf(wvl, sizeof wvl, "WVL> %.6f %.6f 0.5\n", wave, wave * (1.544390 / 1.540560));
  s << "BAC> 20 0 0 0 0 0\n" << wvl << "THE> 20 110 0.02 0 0 0\nCOR> 0 12 0 0 " << (axial ? 60 : 0)
    << " 0 0 0\nPHS> LaB6 0 0 0 0 0 0\nSPG> P m 3b m\nMET> 4.15691 4.15691 4.15691 90 90 90\n"
    << "PRO> 0.5 0 0.01 -0.005 0.003\nETA> 0.5 0 0\n"
    << "ASY> " << (axial ? axial->sl : 0.0f) << " " << (axial ? axial->hl : 0.0f) << " 0 0\nPRE> 0 0 0 0 1\n"
    << "ATO> La LA 1 0 0 0 0.3 1 0 0 0 0 0 0\nATO> B B 6 0.1975 0.5 0.5 0.4 1 0 0 0 0 0 0\n";
  return s.str();
}

// A pattern of job type 2 as a DAT file, sigma the root of the count.
void write_dat(const Records& r, const fs::path& file) {
  std::ofstream out(file);
  out << "calculated pattern\nDAT 0 20 0.02 110 295 0 0\n";
  char line[96];
  for (int i = 1; i <= r.ds.NPTS(1); ++i) {
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g 0\n", r.pt.TTH(i), r.pt.YCALC(i), std::sqrt(r.pt.YCALC(i)));
    out << line;
  }
}

// The cell held, the wavelength refined from 1.5410 with the scale and
// background: both lines come back to where the data were made.
TEST(Doublet, WavelengthCalibrationRecoversTheKnownWavelength) {
  const fs::path dir = fresh_dir("calibration");
  JobRun make;
  run_job(make, dir, lab6(2, 1.540560f, ""));
  ASSERT_FALSE(make.stopped) << make.report;
  write_dat(*make.r, dir / "lab6.dat");
  {
    std::ofstream(dir / "run.par") << "TIT> LaB6\nPAR> 4 10 14\nGLB> 0 0 0 1 0 0 0 0 0 1\n"
                                   << "PRO> 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0\nMET> 0 0 0 0 0 0 0 0 0\n"
                                   << "ATO> 0 0 0 0 0 0 0 0 0 0 0\nATO> 0 0 0 0 0 0 0 0 0 0 0\n";
  }
  JobRun fit;
  run_job(fit, dir, lab6(1, 1.5410f, "lab6.dat"));
  ASSERT_FALSE(fit.stopped) << fit.report;
  const Records& r = *fit.r;
  EXPECT_NE(fit.report.find("Forced termination"), std::string::npos) << fit.report;
  const int v = r.pc.DSVAR(10, 1);
  ASSERT_GT(v, 0);
  EXPECT_NEAR(r.ds.DSPAR(10, 1), 1.540560f, 2e-6f);
  EXPECT_LE(std::fabs(r.ds.DSPAR(10, 1) - 1.540560f), 3.0f * r.lsq.ESD(v) + 3e-7f) << r.lsq.ESD(v);
  EXPECT_EQ(r.ds.WAVE(1, 1), r.ds.DSPAR(10, 1));
  EXPECT_NEAR(r.ds.WAVE(2, 1), 1.544390f, 2e-6f);
  EXPECT_NE(fit.report.find("  Wavelength L2 =   1.5443"), std::string::npos) << fit.report;
}

// "=21" puts H/L on the variable of S/L: the derivative of the pattern by
// that variable, and so its normal-matrix element and e.s.d., against a
// central difference of two job type 2 patterns with both moved.
TEST(Ties, SLTiedToHLCountsItsDerivativeOnce) {
  const fs::path dir = fresh_dir("tie");
  const Asym at{0.02f, 0.01f};
  JobRun make;
  run_job(make, dir, lab6(2, 1.540560f, "", &at));
  ASSERT_FALSE(make.stopped) << make.report;
  write_dat(*make.r, dir / "lab6.dat");
  const double h = 2e-5;
  JobRun side[2];
  for (int i = 0; i < 2; ++i) {
    const float d = static_cast<float>(i == 0 ? h : -h);
    const Asym moved{at.sl + d, at.hl + d};
    run_job(side[i], fresh_dir(i == 0 ? "tie_plus" : "tie_minus"), lab6(2, 1.540560f, "", &moved));
    ASSERT_FALSE(side[i].stopped) << side[i].report;
  }
  {
    std::ofstream(dir / "run.par") << "TIT> LaB6\nPAR> 21 22\nGLB> 0 0 0 0 0 0 0 0 0 0\n"
                                   << "PRO> 0 0 0 0 0 0 0 0 0 0 1 =21 0 0 0\nMET> 0 0 0 0 0 0 0 0 0\n"
                                   << "ATO> 0 0 0 0 0 0 0 0 0 0 0\nATO> 0 0 0 0 0 0 0 0 0 0 0\n";
  }
  JobRun fit;
  run_job(fit, dir, lab6(1, 1.540560f, "lab6.dat", &at, 1));
  ASSERT_FALSE(fit.stopped) << fit.report;
  const Records& r = *fit.r;
  ASSERT_EQ(r.pc.NVAR, 1);
  ASSERT_EQ(r.pc.PHVAR(21, 1, 1), 1);
  const Records& p = *side[0].r;
  const Records& m = *side[1].r;
  ASSERT_EQ(p.ds.NPTS(1), r.ds.NPTS(1));
  double alpha = 0.0;
  for (int i = 1; i <= r.ds.NPTS(1); ++i) {
    const double d = (double(p.pt.YCALC(i)) - m.pt.YCALC(i)) / (2.0 * h);
    alpha += d * d / r.pt.YVAR(i);
  }
  ASSERT_GT(alpha, 0.0);
  EXPECT_NEAR(r.lsq.NRMMAT(1, 1), alpha, 0.02 * alpha);
  EXPECT_NEAR(r.lsq.ESD(1), 1.0 / std::sqrt(alpha), 0.01 / std::sqrt(alpha));
  EXPECT_EQ(fit.report.find("its derivative is wrong"), std::string::npos);
}

}  // namespace
}  // namespace zorvel
