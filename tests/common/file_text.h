#ifndef ZORVEL_TESTS_COMMON_FILE_TEXT_H
#define ZORVEL_TESTS_COMMON_FILE_TEXT_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zorvel {

// The whole contents of a file (empty when it cannot be read).
inline std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace zorvel

#endif
