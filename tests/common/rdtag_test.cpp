#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/rdtag.h"
#include "common/stop.h"
#include "test_dir.h"

namespace zorvel {
namespace {

struct Call {
  const char* tag;
  const char* stop;
  int mode;     // 0 text, 1 fields
  int status;   // expected status
  int nfield;   // expected field count
  std::vector<std::string> texts;  // expected leading texts (trimmed)
  std::vector<float> values;       // expected leading values
  int nline;                       // expected line count after the call
  int limit = 23;
};

struct Case {
  const char* name;
  std::string file;
  std::vector<Call> calls;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }


const std::string kLong = "ABC> " + std::string(120, 'a') + " " + std::string(119, 'a') + " \\\n" +
                          std::string(100, 'b') + " " + std::string(99, 'b') + " \\\n" + std::string(100, 'c') +
                          " 7\nABC> 9\n";

std::string fields24() {
  std::string s = "ABC>";
  for (int i = 1; i <= 24; ++i) {
    s += ' ';
    s += std::to_string(i);
  }
  return s + "\n";
}

const std::vector<Case> kCases = {
    {"commas_enclose_empty_fields", "ABC> 1,,2,\n", {{"ABC", "eee", 1, 1, 4, {"1", "", "2", ""}, {1, 0, 2, 0}, 1}}},
    {"blank_runs_split", "ABC>  1.5    -2e3   Fe\n", {{"ABC", "eee", 1, 1, 3, {"1.5", "-2e3", "Fe"}, {1.5f, -2000, 0}, 1}}},
    {"blanks_beside_comma", "ABC> 1 , 2 ,3\n", {{"ABC", "eee", 1, 1, 3, {"1", "2", "3"}, {1, 2, 3}, 1}}},
    {"nothing_after_gt", "ABC>\n", {{"ABC", "eee", 1, 1, 0, {}, {}, 1}}},
    {"continuation_with_comment_inside",
     "ATO> Fe Fe 1 \\ rest ignored\n\\ a comment line\n0.1 0.2 0.3\n",
     {{"ATO", "eee", 1, 1, 6, {"Fe", "Fe", "1", "0.1", "0.2", "0.3"}, {0, 0, 1, 0.1f, 0.2f, 0.3f}, 3}}},
    {"backslash_without_blank_is_text", "ABC> a\\b 2\n", {{"ABC", "eee", 1, 1, 2, {"a\\b", "2"}, {0, 2}, 1}}},
    {"other_tags_and_comments_skipped", "XYZ> 9\n\\comment\nABC> 7\n", {{"ABC", "eee", 1, 1, 1, {"7"}, {7}, 3}}},
    {"stop_tag_pushed_back",
     "\\ c1\n\\ c2\nTIT> My title\nPHS> x 1\n",
     {{"PHS", "TIT", 1, RDSTOP, 0, {""}, {0}, 0},
      {"TIT", "eee", 0, 0, 0, {"My title"}, {}, 3},
      {"PHS", "TIT", 1, 1, 2, {"x", "1"}, {0, 1}, 4}}},
    {"stop_tag_tested_first", "ABC> 1\n", {{"ABC", "ABC", 1, RDSTOP, 0, {}, {}, 0}}},
    // A data file's title line may hold a long underline: it is no field anyone uses.
    {"blank_tag_long_word", std::string(140, '=') + " x\n",
     {{"   ", "eee", 1, 1, 2, {std::string(132, '='), "x"}, {0, 0}, 1, 8}}},
    {"blank_tag_every_line",
     "  1 2\n\n\\comm\n3\n",
     {{"   ", "eee", 1, 1, 2, {"1", "2"}, {1, 2}, 1, 8},
      {"   ", "eee", 1, 1, 0, {}, {}, 2, 8},
      {"   ", "eee", 1, 1, 1, {"3"}, {3}, 4, 8},
      {"   ", "eee", 1, RDEOF, 0, {""}, {0}, 4, 8}}},
    // Numbers are read whole, however long: the shortest text of a double
    // keeps its exponent past the 20th character.
    {"long_numbers_read_whole", "ABC> 12345678901234567 1.0000000000000000e-02 -9.597665081394723e-05\n",
     {{"ABC", "eee", 1, 1, 3, {"12345678901234567"}, {12345678901234567.0f, 0.01f, -9.597665081394723e-05f}, 1}}},
    {"exponents_and_signs", "ABC> 1.5E3 -.5 +2\n", {{"ABC", "eee", 1, 1, 3, {"1.5E3", "-.5", "+2"}, {1500, -0.5f, 2}, 1}}},
    {"case_and_letters_before_gt", "abc> 1\nABCDEF > 5\n", {{"ABC", "eee", 1, 1, 1, {"5"}, {5}, 2}}},
    {"text_mode_from_first_nonblank", "PAR>   my file.par  , x\n",
     {{"PAR", "eee", 0, 0, 0, {"my file.par  , x"}, {}, 1}}},
    {"end_of_file", "ABC> 1\n", {{"XYZ", "eee", 1, RDEOF, 0, {""}, {0}, 1}}},
    {"end_inside_continued_line", "ABC> 1 \\\n", {{"ABC", "eee", 1, RDEOF, 0, {""}, {0}, 1}}},
    // Three physical lines joined into 5 + 161 + 161 + 167 = 494 characters.
    {"joined_line_within_500",
     "ABC> " + std::string(80, 'a') + " " + std::string(79, 'a') + " \\\n" + std::string(80, 'b') + " " +
         std::string(79, 'b') + " \\\n" +
         std::string(32, 'c') + " " + std::string(132, 'c') + " 7\nABC> 9\n",
     {{"ABC", "eee", 1, 1, 7,
       {std::string(80, 'a'), std::string(79, 'a'), std::string(80, 'b'), std::string(79, 'b'), std::string(32, 'c'),
        std::string(132, 'c'), "7"},
       {0, 0, 0, 0, 0, 0, 7}, 3},
      {"ABC", "eee", 1, 1, 1, {"9"}, {9}, 4}}},
    // A tab is a blank: between fields, and before a continuation mark.
    {"tabs_separate_fields", "ABC>\t1\t 2,\t3 \t\\\n4\n", {{"ABC", "eee", 1, 1, 4, {"1", "2", "3", "4"}, {1, 2, 3, 4}, 2}}},
    {"dos_line_ends", "ABC> 1 2\r\nABC> 3\r\n", {{"ABC", "eee", 1, 1, 2, {"1", "2"}, {1, 2}, 1}}},
    {"more_fields_than_limit", fields24(),
     {{"ABC", "eee", 1, RDMANY, 24, {"1", "2", "3"}, std::vector<float>(23, 0.0f), 1}}},
};

std::string write_file(const std::string& name, const std::string& body) {
  const std::string path = test_dir().string() + "/rdtag_" + name + ".txt";
  std::ofstream(path, std::ios::binary) << body;
  return path;
}

class Rdtag : public ::testing::TestWithParam<Case> {};

TEST_P(Rdtag, Reads) {
  const Case& c = GetParam();
  Unit& u = unit(1);
  ASSERT_TRUE(open_old(u, write_file(c.name, c.file)));
  std::vector<float> val(200, -9.0f);
  std::vector<FieldText> txt(200);
  int nline = 0;
  for (std::size_t n = 0; n < c.calls.size(); ++n) {
    const Call& k = c.calls[n];
    int nfield = -1, mode = k.mode;
    RDTAG(u, k.tag, k.stop, val, txt, k.limit, nfield, nline, mode);
    SCOPED_TRACE("call " + std::to_string(n + 1));
    EXPECT_EQ(mode, k.status);
    EXPECT_EQ(nfield, k.nfield);
    EXPECT_EQ(nline, k.nline);
    for (std::size_t i = 0; i < k.texts.size(); ++i) EXPECT_EQ(txt[i].trim(), k.texts[i]) << "text " << i + 1;
    for (std::size_t i = 0; i < k.values.size(); ++i) EXPECT_EQ(val[i], k.values[i]) << "value " << i + 1;
  }
  close(u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Rdtag, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RdtagStop, WantedLineWithoutGt) {
  Unit& u = unit(1);
  ASSERT_TRUE(open_old(u, write_file("nogt", "XYZ 1\nABC 1 2\n")));
  std::vector<float> val(23);
  std::vector<FieldText> txt(23);
  int nfield = 0, nline = 0, mode = 1;
  try {
    RDTAG(u, "ABC", "eee", val, txt, 23, nfield, nline, mode);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& s) {
    // The second line names the file, the line and its text.
    EXPECT_EQ(s.text, "ERROR: \">\" is missing\n" + std::string(file_name(u)) + ", line 2: ABC 1 2");
  }
  close(u);
}

// Text that a line cannot hold ends the run with the file and the line:
// past column 250, or past the joined line's 500 characters (where kLong
// ends with " 7"). A caller may let a line continue further.
TEST(RdtagStop, TextPastTheLimitsOfALine) {
  const struct {
    const char* name;
    std::string file;
    const char* what;
  } rows[] = {
      {"physical", "ABC> 1\nABC> " + std::string(244, ' ') + "12 124\n", "line 2 is longer than 250 characters"},
      {"joined", kLong, "line 3 is joined with the lines it continues, longer than 500 characters"},
      // The mark in column 501 continues the line, but nothing can follow.
      {"mark_past_500", "ABC> " + std::string(240, 'a') + " \\\n" + std::string(240, 'b') + " \\\n" +
                            std::string(12, 'c') + " \\\n7\n",
       "line 4 is joined with the lines it continues, longer than 500 characters"},
      // A field cut to its 132 characters would be another name or number.
      {"field", "ABC> 1 " + std::string(133, '1') + "\n", "line 1 is holding a field longer than 132 characters"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Unit& u = unit(1);
    ASSERT_TRUE(open_old(u, write_file(std::string("long_") + r.name, r.file)));
    std::vector<float> val(23);
    std::vector<FieldText> txt(23);
    int nfield = 0, nline = 0, mode = 1;
    try {
      RDTAG(u, "ABC", "eee", val, txt, 23, nfield, nline, mode);
      if (std::string(r.name) == "physical") RDTAG(u, "ABC", "eee", val, txt, 23, nfield, nline, mode);
      ADD_FAILURE() << "no stop";
    } catch (const Stop& s) {
      EXPECT_EQ(s.text.substr(0, s.text.find('\n')), "ERROR: " + std::string(r.what));
      EXPECT_NE(s.text.find(std::string(file_name(u)) + ", line "), std::string::npos) << s.text;
    }
    close(u);
  }
  // With room for a longer line the same text reads whole.
  Unit& u = unit(1);
  ASSERT_TRUE(open_old(u, write_file("long_allowed", kLong)));
  std::vector<float> val(23);
  std::vector<FieldText> txt(23);
  int nfield = 0, nline = 0, mode = 1;
  TagLine info;
  info.joined = MAXJOINED;
  RDTAG(u, "ABC", "eee", val, txt, 23, nfield, nline, mode, &info);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(nfield, 6);
  EXPECT_EQ(txt[5].trim(), "7");
  EXPECT_EQ(val[5], 7.0f);
  close(u);
}

// What a field used as a number may hold; every fault is named.
TEST(FieldFault, NamesWhatIsWrong) {
  struct Row {
    const char* text;
    const char* fault;
  } rows[] = {
      {"", nullptr},          // an empty field between commas: 0
      {"1.5", nullptr},
      {"-2e3", nullptr},
      {"12345678901234567", nullptr},
      {"1.00000000000E+5", nullptr},
      {"1.O", "Not a number"},
      {"O.5", "Not a number"},
      {"Fe", "Not a number"},
      {"1.5.2", "Not a number"},
      {"1e39", "Number beyond single precision"},
  };
  for (const Row& r : rows) {
    FieldText t;
    t.set(r.text);
    const char* got = field_fault(t);
    EXPECT_EQ(got ? std::string(got) : "none", r.fault ? std::string(r.fault) : "none") << r.text;
  }
}

TEST(Contln, MarksAndComments) {
  EXPECT_TRUE(CONTLN("ATO> Fe 1 \\"));
  EXPECT_TRUE(CONTLN("\\ comment"));
  EXPECT_FALSE(CONTLN("ATO> a\\b"));
  EXPECT_FALSE(CONTLN("ATO> 1 2 3"));
  EXPECT_TRUE(CONTLN(std::string(131, 'x') + " \\"));  // mark in column 133: the whole line counts
}

TEST(NearestInt, HalvesAwayFromZero) {
  const struct { float v; int n; } cases[] = {
      {2.5f, 3}, {-2.5f, -3}, {0.4f, 0}, {2.49f, 2}, {-0.5f, -1}, {1e20f, INT_MAX}, {-1e20f, INT_MIN}};
  for (const auto& c : cases) EXPECT_EQ(nearest_int(c.v), c.n) << c.v;
}

}  // namespace
}  // namespace zorvel
