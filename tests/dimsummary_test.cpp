// dimsummary end to end, the statistics of a per-year file, and the pipeline
// peryeardim then dimsummary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "stationdim/number_text.h"
#include "support/fixtures.h"

namespace stationdim {
namespace {

using fixture::expected_for;
using fixture::ProgramRun;
using fixture::ScratchFolder;
using Files = std::map<std::string, std::string>;

// Runs the station programs in scratch folders and compares exit status, console text and the
// files left behind with exact expected text. Data flows in one direction: inform2.dat lists the
// stations, peryeardim turns each F<number>v4.m02 record file into a per-year F<number>v4.dat, and
// dimsummary reduces those to one line per station in inf_fr_m.dat. Most tests write the per-year
// files by hand, so they exercise dimsummary alone; the pipeline and archive tests run the
// programs in sequence in one folder, where each depends on what the earlier ones wrote. The tests
// share no folder, so they can run in any order.
const std::string Program = DIMSUMMARY_PATH;

TEST(Dimsummary, OneLinePerStationWithAFileInListOrder) {
  ScratchFolder folder;
  const std::string list = "27612 55.75 37.62\n1234 50 30\n99 1 2\n";
  folder.write("inform2.dat", list);
  folder.write("F27612v4.dat", "1990 1.2\n1991 1.4\n1992 1.9\n");
  folder.write("F99v4.dat", "2000 12\n2001 14\n");
  // A summary from an earlier run has to be replaced as a whole; appending would leave these two
  // lines in the result.
  folder.write("inf_fr_m.dat", "an earlier line\nand another\n");

  ProgramRun run = fixture::run_in_folder(Program, folder);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Station 1234 has no per-year file, yet its reading line is still printed. The empty standard
  // error above shows that such a station is passed over without a diagnostic, and that a run with
  // nothing to report prints no closing summary there.
  EXPECT_EQ(
      run.out,
      "reading file F27612v4.dat...\nreading file F1234v4.dat...\nreading file F99v4.dat...\n");
  // Comparing the whole folder also proves that the inputs are untouched and no extra file is
  // left. For station 27612 the three numbers after the coordinates are mean, minimum and maximum:
  // (1.2 + 1.4 + 1.9) / 3 = 1.5, then 1.2 and 1.9.
  EXPECT_EQ(folder.files(),
            (Files{{"inform2.dat", list},
                   {"F27612v4.dat", "1990 1.2\n1991 1.4\n1992 1.9\n"},
                   {"F99v4.dat", "2000 12\n2001 14\n"},
                   {"inf_fr_m.dat", "27612 55.75 37.62 1.5 1.2 1.9\n99 1 2 13 10 14\n"}}));
}

TEST(Dimsummary, NoStationWithAFileLeavesAnEmptySummary) {
  ScratchFolder folder;
  folder.write("inform2.dat", "1 2 3\n4 5 6\n");
  // With no station to summarise, this old line must not survive: the file is expected to exist
  // but be empty.
  folder.write("inf_fr_m.dat", "1 2 3 1.5 1.2 1.9\n");

  ProgramRun run = fixture::run_in_folder(Program, folder);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "reading file F1v4.dat...\nreading file F4v4.dat...\n");
  EXPECT_EQ(folder.files(), (Files{{"inform2.dat", "1 2 3\n4 5 6\n"}, {"inf_fr_m.dat", ""}}));
}

TEST(Dimsummary, StationWithoutDimensionsGetsNanAndAWarning) {
  ScratchFolder folder;
  folder.write("inform2.dat", "1 2 3\n4 5 6\n");
  // Two ways to have no dimension: a file without any line, and one whose only year is nan. Both
  // keep their station in the summary, unlike a station with no file at all.
  folder.write("F1v4.dat", "");
  folder.write("F4v4.dat", "1990 nan\n");

  ProgramRun run = fixture::run_in_folder(Program, folder);

  EXPECT_EQ(run.status, 0);
  // The numbers given to run_summary match, throughout these tests, the stations listed, the
  // stations that failed and the warnings printed.
  EXPECT_EQ(run.err,
            "dimsummary: F1v4.dat: warning: no dimension to summarise\n"
            "dimsummary: F4v4.dat: warning: no dimension to summarise\n" +
                fixture::run_summary("dimsummary", 2, 0, 2));
  EXPECT_EQ(folder.files().at("inf_fr_m.dat"), "1 2 3 nan nan nan\n4 5 6 nan nan nan\n");
}

TEST(Dimsummary, InfiniteDimensionsAreLeftOutWithAWarning) {
  ScratchFolder folder;
  folder.write("inform2.dat", "1 2 3\n4 5 6\n");
  folder.write("F1v4.dat", "1990 1.5\n1991 inf\n1992 2.5\n1993 -inf\n");
  folder.write("F4v4.dat", "1990 infinity\n");

  ProgramRun run = fixture::run_in_folder(Program, folder);

  EXPECT_EQ(run.status, 0);
  // Only the first infinite value of a file is named by its line; the others are counted in the
  // parentheses, so the two in F1v4.dat make one warning. F4v4.dat gives two, since leaving out
  // its only year also leaves nothing to summarise: three in all. Station 1 keeps 1.5 and 2.5,
  // hence the mean of 2.
  EXPECT_EQ(run.err,
            "dimsummary: F1v4.dat:2: warning: infinite dimension left out (and 1 more)\n"
            "dimsummary: F4v4.dat:1: warning: infinite dimension left out\n"
            "dimsummary: F4v4.dat: warning: no dimension to summarise\n" +
                fixture::run_summary("dimsummary", 2, 0, 3));
  EXPECT_EQ(folder.files().at("inf_fr_m.dat"), "1 2 3 2 1.5 2.5\n4 5 6 nan nan nan\n");
}

TEST(Dimsummary, MalformedPerYearFileIsReportedAndSkipped) {
  ScratchFolder folder;
  folder.write("inform2.dat", "1 2 3\n4 5 6\n");
  // The first line is valid, but the broken second one drops the whole station: no summary is made
  // from the readable part. Station 4 must still be processed, and the exit status becomes 1.
  folder.write("F1v4.dat", "1990 1.5\n1991\n");
  folder.write("F4v4.dat", "1990 1.5\n");

  ProgramRun run = fixture::run_in_folder(Program, folder);

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "dimsummary: F1v4.dat:2: year without its dimension\n" +
                         fixture::run_summary("dimsummary", 2, 1, 0));
  EXPECT_EQ(run.out, "reading file F1v4.dat...\nreading file F4v4.dat...\n");
  EXPECT_EQ(folder.files().at("inf_fr_m.dat"), "4 5 6 1.5 1.5 1.5\n");
}

