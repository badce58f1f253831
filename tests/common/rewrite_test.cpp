#include "common/rewrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"
#include "test_dir.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;

// A fresh folder for one test.
fs::path scratch(const std::string& name) {
  forget_files();  // each test a run of its own
  const fs::path d = test_dir() / "rewrite_test" / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string get(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int files_in(const fs::path& d) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(d)) n += e.is_regular_file() || e.is_symlink();
  return n;
}

TEST(SaveName, LastDotAfterTheLastSeparator) {
  const struct {
    const char* name;
    const char* save;
  } cases[] = {
      {"runs/a.inp", "runs/a.bak"},     {"run", "run.bak"},           {"a.b.inp", "a.b.bak"},
      {"runs.v2/job", "runs.v2/job.bak"},  // a dotted directory keeps the copy beside the file
      {"C:\\data.x\\job", "C:\\data.x\\job.bak"}, {"run.inp   ", "run.bak"},  {"Fe1.mod", "Fe1.bak"},
  };
  for (const auto& c : cases) EXPECT_EQ(save_name(c.name), c.save) << c.name;
}

// A state file keeps <stem>.bak unless another state file would take it
// too: files the program names itself (output files, save copies, editor
// backups), files the run reads and files that no run rewrites (a report,
// a picture) do not count.
TEST(StateSaveName, OwnUnlessAnotherFileWouldTakeIt) {
  const struct {
    const char* what;
    std::vector<const char*> beside;  // more files in the folder
    const char* read;                 // a file of them that the run reads
    const char* save;
    const char* warning;  // its end, when there is one
  } rows[] = {
      {"alone", {}, nullptr, "si.bak", nullptr},
      {"the program's own names", {"si.cyc", "si.plt", "si.hkl", "si.bak", "si.int~"}, nullptr, "si.bak", nullptr},
      {"an INPUT file of the stem", {"si.txt"}, nullptr, "si.int.bak", "would also be the save copy of si.txt\n"},
      {"a modulation file", {"si.mod"}, nullptr, "si.int.bak", "would also be the save copy of si.mod\n"},
      {"a file without an extension", {"si"}, nullptr, "si.int.bak", "would also be the save copy of si\n"},
      {"a report and a picture", {"si.lst", "si.png"}, nullptr, "si.bak", nullptr},
      {"the run's data file", {"si.dat"}, "si.dat", "si.bak", nullptr},
      {"a file the run reads", {"si.bak"}, "si.bak", "si.int.bak", "is a file this run reads\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path d = scratch("state_save");
    put(d / "si.int", "x\n");
    for (const char* f : row.beside)
      put(d / f, std::string(f).find('.') == std::string::npos || std::string(f).ends_with(".txt")
                     ? "\\ a job\nINI> 1 1 0 0 0 1 0 0 0\n"
                     : "a report\n");
    if (row.read) {
      ASSERT_TRUE(open_old(unit(1), (d / row.read).string()));
      close(unit(1));
    }
    std::string report;
    attach_report(&report);
    const std::string save = state_save_name((d / "si.int").string(), "run.inp");
    attach_report(nullptr);
    EXPECT_EQ(save, (d / row.save).string());
    if (row.warning) {
      EXPECT_EQ(report.find("  WARNING: the save copy of " + (d / "si.int").string() + " is " + save + ", as "),
                1u)
          << report;
      EXPECT_EQ(report.substr(report.size() - std::string(row.warning).size()), row.warning);
    } else {
      EXPECT_EQ(report, "");
    }
  }
}

// The copy is the file byte for byte: trailing blanks, an empty line, CR
// line ends, a NUL, a line of 300 characters and a missing final newline.
TEST(Bakcpy, CopiesTheFileByteForByte) {
  const fs::path d = scratch("copy");
  const std::string longline = "TIT> " + std::string(295, 'x');
  const std::string old = "INI> 1 1   \r\n\n" + longline + "\n\\ a NUL: " + std::string(1, '\0') + "\nEND  ";
  put(d / "job.inp", old);
  FText<80> name, save;
  name.set((d / "job.inp").string());
  EXPECT_TRUE(BAKCPY(unit(2), name, save));
  commit_state_files();
  EXPECT_EQ(save.trim(), (d / "job.bak").string());
  EXPECT_EQ(get(d / "job.bak"), old);
  EXPECT_EQ(files_in(d), 2);  // no temporary file left
}

// A file that is its own save name would be truncated before it is copied:
// refused before anything is opened, the file untouched.
TEST(Bakcpy, RefusesAFileThatIsItsOwnSaveName) {
  const fs::path d = scratch("own");
  put(d / "job.bak", "INI> 1 1\n");
  FText<80> name, save;
  name.set((d / "job.bak").string());
  try {
    BAKCPY(unit(2), name, save);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.text, " Cannot open save file");
  }
  EXPECT_EQ(get(d / "job.bak"), "INI> 1 1\n");
  EXPECT_EQ(files_in(d), 1);
}

