// Differential test against GNU Fortran's formatted I/O: a small Fortran
// program, built here at test time, writes a seeded set of float and integer
// values through every output descriptor the program's lists use and reads a
// set of input fields; every field must match the formatter's.
// The one accepted difference: a negative value whose shown digits are all
// zero keeps its minus sign in Fortran and loses it here. (Both sides round
// exact half-way values to even.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "common/formatter.h"
#include "common/stop.h"
#include "test_dir.h"

namespace zorvel {
namespace {

namespace fs = std::filesystem;

// The real and integer descriptors of the program's format lists.
const char* const kRealFormats[] = {
    "F5.1",  "F5.2",  "F6.0",  "F6.1",  "F6.2",  "F6.5",  "F7.0",  "F7.2",  "F7.3",  "F7.4",  "F7.5",
    "F8.2",  "F8.3",  "F8.4",  "F8.5",  "F9.3",  "F9.4",  "F9.5",  "F9.6",  "F10.2", "F10.3", "F10.4",
    "F10.5", "F10.6", "F11.4", "F11.6", "F12.0", "F12.2", "F12.4", "F12.5", "F12.6", "F13.2", "F13.4",
    "F15.0", "F15.2", "F15.3", "F15.4", "E14.4", "G11.4", "G10.3", "G10.4", "G9.3",  "G8.2"};
const char* const kIntFormats[] = {"I1", "I2", "I3", "I4", "I5", "I6", "I7", "I8", "I9", "I10", "I2.2", "I3.3"};
// Input fields (w.d as in the lists that read, and a few with decimals).
const char* const kRealInputs[] = {"F15.0", "F6.0", "F7.0", "F8.3", "F9.5", "F10.2", "E14.4", "F40.0"};
const char* const kIntInputs[] = {"I2", "I4", "I5", "I6", "I10"};

const char* const kFortran = R"(program fdiff
  implicit none
  character(len=20) :: rf(100), nf(100), fmt
  character(len=80) :: line
  character(len=40) :: fld
  character(len=1) :: kind
  integer :: nr, ni, k, ios, st, bits, v
  real :: x
  open(10, file='fmts.txt', status='old')
  read(10, *) nr, ni
  do k = 1, nr
    read(10, '(A)') rf(k)
  end do
  do k = 1, ni
    read(10, '(A)') nf(k)
  end do
  close(10)
  open(10, file='values.txt', status='old')
  open(11, file='values.out', status='replace')
  do
    read(10, '(A1,I12)', iostat=ios) kind, v
    if (ios /= 0) exit
    if (kind == 'R') then
      x = transfer(v, x)
      do k = 1, nr
        write(11, rf(k)) x
      end do
    else
      do k = 1, ni
        write(11, nf(k)) v
      end do
    end if
  end do
  close(10)
  close(11)
  open(10, file='fields.txt', status='old')
  open(11, file='fields.out', status='replace')
  do
    read(10, '(A)', iostat=ios) line
    if (ios /= 0) exit
    fmt = line(3:22)
    fld = line(24:63)
    if (line(1:1) == 'R') then
      x = 0.0
      read(fld, fmt, iostat=st) x
      bits = transfer(x, bits)
    else
      v = 0
      read(fld, fmt, iostat=st) v
      bits = v
    end if
    if (st /= 0) st = 1
    write(11, '(I1,1X,I12)') st, bits
  end do
  close(10)
  close(11)
end program
)";

std::string find_gfortran() {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "");
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    const fs::path p = fs::path(dir) / "gfortran";
    if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  std::string s;
  while (std::getline(in, s)) out.push_back(s);
  return out;
}

void width_decimals(const char* desc, int& w, int& d) {
  d = 0;
  std::sscanf(desc + 1, "%d.%d", &w, &d);
}