TEST(Dimsummary, PerYearFileOlderThanItsRecordsIsNamedAndSummarised) {
  ScratchFolder folder;
  folder.write("inform2.dat", "1 2 3\n4 5 6\n");
  for (const std::string station : {"1", "4"}) {
    folder.write("F" + station + "v4.dat", "1990 1.5\n");
    folder.write("F" + station + "v4.m02", fixture::record_line(1990, 1));
  }
  // Station 1's records changed after its per-year file was written.
  auto at = [&](const std::string& name, long seconds) {
    // Sets access and modification time explicitly, because files written moments apart could get
    // equal or unpredictable time stamps. A failed ASSERT_EQ returns only from this lambda, which
    // must therefore return void; the test itself goes on.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder.path() + "/" + name).c_str(), times, 0), 0);
  };
  at("F1v4.dat", 1000);
  at("F1v4.m02", 2000);
  // Station 4 has the opposite order, records older than the per-year file, and must give no
  // warning.
  at("F4v4.dat", 2000);
  at("F4v4.m02", 1000);
  ProgramRun run = fixture::run_in_folder(Program, folder);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "dimsummary: F1v4.dat: warning: older than F1v4.m02: run peryeardim again for the "
            "station\n" +
                fixture::run_summary("dimsummary", 2, 0, 1));
  EXPECT_EQ(folder.files().at("inf_fr_m.dat"), "1 2 3 1.5 1.5 1.5\n4 5 6 1.5 1.5 1.5\n");
}

