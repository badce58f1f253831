// The space group file reader on arbitrary files, with the set-up that
// identifies, orders and names the cards and the reflection generation that
// uses them: the first byte picks the phase kind (ordinary, modulated,
// magnetic) and whether the cards are listed, the rest is the file. Every
// file ends in a set-up or in a message of the program, never in a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "crystal/genref.h"
#include "fuzz_common.h"
#include "symmetry/spgset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorvel;
  if (size < 1) return 0;
  static const std::string name = "fuzz_spgfile.spg";
  if (!zorvel_fuzz::put_file(name, data + 1, size - 1)) return 0;
  static std::string report;
  report.clear();
  attach_report(&report);
  Records& r = zorvel_fuzz::zeroed_records();
  const int kind = data[0] % 3;
  r.ph.SGFILE(1).set(name);
  r.ph.SGSYMB(1).set("");
  try {
    SPGSET(1, r.ph.SGFILE(1), kind, (data[0] & 4) ? 1 : 0, r.ph.SGSYMB(1), r.sym.LATTIC(1), r.sym.LAUE(1),
           r.sym.CENTRO(1), phase_cards(r.sym, 1), r.sym.NSYM(1), r.ph.PHPAR.at(11, 1, 1));
    // A small cubic cell and window: every card takes part in the extinction
    // tests, the Laue class in the satellite search.
    const float cell[6] = {4, 4, 4, 90, 90, 90};
    const float wave[2] = {1.5406f, 0.0f};
    const float uvw[3] = {0, 0, 0.01f};
    const float q[3] = {0.1f, 0.2f, 0.3f};
    float mon = 0, ana = 0;
    GENREF(kind, phase_sym(r.sym, 1), r.sym.LAUE(1), 3, 1, uvw, kind == 2 ? r.ph.PHPAR.at(11, 1, 1) : q, cell, wave,
           mon, ana, 10, 60, ref_block(r.rf, 1, 1, 1), r.rf.NREFPH(1, 1));
  } catch (const Stop&) {
  }
  close(unit(1));
  attach_report(nullptr);
  return 0;
}
