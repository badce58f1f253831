#ifndef ZORVEL_TESTS_COMMON_TEST_DIR_H
#define ZORVEL_TESTS_COMMON_TEST_DIR_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

namespace zorvel {

namespace test_dir_detail {

// The folders made by this test program; they go when it ends, unless a test
// failed: then they stay for a look at what was written.
struct Made {
  std::map<const ::testing::TestInfo*, std::filesystem::path> dirs;
  ~Made() {
    const bool passed = ::testing::UnitTest::GetInstance()->Passed();
    for (const auto& [info, dir] : dirs) {
      std::error_code ec;
      if (passed)
        std::filesystem::remove_all(dir, ec);
      else
        std::cerr << "test files kept in " << dir.string() << "\n";
    }
  }
};

}  // namespace test_dir_detail

// The running test's own folder, fresh on its first use, in the temporary
// folder of the system (TEST_TMPDIR or TMPDIR when set). Its name is short:
// the program's file names hold 80 characters.
inline std::filesystem::path test_dir() {
  static test_dir_detail::Made made;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const auto it = made.dirs.find(info);
  if (it != made.dirs.end()) return it->second;
  std::string name = ::testing::TempDir() + "zorvel-XXXXXX";
  if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a folder like " + name);
  return made.dirs[info] = name;
}

}  // namespace zorvel

#endif
