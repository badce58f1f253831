// Whole jobs under faults: a full disk leaves the old file, and values that
// overflow single precision end the run instead of reaching a file.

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
#include "../common/file_text.h"
#include "../common/real_data.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;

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
  const fs::path work = test_dir() / "output_faults_full";
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy_file(fs::path(ZORVEL_SOURCE_DIR) / "tests/job/data/nacl_pattern.inp", work / "nacl.inp");
  std::ofstream(work / "pattern.dat") << "an older pattern\n";
  // The file system takes 61,440 bytes, then no more.
  fail_writes_after(61440);
  std::string report;
  const Stop st = run_job(work, "nacl.inp", report);
  EXPECT_EQ(st.status, 1);
  EXPECT_EQ(st.text, " Cannot open plotfile\nzorvel: writing failed after the file was opened: pattern.dat: No space left on device");
  EXPECT_EQ(file_text(work / "pattern.dat"), "an older pattern\n");
  int files = 0;
  for (const auto& e : fs::directory_iterator(work)) files += e.is_regular_file();
  EXPECT_EQ(files, 2) << "a temporary file was left";
  // With room, the run replaces it.
  const Stop ok = run_job(work, "nacl.inp", report);
  EXPECT_EQ(ok.status, 0) << ok.text;
  EXPECT_EQ(file_text(work / "pattern.dat").rfind("NaCl", 0), 0u);
}

// The rock-salt job with its line `tag` replaced (and job type `job`).
std::string nacl_with(std::string tag, const std::string& line, int job) {
  std::ifstream in(fs::path(ZORVEL_SOURCE_DIR) / "tests/job/data/nacl_pattern.inp");
  std::string out;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("INI>", 0) == 0) l = "INI> " + std::to_string(job) + l.substr(6);
    if (!tag.empty() && l.rfind(tag, 0) == 0) {
      l = line;
      tag.clear();
    }
    out += l + "\n";
  }
  return out;
}

TEST(OutputFaults, OverflowEndsTheRunNamingWhere) {
  struct Row {
    int job;
    const char* tag;
    const char* line;
    const char* text;
  } rows[] = {
      {2, "BAC>", "BAC> 3e38 3e38 3e38 3e38 3e38 3e38",
       " Background out of range at point  1959 (2theta =   59.1600), data set 1"},
      {2, "WVL>", "WVL> 1.5406 1.5444 3e38", " Intensity out of range: reflection    2 (h k l   1   1   1), phase 1, data set 1"},
      {2, "PRE>", "PRE> -10000 0 0 0 1", " Intensity out of range: reflection    1 (h k l   1   1   1), phase 1, data set 1"},
      {3, "ATO> Na", "ATO> Na NA 4 0 0 0 -500 1 0 0 0 0 0 0",
       " F*F out of range: reflection    7 (h k l   1   1   3), phase 1, data set 1"},
      {3, "ATO> Na", "ATO> Na NA 4 0 0 0 -10000 1 0 0 0 0 0 0",
       " Structure factor out of range: reflection    1 (h k l   1   1   1), phase 1, data set 1"},
  };
  const fs::path work = test_dir() / "output_faults_overflow";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    fs::remove_all(work);
    fs::create_directories(work);
    std::ofstream(work / "nacl.inp") << nacl_with(row.tag, row.line, row.job);
    std::string report;
    const Stop st = run_job(work, "nacl.inp", report);
    EXPECT_EQ(st.status, 1);
    EXPECT_EQ(st.text, row.text);
    EXPECT_FALSE(fs::exists(work / "pattern.dat"));
  }
}

// A disk that fills while one output of the garnet refinement is written:
// the run ends with status 1, the output's own message where it has one and
// a line naming the file and the reason; the old file stays, no temporary.
TEST(OutputFaults, WriteFailureOfEachOutputNamesTheFileAndTheReason) {
  ZORVEL_NEED(garnet_dat());
  const struct {
    const char* file;
    const char* text;
  } rows[] = {
      {"garnet.res", "zorvel: writing failed after the file was opened: garnet.res: No space left on device"},
      {"garnet.plt", " Cannot open plotfile\nzorvel: writing failed after the file was opened: garnet.plt: No space left on device"},
      {"garnet.kof", " Cannot open KOF file\nzorvel: writing failed after the file was opened: garnet.kof: No space left on device"},
      {"garnet.cyc", "Cannot open CYCLE file\nzorvel: writing failed after the file was opened: garnet.cyc: No space left on device"},
      {"garnet.inp", " Cannot open OUPUT file\nzorvel: writing failed after the file was opened: garnet.inp: No space left on device"},
  };
  const fs::path src = fs::path(ZORVEL_SOURCE_DIR) / "tests/cases/rietveld_garnet";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const fs::path work = fs::path(ZORVEL_BINARY_DIR) / "output_faults_each";
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy_file(src / "garnet.par", work / "garnet.par");
    put_real(garnet_dat(), work / "garnet.dat");
    // New INPUT file, SHELX and KOF files asked for.
    std::string inp = file_text(src / "garnet.inp");
    inp.replace(inp.find("INI> 1 1 0 0 0 0 0 0 0"), 22, "INI> 1 1 0 0 0 1 0 1 0");
    inp.replace(inp.find("COD> 5 1 6 0 0 0 0 0 0 0 0"), 26, "COD> 5 1 6 0 0 0 0 0 0 1 0");
    std::ofstream(work / "garnet.inp") << inp;
    const std::string old = row.file == std::string("garnet.inp") ? inp : "an older file\n";
    std::ofstream(work / row.file) << old;
    fail_writes_after(100, row.file);
    std::string report;
    const Stop st = run_job(work, "garnet.inp", report);
    EXPECT_EQ(st.status, 1);
    EXPECT_EQ(st.text, row.text);
    EXPECT_EQ(file_text(work / row.file), old);
    for (const auto& e : fs::directory_iterator(work))
      EXPECT_EQ(e.path().string().find("zvtmp"), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace zorvel
