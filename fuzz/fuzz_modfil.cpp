// libFuzzer target of the modulation-file reader and writer: every file
// ends in waves that fit their tables or in a message of the program (never
// a crash or a formatter error), and a file that reads is rewritten into one
// that reads back to the same waves.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "crystal/modfil.h"
#include "fuzz_common.h"

namespace {

const float kCell[6] = {5.0f, 6.0f, 7.0f, 90.0f, 95.0f, 120.0f};
const float kXyz[3] = {0.1f, 0.2f, 0.3f};

// RDMOD of atom 1 ("fz", file fz.mod), as a run of its own; false after a
// message of the program.
bool read(zorvel::MODWAV& mw, const zorvel::Text4& name) {
  using namespace zorvel;
  forget_files();
  try {
    RDMOD(unit(1), 1, name, kXyz, kCell, mw);
    return true;
  } catch (const Stop& s) {
    close(unit(1));
    if (s.status != 1) {
      std::fprintf(stderr, "formatter error: %s\n", s.text.c_str());
      std::abort();
    }
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorvel;
  if (!zorvel_fuzz::put_file("fz.mod", data, size)) return 0;
  static std::string report;
  report.clear();
  attach_report(&report);
  // The wave tables only: a whole record set per run spends the time in
  // clearing memory.
  static auto* first = new MODWAV();
  static auto* again = new MODWAV();
  std::memset(static_cast<void*>(first), 0, sizeof(MODWAV));
  std::memset(static_cast<void*>(again), 0, sizeof(MODWAV));
  Text4 atom;
  atom.set("fz");
  FText<80> inpfil;
  inpfil.set("fuzz_modfil.inp");
  // Zero bytes print as blanks in every written line: no round trip for them.
  const bool text = std::memchr(data, 0, size) == nullptr;
  if (read(*first, atom) && first->NWAVE(1) > 0 && text) {
    bool written = true;
    try {
      WRMOD(unit(1), unit(2), 1, atom, *first, inpfil);
      commit_state_files();
    } catch (const Stop& s) {
      close(unit(1));
      if (s.status != 1) std::abort();
      written = false;
    }
    if (written) {
      if (!read(*again, atom)) {
        std::fprintf(stderr, "the rewritten file does not read back\n%s\n", report.c_str());
        std::abort();
      }
      const MODWAV& a = *first;
      const MODWAV& b = *again;
      // Amplitude and phase come back to the five decimals they were written with.
      auto near = [](float x, float y) { return std::fabs(x - y) <= 6e-6 + 1e-6 * std::fabs(x); };
      bool same = a.NWAVE(1) == b.NWAVE(1) && a.NPOS(1) == b.NPOS(1);
      for (int w = 1; same && w <= a.NWAVE(1); ++w)
        same = a.WVLABL(w, 1) == b.WVLABL(w, 1) && a.WVBVNO(w, 1) == b.WVBVNO(w, 1) &&
               near(a.WVPAR(1, w, 1), b.WVPAR(1, w, 1)) && near(a.WVPAR(2, w, 1), b.WVPAR(2, w, 1)) &&
               a.WVCODE(w, 1) == b.WVCODE(w, 1) && a.WVORD(w, 1) == b.WVORD(w, 1);
      if (!same) {
        std::fprintf(stderr, "the rewritten file reads back to other waves\n");
        std::abort();
      }
    }
  }
  attach_report(nullptr);
  return 0;
}
