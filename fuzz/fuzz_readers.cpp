// The data, background and SCALE file readers on arbitrary files: the first
// byte picks the reader, the rest is the file. Every file ends in values that
// fit their tables or in a message of the program, never in a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "fuzz_common.h"
#include "job/rdbkg.h"
#include "job/rdmeas.h"
#include "job/rdscl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorvel;
  if (size < 1) return 0;
  static const std::string name = "fuzz_readers.dat";
  if (!zorvel_fuzz::put_file(name, data + 1, size - 1)) return 0;
  static std::string report;
  report.clear();
  attach_report(&report);
  Records& r = zorvel_fuzz::zeroed_records();
  POINTS& pt = r.pt;
  AUXPTS& aux = r.aux;
  DSETS& ds = r.ds;
  try {
    switch (data[0] % 3) {
      case 0: {
        // Data set 2 from point 101: the slices end with the point arrays.
        const int start = 101, room = MAXPTS - start + 1;
        ds.TTHMIN(2) = (data[0] & 4) ? 10.0f : 0.0f;
        ds.TTHMAX(2) = (data[0] & 4) ? 60.0f : 0.0f;
        RDMEAS(unit(1), MAXPTS, name, ds.TTHMIN(2), ds.TTHMAX(2), ds.STEP(2), ds.TEMPER(2), ds.NPTS(2),
               {pt.TTH.at(start), room}, {pt.YOBS.at(start), room}, {pt.YVAR.at(start), room},
               {pt.YBKG.at(start), room});
        break;
      }
      case 1:
        RDBKG(unit(1), name, {aux.BGTTH.at(1), MAXBG}, {aux.BGINT.at(1), MAXBG}, aux.NBGPT, MAXBG,
              {ds.EXCL.at(1, 1, 1), MAXEXC}, ds.NEXCL(1), MAXEXC);
        break;
      default:
        RDSCL(unit(1), name, aux.SCTITL, {aux.SCOBS.at(1), MAXBG}, {aux.SCREF.at(1), MAXBG}, aux.NSCPT, MAXBG);
        break;
    }
  } catch (const Stop&) {
  }
  close(unit(1));
  attach_report(nullptr);
  return 0;
}
