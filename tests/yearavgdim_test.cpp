// yearavgdim end to end: the built program in a fresh folder, its console,
// exit status and every file it leaves, compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "stationdim/number_text.h"
#include "stationdim/program/curve_file.h"
#include "stationdim/version.h"
#include "support/fixtures.h"

namespace stationdim {
namespace {

using fixture::Expected;
using fixture::expected_for;
using fixture::ProgramRun;
using fixture::records_with_means;
using fixture::RunValues;
using fixture::ScratchFolder;
using fixture::straight_line;
using Files = std::map<std::string, std::string>;

// The path comes from the build as a macro, so these tests start the real executable and see only
// what a user would see: exit status, console text and files.
const std::string Program = YEARAVGDIM_PATH;
// Held as a std::string so that the expected outputs below can join it to literals with +.
const std::string Lowered(KmaxMessage);

// A yearly mean is the sum of the run's values in file order, then divided:
// with values that cancel, another order leaves other digits.
TEST(Yearavgdim, AYearlyMeanSumsItsValuesInFileOrder) {
  // Each year holds a, b, c, 0.7 and -0.7, where c is the negative of a + b, taken through
  // 17-digit text. Forward, a + b is rounded once and c then takes it away. Backward, c + b is
  // rounded before a is added, so a small residue can stay. Year 0, for example, has a = 0.1 and b
  // = 0.2.
  std::vector<RunValues> runs;
  std::vector<double> in_order, reversed;
  for (int year = 0; year < 12; ++year) {
    const double a = 0.1 * (year % 5 + 1), b = 0.2 + 0.01 * year;
    const double c = -(*parse_number(format_number(a + b, 17)));
    const std::vector<double> values = {a, b, c, 0.7, -0.7};
    runs.push_back({1900.0 + year, values});
    double forward = 0.0, backward = 0.0;
    for (double v : values) forward += v;
    for (auto v = values.rbegin(); v != values.rend(); ++v) backward += *v;
    in_order.push_back(forward / 5.0);
    reversed.push_back(backward / 5.0);
  }
  // Guards the test itself: if both orders gave the same printed dimension, the check on the
  // summary line below would pass for either order and prove nothing.
  ASSERT_NE(expected_for(in_order).dimension, expected_for(reversed).dimension);
  ScratchFolder folder;
  folder.write("inform2.dat", "7 1 2\n");
  folder.write("F7v4.m02", fixture::station_records(runs));
  ProgramRun run = fixture::run_in_folder(Program, folder);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(folder.files().at("inf_fr_ye.dat"),
            "7  1 2 " + expected_for(in_order).dimension + "\n");
}

// The three stations cover a short series, an absent record file and a long straight line. The
// absent file is no error: the station gets its "reading file" line and nothing else, the status
// stays 0 and the stations after it are still handled.
TEST(Yearavgdim, ThreeStationsWithTheMiddleFileMissing) {
  ScratchFolder folder;
  // The descriptors must come back in the summary in the same form, so the list includes a
  // decimal, a negative number and one in exponent form.
  const std::string list = "27612 55.75 37.62\n1234 50.1 30.2\n99 -12.5 1e-05\n";
  const std::vector<double> short_means = {1, 3, 2, 5, 4, 6};
  folder.write("inform2.dat", list);
  folder.write("F27612v4.m02", records_with_means(short_means));
  folder.write("F99v4.m02", records_with_means(straight_line(60)));
  // A summary left by an earlier run has to be replaced, not appended to, which the comparison of
  // the whole folder below confirms.
  folder.write("inf_fr_ye.dat", "an earlier run's line that must go\n");

  ProgramRun run = fixture::run_in_folder(Program, folder);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The dimension is printed after a newline but with none behind it, so the next station's
  // "reading file" follows 2.26303 on the same line. The message about the lowered limit appears
  // for the series of 6 means and not for that of 60.
  EXPECT_EQ(run.out,
            "reading file F27612v4.m02...\n"
            "writing file inf_fr_ye.dat...\n" +
                Lowered +
                "\n2.26303"
                "reading file F1234v4.m02...\n"
                "reading file F99v4.m02...\n"
                "writing file inf_fr_ye.dat...\n"
                "\n1");
  // Comparing the whole map also catches stray files. The summary has a line for each of the two
  // stations with data, while higuchi.dat holds one curve only, that of station 99, the last one
  // estimated.
  EXPECT_EQ(folder.files(),
            (Files{{"inform2.dat", list},
                   {"F27612v4.m02", records_with_means(short_means)},
                   {"F99v4.m02", records_with_means(straight_line(60))},
                   {"inf_fr_ye.dat", "27612  55.75 37.62 2.26303\n99  -12.5 1e-05 1\n"},
                   {"higuchi.dat", expected_for(straight_line(60)).curve}}));
}

TEST(Yearavgdim, FortyFiveYearRunsLowerKmaxToTwentyOne) {
  ScratchFolder folder;
  std::vector<double> means;
  // The means are a fixed, uneven pattern that repeats every 11 years and lies between 0 and 7.5:
  // j = 1 gives 37 % 11 = 4, so 3, and j = 3 gives 111 % 11 = 1, so 0.75.
  for (int j = 0; j < 45; ++j) means.push_back((j * 37 % 11) * 0.75);
  folder.write("inform2.dat", "27612 55.75 37.62\n");
  folder.write("F27612v4.m02", records_with_means(means));

  ProgramRun run = fixture::run_in_folder(Program, folder);

  Expected expected = expected_for(means);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "reading file F27612v4.m02...\nwriting file inf_fr_ye.dat...\n" + Lowered +
                         "\n" + expected.dimension);
  Files files = folder.files();
  EXPECT_EQ(files.at("inf_fr_ye.dat"), "27612  55.75 37.62 " + expected.dimension + "\n");
  EXPECT_EQ(files.at("higuchi.dat"), expected.curve);
  // The curve file has one line for each interval, so its line count shows the largest interval
  // really used.
  EXPECT_EQ(std::count(files.at("higuchi.dat").begin(), files.at("higuchi.dat").end(), '\n'), 21);
}

TEST(Yearavgdim, MoreThanTwoHundredYearRunsAreAllUsed) {
  ScratchFolder folder;
  std::vector<double> means;
  // The last 50 means are raised by 50, so leaving them out must change the result: j = 199 gives
  // 3, while j = 200 gives 6 + 50 = 56.
  for (int j = 0; j < 250; ++j) means.push_back((j * 37 % 11) * 0.75 + (j >= 200 ? 50 : 0));
  folder.write("inform2.dat", "27612 55.75 37.62\n");
  folder.write("F27612v4.m02", records_with_means(means));

  ProgramRun run = fixture::run_in_folder(Program, folder);

  Expected expected = expected_for(means);
  // Shows that the data can tell the two cases apart: a program that stopped after 200 runs would
  // print another dimension and fail the checks below.
  EXPECT_NE(expected.dimension, expected_for({means.begin(), means.begin() + 200}).dimension);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "reading file F27612v4.m02...\nwriting file inf_fr_ye.dat...\n\n" + expected.dimension);
  EXPECT_EQ(folder.files().at("inf_fr_ye.dat"), "27612  55.75 37.62 " + expected.dimension + "\n");
}

