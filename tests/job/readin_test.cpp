/*
 * Drives READIN on files built from kBase, a complete job type 1 INPUT file, with chosen lines
 * replaced, deleted or added. For each broken file, the error table checks three things: that
 * READIN stops, that the report ends with the expected message plus at most one line on where the
 * search stopped, and the first line of the stop text. Further tests check the stop text for a
 * missing file and the values stored for a valid two-data-set file and for job type 3. run_readin
 * writes every file to its own scratch path, captures the report and closes unit 1 after a stop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/formatter.h"
#include "common/records.h"
#include "common/stop.h"
#include "crystal/reccel.h"
#include "job/readin.h"
#include "../common/test_dir.h"

namespace zorvel {
namespace {

// A complete job type 1 file, one data set, one phase; line numbers in the
// comments are the physical lines the error messages name.
const std::string kBase =
    "\\ job type 1, one X-ray data set\n"         // 1
    "INI> 1 1 0 0 0 0 0 0 0\n"                   // 2
    "FIT> 10 0.1 1 1 1 1 1 1 1 1\n"              // 3
    "PAR> test.par\n"                            // 4
    "TIT> Test data set\n"                       // 5
    "COD> 3 1 6 0 0 0 0 0 0 0 0\n"               // 6
    "DAT> test.dat\n"                            // 7
    "EXC> 10 12\n"                               // 8
    "BAC> 100 0 0 0 0 0\n"                       // 9
    "WVL> 1.5406 1.5444 0.5\n"                   // 10
    "THE> 10 100 0.02 0 0 0\n"                   // 11
    "SCA> Si 0.1 0.2\n"                          // 12
    "COR> 0 10 0 0 30 0 0 0\n"                   // 13
    "PHS> Si 0 0 0 0 0 0\n"                      // 14
    "SPG> F d 3 m\n"                             // 15
    "MET> 5.431 5.431 5.431 90 90 90\n"          // 16
    "PRO> 1 0.5 0.01 -0.01 0.01\n"               // 17
    "ETA> 0.5 0 0\n"                             // 18
    "ASY> 0 0 0 0\n"                             // 19
    "PRE> 0 0 0 0 1\n"                           // 20
    "ATO> Si Si 8 0 0 0 0.5 1 0 0 0 0 0 0\n";    // 21

// The base file with the first line of each tag replaced (an empty text
// deletes the line; a text may hold several lines).
std::string edit(std::vector<std::pair<std::string, std::string>> edits) {
  // Walks kBase one line at a time, each line keeping its newline.
  std::string out;
  std::size_t pos = 0;
  while (pos < kBase.size()) {
    // kBase ends in a newline, so find never returns npos here and end lands one past the newline.
    const std::size_t end = kBase.find('\n', pos) + 1;
    std::string line = kBase.substr(pos, end - pos);
    for (auto& e : edits) {
      // A tag matches by prefix, and the first unused edit that matches wins; a tag absent from
      // kBase leaves the file unchanged.
      if (!e.first.empty() && line.compare(0, e.first.size(), e.first) == 0) {
        // An empty text drops the line; otherwise one newline is added, and any newlines inside
        // the text make it several lines.
        line = e.second.empty() ? "" : e.second + "\n";
        // Clearing the tag spends the edit, so only the first line with that tag is replaced; the
        // empty check above then skips it, since an empty prefix would match every line.
        e.first.clear();
        break;
      }
    }
    out += line;
    pos = end;
  }
  return out;
}

std::string repeat(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? "\n" : "") + line;
  return s;
}

struct ErrCase {
  const char* name;
  std::string file;
  std::string report_tail;  // the last lines of the report
  // The test compares it to the stop text up to the first newline, so the default empty value
  // requires the stop text to start with a newline or be empty.
  std::string stop_text = {};
void PrintTo(const ErrCase& c, std::ostream* os) { *os << c.name; }

};

// Exactly the width of "  Error in INPUT file: " (2 blanks, 20 characters, 1 blank), so the second
// line of a field-count message lines up under the first line's text.
const std::string B23(23, ' ');

const std::vector<ErrCase> kErrors = {
    {"ini_missing", edit({{"INI", ""}}), "  Error in INPUT file: Line \"INI> ...\" is missing\n"},
    {"ini_count", edit({{"INI", "INI> 1 1 0 0 0 0 0 0"}}),
     "  Error in INPUT file: wrong number of parameters, it should be  9,\n" + B23 + "line \"INI> ...\"\n"},
    {"jobtyp_rounds_to_0", edit({{"INI", "INI> 0.4 1 0 0 0 0 0 0 0"}}), "\n  Undefined JOBTYP\n"},
    {"too_many_data_sets", edit({{"INI", "INI> 1 5 0 0 0 0 0 0 0"}}),
     "\n  The number of data sets must be lower or equal   4\n"},
    {"too_many_data_sets_job_4", edit({{"INI", "INI> 4 5 0 0 0 0 0 0 0"}}),
     "\n  The number of data sets must be lower or equal   4\n"},
    {"no_data_set", edit({{"INI", "INI> 1 0 0 0 0 0 0 0 0"}}),
     "\n  The number of data sets must be greater or equal   1\n"},
    {"fit_missing", edit({{"FIT", ""}}), "  Error in INPUT file: Line \"FIT> ...\" is missing\n"},
    {"fit_count", edit({{"FIT", "FIT> 10 0.1 1 1 1 1 1 1 1"}}),
     "  Error in INPUT file: wrong number of parameters, it should be 10,\n" + B23 + "line \"FIT> ...\"\n"},
    {"too_many_cycles", edit({{"FIT", "FIT> 201 0.1 1 1 1 1 1 1 1 1"}}),
     "\n  The number of cycles must be lower or equal to  200\n"},
    // -0.5 rounds to -1 (halves away from zero)
    {"negative_cycles", edit({{"FIT", "FIT> -0.5 0.1 1 1 1 1 1 1 1 1"}}),
     "\n  Error in INPUT file at line   3:\n  The number of cycles must not be negative\n"},
    {"par_missing", edit({{"PAR", ""}}), "  Error in INPUT file: Line \"PAR> ...\" is missing\n"},
    {"tit_missing", edit({{"TIT", ""}}), "  Error in INPUT file: Line \"TIT> ...\" is missing, data set  1\n"},
    {"cod_count", edit({{"COD", "COD> 3 1 6 0 0 0 0 0 0 0"}}),
     "  Error in INPUT file: wrong number of parameters, it should be 11,\n" + B23 + "line: \"COD>...\", data set  1\n"},
    {"geometry_7", edit({{"COD", "COD> 7 1 6 0 0 0 0 0 0 0 0"}}), "\n  Unknown data typ for data set  1\n"},
    {"four_phases", edit({{"COD", "COD> 3 4 6 0 0 0 0 0 0 0 0"}}), "\n  Number of phases must be <  4\n"},
    {"no_phase", edit({{"COD", "COD> 3 0 6 0 0 0 0 0 0 0 0"}}), "\n  Number of phases must be >  0\n"},
    {"peak_shape_10", edit({{"COD", "COD> 3 1 10 0 0 0 0 0 0 0 0"}}),
     "  Number of phases =   1\n  Unknown peak shape function no. 10\n"},
    {"background_code_3", edit({{"COD", "COD> 3 1 6 0 0 3 0 0 0 0 0"}}),
     "  Peak shape function: pseudo-Voigt           \n  Unknown background code\n"},
    {"dat_missing", edit({{"DAT", ""}}), "  Error in INPUT file: Line \"DAT> ...\" is missing, data set  1\n"},
    {"exc_count", edit({{"EXC", "EXC> 10 12 14"}}),
     "  Error in INPUT file: wrong number of parameters, it should be  2,\n" + B23 + "line: \"EXC>...\", data set  1\n"},
    {"exc_41_regions", edit({{"EXC", repeat("EXC> 10 12", 41)}}),
     "  Excluded region =    10.0000   12.0000\n  Number of excluded regions >  40\n  Only  40 are allowed\n"},
    {"exc_until_end_of_file", kBase.substr(0, kBase.find("BAC>")),
     "  Error in INPUT file: Line \"EXC> ...\" is missing, data set  1\n"},
    {"bac_count", edit({{"BAC", "BAC> 100 0 0 0 0"}}),
     "  Error in INPUT file: wrong number of parameters, it should be  6,\n" + B23 + "line: \"BAC>...\", data set  1\n"},
    {"scl_missing", edit({{"COD", "COD> 3 1 6 0 0 0 1 0 0 0 0"}}),
     "  Error in INPUT file: Line \"SCL> ...\" is missing, data set  1\n"},
    // the message names the last physical line of a continued line
    {"negative_wavelength", edit({{"WVL", "WVL> -1.5406 \\\n\\ a comment\n1.5444 0.5"}}),
     "\n  Error in INPUT file at line  12:\n  Wavelengths must be greater or equal zero\n"},
    {"zero_wavelength", edit({{"WVL", "WVL> 0 0 0"}}),
     "\n  Error in INPUT file at line  10:\n  The first wavelength must be greater than zero\n"},
    {"wvl_count", edit({{"WVL", "WVL> 1.5406 1.5444"}}),
     "  Error in INPUT file: wrong number of parameters, it should be  3,\n" + B23 + "line: \"WVL>...\", data set  1\n"},
    {"the_count", edit({{"THE", "THE> 10 100 0.02 0 0"}}),
     "  Error in INPUT file: wrong number of parameters, it should be  6,\n" + B23 + "line: \"THE>...\", data set  1\n"},
    {"job2_tth_min_negative", edit({{"INI", "INI> 2 1 0 0 0 0 0 0 0"}, {"THE", "THE> -1 100 0.02 0 0 0"}}),
     "\n  Error in INPUT file at line  11:\n  2-theta minimum must be greater or equal zero\n"},
    {"job2_tth_max_not_above_min", edit({{"INI", "INI> 2 1 0 0 0 0 0 0 0"}, {"THE", "THE> 50 50 0.02 0 0 0"}}),
     "\n  Error in INPUT file at line  11:\n  2-theta maximum must be greater than 2-theta minimum\n"},
    {"job2_step_zero", edit({{"INI", "INI> 2 1 0 0 0 0 0 0 0"}, {"THE", "THE> 10 100 0 0 0 0"}}),
     "\n  Error in INPUT file at line  11:\n  Stepwidth must be greater or equal zero\n"},
    {"sca_count_xray", edit({{"SCA", "SCA> Si 0.1 0.2 0.3"}}),
     "  Error in INPUT file: wrong number of parameters, it should be  3 or 12,\n" + B23 +
         "line: \"SCA>...\", data set  1\n"},
    {"sca_count_neutron", edit({{"COD", "COD> 5 1 6 0 0 0 0 0 0 0 0"}}),
     "  Error in INPUT file: wrong number of parameters, it should be  2 or 11,\n" + B23 +
         "line: \"SCA>...\", data set  1\n"},
    {"sca_65_types", edit({{"SCA", repeat("SCA> Si 0.1 0.2", 65)}}),
     "\n  Error in INPUT file at line  76:\n  Too many scattering types in data set  1, only  64 are allowed\n"},
    {"cor_missing", edit({{"COR", ""}}), "  Error in INPUT file: Line \"COR> ...\" is missing, data set  1\n"},
    {"phs_missing", edit({{"PHS", ""}}), "  Error in INPUT file: Line \"PHS> ...\" is missing, phase  1\n"},
    {"phs_count", edit({{"PHS", "PHS> Si 0 0 0 0 0"}}),
     "  Error in INPUT file: wrong number of parameters, it should be  7,\n" + B23 + "line \"PHS> ...\" , phase  1\n"},
    {"satellite_order_7", edit({{"PHS", "PHS> Si 1 3 7 0 0 0"}}),
     "  Laue group of the modulated structure =  3\n\n  Max. order of the satellites must be between 0 and  6\n"},
    {"magnetic_order_negative", edit({{"PHS", "PHS> Si 2 3 -1 0 0 0"}}),
     "\n  Max. order of the magnetic reflections must be between 0 and  6\n"},
    {"spg_missing", edit({{"SPG", ""}}), "  Error in INPUT file: Line \"SPG> ...\" is missing, phase  1\n"},
    {"int_missing_job_5", edit({{"INI", "INI> 5 1 0 0 0 0 0 0 0"}}),
     "  Error in INPUT file: Line \"INT> ...\" is missing, phase  1\n"},
    {"met_missing", edit({{"MET", ""}}), "  Error in INPUT file: Line \"MET> ...\" is missing, phase  1, data set  1\n"},
    {"met_count", edit({{"MET", "MET> 5.431 5.431 5.431 90 90"}}),
     "  Error in INPUT file: wrong number of parameters, it should be  6,\n" + B23 +
         "line: \"MET> ...\", phase  1, data set  1\n"},
    {"cell_edge_zero", edit({{"MET", "MET> 5.431 0 5.431 90 90 90"}}),
     "\n  Error in INPUT file at line  16:\n  Cell edges must be greater than zero, phase  1, data set  1\n"},
    {"cell_angle_180", edit({{"MET", "MET> 5.431 5.431 5.431 90 180 90"}}),
     "\n  Error in INPUT file at line  16:\n  Cell angles do not form a cell, phase  1, data set  1\n"},
    {"cell_angles_no_volume", edit({{"MET", "MET> 5 5 5 60 60 150"}}),
     "\n  Error in INPUT file at line  16:\n  Cell angles do not form a cell, phase  1, data set  1\n"},
    {"wav_missing", edit({{"PHS", "PHS> Si 1 3 1 0 0 0"}}),
     "  Error in INPUT file: Line \"WAV> ...\" is missing, phase  1, data set  1\n"},
    {"pro_count", edit({{"PRO", "PRO> 1 0.5 0.01 -0.01"}}),
     "  Error in INPUT file: wrong number of parameters, it should be  5,\n" + B23 +
         "line: \"PRO> ...\", phase  1, data set  1\n"},
    {"eta_missing", edit({{"ETA", ""}}), "  Error in INPUT file: Line \"ETA> ...\" is missing, phase  1, data set  1\n"},
    {"asy_count", edit({{"ASY", "ASY> 0 0 0"}}),
     "  Error in INPUT file: wrong number of parameters, it should be  4,\n" + B23 +
         "line: \"ASY> ...\", phase  1, data set  1\n"},
    {"pre_missing", edit({{"PRE", ""}}), "  Error in INPUT file: Line \"PRE> ...\" is missing, phase  1, data set  1\n"},
    {"ato_count", edit({{"ATO", "ATO> Si Si 8 0 0 0 0.5 1 0 0 0 0 0"}}),
     "  Error in INPUT file: wrong number of parameters, it should be 14,\n" + B23 + "line \"ATO> ...\" , phase  1\n"},
    {"ato_count_magnetic", edit({{"PHS", "PHS> Si 2 3 1 0 0 0"}}),
     "  Error in INPUT file: wrong number of parameters, it should be 17,\n" + B23 + "line \"ATO> ...\" , phase  1\n"},
    {"ato_missing", edit({{"ATO", ""}}), "  Error in INPUT file: Line \"ATO> ...\" is missing, phase  1\n"},
    {"ato_65_atoms", edit({{"ATO", repeat("ATO> Si Si 8 0 0 0 0.5 1 0 0 0 0 0 0", 65)}}),
     "\n  Error in INPUT file at line  85:\n  Too many atoms in phase  1, only  64 are allowed in all phases together\n"},
    // data set 2 misses its WVL> line: the search stops at its own end
    {"wvl_missing_data_set_1",
     edit({{"INI", "INI> 1 2 0 0 0 0 0 0 0"}, {"WVL", ""}}) + kBase.substr(kBase.find("TIT>"), kBase.find("SCA>") - kBase.find("TIT>")) +
         "COR> 0 10 0 0 30 0 0 0\nMET> 5.431 5.431 5.431 90 90 90\n",
     "  Error in INPUT file: Line \"WVL> ...\" is missing, data set  1\n"},
    {"more_phases_than_data_set_1",
     kBase.substr(0, kBase.find("INI>")) + "INI> 1 2 0 0 0 0 0 0 0\n" + kBase.substr(kBase.find("FIT>")) +
         "TIT> second\nCOD> 3 2 6 0 0 0 0 0 0 0 0\n",
     "\n  Number of phases must be <  2\n"},
    {"gt_missing", edit({{"PAR", "PAR test.par"}}), "", "ERROR: \">\" is missing"},
    // the lines no other case reaches: a missing line, a wrong field count
    {"cod_missing", edit({{"COD", ""}}), "  Error in INPUT file: Line \"COD> ...\" is missing, data set  1\n"},
    {"bac_missing_job_2", edit({{"INI", "INI> 2 1 0 0 0 0 0 0 0"}, {"BAC", ""}}),
     "  Error in INPUT file: Line \"BAC> ...\" is missing, data set  1\n"},
    {"the_missing", edit({{"THE", ""}}), "  Error in INPUT file: Line \"THE> ...\" is missing, data set  1\n"},
    {"pro_missing", edit({{"PRO", ""}}), "  Error in INPUT file: Line \"PRO> ...\" is missing, phase  1, data set  1\n"},
    {"asy_missing", edit({{"ASY", ""}}), "  Error in INPUT file: Line \"ASY> ...\" is missing, phase  1, data set  1\n"},
    {"cor_count", edit({{"COR", "COR> 0 10 0 0 30 0 0 0 0"}}),
     "  Error in INPUT file: wrong number of parameters, it should be  8,\n" + B23 + "line: \"COR>...\", data set  1\n"},
    {"wav_count", edit({{"PHS", "PHS> Si 1 3 1 0 0 0"}, {"MET", "MET> 5.431 5.431 5.431 90 90 90\nWAV> 0.1 0.2"}}),
     "  Error in INPUT file: wrong number of parameters, it should be  3,\n" + B23 +
         "line: \"WAV> ...\", phase  1, data set  1\n"},
    {"eta_count", edit({{"ETA", "ETA> 0.5 0 0 0"}}),
     "  Error in INPUT file: wrong number of parameters, it should be  3,\n" + B23 +
         "line: \"ETA> ...\", phase  1, data set  1\n"},
    {"pre_count", edit({{"PRE", "PRE> 0 0 0 1"}}),
     "  Error in INPUT file: wrong number of parameters, it should be  5,\n" + B23 +
         "line: \"PRE> ...\", phase  1, data set  1\n"},
    // numbers no float can hold are errors of their line, not 0
    {"scale_beyond_float", edit({{"PRO", "PRO> 1e39 0.5 0.01 -0.01 0.01"}}),
     "\n  Error in INPUT file at line  17:\n  Number beyond single precision: 1e39\n"},
    {"cell_edge_beyond_float", edit({{"MET", "MET> 1e39 5.431 5.431 90 90 90"}}),
     "\n  Error in INPUT file at line  16:\n  Number beyond single precision: 1e39\n"},
    {"occupancy_beyond_float", edit({{"ATO", "ATO> Si Si 8 0 0 0 0.5 -4.0E+38 0 0 0 0 0 0"}}),
     "\n  Error in INPUT file at line  21:\n  Number beyond single precision: -4.0E+38\n"},
};

// One path per case name, so no two cases write the same file.
std::string input_path(const std::string& name) {
  return test_dir().string() + "/readin_" + name + ".inp";
}

// The records live on the heap and move out of run_readin with the run.
struct ReadRun {
  std::unique_ptr<Records> r = std::make_unique<Records>();
  std::string report;
  std::string stop_text;
  bool stopped = false;
};

// Writes the file, points INPFIL at it and runs READIN with the report captured. A Stop is caught
// and its text kept, and unit 1 is closed. The report is detached on both paths before the run is
// returned.
ReadRun run_readin(const std::string& name, const std::string& file) {
  ReadRun run;
  const std::string path = input_path(name);
  std::ofstream(path, std::ios::binary) << file;
  run.r->job.INPFIL.set(path);
  attach_report(&run.report);
  try {
    READIN(unit(1), *run.r);
  } catch (const Stop& s) {
    run.stopped = true;
    run.stop_text = s.text;
    close(unit(1));
  }
  attach_report(nullptr);
  return run;
}

class ReadinError : public ::testing::TestWithParam<ErrCase> {};

TEST_P(ReadinError, EndsWithItsMessage) {
  const ErrCase& c = GetParam();
  const ReadRun run = run_readin(c.name, c.file);
  ASSERT_TRUE(run.stopped);
  // Checks only the stop text before its first newline.
  EXPECT_EQ(run.stop_text.substr(0, run.stop_text.find('\n')), c.stop_text);
  // A missing line or a wrong field count is followed by one line on where
  // the search stopped or what the line holds.
  const bool where = c.report_tail.find("is missing") != std::string::npos ||
                     c.report_tail.find("wrong number of parameters") != std::string::npos;
  // Searched from the end, as the expected text must be the report's closing part.
  const std::size_t at = run.report.rfind(c.report_tail);
  ASSERT_NE(at, std::string::npos) << run.report;
  const std::string rest = run.report.substr(at + c.report_tail.size());
  if (where) {
    // The one following line starts with either "  Expected next: \"" or "  Line "; rfind with
    // position 0 is a starts-with test.
    EXPECT_TRUE(rest.rfind("  Expected next: \"", 0) == 0 || rest.rfind("  Line ", 0) == 0) << rest;
    // Exactly one newline: that location line and nothing after it.
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << rest;
  } else {
    // Every other message must itself close the report.
    EXPECT_EQ(rest, "") << run.report;
  }
}

// Test names come from the case names, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReadinError, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// The stop text holds the message line, then the trimmed path followed by the system's reason for
// the failed open.
TEST(Readin, MissingFileIsTheClosingLine) {
  auto rec = std::make_unique<Records>();
  Records* r = rec.get();
  r->job.INPFIL.set(test_dir().string() + "/no_such_file.inp");
  try {
    READIN(unit(1), *r);
    // Reached only if READIN returns instead of stopping.
    ADD_FAILURE() << "no stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.text, " Error: Cannot open INPUT file\n" + std::string(r->job.INPFIL.trim()) + ": No such file or directory");
  }
}

// What lands in the records: nearest integers, the reciprocal cell of every
// cell, values the file does not set left at 0, data set 2 taking its atoms'
// scattering names from data set 1, lines of other job types skipped.
TEST(Readin, StoresTwoDataSets) {
  // INI's 2.4 rounds to two data sets. The ATO edit sets the atom name to Si1 and the scattering
  // name to Si, followed by 0.5 and 0.125, which the checks below read back. Data set 2 uses
  // geometry 5 with background code 1, and it has no SCA line.
  const std::string file = edit({{"INI", "INI> 1 2.4 0 0 0 0 0 0 0"},
                                 {"ATO", "ATO> Si1 Si 0.5 0.125 0 0 0.5 1 0 0 0 0 0 0"}}) +
                           "TIT> second data set\n"
                           "COD> 5 1 6 0 0 1 0 0 0 0 0\n"
                           "DAT> two.dat\n"
                           "EXC> 1 2\n"  // not read: background code 1
                           "BAC> two.bac\n"
                           "WVL> 1.9 0 0\n"
                           "THE> 10 100 0 0.01 0 0\n"  // step 0 is fine where a data file gives it
                           "COR> 0 10 0 0 30 0 0 0\n"
                           "MET> 5.5 5.5 6.0 90 90 120\n"
                           "PRO> 2 0.5 0.01 -0.01 0.01\n"
                           "ETA> 0.5 0 0\n"
                           "ASY> 0 0 0 0\n"
                           "PRE> 0 0 0 0 1\n";
  const ReadRun run = run_readin("two_data_sets", file);
  ASSERT_FALSE(run.stopped) << run.report << run.stop_text;
  const Records& r = *run.r;
  // 2.4 rounds to 2.
  EXPECT_EQ(r.job.NDSET, 2);
  EXPECT_EQ(r.job.PARFIL.trim(), "test.par");
  EXPECT_EQ(r.ds.RADTYP(1), 1);
  EXPECT_EQ(r.ds.RADTYP(2), 2);
  // The one EXC line of data set 1 counts as one region.
  EXPECT_EQ(r.ds.NEXCL(1), 1);
  EXPECT_EQ(r.ds.NEXCL(2), 0);
  // Data set 1 takes the first BAC value, 100. Data set 2's BAC line holds a file name, so that
  // slot stays 0.
  EXPECT_EQ(r.ds.DSPAR(4, 1), 100.0f);
  EXPECT_EQ(r.ds.DSPAR(4, 2), 0.0f);
  EXPECT_EQ(r.ds.BKGFNM(2).trim(), "two.bac");
  // The first WVL value of data set 2, 1.9, lands in DSPAR(10, 2).
  EXPECT_EQ(r.ds.DSPAR(10, 2), 1.9f);
  EXPECT_EQ(r.ds.WRATIO(1, 2), 1.0f);
  // The fourth THE value, 0.01, lands in DSPAR(1, 2), while the step field is 0.
  EXPECT_EQ(r.ds.DSPAR(1, 2), 0.01f);
  // Data set 1 has the single SCA type Si; data set 2, without an SCA line, keeps 0 types.
  EXPECT_EQ(r.sc.NTYPE(1), 1);
  EXPECT_EQ(r.sc.NTYPE(2), 0);
  EXPECT_EQ(r.ph.NATOM(1), 1);
  EXPECT_EQ(r.at.ATNAME(1).trim(), "Si1");
  EXPECT_EQ(r.at.ATMULT(1), 0.5f);
  EXPECT_EQ(r.at.ATPAR(1, 1), 0.125f);
  EXPECT_EQ(r.at.ATSCAT(1, 2).trim(), "Si");
  EXPECT_EQ(r.ph.SGSYMB(1).trim(), "F d 3 m");
  // RECCEL applied to each data set's stored cell must reproduce PHPAR 14 to 19 exactly, so the
  // reader keeps a reciprocal cell for each phase and data set.
  for (int k = 1; k <= 2; ++k) {
    float cell[6], rmet[13];
    for (int i = 0; i < 6; ++i) cell[i] = r.ph.PHCELL(i + 1, 1, k);
    RECCEL(cell, rmet);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.ph.PHPAR(14 + i, 1, k), rmet[i]) << "data set " << k;
  }
  // Data set 2's own MET line, gamma 120, is kept apart from the cubic cell of data set 1.
  EXPECT_EQ(r.ph.PHCELL(6, 1, 2), 120.0f);
  // The atom listing prints the scattering name, the count 1 and the coordinates with five
  // decimals, so 0.125 appears as 0.12500.
  EXPECT_NE(run.report.find("  Si1  Si        1     0.12500   0.00000"), std::string::npos) << run.report;
}

// Job type 3 from 2.5; a "SYM>" line before "SPG>" names a space group file;
// the job type 1 lines are skipped.
TEST(Readin, JobTypeRoundsAndSymLineFirst) {
  // 2.5 rounds half away from zero to job type 3. The SPG edit places a SYM> line just ahead of
  // SPG>.
  const std::string file = edit({{"INI", "INI> 2.5 1 0 0 0 0 0 0 0"}, {"SPG", "SYM> group.sym\nSPG> P 1"}});
  const ReadRun run = run_readin("sym_first", file);
  ASSERT_FALSE(run.stopped) << run.report << run.stop_text;
  EXPECT_EQ(run.r->job.JOBTYP, 3);
  EXPECT_EQ(run.r->ph.SGFILE(1).trim(), "group.sym");
  // With SYM> first, the SPG> symbol is not stored and stays blank.
  EXPECT_TRUE(run.r->ph.SGSYMB(1).blank());
  // An empty PARFIL and zero regions show that the PAR> and EXC> lines were passed over.
  EXPECT_TRUE(run.r->job.PARFIL.trim().empty());
  EXPECT_EQ(run.r->ds.NEXCL(1), 0);
  // The report carries the job type's heading and echoes the trimmed space group file name on its
  // own line.
  EXPECT_NE(run.report.find("===> Structure factors <==="), std::string::npos);
  EXPECT_NE(run.report.find("  Space group file: group.sym\n"), std::string::npos);
}

}  // namespace
}  // namespace zorvel
