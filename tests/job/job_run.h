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

}  // namespace zorvel

#endif
