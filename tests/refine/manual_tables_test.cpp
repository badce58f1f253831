// The user's manual cannot fall behind the readers: every tag a reader seeks
// and every parameter number the PARAMETER decoder takes stands in the
// manual's tables, and every number the tables give is one the decoder
// takes (or, where the table says so, refuses).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../job/fixture.h"
#include "rdpar_fixture.h"

namespace zorvel {
namespace {

using namespace testing_par;
using testing_job::read_file;
using Make = std::unique_ptr<Records> (*)();

const std::string kSrc = ZORVEL_SOURCE_DIR;

// Three-letter upper-case literals of a source file: the tags it seeks.
std::set<std::string> tags_in(const std::string& file) {
  const std::string text = read_file(kSrc + "/" + file);
  std::set<std::string> out;
  for (size_t i = 0; i + 4 < text.size(); ++i) {
    if (text[i] != '"' || text[i + 4] != '"') continue;
    const std::string t = text.substr(i + 1, 3);
    if (std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isupper(c); })) out.insert(t);
  }
  return out;
}

// A cell that holds one number "a" or a range "a-b": true with a and b.
bool number_range(const std::string& cell, int& a, int& b) {
  const size_t f = cell.find_first_not_of(' ');
  const size_t l = cell.find_last_not_of(' ');
  if (f == std::string::npos) return false;
  const std::string c = cell.substr(f, l - f + 1);
  const size_t dash = c.find('-');
  const std::string lo = c.substr(0, dash), hi = dash == std::string::npos ? lo : c.substr(dash + 1);
  auto digits = [](const std::string& d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [](unsigned char x) { return std::isdigit(x); });
  };
  if (!digits(lo) || !digits(hi)) return false;
  a = std::stoi(lo);
  b = std::stoi(hi);
  return true;
}

TEST(ManualTables, EveryTagOfAReaderIsInItsPage) {
  struct Reader {
    const char* page;
    std::vector<const char*> sources;
    const char* after;  // what follows the tag in the page's backticks
  };
  const Reader readers[] = {
      {"docs/input-file.md", {"src/job/readin.cpp", "src/job/readin_phase.cpp"}, ">"},
      {"docs/parameter-file.md", {"src/refine/rdpar.cpp"}, ">"},
      {"docs/data-files.md", {"src/crystal/modfil.cpp", "src/symmetry/rdspg.cpp"}, ">"},
      {"docs/data-files.md", {"src/job/rdmeas.cpp"}, ""},  // layout keys
  };
  for (const Reader& r : readers) {
    const std::string page = read_file(kSrc + "/" + r.page);
    ASSERT_FALSE(page.empty()) << r.page;
    for (const char* src : r.sources) {
      const std::set<std::string> tags = tags_in(src);
      EXPECT_FALSE(tags.empty()) << src;
      for (const std::string& t : tags) {
        EXPECT_NE(page.find("`" + t + r.after + "`"), std::string::npos)
            << r.page << " lacks `" << t << r.after << "`, which " << src << " reads";
      }
    }
  }
}

// The numbers of the first column (and of an "atom 2" column) of every table
// headed "number" in the page's section on parameter numbers; `refused` gets
// the rows that say so.
std::set<int> documented_numbers(std::set<int>& refused) {
  const std::string page = read_file(kSrc + "/docs/parameter-file.md");
  const auto from = page.find("## Parameter numbers");
  EXPECT_NE(from, std::string::npos);
  const auto to = page.find("\n## ", from + 1);
  std::istringstream in(page.substr(from, to - from));
  std::set<int> out;
  std::vector<int> columns;  // cells that hold numbers, in the current table
  bool header = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("|", 0) != 0) {
      columns.clear();
      header = false;
      continue;
    }
    std::vector<std::string> cells;
    std::stringstream row(line.substr(1));
    for (std::string c; std::getline(row, c, '|');) cells.push_back(c);
    if (columns.empty() && !header) {  // the header row
      header = true;
      if (cells[0].find("number") == std::string::npos) continue;
      for (size_t i = 0; i < cells.size(); ++i)
        if (i == 0 || cells[i].find("atom 2") != std::string::npos) columns.push_back(static_cast<int>(i));
      continue;
    }
    if (line.find("---") != std::string::npos) continue;
    const bool refuse = line.find("refused") != std::string::npos;
    for (int i : columns) {
      int a = 0, b = 0;
      if (i >= static_cast<int>(cells.size()) || !number_range(cells[i], a, b)) continue;
      for (int n = a; n <= b; ++n) (refuse ? refused : out).insert(n);
    }
  }
  return out;
}

enum class Taken { CODES, INERT, REFUSED };

// One block listing n, every field of every coded line 1.
Taken decode(Make make, int n, bool atoms) {
  auto r = make();
  std::string par = "TIT> t\nPAR> " + std::to_string(n) + "\nGLB> 1 1 1 1 1 1 1 1 1 1\n" +
                    "PRO> 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\nMET> 1 1 1 1 1 1 1 1 1\n";
  if (atoms)
    for (int a = 1; a <= r->ph.NATOM(1); ++a) par += "ATO> 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n";
  const Outcome o = run(*r, par);
  if (o.report.find("Unknown parameter number") != std::string::npos) return Taken::REFUSED;
  return r->pc.NVAR > 0 ? Taken::CODES : Taken::INERT;
}

void set_magnetic(Records& r) { r.ph.PHKIND(1) = 2; }

TEST(ManualTables, ParameterNumbersAreTheDecodersOwn) {
  // A magnetic phase of two atoms: every atom value up to Mz has a field.
  auto magnetic = +[]() {
    auto r = rietveld();
    set_magnetic(*r);
    return r;
  };
  std::set<int> refused_doc;
  const std::set<int> doc = documented_numbers(refused_doc);
  ASSERT_FALSE(doc.empty());
  const int last = 20 * 2 + 40;
  for (int n : doc) EXPECT_LE(n, last) << "the manual lists parameter " << n << ", beyond any block of two atoms";
  for (int n = 1; n <= last; ++n) {
    const Taken t = decode(magnetic, n, true);
    // 25 codes the intensities of profile refinement only.
    const Taken t5 = n <= 40 ? decode(profile, n, false) : Taken::INERT;
    const bool codes = t == Taken::CODES || t5 == Taken::CODES;
    EXPECT_TRUE(!codes || doc.count(n)) << "the decoder codes parameter " << n << "; the manual lacks it";
    EXPECT_TRUE(codes || !doc.count(n)) << "the manual lists parameter " << n << "; the decoder codes nothing";
    EXPECT_TRUE(!refused_doc.count(n) || t == Taken::REFUSED) << "the manual says " << n << " is refused";
    EXPECT_TRUE(t != Taken::REFUSED || n > 40 || refused_doc.count(n))
        << "the decoder refuses " << n << "; the manual does not say so";
  }
}

}  // namespace
}  // namespace zorvel