TEST(Bakcpy, MissingFile) {
  const fs::path d = scratch("missing");
  FText<80> name, save;
  name.set((d / "none.inp").string());
  try {
    BAKCPY(unit(2), name, save);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.text, " Cannot open input file\n" + name.str() + ": it is no longer there (removed or renamed during the run)");
  }
  EXPECT_EQ(files_in(d), 0);
}

// Numbers that their fields hold exactly are laid out as their format list;
// the others get the digits they need (a wider field, after a blank where
// they would touch); the text a value was read from stays while it still
// reads as the value. Every number reads back as exactly the value given.
TEST(LineBuilder, WritesEveryNumberExactly) {
  const fs::path d = scratch("builder");
  const fs::path f = d / "out.txt";
  open_new(unit(2), f.string());
  LineBuilder b;
  b.text("ATO> ");
  b.integer(7, 8);
  for (float v : {0.5f, -9.99999f, 99.5f}) {
    b.skip(1);
    b.real('F', 8, 5, v);
  }
  EXPECT_EQ(b.wider(), 0);
  b.write_to(unit(2));
  FText<60> want;
  write(TextBuf(want), "(A,I7,3(1X,F8.5))", {"ATO> ", 8, 0.5f, -9.99999f, 99.5f});

  struct Item {
    char kind;
    int w, d;
    float v;
    const char* old;
  };
  const Item items[] = {
      {'F', 8, 5, 123.25f, ""},              // too wide for F8.5: 123.25
      {'G', 10, 4, -1e38f, ""},              // G10.4 holds it: -.1000E+39
      {'F', 8, 5, 0.1234567f, ""},           // more digits than F8.5
      {'F', 8, 5, 0.333333f, "0.333333"},    // as read: kept
      {'F', 8, 5, 0.3333333f, "0.3333"},     // moved from what was read
      {'F', 10, 2, -0.001f, "-0.0010"},      // kept, though F10.2 says -0.00
      {'G', 11, 4, 8e-6f, "0.1"},            // G11.4 holds it: 0.8000E-05
      {'F', 9, 5, 8e-6f, "0.1"},             // F9.5 would give 0.00001
      {'I', 7, 0, 2.5f, ""},                 // no whole number: 2.5
      {'F', 10, 5, 1234.5f, ""},             // fits ten columns, touches: one blank more
  };
  b.text("ATO> ");
  for (const Item& it : items) {
    b.skip(it.kind == 'F' && it.w == 10 && it.d == 5 ? 0 : 1);
    b.real(it.kind, it.w, it.d, it.v, it.old);
  }
  b.integer(3, 4242);
  EXPECT_EQ(b.wider(), 6);  // 123.25, 0.1234567, 0.3333333, 8e-6, 2.5, 4242
  EXPECT_TRUE(b.finite());
  b.write_to(unit(2));

  b.real('F', 8, 5, std::numeric_limits<float>::infinity());
  EXPECT_FALSE(b.finite());
  b.write_to(unit(2));
  EXPECT_TRUE(b.finite());  // a new line starts afresh
  close(unit(2));
  const std::string second =
      "ATO>    123.25 -.1000E+39 0.1234567 0.333333 0.3333333    -0.0010  0.8000E-05  0.000008     2.5 1234.50000 "
      "4242";
  EXPECT_EQ(get(f), std::string(want.trim()) + "\n" + second + "\n********\n");
  // Read back field by field, as the tagged-line reader reads them.
  std::istringstream fields(second.substr(5));
  std::string t;
  for (const Item& it : items) {
    ASSERT_TRUE(fields >> t);
    float v = 0.0f;
    ASSERT_TRUE(read_number(t, v)) << t;
    EXPECT_EQ(v, it.v) << t;
  }
}

TEST(LineCopy, ContinuationLinesBelongToTheirLine) {
  const fs::path d = scratch("walk");
  put(d / "in.txt",
      "BAC> 1 \\\n"           // continued
      "\\ comment inside\n"   // carries the continuation
      "BAC> 2\n"              // still the first line's data
      "\\ comment after\n"
      "BAC> 3 " + std::string(200, ' ') + " \\\n"  // a mark far out
      "4\n"
      "BAC> 5\n");
  ASSERT_TRUE(open_old(unit(1), (d / "in.txt").string()));
  open_new(unit(2), (d / "out.txt").string());
  LineCopy lc(unit(1), unit(2));
  std::string seen;
  while (lc.next()) {
    if (lc.tagged("BAC")) {
      seen += lc.line().substr(5, 1);
      lc.drop_continuation();
    } else {
      lc.copy();
    }
  }
  close(unit(1));
  close(unit(2));
  EXPECT_EQ(seen, "135");
  EXPECT_EQ(get(d / "out.txt"), "\\ comment after\n");
}

}  // namespace
}  // namespace zorvel