// With no record file for the only station there is no series and no curve. The summary is still
// created, empty, but the old higuchi.dat must keep its content.
TEST(Yearavgdim, RunThatEstimatesNothingLeavesTheCurveFileAlone) {
  ScratchFolder folder;
  folder.write("inform2.dat", "27612 55.75 37.62\n");
  folder.write("higuchi.dat", "1 0.5\n");

  ProgramRun run = fixture::run_in_folder(Program, folder);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "reading file F27612v4.m02...\n");
  EXPECT_EQ(folder.files(), (Files{{"inform2.dat", "27612 55.75 37.62\n"},
                                   {"higuchi.dat", "1 0.5\n"},
                                   {"inf_fr_ye.dat", ""}}));
}

// A value out of range adds nothing to the sum but still counts in the divisor. For 1993 the
// values 5, 5000 and 10 give 15 / 3 = 5; dropping 5000 altogether would give 7.5. The six years
// also just meet the least number of runs an estimate needs.
TEST(Yearavgdim, OutOfRangeValuesCountAsZeroInTheirYearlyMean) {
  ScratchFolder folder;
  folder.write("inform2.dat", "7 1 2\n");
  // The fifth year holds only missing values (-9999), so its mean is 0.
  folder.write("F7v4.m02", fixture::station_records({{1990, {1, 1}},
                                                     {1991, {3, 1000, -1000}},
                                                     {1992, {2}},
                                                     {1993, {5, 5000, 10}},
                                                     {1994, {-9999, -9999}},
                                                     {1995, {6}}}));
  ProgramRun run = fixture::run_in_folder(Program, folder);
  Expected expected = expected_for({1, 1, 2, 5, 0, 6});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(folder.files().at("inf_fr_ye.dat"), "7  1 2 " + expected.dimension + "\n");
}

