// The intensity-file reader on arbitrary files: the first byte picks the
// phase kind (bit 0: modulated) and whether the phase has generated
// reflections for the file to update (bit 1); the rest is the file. Whatever
// it reads is listed and merged into a rewritten file, and that file must
// read back whole: the same number of reflections with the same indices,
// components, multiplicities and flags.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "fuzz_common.h"
#include "report/intfil.h"

namespace {

using namespace zorvel;

// The intensity records of a data set's list from reflection i0 on.
IntList block_from(Records& r, int i0) {
  const int n = MAXREF - i0 + 1;
  REFLS& rf = r.rf;
  return {{rf.RFHKL.at(1, i0, 1), n}, {rf.RFTHET.at(i0, 1), n}, {rf.RFLP.at(i0, 1), n},
          {rf.RFICAL.at(i0, 1), n},   {rf.RFSIGI.at(i0), n},    {rf.RFCODE.at(i0), n}};
}

// A generated list: (h 0 0) of both components, h = 1..4.
void generate(const IntList& b, int& n) {
  n = 0;
  for (int h = 1; h <= 4; ++h) {
    for (int c = 1; c <= 2; ++c) {
      ++n;
      b.RFHKL(1, n) = h;
      b.RFHKL(5, n) = c;
      b.RFHKL(6, n) = 6;
      b.RFTHET(n) = 0.1f * float(h) + 0.001f * float(c);
      b.RFLP(n) = 2.0f;
    }
  }
  const float ratio[2] = {1.0f, 0.5f};
  DEFINT(11, 100.0f, ratio, b, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const std::string name = "fuzz_intfile.int";
  static const std::string copy = "fuzz_intfile_copy.int";
  if (!zorvel_fuzz::put_file(name, data + 1, size - 1)) return 0;
  // A run of its own, which finds no copy from the last one.
  forget_files();
  std::remove(copy.c_str());
  static std::string report;
  report.clear();
  attach_report(&report);
  Records& r = zorvel_fuzz::zeroed_records();
  const int kind = (data[0] & 1) ? 1 : 0;
  // The phase's block starts after 100 reflections of an earlier phase.
  const int i0 = 101;
  const IntList b = block_from(r, i0);
  int& nref = r.rf.NREFPH(2, 1);
  if (data[0] & 2) generate(b, nref);
  try {
    int nread = 0, status = 0, unmatched = 0;
    RDINT(unit(1), name, kind, b, nref, nread, status, unmatched);
    if (status == 0) {
      WRINT(unit(6), {}, kind, b, nref);
      check_merge_room(name, nref + unmatched);
      int merged = -1;
      MRGINT(unit(1), unit(2), copy, false, kind, b, {r.pc.RIVAR.at(i0), MAXREF - i0 + 1},
             {r.pc.RICOEF.at(i0), MAXREF - i0 + 1}, nref, {r.lsq.ESD.at(1), MAXPAR}, merged);
      if (merged != 0) std::abort();
      commit_state_files();
      // The rewritten file holds the list: read it back as a whole list.
      static auto r2 = std::make_unique<Records>();
      const IntList back = block_from(*r2, 1);
      int nback = 0;
      RDINT(unit(1), copy, kind, back, nback, nread, status, unmatched);
      if (status != 0 || nback != nref) std::abort();
      for (int i = 1; i <= nref; ++i) {
        for (int w = 1; w <= 6; ++w)
          if (back.RFHKL(w, i) != b.RFHKL(w, i)) std::abort();
        if (back.RFCODE(i).c[0] != b.RFCODE(i).c[0]) std::abort();
      }
      // And merged with the fuzzed file as the old one.
      MRGINT(unit(1), unit(2), name, true, kind, b, {r.pc.RIVAR.at(i0), MAXREF - i0 + 1},
             {r.pc.RICOEF.at(i0), MAXREF - i0 + 1}, nref, {r.lsq.ESD.at(1), MAXPAR}, merged);
      commit_state_files();
    }
  } catch (const Stop&) {
    abandon_outputs();
  }
  close(unit(1));
  attach_report(nullptr);
  return 0;
}
