// Whole runs from an arbitrary INPUT file: whatever it holds, the run ends
// normally or with a message of the program (a Stop), never with a crash, a
// hang or a sanitizer report. Files the INPUT file names are read from the
// fuzzer's working folder; run it in a scratch folder (fuzz/run.sh does).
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
#include "job/runjob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorvel;
  static const std::string name = "fuzz_job.inp";
  if (!zorvel_fuzz::put_file(name, data, size)) return 0;
  static std::string report;
  report.clear();
  attach_report(&report);
  Records& records = zorvel_fuzz::zeroed_records();
  records.job.INPFIL.set(name);
  try {
    RUNJOB(records);
  } catch (const Stop&) {
  }
  // A stop may leave units open; the next run starts from closed units and
  // knows none of the files read before.
  close(unit(1));
  abandon_outputs();
  forget_files();
  attach_report(nullptr);
  return 0;
}