// Two ways to an undefined dimension: 4 runs, below the 6 needed, and 8 equal means, whose curve
// has length zero. Both are warnings and not errors, so each station still gets a summary line,
// ending in nan, and the status stays 0.
TEST(Yearavgdim, TooFewYearRunsGiveNanAndAWarning) {
  ScratchFolder folder;
  folder.write("inform2.dat", "27612 55.75 37.62\n5 1 1\n");
  folder.write("F27612v4.m02", records_with_means({1, 2, 3, 4}));
  folder.write("F5v4.m02", records_with_means(std::vector<double>(8, 2.5)));

  ProgramRun run = fixture::run_in_folder(Program, folder);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "reading file F27612v4.m02...\nwriting file inf_fr_ye.dat...\n" + Lowered +
                         "\nnanreading file F5v4.m02...\nwriting file inf_fr_ye.dat...\n" +
                         Lowered + "\nnan");
  EXPECT_EQ(
      run.err,
      "yearavgdim: F27612v4.m02: warning: dimension undefined: too few year runs (4, at least "
      "6 needed)\n"
      "yearavgdim: F5v4.m02: warning: dimension undefined: constant series (zero curve "
      "length at interval 1)\n" +
          fixture::run_summary("yearavgdim", 2, 0, 2));
  Files files = folder.files();
  EXPECT_EQ(files.at("inf_fr_ye.dat"), "27612  55.75 37.62 nan\n5  1 1 nan\n");
  // This is the curve of the second station, whose 8 means allow the intervals 1 to 3.
  EXPECT_EQ(files.at("higuchi.dat"), "1 inf\n2 inf\n3 inf\n");
}

// Each case fails while the file is first scanned, so the bad station has no "writing file" line
// and no summary line. Station 99 is still estimated after it, but the exit status becomes 1.
TEST(Yearavgdim, MalformedStationFileIsReportedAndSkipped) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {records_with_means({1, 2}) + "27612 1902 1 1 0 0 0 abc 0 0 0 0 0 0\n",
       "yearavgdim: F27612v4.m02:5: malformed number 'abc'\n"},
      {records_with_means({1, 2}) + "27612 1902 1 1 0 0 0\n",
       "yearavgdim: F27612v4.m02:5: incomplete record: 7 of 14 numbers\n"},
      {"", "yearavgdim: F27612v4.m02: no station records\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ScratchFolder folder;
    folder.write("inform2.dat", "27612 55.75 37.62\n99 1 2\n");
    folder.write("F27612v4.m02", c.text);
    folder.write("F99v4.m02", records_with_means(straight_line(60)));

    ProgramRun run = fixture::run_in_folder(Program, folder);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.error + fixture::run_summary("yearavgdim", 2, 1, 0));
    EXPECT_EQ(run.out,
              "reading file F27612v4.m02...\n"
              "reading file F99v4.m02...\nwriting file inf_fr_ye.dat...\n\n1");
    EXPECT_EQ(folder.files().at("inf_fr_ye.dat"), "99  1 2 1\n");
  }
}

