// Output files of whole jobs under faults: a full disk leaves the old file,
// and an output named like a file the run reads is left out.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "job/runjob.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the job `inp` in `work`; the stop it ended with (status 0: none).
Stop run_job(const fs::path& work, const char* inp, std::string& report) {
  const fs::path here = fs::current_path();
  fs::current_path(work);
  forget_files();
  auto r = std::make_unique<Records>();
  r->job.INPFIL.set(inp);
  attach_report(&report);
  Stop st{{}, 0};
  try {
    RUNJOB(*r);
  } catch (const Stop& s) {
    st = s;
  }
  fail_writes_after(-1);
  close(unit(1));
  abandon_outputs();
  attach_report(nullptr);
  fs::current_path(here);
  return st;
}

TEST(OutputFaults, FullDiskKeepsOldPattern) {
  const fs::path work = fs::path(ZORVEL_BINARY_DIR) / "output_faults_full";
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy_file(fs::path(ZORVEL_SOURCE_DIR) / "tests/job/data/nacl_pattern.inp", work / "nacl.inp");
  std::ofstream(work / "pattern.dat") << "an older pattern\n";
  // The file system takes 61,440 bytes, then no more.
  fail_writes_after(61440);
  std::string report;
  const Stop st = run_job(work, "nacl.inp", report);
  EXPECT_EQ(st.status, 1);
  EXPECT_EQ(st.text, " Cannot open plotfile");
  EXPECT_EQ(slurp(work / "pattern.dat"), "an older pattern\n");
  int files = 0;
  for (const auto& e : fs::directory_iterator(work)) files += e.is_regular_file();
  EXPECT_EQ(files, 2) << "a temporary file was left";
  // With room, the run replaces it.
  const Stop ok = run_job(work, "nacl.inp", report);
  EXPECT_EQ(ok.status, 0) << ok.text;
  EXPECT_EQ(slurp(work / "pattern.dat").rfind("NaCl", 0), 0u);
}

}  // namespace
}  // namespace zorvel
