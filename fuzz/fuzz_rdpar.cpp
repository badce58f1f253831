// The PARAMETER file reader and the code listing on arbitrary PARAMETER
// files, with one fixed valid INPUT file of job type 1 (two data sets, two
// phases sharing an atom name) and a few reflections per phase. The first
// byte picks the kind of phase 2 (as read, modulated with coded waves,
// magnetic); the rest is the PARAMETER file. Every file ends in decoded codes
// within their bounds or in a message of the program, never in a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "fuzz_common.h"
#include "job/readin.h"
#include "refine/codset.h"
#include "refine/rdpar.h"

namespace {

const char* const kInput =
    "INI> 1 2 0 0 0 0 0 0 0\n"
    "FIT> 5 0.1 1 1 1 1 1 1 1 1\n"
    "PAR> fuzz_rdpar.par\n"
    "TIT> Quartz and silicon, X-ray\n"
    "COD> 3 2 6 0 0 0 0 0 0 0 0\n"
    "DAT> xray.dat\n"
    "BAC> 120.5 -1.2 0.01 0 0 0\n"
    "WVL> 1.540560 1.544390 0.5\n"
    "THE> 20 30 2.5 0.012 0 0\n"
    "SCA> Si 0.244 0.330 6.2915 2.4386 3.0353 32.3337 1.9891 0.6785 1.5410 81.6937 1.1407\n"
    "SCA> O  0.047 0.032\n"
    "COR> 0 12 26.6 0 40 0 0 0.002\n"
    "PHS> Qtz 0 0 0 1 2.5 0\n"
    "SPG> P 32 2 1\n"
    "MET> 4.9134 4.9134 5.4052 90 90 120\n"
    "PRO> 0.01 0.5 0.01 -0.005 0.003\n"
    "ETA> 0.6 0.001 0\n"
    "ASY> 0.01 0 0 0\n"
    "PRE> 0 0 0 0 1\n"
    "ATO> Si1  Si 3 0.4697 0 0 0.6 1 0 0 0 0 0 0\n"
    "ATO> O1   O  6 0.4135 0.2669 0.1191 0.9 1 0 0 0 0 0 0\n"
    "PHS> Si 0 0 0 0 0 0\n"
    "SPG> F d 3b m\n"
    "MET> 5.4309 5.4309 5.4309 90 90 90\n"
    "PRO> 0.002 0.3 0.01 -0.005 0.003\n"
    "ETA> 0.6 0 0\n"
    "ASY> 0 0 0 0\n"
    "PRE> 0 0 0 0 1\n"
    "ATO> Si1  Si 8 0.125 0.125 0.125 0.4 1 0 0 0 0 0 0\n"
    "ATO> Si1  Si 8 0.5 0.5 0.5 0.4 1 0 0 0 0 0 0\n"
    "TIT> Quartz and silicon, neutrons\n"
    "COD> 5 2 5 0 0 1 0 0 0 0 0\n"
    "DAT> neutron.dat\n"
    "BAC> neutron.bkg\n"
    "WVL> 1.5943 0 0\n"
    "THE> 20 30 2.5 -0.02 0.001 0\n"
    "SCA> Si 0.41491\n"
    "COR> 50 10 0 0.1 0 0 0 0.002\n"
    "MET> 4.914 4.914 5.406 90 90 120\n"
    "PRO> 0.1 0.6 0.2 -0.1 0.05\n"
    "ETA> 0.5 0 0\n"
    "ASY> 0 0 0 0\n"
    "PRE> 0.1 0 0 0 1\n"
    "MET> 5.431 5.431 5.431 90 90 90\n"
    "PRO> 0.2 0.4 0.2 -0.1 0.05\n"
    "ETA> 0.5 0 0\n"
    "ASY> 0 0 0 0\n"
    "PRE> 0 0 0 0 1\n";

// Reflections at 12, 24, ... degrees in every phase block.
void add_reflections(zorvel::Records& r) {
  for (int k = 1; k <= r.job.NDSET; ++k) {
    int n = 0;
    for (int p = 1; p <= r.ds.NPHASE(k); ++p) {
      r.rf.NREFPH(p, k) = 3;
      for (int i = 1; i <= 3; ++i) {
        ++n;
        r.rf.RFHKL(1, n, k) = i;
        r.rf.RFHKL(5, n, k) = 1;
        r.rf.RFTHET(n, k) = 0.1047f * static_cast<float>(n);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorvel;
  if (size < 1) return 0;
  static const std::string input = "fuzz_rdpar.inp";
  static const bool written =
      zorvel_fuzz::put_file(input, reinterpret_cast<const uint8_t*>(kInput), std::char_traits<char>::length(kInput));
  if (!written || !zorvel_fuzz::put_file("fuzz_rdpar.par", data + 1, size - 1)) return 0;
  static std::string report;
  report.clear();
  attach_report(&report);
  Records& r = zorvel_fuzz::zeroed_records();
  r.job.INPFIL.set(input);
  try {
    READIN(unit(1), r);
    add_reflections(r);
    if (data[0] % 3 == 1) {
      // Phase 2 modulated: its atoms (3 and 4, the same name) carry waves.
      r.ph.PHKIND(2) = 1;
      for (int a = 3; a <= 4; ++a) {
        r.mw.NWAVE(a) = 2;
        r.mw.WVCODE(1, a) = 1;
        r.mw.WVCODE(2, a) = -2;
        r.mw.WVBVNO(1, a) = 1;
        r.mw.WVBVNO(2, a) = 2;
      }
    } else if (data[0] % 3 == 2) {
      r.ph.PHKIND(2) = 2;
    }
    RDPAR(unit(1), r.job.PARFIL.view(), r.job, r.ds, r.ph, r.at, r.mw, r.rf, r.pc);
    CODSET(r.job, r.ds, r.ph, r.at, r.mw, r.rf, r.pc);
    const PARCOD& pc = r.pc;
    if (pc.NVAR < 0 || pc.NVAR > MAXPAR) std::abort();
    for (int v : pc.DSVAR.v)
      if (v < 0 || v > pc.NVAR) std::abort();
    for (int v : pc.PHVAR.v)
      if (v < 0 || v > pc.NVAR) std::abort();
    for (int v : pc.ATVAR.v)
      if (v < 0 || v > pc.NVAR) std::abort();
    for (int v : pc.WVVAR.v)
      if (v < 0 || v > pc.NVAR) std::abort();
  } catch (const Stop& s) {
    if (s.status != 1) {
      std::fprintf(stderr, "formatter error: %s\n", s.text.c_str());
      std::abort();
    }
  }
  close(unit(1));
  attach_report(nullptr);
  return 0;
}
