// Peak shape 9 when many reflections reach every point: P 1, a = 6.5, b =
// 6.6, c = 6.7 A, alpha = 80, beta = 85, gamma = 95 deg, Cu Ka1/Ka2, 2-theta
// 5 to 150 deg (2302 reflections), W = 1, S/L = H/L = 0.02; peak base 20 on
// 20000 points and 10^6 (every reflection at every point) on 2000. Each job
// type 2 run is timed whole, in process, and given in ns per point and
// contributing reflection; the ratio compares shape 9 with shape 6 (the
// plain pseudo-Voigt) of the same case in the same run, so a cost per pair
// that does not grow with the overlap keeps the same ratio on both lines.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "common/zeroed.h"
#include "job/runjob.h"
#include "timing.h"

namespace {

using namespace zorvel;
namespace fs = std::filesystem;

std::string input(int code, const char* base, int npts) {
  std::ostringstream s;
  s.precision(9);
  s << "INI> 2 1 0 0 0 0 0 0 0\nTIT> overlap\nCOD> 3 1 " << code << " 0 0 0 0 0 0 0 0\nBAC> 0 0 0 0 0 0\n"
    << "WVL> 1.5406 1.5444 0.5\nTHE> 5 150 " << 145.0 / (npts - 1) << " 0 0 0\nCOR> 0 " << base
    << " 0 0 0 0 0 0\nPHS> X 0 0 0 0 3 0\nSPG> P 1\nMET> 6.5 6.6 6.7 80 85 95\nPRO> 1 0 0 0 1\n"
    << "ETA> 0.5 0 0\nASY> 0.02 0.02 0 0\nPRE> 0 0 0 0 1\nATO> C1 C 1 0.1 0.2 0.3 1 1 0 0 0 0 0 0\n";
  return s.str();
}

// Seconds of one run, and its point-reflection pairs.
double run(int code, const char* base, int npts, long& pairs) {
  const fs::path dir = fs::temp_directory_path() / "zorvel_bench_overlap";
  fs::create_directories(dir);
  std::ofstream(dir / "run.inp") << input(code, base, npts);
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  ZeroedPtr<Records> r;
  std::string report;
  attach_report(&report);
  bool ok = true;
  const double s = zorvel_bench::seconds_per_pass(
      [&] {
        forget_files();
        r = make_zeroed<Records>();  // a fresh run, as the program starts
        r->job.INPFIL.set("run.inp");
        try {
          RUNJOB(*r);
        } catch (const Stop&) {
          ok = false;
        }
        report.clear();
      },
      2, 0.0);
  attach_report(nullptr);
  fs::current_path(here);
  if (!ok) std::fprintf(stderr, "the run stopped\n");
  pairs = 0;
  for (int i = 1; i <= r->ds.NPTS(1); ++i)
    if (r->pt.PTFLAG(i) > 0) pairs += r->pt.PTREFL(2, 1, i) - r->pt.PTREFL(1, 1, i) + 1;
  return s;
}

}  // namespace

int main() {
  std::printf("%-12s %7s %12s %12s %12s %8s\n", "peak base", "points", "pairs", "ns/pair 6", "ns/pair 9", "9 / 6");
  const struct {
    const char* base;
    int npts;
  } cases[] = {{"20", 20000}, {"1000000", 2000}};
  for (const auto& c : cases) {
    long p6 = 0, p9 = 0;
    const double t6 = run(6, c.base, c.npts, p6);
    const double t9 = run(9, c.base, c.npts, p9);
    std::printf("%-12s %7d %12ld %12.1f %12.1f %8.1f\n", c.base, c.npts, p9, 1e9 * t6 / p6, 1e9 * t9 / p9,
                t9 / t6);
  }
  return 0;
}