TEST(Dimsummary, BadStationListChangesNothing) {
  ScratchFolder folder;
  // The entry lacks its third number. The list has to be checked before the summary is opened for
  // writing, or the old inf_fr_m.dat would be lost; the empty standard output shows that no
  // station was started.
  folder.write("inform2.dat", "1 2\n");
  folder.write("inf_fr_m.dat", "kept\n");
  ProgramRun run = fixture::run_in_folder(Program, folder);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "dimsummary: inform2.dat:1: incomplete station entry: 2 of 3 numbers\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(folder.files(), (Files{{"inform2.dat", "1 2\n"}, {"inf_fr_m.dat", "kept\n"}}));
}

TEST(Pipeline, PeryeardimThenDimsummary) {
  ScratchFolder folder;
  std::vector<double> a, b, c;
  for (int j = 0; j < 365; ++j) {
    // Three deterministic series of 365 values: a scattered one from 0 to 10, one with -9999 at
    // every seventh position starting with the first, and a ramp from 0 to 99 followed by a
    // repeating cycle of 13 values.
    a.push_back((j * 37 % 101) * 0.1);
    b.push_back(j % 7 == 0 ? -9999 : (j * j % 53) * 0.5);
    c.push_back(j < 100 ? 1.0 * j : 2.0 * (j % 13));
  }
  const std::string list = "27612 55.75 37.62\n1234 50 30\n99 1 2\n";
  folder.write("inform2.dat", list);
  // The year 1992 has just two values, too few for a dimension, so peryeardim is expected to write
  // nan for it and dimsummary to leave it out.
  folder.write("F27612v4.m02", fixture::station_records({{1990, a}, {1991, b}, {1992, {1, 2}}}));
  folder.write("F99v4.m02", fixture::station_records({{2000, c}}));

  ProgramRun first = fixture::run_in_folder(PERYEARDIM_PATH, folder);
  // Must follow peryeardim, whose per-year files are its only input besides the list. The failure
  // of one station there does not keep the others from being summarised here.
  ProgramRun second = fixture::run_in_folder(Program, folder);

  EXPECT_EQ(first.status, 1);  // the station 1234 has no record file
  EXPECT_EQ(second.status, 0);
  std::vector<double> b_analysed = b;
  // The expected dimension of the second year is computed with 0 in place of each -9999: those
  // positions stay in the series and are not cut out.
  for (double& v : b_analysed) v = v == -9999 ? 0 : v;
  // The dimension comes as text and is parsed back, so the expected statistics start from numbers
  // that have passed through text, as those dimsummary reads have.
  double da = *parse_number(expected_for(a).dimension);
  double db = *parse_number(expected_for(b_analysed).dimension);
  double dc = *parse_number(expected_for(c).dimension);
  Files files = folder.files();
  EXPECT_EQ(files.at("F27612v4.dat"),
            "1990 " + format_number(da) + "\n1991 " + format_number(db) + "\n1992 nan\n");
  EXPECT_EQ(files.at("F99v4.dat"), "2000 " + format_number(dc) + "\n");
  // Divided by two although the file has three years, because the nan of 1992 does not count.
  // Station 99 has a single year, so its mean, minimum and maximum are all the same number.
  auto mean = (da + db) / 2;
  EXPECT_EQ(files.at("inf_fr_m.dat"),
            "27612 55.75 37.62 " + format_number(mean) + " " + format_number(std::min(da, db)) +
                " " + format_number(std::max(da, db)) + "\n99 1 2 " + format_number(dc) + " " +
                format_number(dc) + " " + format_number(dc) + "\n");
  EXPECT_EQ(
      second.out,
      "reading file F27612v4.dat...\nreading file F1234v4.dat...\nreading file F99v4.dat...\n");
}

}  // namespace
}  // namespace stationdim

