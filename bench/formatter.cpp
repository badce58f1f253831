// Speed of the record formatter: 20000 records of "(F10.4,2F12.2,I6)" written
// to a file and read back, against the C library doing the same fields
// (snprintf into one buffer, fwrite; fgets and strtod/strtol on the columns)
// in the same run. Prints both times and their ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"

namespace {

using namespace zorvel;
using Clock = std::chrono::steady_clock;

// The number of records written in each round; run_formatter reads back exactly this many,
// whatever the file holds.
constexpr int NREC = 20000;
// Each method runs this many times; main keeps the smallest time, but the sums add up over every
// round, so the checksums are divided by ROUNDS.
constexpr int ROUNDS = 5;

struct Rec {
  float a, b, c;
  int n;
};

double seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double run_formatter(const std::vector<Rec>& recs, const std::string& path, double& sum) {
  const auto t0 = Clock::now();
  Unit& u2 = unit(2);
  open_new(u2, path);
  for (const Rec& r : recs) write(u2, "(F10.4,2F12.2,I6)", {r.a, r.b, r.c, r.n});
  close(u2);
  Unit& u1 = unit(1);
  // When the file cannot be reopened, the round returns -1 without reading anything.
  if (!open_old(u1, path)) return -1;
  // One record reused for every read, so each read overwrites all four fields.
  Rec r{};
  for (int i = 0; i < NREC; ++i) {
    read(u1, "(F10.4,2F12.2,I6)", {r.a, r.b, r.c, r.n});
    // The same additions as run_libc, so the two checksums agree when both paths read the same
    // values.
    sum += r.a + r.b + r.c + r.n;
  }
  close(u1);
  return seconds(t0);
}

double run_libc(const std::vector<Rec>& recs, const std::string& path, double& sum) {
  const auto t0 = Clock::now();
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return -1;
  std::string out;
  // A record line is 10 + 12 + 12 + 6 = 40 characters plus the newline, well inside 64.
  char line[64];
  for (const Rec& r : recs) {
    // Field for field the same as the formatter's format: %10.4f is F10.4, %12.2f twice is 2F12.2,
    // and %6d is I6.
    const int n = std::snprintf(line, sizeof line, "%10.4f%12.2f%12.2f%6d\n", double(r.a), double(r.b),
                                double(r.c), r.n);
    out.append(line, std::size_t(n));
  }
  std::fwrite(out.data(), 1, out.size(), fp);
  std::fclose(fp);
  fp = std::fopen(path.c_str(), "rb");
  if (!fp) return -1;
  // The widest column is 12 characters, plus the terminator.
  char field[16];
  // Returns the same buffer each time, so each value must be parsed before the next call to take.
  auto take = [&](const char* p, int w) {
    std::memcpy(field, p, std::size_t(w));
    field[w] = 0;
    return field;
  };
  while (std::fgets(line, sizeof line, fp)) {
    // The columns start at the running sums of the widths: 0, 10, 10+12 = 22 and 22+12 = 34.
    const float a = std::strtof(take(line, 10), nullptr);
    const float b = std::strtof(take(line + 10, 12), nullptr);
    const float c = std::strtof(take(line + 22, 12), nullptr);
    const long n = std::strtol(take(line + 34, 6), nullptr, 10);
    sum += a + b + c + double(n);
  }
  std::fclose(fp);
  return seconds(t0);
}

}  // namespace

int main() {
  // A fixed seed, so every run times the same records.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> angle(5.0f, 150.0f), counts(-500.0f, 90000.0f);
  // At most five digits, so each value fits the I6 field.
  std::uniform_int_distribution<int> num(0, 99999);
  std::vector<Rec> recs(NREC);
  for (Rec& r : recs) r = {angle(rng), counts(rng), counts(rng), num(rng)};
  const std::string path = (std::filesystem::temp_directory_path() / "zorvel_bench_formatter.dat").string();
  double best_f = 1e30, best_c = 1e30, sum_f = 0, sum_c = 0;
  try {
    for (int k = 0; k < ROUNDS; ++k) {
      // The two methods alternate within each round, so any outside load hits both alike.
      best_f = std::min(best_f, run_formatter(recs, path, sum_f));
      best_c = std::min(best_c, run_libc(recs, path, sum_c));
    }
  } catch (const Stop& s) {
    std::fprintf(stderr, "%s\n", s.text.c_str());
    return 1;
  }
  std::filesystem::remove(path);
  std::printf("formatter: %d records written and read back in %.2f ms\n", NREC, best_f * 1e3);
  std::printf("snprintf/strtof: the same fields in %.2f ms\n", best_c * 1e3);
  // A ratio below 1 means the formatter was faster.
  std::printf("ratio formatter/C library: %.2f (checksums %.6g %.6g)\n", best_f / best_c, sum_f / ROUNDS,
              sum_c / ROUNDS);
  return 0;
}