// Values near every rounding and overflow boundary of the descriptors, ties,
// tiny, huge and negative values, and random bit patterns.
std::vector<float> real_values(std::mt19937& rng) {
  std::vector<float> v = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.1f, 0.01234f, 1234.4f, 9999.5f, 999.5f, 99.5f,
                          9.5f, 0.125f, 0.375f, 2.5f, 3.5f, 1e-45f, -1e-45f, 1.17549435e-38f, 3.4028235e38f,
                          -3.4028235e38f, 1e-30f, 1e30f, 16777216.0f, 16777215.0f};
  auto around = [&](double x) {
    const float f = static_cast<float>(x);
    for (float g : {f, std::nextafter(f, INFINITY), std::nextafter(f, -INFINITY)}) {
      v.push_back(g);
      v.push_back(-g);
    }
  };
  for (const char* desc : kRealFormats) {
    int w, d;
    width_decimals(desc, w, d);
    const double unit = std::pow(10.0, -d);
    if (desc[0] == 'F') {
      around(std::pow(10.0, w - d - 1) - 0.5 * unit);  // overflow of a positive value
      around(std::pow(10.0, w - d - 2) - 0.5 * unit);  // of a negative one
      around(0.5 * unit);                               // rounds to zero or to one unit
      std::uniform_int_distribution<long> n(0, 99999);
      for (int k = 0; k < 6; ++k) around((double(n(rng)) + 0.5) * unit);
    } else {
      around(0.1 - 0.5 * std::pow(10.0, -d - 1));  // lower end of the F form of G
      around(std::pow(10.0, d) - 0.5);             // upper end
      for (int k = -3; k <= d + 1; ++k) around(std::pow(10.0, k) * (1.0 - 0.5 * std::pow(10.0, -d)));
    }
  }
  // Exact ties: odd multiples of a half unit that are binary fractions.
  std::uniform_int_distribution<int> odd(0, 5000);
  for (int k = 0; k < 200; ++k) {
    const int j = 1 + k % 6;
    const float t = static_cast<float>((2 * odd(rng) + 1) / std::ldexp(1.0, j));
    v.push_back(t);
    v.push_back(-t);
  }
  std::uniform_real_distribution<double> expo(-46.0, 38.5), lin(-2e5, 2e5);
  for (int k = 0; k < 600; ++k) {
    v.push_back(static_cast<float>(std::pow(10.0, expo(rng)) * (k % 2 ? -1 : 1)));
    v.push_back(static_cast<float>(lin(rng)));
  }
  std::uniform_int_distribution<uint32_t> bits;
  while (v.size() < 3200) {
    const uint32_t u = bits(rng);
    float f;
    std::memcpy(&f, &u, 4);
    if (std::isfinite(f)) v.push_back(f);
  }
  return v;
}

std::vector<int> int_values(std::mt19937& rng) {
  std::vector<int> v = {0, 1, -1, 2147483647, -2147483647 - 1};
  for (long p = 1; p <= 1000000000L; p *= 10)
    for (long x : {p - 1, p, p + 1}) {
      v.push_back(static_cast<int>(x));
      v.push_back(static_cast<int>(-x));
    }
  std::uniform_int_distribution<int> any;
  for (int k = 0; k < 200; ++k) v.push_back(any(rng) >> (k % 31));
  return v;
}

// Input fields of exactly w characters: decimal, exponent (E, D or a bare
// sign), integer forms, with blanks inside and around.
struct Field {
  bool real;
  const char* desc;
  std::string text;
};

std::string place(std::string s, int w, std::mt19937& rng) {
  std::uniform_int_distribution<int> coin(0, 3);
  // Blanks inside a field count as nothing: put one in now and then.
  if (coin(rng) == 0 && int(s.size()) < w && s.size() > 1) s.insert(1 + rng() % (s.size() - 1), " ");
  if (int(s.size()) > w) return {};
  const int pad = w - int(s.size());
  const int left = coin(rng) == 0 ? int(rng() % (pad + 1)) : pad;
  return std::string(std::size_t(left), ' ') + s + std::string(std::size_t(pad - left), ' ');
}

