#ifndef ZORVEL_TESTS_COMMON_REAL_DATA_H
#define ZORVEL_TESTS_COMMON_REAL_DATA_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zorvel {

// Measured patterns from outside the project are never kept in the
// repository. A test converts the one it needs from the shared data folder
// with the project's converter, once per test program, and writes it into
// its own folder.
struct RealData {
  std::string text;     // the converted file
  std::string missing;  // why there is none
};

namespace real_data_detail {

// `dst`'s extension picks garnet_data.py's layout (.dat: NEU, .xye: columns).
inline RealData convert_garnet(const std::string& ext) {
  namespace fs = std::filesystem;
  const fs::path raw = fs::path(ZORVEL_SHARED_DATA) / "garnet" / "garnet.raw";
  if (!fs::exists(raw)) return {"", "the garnet pattern is absent (" + raw.string() + ")"};
  const char* python = "/usr/bin/python3";
  if (access(python, X_OK) != 0) return {"", "no /usr/bin/python3 to convert the garnet pattern"};
  std::string dir = ::testing::TempDir() + "zorvel-real-XXXXXX";
  if (!mkdtemp(dir.data())) return {"", "cannot make a folder like " + dir};
  const fs::path out = fs::path(dir) / ("garnet" + ext);
  const std::string cmd = std::string(python) + " '" + ZORVEL_SOURCE_DIR + "/tools/garnet_data.py' '" +
                          raw.string() + "' '" + out.string() + "'";
  RealData d;
  if (std::system(cmd.c_str()) != 0) {
    d.missing = "tools/garnet_data.py failed on " + raw.string();
  } else {
    std::ifstream in(out, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    d.text = s.str();
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return d;
}

}  // namespace real_data_detail

// The garnet neutron pattern (D1A) in the NEU layout, as garnet.dat.
inline const RealData& garnet_dat() {
  static const RealData d = real_data_detail::convert_garnet(".dat");
  return d;
}

// The same pattern as three columns 2-theta, counts, sigma (garnet.xye).
inline const RealData& garnet_xye() {
  static const RealData d = real_data_detail::convert_garnet(".xye");
  return d;
}

// Writes a real pattern into a test's folder.
inline void put_real(const RealData& d, const std::filesystem::path& to) {
  std::ofstream(to, std::ios::binary) << d.text;
}

}  // namespace zorvel

// Skips the running test, with the reason, when the pattern cannot be had.
#define ZORVEL_NEED(data)                                                   \
  do {                                                                      \
    if (!(data).missing.empty()) GTEST_SKIP() << (data).missing;            \
  } while (0)

#endif
