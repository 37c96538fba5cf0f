// peryeardim end to end: the built program in a fresh folder, its console,
// exit status and every file it leaves, compared byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "stationdim/program/curve_file.h"
#include "support/fixtures.h"

namespace stationdim {
namespace {

using fixture::Expected;
using fixture::expected_for;
using fixture::ProgramRun;
using fixture::RunValues;
using fixture::ScratchFolder;
using fixture::station_records;
namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Path of the built binary, taken from a macro that has to be defined when this test is compiled.
const std::string Program = PERYEARDIM_PATH;
// Held as std::string so that `+` with a literal builds a string, and so that `shown` can choose
// between it and "" in one conditional.
const std::string Lowered(KmaxMessage);

// `n` values of a year that wander like weather.
std::vector<double> year_values(int n, int seed) {
  std::vector<double> values;
  // 37 and 101 share no factor, so the first 101 values all differ and the series then repeats; it
  // stays between -3.0 and 7.0. With seed 1, j = 0 gives 11 * 0.1 - 3.0 = -1.9 and j = 1 gives 48
  // * 0.1 - 3.0 = 1.8.
  for (int j = 0; j < n; ++j) values.push_back(((j * 37 + seed * 11) % 101) * 0.1 - 3.0);
  return values;
}

// The console text of one estimate: the kmax message when kmax was lowered,
// then a line break and the dimension.
std::string shown(const Expected& expected) {
  // The line break comes before the dimension, so an estimate leaves the console in mid-line, and
  // whatever is printed next follows directly on the number.
  return (expected.kmax_lowered ? Lowered : "") + "\n" + expected.dimension;
}

// Both years are long enough to keep kmax, so no message appears. 1991 has 366 values here: a year
// is as long as its run of records, whatever the calendar says.
TEST(Peryeardim, TwoYearsGiveTwoLinesAndTheirDimensions) {
  ScratchFolder folder;
  std::vector<double> y1990 = year_values(365, 1), y1991 = year_values(366, 2);
  std::string records = station_records({{1990, y1990}, {1991, y1991}});
  folder.write("inform2.dat", "27612 55.75 37.62\n");
  folder.write("F27612v4.m02", records);

  ProgramRun run = fixture::run_in_folder(Program, folder);

  Expected first = expected_for(y1990), second = expected_for(y1991);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "reading file F27612v4.m02...\nwriting file F27612v4.dat...\n\n" +
                         first.dimension + "\n" + second.dimension);
  // Comparing the whole map also catches a leftover temporary file or a changed input. higuchi.dat
  // holds the curve of the second year alone, since each estimate replaces the one before.
  EXPECT_EQ(
      folder.files(),
      (Files{{"inform2.dat", "27612 55.75 37.62\n"},
             {"F27612v4.m02", records},
             {"F27612v4.dat", "1990 " + first.dimension + "\n1991 " + second.dimension + "\n"},
             {"higuchi.dat", second.curve}}));
}

TEST(Peryeardim, EveryRunGetsItsLineInFileOrder) {
  // A year that returns gets a line again; a short run lowers kmax for itself only.
  std::vector<RunValues> runs = {
      {1990, year_values(12, 1)}, {1991, year_values(365, 2)}, {1990, year_values(59, 3)}};
  ScratchFolder folder;
  folder.write("inform2.dat", "27612 55.75 37.62\n");
  folder.write("F27612v4.m02", station_records(runs));

  ProgramRun run = fixture::run_in_folder(Program, folder);

  std::string console = "reading file F27612v4.m02...\nwriting file F27612v4.dat...\n";
  std::string lines;
  for (const RunValues& r : runs) {
    // Each run's expectation is worked out from its own values, so a kmax lowered by the 12 values
    // of the first run and carried into the 365 of the second would show as a difference.
    Expected expected = expected_for(r.values);
    console += shown(expected);
    // Only 1990 and 1991 are told apart here; a run of another year added to the list would be
    // labelled 1991.
    lines += (r.year == 1990 ? "1990 " : "1991 ") + expected.dimension + "\n";
  }
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, console);
  // Counts the kmax messages without relying on `expected_for`: the runs of 12 and 59 values lower
  // kmax, the one of 365 does not. The message has one capital K and the other console text has
  // none.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), 'K'), 2);
  EXPECT_EQ(folder.files().at("F27612v4.dat"), lines);
  EXPECT_EQ(folder.files().at("higuchi.dat"), expected_for(runs.back().values).curve);
}

