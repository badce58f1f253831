// Whatever a data, background or SCALE file holds, its reader ends normally
// with every stored value finite and every count within its table, or ends
// the run with a message of its own (status 1) or a record-reader failure
// (status 2): never a crash or a store out of bounds (the debug and sanitizer
// builds check every slice index). The files are the reader fixtures,
// mutated byte by byte from a fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"
#include "fixture.h"
#include "job/rdbkg.h"
#include "job/rdmeas.h"
#include "job/rdscl.h"
#include "../common/file_text.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

using namespace testing_job;
namespace fs = std::filesystem;

const char kChars[] = " 0123456789.-+eE,/*\\\nDUONEATXCduonexc";
const char* const kTokens[] = {"1e39", "-1e39", "nan", "inf", "99999999999", "0", "-0.0", "3*", "2*7", "/",
                               ",",    "EXC",   "DAT 0 1 0 2 3 0 0", "duo 0 10 1e-30 20 1 0 0", "neu 0 5 1 4 0 0 0"};

std::string mutate(std::string s, std::mt19937& rng) {
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const int edits = 1 + static_cast<int>(pick(4));
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = s.empty() ? 0 : pick(s.size() + 1);
    switch (pick(5)) {
      case 0:
        if (!s.empty() && at < s.size()) s[at] = kChars[pick(sizeof kChars - 1)];
        break;
      case 1: s.insert(at, kTokens[pick(std::size(kTokens))]); break;
      case 2: s.erase(at, pick(12)); break;
      case 3: {  // the line holding `at` repeated, to reach the capacities
        const std::size_t b = s.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t from = b == std::string::npos ? 0 : b + 1;
        const std::size_t to = s.find('\n', from);
        const std::string line = s.substr(from, to == std::string::npos ? std::string::npos : to - from + 1);
        for (std::size_t n = pick(45); n > 0; --n) s.insert(from, line);
        break;
      }
      default: s.resize(at); break;
    }
  }
  return s;
}

bool finite(const std::vector<float>& v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

TEST(ReaderMutations, EndNormallyOrWithAMessage) {
  std::vector<std::string> seeds;
  for (const auto& e : fs::directory_iterator(kData))
    if (e.is_regular_file()) seeds.push_back(file_text(e.path()));
  std::sort(seeds.begin(), seeds.end());
  const fs::path file = test_dir() / "reader_mutation.txt";
  std::mt19937 rng(20261216);
  int ended_normally = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    const std::string text = mutate(seeds[trial % seeds.size()], rng);
    std::ofstream(file, std::ios::binary) << text;
    SCOPED_TRACE("trial " + std::to_string(trial) + ", file:\n" + text);
    std::string report;
    Stop st;

    // Room for 50 points in the arrays, capacity 20000: points past the room
    // are counted, never stored.
    std::vector<float> tth(51, 0), yobs(51, 0), yvar(51, 0), ybkg(51, 0);
    float tmin = trial % 3 == 0 ? 12.0f : 0.0f, tmax = trial % 3 == 0 ? 20.0f : 0.0f, step = 0, temp = 0;
    int npts = 0;
    if (!collect(report, st, [&] {
          RDMEAS(unit(1), 20000, file.string(), tmin, tmax, step, temp, npts, {tth.data(), 50},
                 {yobs.data(), 50}, {yvar.data(), 50}, {ybkg.data(), 50});
        })) {
      ++ended_normally;
      ASSERT_GE(npts, 1);
      ASSERT_LE(npts, 20000);
      const int stored = npts < 50 ? npts : 50;
      EXPECT_TRUE(finite(tth, stored) && finite(yobs, stored) && finite(yvar, stored) && finite(ybkg, stored));
      EXPECT_TRUE(std::isfinite(tmin) && std::isfinite(tmax) && std::isfinite(step) && std::isfinite(temp));
    } else {
      EXPECT_TRUE(st.status == 1 || st.status == 2) << st.text;
    }

    std::vector<float> bt(31, 0), bi(31, 0), ex(81, 0);
    int nbg = 0, nexcl = 0;
    if (!collect(report, st, [&] {
          RDBKG(unit(1), file.string(), {bt.data(), 30}, {bi.data(), 30}, nbg, 30, {ex.data(), 40}, nexcl, 40);
        })) {
      ++ended_normally;
      ASSERT_GE(nbg, 1);
      ASSERT_LE(nbg, 30);
      ASSERT_LE(nexcl, 40);
      EXPECT_TRUE(finite(bt, nbg) && finite(bi, nbg) && finite(ex, 2 * nexcl));
      std::vector<float> t = {10, 20, 30, 40}, yb(4, 0);
      BKGLIN({bt.data(), 30}, {bi.data(), 30}, nbg, {t.data(), 4}, {yb.data(), 4}, 4);
      EXPECT_TRUE(finite(yb, 4));
    } else {
      EXPECT_TRUE(st.status == 1 || st.status == 2) << st.text;
    }

    std::vector<float> obs(31, 0), ref(31, 0);
    FText<70> title;
    int nsc = 0;
    if (!collect(report, st, [&] {
          RDSCL(unit(1), file.string(), title, {obs.data(), 30}, {ref.data(), 30}, nsc, 30);
        })) {
      ++ended_normally;
      ASSERT_LE(nsc, 30);
      EXPECT_TRUE(finite(obs, nsc) && finite(ref, nsc));
      std::vector<float> t = {10, 20, 30, 40}, rg = {5, 15};
      collect(report, st, [&] {
        SCLSTD({obs.data(), 30}, {ref.data(), 30}, nsc, {rg.data(), 1}, 1, {t.data(), 4}, 4);
      });
      EXPECT_TRUE(finite(t, 4) && finite(rg, 2));
    } else {
      EXPECT_TRUE(st.status == 1 || st.status == 2) << st.text;
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(ended_normally, 100) << "the mutations should leave many files readable";
}

}  // namespace
}  // namespace zorvel