namespace stationdim {
namespace {

// The bundled sample archive through the three programs, against the results
// recorded in tests/golden (the same as the estimator written out literally
// gives): a change of any digit of any result shows here.
TEST(SampleArchive, GivesTheRecordedResults) {
  namespace fs = std::filesystem;
  const std::string archive = std::string(SOURCE_DIR) + "/examples/archive";
  const std::string golden = std::string(SOURCE_DIR) + "/tests/golden";
  // The programs run in the first folder; the second only serves to read the golden files into a
  // map.
  ScratchFolder folder, recorded;
  Files expected;
  for (const auto& entry : fs::directory_iterator(archive)) {
    fs::copy_file(entry.path(), folder.path() + "/" + entry.path().filename().string());
  }
  // Taken before any program runs, so it holds the archive's inputs; the golden files are laid
  // over it later. The final comparison thus also fails if an input is changed or an unexpected
  // file appears.
  expected = folder.files();
  for (const auto& entry : fs::directory_iterator(golden)) {
    fs::copy_file(entry.path(), recorded.path() + "/" + entry.path().filename().string());
  }
  Files results = recorded.files();

  // In the order they are meant to run; peryeardim reports the station
  // without a file.
  const std::map<std::string, int> statuses = {
      {"peryeardim", 1}, {"dimsummary", 0}, {"yearavgdim", 0}};
  for (const std::string name : {"peryeardim", "dimsummary", "yearavgdim"}) {
    SCOPED_TRACE(name);
    // Each name in the loop has to be present in fixture::Programs, as the iterator is
    // dereferenced without looking at the end.
    const auto program = std::find_if(fixture::Programs.begin(), fixture::Programs.end(),
                                      [&](const fixture::Program& p) { return p.name == name; });
    ProgramRun run = fixture::run_in_folder(program->path, folder);
    EXPECT_EQ(run.status, statuses.at(name));
    EXPECT_EQ(run.out, results.at(name + ".out"));
    EXPECT_EQ(run.err, results.at(name + ".err"));
  }
  for (const auto& [name, content] : results) {
    // Golden files with these endings record console text and are not files the programs leave in
    // the folder, so they stay out of the expected contents.
    if (!name.ends_with(".out") && !name.ends_with(".err") && !name.ends_with(".log")) {
      expected[name] = content;
    }
  }
  EXPECT_EQ(folder.files(), expected);
}

// Standard output and standard error into one file, as `> log 2>&1` puts
// them: each diagnostic right after the console line of its station, which
// a standard output not flushed before it would put first.
TEST(SampleArchive, OneLogOfBothStreamsKeepsTheirOrder) {
  namespace fs = std::filesystem;
  ScratchFolder folder;
  for (const auto& entry : fs::directory_iterator(std::string(SOURCE_DIR) + "/examples/archive")) {
    fs::copy_file(entry.path(), folder.path() + "/" + entry.path().filename().string());
  }
  // The shell changes into the folder first, since the program works on the current one; the
  // quotes keep paths with spaces whole.
  const std::string command =
      "cd '" + folder.path() + "' && '" + fixture::path_of("peryeardim") + "' > log 2>&1";
  // The archive has a station without a file, so peryeardim exits with 1. A shell that fails to
  // start the program also gives a nonzero value; the comparison of the log below tells the two
  // apart.
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_EQ(fixture::read_file(folder.path() + "/log"),
            fixture::read_file(std::string(SOURCE_DIR) + "/tests/golden/peryeardim.log"));
}

// --table adds one CSV of the run, a row per summarised station with its own
// id, name and coordinates from stations.csv; --trend adds the trend of its
// years to it. Neither changes anything else.
TEST(Dimsummary, TableWithTheStationsOwnNamesAndTheirTrends) {
  // Fills both folders identically, so that any difference between the two runs can come only from
  // the options. Station 2 is absent from stations.csv and station 3 has no per-year file; the
  // comma inside the quoted name checks that quoting survives reading and writing.
  auto prepare = [](const ScratchFolder& folder) {
    folder.write("inform2.dat", "1 53.6 10\n2 0 0\n3 0 0\n");
    folder.write("stations.csv",
                 "number,id,name,latitude,longitude,elevation,element,unit\n"
                 "1,XX01,\"NORTH, HILL\",53.6,10,12,TMAX,degrees C\n");
    std::string rising, short_one;
    for (int year = 1990; year < 2002; ++year) {
      rising += std::to_string(year) + " " + format_number(1.5 + (year - 1990) * 0.0625) + "\n";
    }
    // Nine years, 1990 to 1998, one short of the ten a trend needs.
    for (int year = 1990; year < 1999; ++year) short_one += std::to_string(year) + " 1.25\n";
    // The nan year must count neither in the statistics nor in the trend: both year counts of
    // station 1 stay at 12.
    folder.write("F1v4.dat", rising + "2002 nan\n");
    folder.write("F2v4.dat", short_one);
  };
  ScratchFolder plain, tabled;
  prepare(plain);
  prepare(tabled);
  const ProgramRun without = fixture::run_in_folder(Program, plain);
  const ProgramRun run = fixture::run_in_folder(Program, tabled, {"--table=s.csv", "--trend"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, without.out);
  EXPECT_EQ(run.err,
            "dimsummary: F2v4.dat: warning: only 9 years with a dimension, at least 10 needed for "
            "a trend\n" +
                fixture::run_summary("dimsummary", 3, 0, 1));
  Files files = tabled.files();
  const std::string table = files.at("s.csv");
  // With the table taken out, the two folders must be equal, which shows that the options leave
  // inf_fr_m.dat and the inputs as they were.
  files.erase("s.csv");
  EXPECT_EQ(files, plain.files());
  // Station 1 rises 0.0625 a year over twelve years, 1.5 to 2.1875: every
  // pair's slope the same, 0.625 a decade; all 66 pairs concordant, so S =
  // 66 against a variance of 12 * 11 * 29 / 18 = 212.666...
  const std::string p_value = [] {
    std::string text;
    char number[32];
    // The complementary error function of z / sqrt(2) is the two-sided tail probability of a
    // standard normal z. The shortest exact text from to_chars then makes the comparison digit for
    // digit.
    const double p = std::erfc(66 / std::sqrt(12.0 * 11 * 29 / 18) / std::sqrt(2.0));
    text.append(number, std::to_chars(number, number + sizeof number, p).ptr);
    return text;
  }();
  // The 12 after the longitude is the number of years, not the elevation, which happens to be 12
  // too. The mean is 1.5 + 5.5 * 0.0625 = 1.84375. Station 2 has empty id, name and coordinates,
  // even though the list gives it 0 0, and nan for the trend while its nine years are still
  // counted. Station 3 has no row.
  EXPECT_EQ(table,
            "station,id,name,latitude,longitude,years,mean,min,max,slope_per_decade,slope_low,"
            "slope_high,p_value,trend_years\n"
            "1,XX01,\"NORTH, HILL\",53.6,10,12,1.84375,1.5,2.1875,0.625,0.625,0.625," +
                p_value +
                ",12\n"
                "2,,,,,9,1.25,1.25,1.25,nan,nan,nan,nan,9\n");
  // --trend alone has nowhere to go.
  const ProgramRun alone = fixture::run_in_folder(Program, plain, {"--trend"});
  // A wrong combination of options exits with 2, distinct from the 1 of a run in which a station
  // or the list fails.
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.err,
            "dimsummary: option '--trend' adds its columns to --table=FILE: give both\n"
            "Try 'dimsummary --help'.\n");
}

}  // namespace
}  // namespace stationdim
