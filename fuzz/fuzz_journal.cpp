// libFuzzer target of the reader of the journals that a run killed while it
// replaced its state files leaves behind: a folder holding a journal met by
// a run is settled (the set completed or rolled back) or, damaged, kept
// aside with a warning; never a crash, and no file outside the folder is
// touched. In the input, "@" stands for the folder's absolute name, "#" and
// "%" for the inodes of the temporary and the save copy lying there, so
// that the fuzzer reaches journals that are acted on.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/formatter.h"
#include "common/stop.h"
#include "fuzz_common.h"

namespace {

std::string inode(const std::filesystem::path& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? std::to_string(st.st_ino) : "0";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorvel;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = fs::absolute("fuzz_journal", ec);
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  const uint8_t old[] = "old\n", tmp[] = "new\n";
  if (!zorvel_fuzz::put_file((dir / "a.inp").string(), old, 4) ||
      !zorvel_fuzz::put_file((dir / "a.bak").string(), old, 4) ||
      !zorvel_fuzz::put_file((dir / "a.inp.1.2.zvtmp").string(), tmp, 4))
    return 0;
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    text += c == '@' ? dir.string() : c == '#' ? inode(dir / "a.inp.1.2.zvtmp") : c == '%' ? inode(dir / "a.bak") : std::string(1, c);
  }
  const fs::path journal = dir / "zorvel.1.2.zvjournal";
  if (!zorvel_fuzz::put_file(journal.string(), reinterpret_cast<const uint8_t*>(text.data()), text.size())) return 0;
  static std::string report;
  report.clear();
  attach_report(&report);
  forget_files();
  try {
    // The first state file read in a folder settles its journals.
    if (open_state(unit(1), (dir / "a.inp").string())) close(unit(1));
  } catch (const Stop& s) {
    close(unit(1));
    if (s.status != 1) std::abort();
  }
  // Settled or kept aside: a journal met is never met again by the next run.
  if (fs::exists(journal, ec)) {
    std::fprintf(stderr, "the journal stayed\n%s\n", report.c_str());
    std::abort();
  }
  forget_files();
  return 0;
}
