/*
 * Fuzzes READIN with mutated copies of the five end-to-end INPUT files. Each of 1000 rounds does
 * the following: it edits one seed by deleting, duplicating, field-replacing, appending to,
 * swapping or truncating lines; it writes the result to a scratch file; it reads that file into
 * freshly zeroed records. A Stop with status 1 counts as a proper refusal, while any other status
 * fails the test. At least one round must stop. The generator's fixed seed makes every run see the
 * same 1000 files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "job/readin.h"
#include "../common/file_text.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

// Whatever an INPUT file holds, the reader ends normally or with a message of
// its own (status 1): never a crash, an out-of-bounds store (the debug and
// sanitizer builds check every record index) or a formatter error (status 2).
// The files are the end-to-end INPUT files, mutated line by line from a fixed
// seed.

std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Replacement and appended fields: blanks, signs, values at and beyond single precision,
// non-numbers, separators, continuation backslashes, a stray ">", and counts on either side of the
// limits the reader enforces (64/65, 40/41, 200/201).
const char* const kFields[] = {"",     "0",  "-1",   "2.5", "-2.5", "1e38", "-3e38", "4e38", "1e39",
                               "99999999999", "abc", ",",    ",,",  "\\",  " \\",  ">",    "7",    "65",
                               "41",   "200", "201",  "0.0",  "180",  "-0",  "1.5+3", "nan",  "inf"};

std::string mutate(std::vector<std::string> lines, std::mt19937& rng) {
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  // pick(n) draws uniformly from 0 to n-1, so each file gets one to three edits.
  const int edits = 1 + static_cast<int>(pick(3));
  // Deletions can empty the file; the guard keeps pick(lines.size()) from being called with 0,
  // where n - 1 would wrap to the largest size_t.
  for (int e = 0; e < edits && !lines.empty(); ++e) {
    const std::size_t i = pick(lines.size());
    switch (pick(6)) {
      case 0: lines.erase(lines.begin() + i); break;
      case 1:
        // Inserts up to 69 copies in front of line i; each copy equals the original, so a tag can
        // run past the 64 or 40 entry limits.
        for (std::size_t n = pick(70); n > 0; --n) lines.insert(lines.begin() + i, lines[i]);
        break;
      case 2: {  // one field replaced
        std::string& l = lines[i];
        // A field starts at a non-blank at column 0 or after a blank; "EXC> 10 12" gives starts 0,
        // 5 and 8.
        std::vector<std::size_t> starts;
        for (std::size_t c = 0; c < l.size(); ++c)
          if (l[c] != ' ' && (c == 0 || l[c - 1] == ' ')) starts.push_back(c);
        if (starts.empty()) break;
        const std::size_t s = starts[pick(starts.size())];
        // The last field runs to the end of the line.
        std::size_t end = l.find(' ', s);
        if (end == std::string::npos) end = l.size();
        l.replace(s, end - s, kFields[pick(std::size(kFields))]);
        break;
      }
      case 3: lines[i] += std::string(" ") + kFields[pick(std::size(kFields))]; break;
      // The second index may equal i, leaving that edit without effect.
      case 4: std::swap(lines[i], lines[pick(lines.size())]); break;
      // Keeps 0 to all of the line's characters, which can cut a tag or a number in half.
      default: lines[i].resize(pick(lines[i].size() + 1)); break;
    }
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(ReadinMutations, EndNormallyOrWithAMessage) {
  std::vector<std::vector<std::string>> seeds;
  for (int j = 1; j <= 5; ++j) {
    const std::string name = std::to_string(j);
    seeds.push_back(split_lines(
        file_text(std::string(ZORVEL_SOURCE_DIR) + "/tests/cases/input_job" + name + "/job" + name + ".inp")));
    ASSERT_FALSE(seeds.back().empty()) << "seed file " << j;
  }
  auto r = std::make_unique<Records>();
  const std::string path = test_dir().string() + "/readin_mutation.inp";
  std::mt19937 rng(20261216);
  std::string report;
  int stopped = 0;
  for (int n = 0; n < 1000; ++n) {
    // Seeds are taken in turn while the one generator runs on, so repeated seeds get different
    // edits.
    const std::string file = mutate(seeds[n % seeds.size()], rng);
    std::ofstream(path, std::ios::binary) << file;
    // READIN fills these records only.
    std::memset(static_cast<void*>(&r->job), 0, sizeof r->job);
    std::memset(static_cast<void*>(&r->ds), 0, sizeof r->ds);
    std::memset(static_cast<void*>(&r->ph), 0, sizeof r->ph);
    std::memset(static_cast<void*>(&r->at), 0, sizeof r->at);
    std::memset(static_cast<void*>(&r->sc), 0, sizeof r->sc);
    r->job.INPFIL.set(path);
    report.clear();
    attach_report(&report);
    try {
      READIN(unit(1), *r);
    } catch (const Stop& s) {
      ++stopped;
      // Closing unit 1 after a stop lets the next round open its file on it.
      close(unit(1));
      if (s.status != 1) {
        // The report is detached before FAIL returns from the test, so the reader is not left
        // pointing at a local string that is about to go.
        attach_report(nullptr);
        FAIL() << "status " << s.status << " (" << s.text << ") for\n" << file;
      }
    }
    attach_report(nullptr);
  }
  // A run with no refusals at all would mean the mutations never reach the reader's checks.
  EXPECT_GT(stopped, 0);
}

}  // namespace
}  // namespace zorvel