TEST(Peryeardim, AnOutOfRangeValueIsZeroInItsOwnPlaceOnly) {
  // One value beyond each end of the accepted range, as the two ends are separate conditions.
  for (double odd : {5000.0, -1500.0}) {
    SCOPED_TRACE(odd);
    std::vector<double> values = year_values(365, 4);
    std::vector<double> in_file = values;
    in_file[9] = odd;
    // The expected series keeps its length, with a zero at index 9 where `year_values` gave 4.4.
    // Dropping the value instead would shift the later ones and change the dimension.
    values[9] = 0;
    ScratchFolder folder;
    folder.write("inform2.dat", "27612 55.75 37.62\n");
    // The 70 records of 1989 come first, so the odd value is the 80th record of the file but the
    // 10th of its year. Zeroing by the wrong one of these positions would spoil a dimension.
    folder.write("F27612v4.m02", station_records({{1989, year_values(70, 5)}, {1990, in_file}}));

    ProgramRun run = fixture::run_in_folder(Program, folder);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(folder.files().at("F27612v4.dat"),
              "1989 " + expected_for(year_values(70, 5)).dimension + "\n1990 " +
                  expected_for(values).dimension + "\n");
  }
}

TEST(Peryeardim, RewritesAStaleFileAndHandlesAStationListedTwice) {
  ScratchFolder folder;
  std::vector<double> values = year_values(100, 6);
  // The second entry has no line break after it, so this also checks that an unfinished last line
  // still counts as a station.
  folder.write("inform2.dat", "27612 55.75 37.62\n27612 55.75 37.62");
  folder.write("F27612v4.m02", station_records({{2001, values}}));
  // Longer than the new result, so that old lines left behind by an overwrite without truncation
  // would be seen.
  folder.write("F27612v4.dat", "1990 1.1\n1991 1.2\n1992 1.3\n");

  ProgramRun run = fixture::run_in_folder(Program, folder);

  std::string once = "reading file F27612v4.m02...\nwriting file F27612v4.dat...\n\n" +
                     expected_for(values).dimension;
  EXPECT_EQ(run.status, 0);
  // The station is worked through twice, with the second "reading file" directly after the first
  // dimension. The result still has one line, because the second pass over the station replaces
  // the file and does not append to it.
  EXPECT_EQ(run.out, once + once);
  EXPECT_EQ(folder.files().at("F27612v4.dat"), "2001 " + expected_for(values).dimension + "\n");
}

TEST(Peryeardim, ArchiveThatIsNotWhatItSeemsIsReadWithWarnings) {
  ScratchFolder folder;
  // Fifteen numbers a line, a station listed twice, and text after 0x1A.
  std::string records;
  for (int n = 0; n < 14 * 70; ++n)
    records += (n % 14 == 1 ? "1990" : std::to_string(n * 37 % 101)) +
               std::string((n + 1) % 15 == 0 ? "\n" : " ");
  // Station 99 stands after the end-of-file byte and has no record file, so reading on past that
  // byte would turn the run into a failure.
  folder.write("inform2.dat", "27612 55.75 37.62\n27612 55.75 37.62\n\x1a\n99 1 2\n");
  folder.write("F27612v4.m02", records + "\n\x1a 1 2 3");

  ProgramRun run = fixture::run_in_folder(Program, folder);

  const std::string w = "peryeardim: F27612v4.m02:";
  // Warnings alone leave the status at 0. The six in the summary are two for the list and two for
  // the record file, the latter said again when the repeated station is read.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      run.err,
      "peryeardim: inform2.dat:2: warning: station 27612 is listed again (first on line 1)\n"
      "peryeardim: inform2.dat:3: warning: text after the end-of-file byte 0x1A is ignored\n" +
          w +
          "1: warning: record starts inside a line: the file may not hold 14 numbers a "
          "record\n" +
          w + "67: warning: text after the end-of-file byte 0x1A is ignored\n" + w +
          "1: warning: record starts inside a line: the file may not hold 14 numbers a "
          "record\n" +
          w + "67: warning: text after the end-of-file byte 0x1A is ignored\n" +
          fixture::run_summary("peryeardim", 2, 0, 6));
  EXPECT_EQ(folder.files().count("F27612v4.dat"), 1u);
}

