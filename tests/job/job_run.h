#ifndef ZORVEL_TESTS_JOB_JOB_RUN_H
#define ZORVEL_TESTS_JOB_JOB_RUN_H

// A whole run of the program inside a test: RUNJOB on an INPUT text written
// as run.inp into a folder, with the report collected.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "job/runjob.h"

namespace zorvel {

struct JobRun {
  std::unique_ptr<Records> r = std::make_unique<Records>();
  std::string report;  // with the stop text at its end after a stop
  bool stopped = false;
};

inline void run_job(JobRun& run, const std::filesystem::path& dir, const std::string& inp) {
  { std::ofstream(dir / "run.inp") << inp; }
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  run.r->job.INPFIL.set("run.inp");
  attach_report(&run.report);
  try {
    RUNJOB(*run.r);
  } catch (const Stop& s) {
    run.stopped = true;
    run.report += s.text;
    close(unit(1));
  }
  attach_report(nullptr);
  std::filesystem::current_path(here);
}

// The records of a finished run of one data set's phase 1 as a calculation
// works with them: the run ends with the multiplicities of the INPUT file,
// the calculation divides them by the cards.
inline void as_calculated(Records& r) {
  for (int a = 1; a <= r.ph.NATOM(1); ++a) r.at.ATMULT(a) /= static_cast<float>(r.sym.NSYM(1));
}

}  // namespace zorvel

#endif
