// libFuzzer target of the INPUT file reader: every input must end normally
// or with a message of the program (status 1), never with a crash, a
// sanitizer report or a formatter error (status 2): every read of the INPUT
// file has its own end-of-file and error handling.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "job/readin.h"

namespace {

zorvel::Records* records() {
  static auto* r = new zorvel::Records();
  return r;
}

const std::string& input_path() {
  static const std::string path = "readin_fuzz_" + std::to_string(getpid()) + ".inp";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorvel;
  FILE* f = std::fopen(input_path().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  Records* r = records();
  std::memset(static_cast<void*>(&r->job), 0, sizeof r->job);
  std::memset(static_cast<void*>(&r->ds), 0, sizeof r->ds);
  std::memset(static_cast<void*>(&r->ph), 0, sizeof r->ph);
  std::memset(static_cast<void*>(&r->at), 0, sizeof r->at);
  std::memset(static_cast<void*>(&r->sc), 0, sizeof r->sc);
  r->job.INPFIL.set(input_path());
  std::string report;
  attach_report(&report);
  forget_files();  // a run of its own: the INPUT file is read afresh
  try {
    READIN(unit(1), *r);
  } catch (const Stop& s) {
    close(unit(1));
    if (s.status != 1) {
      std::fprintf(stderr, "formatter error: %s\n", s.text.c_str());
      std::abort();
    }
  }
  attach_report(nullptr);
  return 0;
}