TEST(Peryeardim, UndefinedYearsAreNanWithAWarning) {
  // One series for each way to be undefined: 3 and 5 values are below the minimum of 6, thirty
  // equal values have zero length at interval 1, and alternating 1 and 2 differ at interval 1 but
  // cancel at interval 2.
  std::vector<RunValues> runs = {{1990, {1, 2, 3}},
                                 {1991, {1, 2, 4, 8, 16}},
                                 {1992, std::vector<double>(30, -9999)},
                                 {1993, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}}};
  ScratchFolder folder;
  folder.write("inform2.dat", "27612 55.75 37.62\n");
  folder.write("F27612v4.m02", station_records(runs));

  ProgramRun run = fixture::run_in_folder(Program, folder);

  EXPECT_EQ(run.status, 0);
  // All four series are short enough to lower kmax, so each "nan" has the message before it, and
  // the next message starts right behind the previous "nan".
  EXPECT_EQ(run.out, "reading file F27612v4.m02...\nwriting file F27612v4.dat...\n" + Lowered +
                         "\nnan" + Lowered + "\nnan" + Lowered + "\nnan" + Lowered + "\nnan");
  const std::string w = "peryeardim: F27612v4.m02: warning: year ";
  EXPECT_EQ(run.err,
            w + "1990: dimension undefined: too few records (3, at least 6 needed)\n" + w +
                "1991: dimension undefined: too few records (5, at least 6 needed)\n" + w +
                "1992: dimension undefined: constant series (zero curve length at interval 1)\n" +
                w +
                "1993: dimension undefined: series repeats with period 2 (zero curve length at "
                "interval 2)\n" +
                fixture::run_summary("peryeardim", 1, 0, 4));
  EXPECT_EQ(folder.files().at("F27612v4.dat"), "1990 nan\n1991 nan\n1992 nan\n1993 nan\n");
}

TEST(Peryeardim, MissingOrMalformedRecordFileLeavesTheEarlierResultAlone) {
  const struct {
    std::string records;  // empty: no record file
    std::string error;
  } cases[] = {
      {"", "peryeardim: cannot open F27612v4.m02: No such file or directory\n"},
      {station_records({{1990, year_values(20, 1)}}) + "27612 1990 1 1\n",
       "peryeardim: F27612v4.m02:21: incomplete record: 4 of 14 numbers\n"},
      {"27612 1990 1 1 0 0 0 1,5 0 0 0 0 0 0\n",
       "peryeardim: F27612v4.m02:1: malformed number '1,5'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ScratchFolder folder;
    std::vector<double> later = year_values(80, 9);
    // Station 99 follows the failing one to show that an error ends the work on its own station
    // only.
    folder.write("inform2.dat", "27612 55.75 37.62\n99 1 2\n");
    // An empty string means no file at all; writing it would create an empty file, which is a
    // different case from one that cannot be opened.
    if (!c.records.empty()) folder.write("F27612v4.m02", c.records);
    folder.write("F27612v4.dat", "1990 1.5\n");
    folder.write("F99v4.m02", station_records({{2000, later}}));

    ProgramRun run = fixture::run_in_folder(Program, folder);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.error + fixture::run_summary("peryeardim", 2, 1, 0));
    // There is no "writing file F27612v4.dat" line: the record file is found bad before its result
    // is begun, even where 20 good records come before the broken one.
    EXPECT_EQ(run.out,
              "reading file F27612v4.m02...\nreading file F99v4.m02...\n"
              "writing file F99v4.dat...\n\n" +
                  expected_for(later).dimension);
    Files files = folder.files();
    EXPECT_EQ(files.at("F27612v4.dat"), "1990 1.5\n");
    EXPECT_EQ(files.at("F99v4.dat"), "2000 " + expected_for(later).dimension + "\n");
  }
}

}  // namespace
}  // namespace stationdim