// The file is read twice, and the program must notice when the second reading no longer matches
// the first. Means taken from such a file must not reach the summary.
TEST(Yearavgdim, RecordFileThatChangesBetweenThePassesGivesNoSummaryLine) {
  ScratchFolder folder;
  folder.write("inform2.dat", "27612 55.75 37.62\n");
  folder.write("F27612v4.m02", records_with_means(straight_line(60)));

  ProgramRun run = fixture::run_in_folder(
      Program, folder, fixture::stopped_between_passes("F27612v4.m02", [&](pid_t) {
        folder.write("F27612v4.m02", records_with_means(straight_line(10)));
      }));

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "yearavgdim: F27612v4.m02:21: file changed since the first pass: fewer records\n" +
                fixture::run_summary("yearavgdim", 1, 1, 0));
  // The "writing file" line is there because it is printed once the second pass has begun, before
  // the shortened file is found out.
  EXPECT_EQ(run.out, "reading file F27612v4.m02...\nwriting file inf_fr_ye.dat...\n");
  EXPECT_EQ(folder.files().at("inf_fr_ye.dat"), "");
}

// The list is checked as a whole before any output is opened. A fault in its second line therefore
// stops the run even though the first station is sound and has a good record file.
TEST(Yearavgdim, BadStationListCreatesAndChangesNothing) {
  const struct {
    std::string list;  // empty: no list at all
    std::string error;
  } cases[] = {
      {"", "yearavgdim: cannot open inform2.dat: No such file or directory\n"},
      {"27612 55.75 37.62\n99 1 two\n", "yearavgdim: inform2.dat:2: malformed number 'two'\n"},
      {"27612 55.75 37.62\n99 1\n",
       "yearavgdim: inform2.dat:2: incomplete station entry: 2 of 3 numbers\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ScratchFolder folder;
    // Results of an earlier run are put in place first: a program that opened its outputs before
    // checking the list would empty them, and the comparison at the end would show it.
    Files before{{"inf_fr_ye.dat", "27612  55.75 37.62 1.5\n"},
                 {"higuchi.dat", "1 0.5\n"},
                 {"F27612v4.m02", records_with_means(straight_line(60))}};
    if (!c.list.empty()) before["inform2.dat"] = c.list;
    for (const auto& [name, content] : before) folder.write(name, content);

    ProgramRun run = fixture::run_in_folder(Program, folder);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(folder.files(), before);
  }
}

// None of these calls may start the analysis. The folder holds a valid list and record file, so a
// run that went on by mistake would leave new files behind. An extra argument is an error with
// status 2 even after --help.
TEST(Yearavgdim, CommandLine) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out_start;
    std::string err;
  } cases[] = {
      {{"--help"}, 0, "Usage: yearavgdim [OPTION]...\n", ""},
      {{"--version"}, 0, std::string("yearavgdim ") + SuiteVersion + "\n", ""},
      {{"-x"}, 2, "", "yearavgdim: unrecognized option '-x'\nTry 'yearavgdim --help'.\n"},
      {{"--help", "extra"},
       2,
       "",
       "yearavgdim: unexpected argument 'extra'\nTry 'yearavgdim --help'.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    ScratchFolder folder;
    folder.write("inform2.dat", "99 1 2\n");
    folder.write("F99v4.m02", records_with_means(straight_line(60)));
    Files before = folder.files();

    ProgramRun run = fixture::run_in_folder(Program, folder, c.arguments);

    EXPECT_EQ(run.status, c.status);
    // Only the start of the output is compared, so the rest of the help text can change without
    // touching this test.
    EXPECT_TRUE(run.out.starts_with(c.out_start)) << run.out;
    // Every string starts with the empty string, so the check above says nothing for the error
    // cases. Here they must print nothing at all on standard output.
    if (c.out_start.empty()) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(folder.files(), before);
  }
}

}  // namespace
}  // namespace stationdim
