// Record files under faults: outputs replace the old file only when complete,
// never replace a file the run reads, and input files are read as a stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"
#include "file_text.h"
#include "test_dir.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = test_dir() / (std::string("zorvel_out_") + info->test_suite_name() + "." + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    forget_files();
    attach_report(&report);
  }
  void TearDown() override {
    fail_writes_after(-1);
    close(unit(1));
    close(unit(2));
    attach_report(nullptr);
    forget_files();
    fs::remove_all(dir);
  }
  std::string path(const char* name) const { return (dir / name).string(); }
  static std::string slurp(const std::string& p) { return file_text(p); }
  static void put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  // Names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
  fs::path dir;
  std::string report;
};

// Writes n records of 40 characters on unit 2.
void records(int n) {
  for (int i = 1; i <= n; ++i) write(unit(2), "(I10,A30)", {i, "of a long output file"});
}

TEST_F(OutputFiles, FailedWriteKeepsOldFile) {
  // A budget inside the first buffer (failure at close) and far beyond it
  // (failure while the records are written out on the way).
  for (long long budget : {0LL, 100LL, 70000LL, 41LL * 5000 - 1}) {
    SCOPED_TRACE(budget);
    const std::string p = path("pattern.dat");
    put(p, "old pattern\n");
    fail_writes_after(budget);
    try {
      ASSERT_TRUE(open_new(unit(2), p, " Cannot open plotfile"));
      records(5000);
      close(unit(2));
      FAIL() << "no failure";
    } catch (const Stop& s) {
      EXPECT_EQ(s.status, 1);
      EXPECT_EQ(s.text, " Cannot open plotfile\nzorvel: writing failed after the file was opened: " + p + ": No space left on device");
    }
    fail_writes_after(-1);
    EXPECT_EQ(slurp(p), "old pattern\n");
    EXPECT_EQ(names(), std::vector<std::string>{"pattern.dat"});
  }
  // Without a message of its own: the file and the reason alone.
  fail_writes_after(10);
  open_new(unit(2), path("x.dat"));
  records(3);
  try {
    close(unit(2));
    FAIL();
  } catch (const Stop& s) {
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.text, "zorvel: writing failed after the file was opened: " + path("x.dat") + ": No space left on device");
  }
  EXPECT_FALSE(exists(path("x.dat")));
}

TEST_F(OutputFiles, CompleteFileReplacesOldOneAtClose) {
  const std::string p = path("big.dat");
  put(p, "old\n");
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(open_new(unit(2), p, " Cannot open plotfile"));
  records(5000);  // several buffers
  backspace(unit(2));
  write(unit(2), "(A)", {"last"});
  EXPECT_EQ(slurp(p), "old\n");  // still the old file while it is written
  close(unit(2));
  const std::string got = slurp(p);
  EXPECT_EQ(got.size(), std::size_t(41 * 4999 + 5));
  EXPECT_EQ(got.substr(got.size() - 46), "      4999         of a long output file\nlast\n");
  EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(names(), std::vector<std::string>{"big.dat"});
}

TEST_F(OutputFiles, FileTheRunReadsIsNotWrittenOver) {
  const std::string in = path("x.hkl");
  put(in, "INI> 4\n");
  ASSERT_TRUE(open_old(unit(1), in));
  close(unit(1));
  fs::create_directories(dir / "sub");
  // Under its own name, another spelling of it, and a link to it.
  fs::create_symlink(in, dir / "link.hkl");
  for (const std::string& name : {in, (dir / "sub" / ".." / "x.hkl").string(), path("link.hkl")}) {
    report.clear();
    EXPECT_FALSE(open_new(unit(2), name, " Cannot open hkl file"));
    records(3);
    backspace(unit(2));
    close(unit(2));
    EXPECT_EQ(report, "  WARNING: " + name + " is a file this run reads: not written over\n");
    EXPECT_EQ(slurp(in), "INI> 4\n");
  }
  // The new state of a file the run read replaces it; a save copy is never
  // written over afterwards, not even by a rewrite.
  report.clear();
  ASSERT_TRUE(open_new(unit(2), path("x.bak"), " Cannot open save file", OutKind::SAVE_COPY));
  write(unit(2), "(A)", {"INI> 4"});
  close(unit(2));
  ASSERT_TRUE(open_new(unit(2), in, " Cannot open OUPUT file", OutKind::REWRITE));
  write(unit(2), "(A)", {"INI> 4 new"});
  close(unit(2));
  commit_state_files();
  EXPECT_EQ(slurp(in), "INI> 4 new\n");
  EXPECT_FALSE(open_new(unit(2), path("x.bak"), " Cannot open OUPUT file", OutKind::REWRITE));
  close(unit(2));
  EXPECT_EQ(report, "  WARNING: " + path("x.bak") + " is a save copy of this run: not written over\n");
  EXPECT_EQ(slurp(path("x.bak")), "INI> 4\n");
  // A file that was not read is replaced as usual.
  put(path("other.dat"), "old\n");
  EXPECT_TRUE(open_new(unit(2), path("other.dat")));
  close(unit(2));
  EXPECT_EQ(slurp(path("other.dat")), "");
}

TEST_F(OutputFiles, StreamedReadAcrossChunksAndBackspace) {
  // Lines of varying length over several read chunks, a CR line end, a line
  // beyond the kept length and a last line without newline.
  std::string text;
  std::vector<std::string> want;
  for (int i = 0; i < 20000; ++i) {
    std::string l(static_cast<std::size_t>(i % 17), char('a' + i % 26));
    l += std::to_string(i);
    want.push_back(l);
    text += l + (i % 5 == 0 ? "\r\n" : "\n");
  }
  const std::string huge(3u << 20, 'h');
  want.push_back(huge.substr(0, 1u << 20));
  text += huge + "tail\n";
  want.push_back("end");
  text += "end";
  const std::string p = path("lines.dat");
  put(p, text);
  Unit& u = unit(1);
  ASSERT_TRUE(open_old(u, p));
  std::vector<char> buf(2u << 20);
  auto next = [&](std::size_t i = 0) {
    // The long line is read whole, the others as 40 characters.
    const int n = i == 20000 ? static_cast<int>(buf.size()) : 40;
    if (read(u, "(A)", {RItem(buf.data(), n)}, ON_END) == IoStat::END) return std::string("<end>");
    std::string s(buf.data(), static_cast<std::size_t>(n));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(next(i), want[i]) << i;
  EXPECT_EQ(next(), "<end>");
  // Back over the end, the last lines, and far back across the chunks.
  backspace(u);
  EXPECT_EQ(next(), "<end>");
  backspace(u);
  backspace(u);
  EXPECT_EQ(next(), "end");
  backspace(u);
  backspace(u);
  EXPECT_EQ(next(20000), want[20000]);
  for (int n = 0; n < 3000; ++n) backspace(u);
  EXPECT_EQ(next(), want[20001 - 3000]);
  EXPECT_EQ(next(), want[20002 - 3000]);
  close(u);
}

}  // namespace
}  // namespace zorvel