namespace stationdim {
namespace {

TEST(Peryeardim, RecordFileThatChangesBetweenThePassesKeepsTheEarlierPerYearFile) {
  std::vector<double> kept = year_values(80, 1), lost = year_values(80, 2);
  const struct {
    std::string second;
    std::string error;
  } cases[] = {
      {station_records(
           {{1990, kept}, {1991, std::vector<double>(lost.begin(), lost.begin() + 20)}}),
       ":101: file changed since the first pass: fewer records\n"},
      {station_records({{1990, kept}, {1992, lost}}),
       ":81: file changed since the first pass: year 1992 where 1991 was\n"},
      {station_records({{1990, kept}, {1991, lost}, {1991, {1}}}),
       ":161: file changed since the first pass: more records\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ScratchFolder folder;
    folder.write("inform2.dat", "27612 55.75 37.62\n");
    folder.write("F27612v4.dat", "1990 1.5\n");
    folder.write("F27612v4.m02", station_records({{1990, kept}, {1991, lost}}));

    ProgramRun run = fixture::run_in_folder(
        Program, folder, fixture::stopped_between_passes("F27612v4.m02", [&](pid_t) {
          // A rewrite shows in the file's time stamp, which the file
          // system's coarse clock may not have moved on since the first.
          const std::string path = folder.path() + "/F27612v4.m02";
          // Taken before the rewrite, which sets a new stamp; adding a second to the old one then
          // makes the two differ for certain.
          const auto written = fs::last_write_time(path);
          folder.write("F27612v4.m02", c.second);
          fs::last_write_time(path, written + std::chrono::seconds(1));
        }));

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "peryeardim: F27612v4.m02" + c.error + fixture::run_summary("peryeardim", 1, 1, 0));
    EXPECT_TRUE(
        run.out.starts_with("reading file F27612v4.m02...\nwriting file F27612v4.dat...\n\n" +
                            expected_for(kept).dimension))
        << run.out;
    // The earlier per-year file stays as it was; the curve file is the
    // last estimate's, whichever that was.
    Files files = folder.files();
    files.erase("higuchi.dat");
    // The program had already announced the result and estimated 1990, yet the old per-year file
    // must remain and no partial or temporary file may lie beside it.
    EXPECT_EQ(files, (Files{{"inform2.dat", "27612 55.75 37.62\n"},
                            {"F27612v4.m02", c.second},
                            {"F27612v4.dat", "1990 1.5\n"}}));
  }
}

// A record file rewritten between the passes with the same size, within the
// same second, is read again: its identity holds the time stamp's
// nanoseconds, not only its seconds.
TEST(Peryeardim, ARewriteOfTheSameSizeWithinASecondIsReadAgain) {
  // The same values in another order: the same text, byte for byte, in size.
  const std::vector<double> before = year_values(80, 1);
  std::vector<double> after;
  // 7 and 80 share no factor, so the step visits every index once (0, 7, ..., 77, 4, ...) and
  // `after` is a true reordering of `before`.
  for (std::size_t j = 0; j < before.size(); ++j) after.push_back(before[j * 7 % before.size()]);
  ScratchFolder folder;
  folder.write("inform2.dat", "27612 55.75 37.62\n");
  auto text = [](const std::vector<double>& values) {
    std::string records;
    for (double value : values) {
      char line[96];
      // Sign and zero padding give each value nine characters, -1.9 becoming -0001.900, so every
      // line is 39 characters long and fits the buffer easily.
      std::snprintf(line, sizeof line, "1 1990 1 1 0 0 0 %+09.3f 0 0 0 0 0 0\n", value);
      records += line;
    }
    return records;
  };
  // If the sizes differed, the size alone could give the rewrite away and the time stamp would not
  // be tested.
  ASSERT_EQ(text(before).size(), text(after).size());
  folder.write("F27612v4.m02", text(before));
  ProgramRun run = fixture::run_in_folder(
      Program, folder, fixture::stopped_between_passes("F27612v4.m02", [&](pid_t) {
        const std::string path = folder.path() + "/F27612v4.m02";
        const auto written = fs::last_write_time(path);
        folder.write("F27612v4.m02", text(after));
        // The same second, another nanosecond.
        const auto second = std::chrono::floor<std::chrono::seconds>(written);
        // The second choice covers a stamp that already stands at 500 nanoseconds, where setting
        // 500 again would leave it unchanged.
        const auto within = written - second == std::chrono::nanoseconds(500)
                                ? std::chrono::nanoseconds(700)
                                : std::chrono::nanoseconds(500);
        fs::last_write_time(path, second + within);
      }));
  // Unlike the changes in the test above, this one keeps the year and the number of records, so
  // the second pass goes through and uses the new values.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(folder.files().at("F27612v4.dat"), "1990 " + expected_for(after).dimension + "\n");
  // Guards the check before it: if both orders had the same dimension, a result made from the old
  // text would pass too.
  EXPECT_NE(expected_for(after).dimension, expected_for(before).dimension);
}

// What a run would otherwise pass over in silence: a year that is no whole
// number (a file read with the wrong layout), and a station list with no
// station at all.
TEST(Peryeardim, AFractionalYearAndAnEmptyListAreWarnedOf) {
  ScratchFolder folder;
  folder.write("inform2.dat", "7 0 0\n");
  folder.write("F7v4.m02", station_records({{2.5, year_values(80, 3)}}));
  ProgramRun run = fixture::run_in_folder(Program, folder);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "peryeardim: F7v4.m02: warning: year 2.5 is not a whole number: the file may not hold "
            "its years at position 2; its records are a year run all the same\n" +
                fixture::run_summary("peryeardim", 1, 0, 1));
  // The year is written as it was read, neither rounded nor cut to 2.
  EXPECT_EQ(folder.files().at("F7v4.dat"),
            "2.5 " + expected_for(year_values(80, 3)).dimension + "\n");
  // A fresh folder, so that the files of the first run cannot affect the second. The list exists
  // but holds just a line break: that is a warning with status 0 and an empty console, not an
  // error.
  ScratchFolder empty;
  empty.write("inform2.dat", "\n");
  run = fixture::run_in_folder(Program, empty);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "peryeardim: inform2.dat: warning: no station in the list\n" +
                         fixture::run_summary("peryeardim", 0, 0, 1));
}

}  // namespace
}  // namespace stationdim
