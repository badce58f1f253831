#ifndef ZORVEL_TESTS_REFINE_RDPAR_FIXTURE_H
#define ZORVEL_TESTS_REFINE_RDPAR_FIXTURE_H

// Hand-made models and PARAMETER files for the reader and the code listing.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "refine/codset.h"
#include "refine/rdpar.h"

namespace zorvel::testing_par {

inline constexpr float kRad = 3.1415927f / 360.0f;  // theta (radians) per degree 2-theta

// Empty coded lines.
inline const std::string G0 = "GLB> 0 0 0 0 0 0 0 0 0 0\n";
inline const std::string P0 = "PRO> 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
inline const std::string M0 = "MET> 0 0 0 0 0 0 0 0 0\n";
inline const std::string A0 = "ATO> 0 0 0 0 0 0 0 0 0 0 0\n";

inline void atom(Records& r, int a, const char* name) { r.at.ATNAME(a) = name; }

inline void reflection(Records& r, int i, int h, int k, int l, int comp, float tth) {
  r.rf.RFHKL(1, i, 1) = h;
  r.rf.RFHKL(2, i, 1) = k;
  r.rf.RFHKL(3, i, 1) = l;
  r.rf.RFHKL(5, i, 1) = comp;
  r.rf.RFTHET(i, 1) = tth * kRad;
}

// Rietveld refinement, one data set, one ordinary phase (pseudo-Voigt,
// refined background) with the atoms Si1 and O1 and reflections at 20, 30
// and 50 degrees, the asymmetry limit at 40.
inline std::unique_ptr<Records> rietveld() {
  auto r = std::make_unique<Records>();
  r->job.JOBTYP = 1;
  r->job.NDSET = 1;
  r->ds.NPHASE(1) = 1;
  r->ds.PKSHAP(1) = 6;
  r->ds.ASYLIM(1) = 40.0f;
  r->ph.NATOM(1) = 2;
  atom(*r, 1, "Si1");
  atom(*r, 2, "O1");
  r->rf.NREFPH(1, 1) = 3;
  reflection(*r, 1, 1, 0, 0, 1, 20.0f);
  reflection(*r, 2, 1, 1, 0, 1, 30.0f);
  reflection(*r, 3, 1, 1, 1, 1, 50.0f);
  return r;
}

// The same phase measured in a second data set.
inline std::unique_ptr<Records> two_data_sets() {
  auto r = rietveld();
  r->job.NDSET = 2;
  r->ds.NPHASE(2) = 1;
  r->ds.PKSHAP(2) = 6;
  r->ds.ASYLIM(2) = 40.0f;
  return r;
}

// A second phase with the atoms Si1 and Na.
inline std::unique_ptr<Records> two_phases() {
  auto r = rietveld();
  r->ds.NPHASE(1) = 2;
  r->ph.NATOM(2) = 2;
  atom(*r, 3, "Na");
  atom(*r, 4, "Si1");
  return r;
}

// Profile refinement: five reflections of one phase, the fourth the second
// wavelength component of the first, the third in an excluded region.
inline std::unique_ptr<Records> profile() {
  auto r = std::make_unique<Records>();
  r->job.JOBTYP = 5;
  r->job.NDSET = 1;
  r->ds.NPHASE(1) = 1;
  r->ds.PKSHAP(1) = 1;
  r->ds.WRATIO(1, 1) = 1.0f;
  r->ds.WRATIO(2, 1) = 0.5f;
  r->ds.NEXCL(1) = 1;
  r->ds.EXCL(1, 1, 1) = 35.0f;
  r->ds.EXCL(2, 1, 1) = 36.0f;
  r->ds.DSPAR(1, 1) = 0.5f;  // zero point: the third reflection at 36.4 lies at 35.9 on the measured scale
  r->rf.NREFPH(1, 1) = 5;
  reflection(*r, 1, 1, 0, 0, 1, 20.0f);
  reflection(*r, 2, 1, 1, 0, 1, 30.0f);
  reflection(*r, 3, 1, 1, 1, 1, 36.4f);
  reflection(*r, 4, 1, 0, 0, 2, 20.05f);
  reflection(*r, 5, 2, 0, 0, 1, 40.0f);
  for (int i = 1; i <= 5; ++i) r->rf.RFCODE(i) = "1";
  return r;
}

// A modulated phase: Mn1 with two coded waves, O1 without, and a second Mn1
// (same name) with two waves of its own.
inline std::unique_ptr<Records> modulated() {
  auto r = rietveld();
  r->ph.PHKIND(1) = 1;
  r->ph.NATOM(1) = 3;
  atom(*r, 1, "Mn1");
  atom(*r, 2, "O1");
  atom(*r, 3, "Mn1");
  r->mw.NWAVE(1) = 2;
  r->mw.WVCODE(1, 1) = 1;
  r->mw.WVCODE(2, 1) = -2;
  r->mw.WVLABL(1, 1) = "cos1";
  r->mw.WVLABL(2, 1) = "sin1";
  r->mw.WVBVNO(1, 1) = 1;
  r->mw.WVBVNO(2, 1) = 2;
  r->mw.NWAVE(3) = 2;
  r->mw.WVCODE(1, 3) = 1;
  r->mw.WVLABL(1, 3) = "cos1";
  r->mw.WVLABL(2, 3) = "sin1";
  r->mw.WVBVNO(1, 3) = 1;
  r->mw.WVBVNO(2, 3) = 2;
  return r;
}

struct Outcome {
  bool stopped = false;
  Stop st;
  std::string report;  // after the heading of the listing
};

// Writes the PARAMETER file and runs RDPAR, then CODSET.
inline Outcome run(Records& r, const std::string& par) {
  // One file per process: the tests of a binary run in parallel.
  const std::string path = ::testing::TempDir() + "rdpar_" + std::to_string(getpid()) + ".par";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(par.data(), 1, par.size(), f);
    std::fclose(f);
  }
  Outcome o;
  attach_report(&o.report);
  try {
    RDPAR(unit(1), path, r.job, r.ds, r.ph, r.at, r.mw, r.rf, r.pc);
    CODSET(r.job, r.ds, r.ph, r.at, r.mw, r.rf, r.pc);
  } catch (const Stop& s) {
    o.stopped = true;
    o.st = s;
    close(unit(1));
  }
  attach_report(nullptr);
  std::remove(path.c_str());
  // The file's name as FILE, trailing blanks off every line, and the
  // heading off the front.
  for (std::size_t at; (at = o.report.find(path)) != std::string::npos;) o.report.replace(at, path.size(), "FILE");
  for (std::size_t at; (at = o.st.text.find(path)) != std::string::npos;) o.st.text.replace(at, path.size(), "FILE");
  std::istringstream in(o.report);
  std::string out;
  for (std::string l; std::getline(in, l);) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
    out += l + "\n";
  }
  const std::string head = "\n\n  Coding of variables:\n  ====================\n";
  EXPECT_EQ(out.compare(0, head.size(), head), 0) << out;
  o.report = out.size() >= head.size() ? out.substr(head.size()) : out;
  return o;
}

}  // namespace zorvel::testing_par

#endif
