#ifndef ZORVEL_TESTS_JOB_FIXTURE_H
#define ZORVEL_TESTS_JOB_FIXTURE_H

// Helpers of the reader tests: fixture paths, report lines, row names.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "job/runjob.h"

namespace zorvel::testing_job {

inline const std::string kData = std::string(ZORVEL_SOURCE_DIR) + "/tests/job/data/";

// The whole content of a file.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The report lines without their trailing blanks.
inline std::vector<std::string> lines(const std::string& report) {
  std::vector<std::string> out;
  std::istringstream in(report);
  for (std::string l; std::getline(in, l);) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
    out.push_back(l);
  }
  return out;
}

// Runs f with the report collected into `report`; true (and the stop in st)
// when it stopped. Unit 1 is closed after a stop.
template <class F>
bool collect(std::string& report, Stop& st, F f) {
  attach_report(&report);
  bool stopped = false;
  try {
    f();
  } catch (const Stop& s) {
    st = s;
    stopped = true;
    close(unit(1));
  }
  attach_report(nullptr);
  return stopped;
}

// Checks how a reader call ended against its row: with the row's stop text
// (status 1) or a record-reader failure (status 2) when the row names a stop,
// else normally. True when the row expects a stop.
inline bool check_end(bool stopped, const Stop& st, const char* want_text, int want_status) {
  if (!want_text) {
    EXPECT_FALSE(stopped) << st.text;
    return false;
  }
  EXPECT_TRUE(stopped);
  EXPECT_EQ(st.status, want_status);
  if (want_status == 1) {
    // The stop's first line; a second one names the file and the line.
    EXPECT_EQ(st.text.substr(0, st.text.find('\n')), want_text);
  }
  return true;
}

// Test names from the fixture file of the row and the row number.
template <class C>
std::string case_name(const ::testing::TestParamInfo<C>& info) {
  std::string n;
  for (const char* p = info.param.file; *p && *p != '.'; ++p)
    n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n + "_" + std::to_string(info.index);
}

// One whole run of the INPUT file `inp` in folder dir, in this process, on
// the records r: the report, standard error (a stop's own text included) and
// the stop's status (0 without a stop).
struct JobRun {
  std::string report, err;
  int status = 0;
};
inline JobRun run_job_in(const std::filesystem::path& dir, const char* inp, Records& r) {
  JobRun run;
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  r.job.INPFIL.set(inp);
  forget_files();
  attach_report(&run.report);
  ::testing::internal::CaptureStderr();
  try {
    RUNJOB(r);
  } catch (const Stop& s) {
    run.status = s.status;
    if (!s.text.empty()) std::fprintf(stderr, "%s\n", s.text.c_str());
    close(unit(1));
    abandon_outputs();
  }
  run.err = ::testing::internal::GetCapturedStderr();
  attach_report(nullptr);
  std::filesystem::current_path(here);
  return run;
}

}  // namespace zorvel::testing_job

#endif