std::vector<Field> input_fields(std::mt19937& rng) {
  std::vector<Field> out;
  std::uniform_real_distribution<double> expo(-44.0, 37.0), mant(1.0, 10.0);
  std::uniform_int_distribution<int> prec(0, 30), form(0, 4), digits(1, 9);
  char buf[64];
  for (const char* desc : kRealInputs) {
    int w, d;
    width_decimals(desc, w, d);
    for (int k = 0; k < 400;) {
      const double x = (k % 2 ? -1 : 1) * mant(rng) * std::pow(10.0, k % 3 ? expo(rng) / 8 : expo(rng));
      const int p = prec(rng);
      std::string s;
      switch (form(rng)) {
        case 0: std::snprintf(buf, sizeof buf, "%.*f", p, x); s = buf; break;
        case 1: std::snprintf(buf, sizeof buf, "%.*E", p, x); s = buf; break;
        case 2:
          std::snprintf(buf, sizeof buf, "%.*E", p, x);
          s = buf;
          s[s.find('E')] = 'D';
          break;
        case 3:  // 1.5+3: the exponent's sign alone
          std::snprintf(buf, sizeof buf, "%.*E", p, x);
          s = buf;
          s.erase(s.find('E'), 1);
          break;
        default: {  // digits without a point: the last d are decimals
          std::snprintf(buf, sizeof buf, "%0*ld", digits(rng), long(std::fabs(x) * 1000) % 1000000000L);
          s = (x < 0 ? "-" : "") + std::string(buf);
        }
      }
      s = place(s, w, rng);
      if (s.empty()) continue;
      out.push_back({true, desc, s});
      ++k;
    }
    for (const char* bad : {"1.5E", "1.5+", "x", "1.2.3", "1,5"}) out.push_back({true, desc, place(bad, w, rng)});
  }
  // Float midpoints written out exactly, and the decimals just beside them.
  std::uniform_real_distribution<double> big(1048576.0, 1073741824.0);
  for (int k = 0; k < 150; ++k) {
    const float f = static_cast<float>(big(rng));
    const double mid = (double(f) + double(std::nextafter(f, INFINITY))) / 2;
    std::snprintf(buf, sizeof buf, "%.6f", mid);
    std::string s = buf;
    if (k % 3 == 1) s += "000001";
    if (k % 3 == 2) s = s.substr(0, s.size() - 1) + "4999999";
    out.push_back({true, "F40.0", place(s, 40, rng)});
  }
  std::uniform_int_distribution<long> ival(-2147483648L, 2147483647L);
  for (const char* desc : kIntInputs) {
    int w, d;
    width_decimals(desc, w, d);
    for (int k = 0; k < 150;) {
      const long x = ival(rng) >> (rng() % 32);
      std::string s = place(std::to_string(x), w, rng);
      if (s.empty()) continue;
      out.push_back({false, desc, s});
      ++k;
    }
    out.push_back({false, desc, std::string(std::size_t(w), ' ')});
  }
  return out;
}

// A negative value shown with zero digits only: Fortran writes the minus
// (or asterisks when the minus does not fit).
bool negative_zero_only(float x, const std::string& ours, const std::string& theirs) {
  if (!std::signbit(x) || ours.find('-') != std::string::npos) return false;
  if (theirs.find('-') == std::string::npos && theirs.find('*') == std::string::npos) return false;
  const std::string mant = ours.substr(0, ours.find('E'));
  return mant.find_first_of("123456789") == std::string::npos;
}

// GNU Fortran chooses the form of Gw.d by comparing with its range limits
// 10^k - 0.5*10^(k-d) rounded to a float: a value that is that rounded limit
// but lies below the exact one gets the next form there. Here the exact
// value decides, as for every other digit.
bool at_rounded_g_limit(const char* desc, float x) {
  if (desc[0] != 'G') return false;
  int w, d;
  std::sscanf(desc + 1, "%d.%d", &w, &d);
  for (int k = -1; k <= d + 1; ++k) {
    const double limit = std::pow(10.0, k) - 0.5 * std::pow(10.0, k - d);
    if (static_cast<float>(limit) == std::fabs(x) && double(std::fabs(x)) < limit) return true;
  }
  return false;
}

