#ifndef ZORVEL_FUZZ_COMMON_H
#define ZORVEL_FUZZ_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/records.h"

namespace zorvel_fuzz {

// Writes the fuzzer's bytes to the file the program will open; false when the
// file cannot be written (the input is then skipped).
inline bool put_file(const std::string& name, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  return true;
}

// One record set for every run, zeroed each time: a fresh allocation per run
// spends the time in page faults.
inline zorvel::Records& zeroed_records() {
  static auto r = std::make_unique<zorvel::Records>();
  std::memset(static_cast<void*>(r.get()), 0, sizeof(zorvel::Records));
  return *r;
}

}  // namespace zorvel_fuzz

#endif