TEST(FormatterVsGfortran, WritesAndReads) {
  const std::string fc = find_gfortran();
  if (fc.empty()) {
    if (std::getenv("CI")) FAIL() << "gfortran is not installed";
    GTEST_SKIP() << "gfortran not found";
  }
  const fs::path dir = test_dir() / ("zorvel_gfortran_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "fdiff.f90") << kFortran;

  std::mt19937 rng(20240611);
  const std::vector<float> reals = real_values(rng);
  const std::vector<int> ints = int_values(rng);
  const std::vector<Field> fields = input_fields(rng);
  {
    std::ofstream fm(dir / "fmts.txt"), vals(dir / "values.txt"), fl(dir / "fields.txt");
    fm << std::size(kRealFormats) << ' ' << std::size(kIntFormats) << '\n';
    for (const char* d : kRealFormats) fm << '(' << d << ")\n";
    for (const char* d : kIntFormats) fm << '(' << d << ")\n";
    for (float x : reals) {
      int32_t b;
      std::memcpy(&b, &x, 4);
      vals << 'R' << b << '\n';
    }
    for (int x : ints) vals << 'I' << x << '\n';
    for (const Field& f : fields) {
      char line[80];
      std::snprintf(line, sizeof line, "%c (BN,%s)", f.real ? 'R' : 'I', f.desc);
      std::string s(line);
      s.resize(23, ' ');
      fl << s << f.text << '\n';
    }
  }
  const std::string cmd = "cd '" + dir.string() + "' && '" + fc + "' -O0 -o fdiff fdiff.f90 > build.log 2>&1 && ./fdiff > run.log 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << dir;

  int mismatches = 0, accepted = 0;
  auto report = [&](const std::string& what, const std::string& ours, const std::string& theirs) {
    if (++mismatches <= 25) ADD_FAILURE() << what << ": ours [" << ours << "] gfortran [" << theirs << "]";
  };

  const std::vector<std::string> out = lines_of(dir / "values.out");
  const std::size_t nreal = reals.size() * std::size(kRealFormats);
  ASSERT_EQ(out.size(), nreal + ints.size() * std::size(kIntFormats));
  std::size_t line = 0;
  char buf[32];
  for (float x : reals) {
    for (const char* desc : kRealFormats) {
      int w, d;
      width_decimals(desc, w, d);
      const std::string list = std::string("(") + desc + ")";
      write(TextBuf(buf, w), list, {x});
      const std::string ours(buf, std::size_t(w));
      const std::string& theirs = out[line++];
      if (ours == theirs) continue;
      if (negative_zero_only(x, ours, theirs) || at_rounded_g_limit(desc, x)) {
        ++accepted;
        continue;
      }
      char hex[48];
      std::snprintf(hex, sizeof hex, " of %.9g (%a)", double(x), double(x));
      report(desc + std::string(hex), ours, theirs);
    }
  }

  for (int x : ints) {
    for (const char* desc : kIntFormats) {
      int w, d;
      width_decimals(desc, w, d);
      write(TextBuf(buf, w), std::string("(") + desc + ")", {x});
      const std::string ours(buf, std::size_t(w));
      if (ours != out[line]) report(desc + std::string(" of ") + std::to_string(x), ours, out[line]);
      ++line;
    }
  }

  const std::vector<std::string> fout = lines_of(dir / "fields.out");
  ASSERT_EQ(fout.size(), fields.size());
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const Field& f = fields[k];
    const std::string list = std::string("(") + f.desc + ")";
    int32_t ours_bits = 0;
    IoStat got;
    if (f.real) {
      float x = 0.0f;
      got = read(f.text, list, {x}, ON_ERR);
      std::memcpy(&ours_bits, &x, 4);
    } else {
      int v = 0;
      got = read(f.text, list, {v}, ON_ERR);
      ours_bits = v;
    }
    const int ours_st = got == IoStat::OK ? 0 : 1;
    int st = -1, theirs_bits = 0;
    std::sscanf(fout[k].c_str(), "%d %d", &st, &theirs_bits);
    if (ours_st != st || (st == 0 && ours_bits != theirs_bits))
      report(std::string(f.desc) + " reading [" + f.text + "]",
             std::to_string(ours_st) + " " + std::to_string(ours_bits), fout[k]);
  }
  std::printf("compared %zu real and %zu integer fields, %zu input fields; %d accepted differences\n",
              nreal, out.size() - nreal, fout.size(), accepted);
  EXPECT_EQ(mismatches, 0);
  if (mismatches == 0) fs::remove_all(dir);
}

}  // namespace
}  // namespace zorvel
