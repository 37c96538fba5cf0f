// The options of the archive programs end to end: --kmax, --field, the
// missing values and -C change what they say, and a bad option changes
// nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "stationdim/number_text.h"
#include "stationdim/program/curve_file.h"
#include "stationdim/station_records.h"
#include "support/fixtures.h"

namespace stationdim {
namespace {

using fixture::expected_for;
using fixture::path_of;
using fixture::ProgramRun;
using fixture::ScratchFolder;
using Files = std::map<std::string, std::string>;
namespace fs = std::filesystem;

// Put by shown() before the blank line and the dimension wherever expected_for says the largest
// interval was lowered.
const std::string Lowered(KmaxMessage);

// The number at position `p` of record `r`: distinct in every position, some
// of them beyond the value limits; the year, at position 2, changes every 100
// records.
double number_at(int r, int p) {
  // Integer division makes the runs: the 250 records the tests write give 100 records of 1990, 100
  // of 1991 and 50 of 1992.
  if (p == YearColumn) return 1990 + r / 100;
  // At record 0, position 1 holds 101 * -0.75 = -75.75, position 3 holds 303 * 1.5 = 454.5, and
  // position 5 holds 505 * -0.75 + 2000 = 1621.25. As 997 is prime, no value comes twice among the
  // 250 records of one position other than the year's.
  return ((r * 37 + p * 101) % 997) * (p % 3 == 0 ? 1.5 : -0.75) + (p == 5 ? 2000 : 0);
}

// The text of `count` records, RecordWidth numbers to a line. The values of number_at are
// multiples of 0.25 of at most four digits before the point, so their decimal text can hold them
// exactly and the tests may compute their references from number_at itself.
std::string records(int count) {
  std::string text;
  for (int r = 0; r < count; ++r) {
    for (int p = 1; p <= RecordWidth; ++p) {
      text += format_number(number_at(r, p), 17) + (p < RecordWidth ? " " : "\n");
    }
  }
  return text;
}

// The console text of one estimate.
std::string shown(const fixture::Expected& expected) {
  // The line break stands before the dimension and none after it, so the program's next output
  // follows the number directly. Expected outputs of several years or stations are therefore
  // joined without separators.
  return (expected.kmax_lowered ? Lowered : "") + "\n" + expected.dimension;
}

// One run for each position of a record, the year's own included. The reference applies
// analysed_value to the same numbers the file holds, so a run that read a neighbouring position
// would give other dimensions, number_at being different there.
TEST(Options, FieldChoosesTheAnalysedNumberOfARecord) {
  for (int field = 1; field <= RecordWidth; ++field) {
    SCOPED_TRACE(field);
    ScratchFolder folder;
    folder.write("inform2.dat", "27612 55.75 37.62\n");
    folder.write("F27612v4.m02", records(250));
    std::vector<std::vector<double>> years(3);
    // Splits the records as number_at does with its year, r / 100, so years[0] is 1990 with 100
    // values and years[2] is 1992 with the remaining 50.
    for (int r = 0; r < 250; ++r) years[r / 100].push_back(analysed_value(number_at(r, field)));

    ProgramRun run =
        fixture::run_in_folder(PERYEARDIM_PATH, folder, {"--field=" + std::to_string(field)});

    // On the console the two file messages come once per station, then one estimate per year in
    // the order of the records. The station's .dat file gets the same dimensions, each on a line
    // after its year.
    std::string out = "reading file F27612v4.m02...\nwriting file F27612v4.dat...\n";
    std::string lines;
    for (std::size_t y = 0; y < years.size(); ++y) {
      out += shown(expected_for(years[y]));
      lines += std::to_string(1990 + y) + " " + expected_for(years[y]).dimension + "\n";
    }
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(folder.files().at("F27612v4.dat"), lines);
  }
}

// Runs yearavgdim on one station whose yearly means are known and compares the console text and
// the whole curve file with the reference for the same kmax.
TEST(Options, KmaxSetsTheLargestInterval) {
  const std::vector<double> means = {1,  3,  2,  5,  4,  6,  8,  7,  9,  12, 10, 11, 15, 13, 14, 18,
                                     16, 17, 21, 19, 20, 24, 22, 23, 27, 25, 26, 30, 28, 29, 33, 31,
                                     32, 36, 34, 35, 39, 37, 38, 42, 40, 41, 45, 43, 44, 48, 46, 47,
                                     51, 49, 50, 54, 52, 53, 57, 55, 56, 60, 58, 59, 63, 61};
  // 2 is the smallest value the option accepts, and 30 is the value that 60 is lowered to: the
  // last two runs differ by the message alone if the lowering works.
  for (const int kmax : {2, 10, 30, 60}) {
    SCOPED_TRACE(kmax);
    ScratchFolder folder;
    folder.write("inform2.dat", "27612 55.75 37.62\n");
    folder.write("F27612v4.m02", fixture::records_with_means(means));
    // The run with kmax 2 gives the value as an argument of its own, the others after an equals
    // sign, so both spellings are covered.
    const std::vector<std::string> arguments =
        kmax == 2 ? std::vector<std::string>{"--kmax", "2"}
                  : std::vector<std::string>{"--kmax=" + std::to_string(kmax)};

    ProgramRun run = fixture::run_in_folder(YEARAVGDIM_PATH, folder, arguments);

    // 62 means: kmax 60 is lowered to 30, as for any short series.
    const fixture::Expected expected = expected_for(means, kmax);
    // Checks the reference before it is used: shown() builds the expected message from this flag,
    // so a reference that lowered kmax at 10 or 30 would move the expectation along with it.
    EXPECT_EQ(expected.kmax_lowered, kmax == 60);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "reading file F27612v4.m02...\nwriting file inf_fr_ye.dat...\n" + shown(expected));
    EXPECT_EQ(folder.files().at("higuchi.dat"), expected.curve);
  }
}

// One station of three year runs with missing values of several kinds: a
// code (-99.9), the limits' outside (1500, -9999) and NaN.
const std::vector<fixture::RunValues> MissingRuns = {
    {1990, {1, 3, -99.9, 2, 5, 4, 6, 1500, 8, 7, 9, 12, 10, 11}},
    {1991, {-9999, -9999, -9999, -9999, 3, 5, -9999, -9999, -9999, -9999}},
    {1992, {-99.9, -9999, 1500, std::nan("")}},
};

// Runs the three years of MissingRuns under each set of options and checks the console, the
// warnings, the per-year file and the curve. A missing value becomes 0 by default, disappears with
// --drop-missing, and stays as a NaN in its place with --gaps.
TEST(Options, MissingValuesByCodeLimitDropGapsAndCompleteness) {
  constexpr double Gap = std::numeric_limits<double>::quiet_NaN();
  using Series = std::vector<std::vector<double>>;  // what each run estimates; none: no estimate
  // Each series is written as the estimator should receive it. With --min-valid=80, 1990 has 13
  // valid values of 14, about 93%, and is estimated; 1991 has 2 of 10 and 1992 has 1 of 4, so both
  // stay empty. Codes add up over a repeated --missing: 5 and -99.9 from the first and 3 from the
  // second leave 1991, whose other values lie beyond the limit, with nothing.
  const struct {
    std::vector<std::string> arguments;
    Series series;
    std::vector<std::string> warnings;  // after "peryeardim: F99v4.m02: warning: year "
  } cases[] = {
      // Beyond the limit counts as 0, as always; -99.9 is a value.
      {{},
       {{1, 3, -99.9, 2, 5, 4, 6, 0, 8, 7, 9, 12, 10, 11},
        {0, 0, 0, 0, 3, 5, 0, 0, 0, 0},
        {-99.9, 0, 0, 0}},
       {"1992: dimension undefined: too few records (4, at least 6 needed)"}},
      {{"--missing=-99.9"},
       {{1, 3, 0, 2, 5, 4, 6, 0, 8, 7, 9, 12, 10, 11},
        {0, 0, 0, 0, 3, 5, 0, 0, 0, 0},
        {0, 0, 0, 0}},
       {"1992: dimension undefined: too few records (4, at least 6 needed)"}},
      {{"--missing=-99.9", "--drop-missing"},
       {{1, 3, 2, 5, 4, 6, 8, 7, 9, 12, 10, 11}, {3, 5}, {}},
       {"1991: dimension undefined: too few records (2, at least 6 needed)",
        "1992: no estimate: no valid value"}},
      {{"--missing=5,-99.9", "--missing=3", "--drop-missing"},
       {{1, 2, 4, 6, 8, 7, 9, 12, 10, 11}, {}, {}},
       {"1991: no estimate: no valid value", "1992: no estimate: no valid value"}},
      {{"--min-valid=80"},
       {{1, 3, -99.9, 2, 5, 4, 6, 0, 8, 7, 9, 12, 10, 11}, {}, {}},
       {"1991: no estimate: only 2 of 10 values valid, fewer than 80%",
        "1992: no estimate: only 1 of 4 values valid, fewer than 80%"}},
      {{"--limit=inf", "--missing=-9999,-99.9", "--drop-missing", "--min-valid=30"},
       {{1, 3, 2, 5, 4, 6, 1500, 8, 7, 9, 12, 10, 11}, {}, {}},
       {"1991: no estimate: only 2 of 10 values valid, fewer than 30%",
        "1992: no estimate: only 1 of 4 values valid, fewer than 30%"}},
      {{"--limit=2000", "--drop-missing"},
       {{1, 3, -99.9, 2, 5, 4, 6, 1500, 8, 7, 9, 12, 10, 11}, {3, 5}, {-99.9, 1500}},
       {"1991: dimension undefined: too few records (2, at least 6 needed)",
        "1992: dimension undefined: too few records (2, at least 6 needed)"}},
      // Gaps keep their places: 1991's two valid values are neighbours, so
      // interval 2 has no pair of them.
      {{"--missing=-99.9", "--gaps"},
       {{1, 3, Gap, 2, 5, 4, 6, Gap, 8, 7, 9, 12, 10, 11},
        {Gap, Gap, Gap, Gap, 3, 5, Gap, Gap, Gap, Gap},
        {}},
       {"1991: dimension undefined: no pair of valid samples at interval 2 (8 of 10 missing)",
        "1992: no estimate: no valid value"}},
      {{"--gaps"},
       {{1, 3, -99.9, 2, 5, 4, 6, Gap, 8, 7, 9, 12, 10, 11},
        {Gap, Gap, Gap, Gap, 3, 5, Gap, Gap, Gap, Gap},
        {-99.9, Gap, Gap, Gap}},
       {"1991: dimension undefined: no pair of valid samples at interval 2 (8 of 10 missing)",
        "1992: dimension undefined: too few records (4, at least 6 needed)"}},
      {{"--gaps", "--min-valid=80"},
       {{1, 3, -99.9, 2, 5, 4, 6, Gap, 8, 7, 9, 12, 10, 11}, {}, {}},
       {"1991: no estimate: only 2 of 10 values valid, fewer than 80%",
        "1992: no estimate: only 1 of 4 values valid, fewer than 80%"}},
  };
  for (const auto& c : cases) {
    std::string trace;
    // The trace names the options of a failing case; it is empty for the first case, which runs
    // with the defaults.
    for (const std::string& argument : c.arguments) trace += argument + " ";
    SCOPED_TRACE(trace);
    ScratchFolder folder;
    folder.write("inform2.dat", "99 1 2\n");
    folder.write("F99v4.m02", fixture::station_records(MissingRuns));

    ProgramRun run = fixture::run_in_folder(PERYEARDIM_PATH, folder, c.arguments);

    std::string out = "reading file F99v4.m02...\nwriting file F99v4.dat...\n";
    std::string dimensions, err, curve;
    // Entry r of the case's series belongs to run r of MissingRuns, so a case must list all three
    // years, with an empty series for one that gets no estimate.
    for (std::size_t r = 0; r < c.series.size(); ++r) {
      const double year = MissingRuns[r].year;
      // A year without an estimate still takes its place in both outputs as nan, so the lines of
      // the per-year file stay one to a year. `curve` is left as it is, because no curve is
      // computed for such a year.
      if (c.series[r].empty()) {
        out += "\nnan";
        dimensions += format_number(year) + " nan\n";
        continue;
      }
      const fixture::Expected expected = expected_for(c.series[r]);
      out += shown(expected);
      dimensions += format_number(year) + " " + expected.dimension + "\n";
      // Each estimate replaces higuchi.dat, so the last year that had one decides what the file
      // holds at the end. With --min-valid=80 that is 1990, the two later years having no
      // estimate.
      curve = expected.curve;
    }
    // The warnings come in the order of the years, each with the program, the file and the year in
    // front.
    for (const std::string& warning : c.warnings) {
      err += "peryeardim: F99v4.m02: warning: year " + warning + "\n";
    }
    // The end-of-run line counts one station, no failure and the case's warnings. Every case here
    // has at least one warning; a run with nothing to report leaves standard error empty, as the
    // test of the WMO rule checks.
    err += fixture::run_summary("peryeardim", 1, 0, static_cast<int>(c.warnings.size()));
    // Undefined dimensions and left out years are warnings: they do not change the exit status.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(folder.files().at("F99v4.dat"), dimensions);
    EXPECT_EQ(folder.files().at("higuchi.dat"), curve);
  }
}

// Values in other units (pressure in hPa) lie beyond the limit at many
// numbers, where a missing code is one: only the first is pointed out.
TEST(Options, AYearMostlyBeyondTheLimitIsPointedOut) {
  // Three years of 20 values: `pressure` starts at 1000.5 and stays above the limit of 1000
  // throughout, `code` is one repeated missing code, and `half` has values on both sides of the
  // limit.
  std::vector<double> pressure, code(20, -9999), half;
  for (int day = 0; day < 20; ++day) pressure.push_back(1000.5 + day % 7 + day * 0.25);
  // Even days lie beyond the limit and odd days within it, 10 of 20. Exactly half is not enough
  // for the hint about units, so 1992 adds nothing to the expected messages.
  for (int day = 0; day < 20; ++day) half.push_back(day % 2 == 0 ? 1001.0 + day : 5.0 + day);
  ScratchFolder folder;
  folder.write("inform2.dat", "99 1 2\n");
  folder.write("F99v4.m02",
               fixture::station_records({{1990, pressure}, {1991, code}, {1992, half}}));
  ProgramRun run = fixture::run_in_folder(PERYEARDIM_PATH, folder);
  EXPECT_EQ(run.status, 0);
  // By default values beyond the limit count as 0, so 1990 and 1991 both become constant series
  // and have no dimension. 1990 has the hint as well, which makes three warnings in the end-of-run
  // line.
  EXPECT_EQ(run.err,
            "peryeardim: F99v4.m02: warning: year 1990: 20 of 20 values lie beyond the limit of "
            "1000 and are not one missing code: values in other units need --limit\n"
            "peryeardim: F99v4.m02: warning: year 1990: dimension undefined: constant series "
            "(zero curve length at interval 1)\n"
            "peryeardim: F99v4.m02: warning: year 1991: dimension undefined: constant series "
            "(zero curve length at interval 1)\n" +
                fixture::run_summary("peryeardim", 1, 0, 3));
  // Without a limit the pressures are analysed as they stand. The code -9999 must now be named, or
  // it would count as a value; it still becomes 0, as neither --drop-missing nor --gaps is given,
  // so 1991 remains constant.
  run = fixture::run_in_folder(PERYEARDIM_PATH, folder, {"--limit=inf", "--missing=-9999"});
  EXPECT_EQ(run.err,
            "peryeardim: F99v4.m02: warning: year 1991: dimension undefined: constant "
            "series (zero curve length at interval 1)\n" +
                fixture::run_summary("peryeardim", 1, 0, 1));
  EXPECT_EQ(folder.files().at("F99v4.dat"), "1990 " + expected_for(pressure).dimension +
                                                "\n1991 nan\n1992 " + expected_for(half).dimension +
                                                "\n");
}

// A daily record of `year`: every day of the Gregorian calendar, its value
// `value_of(month, day)`.
std::string daily_records(int year, const std::function<std::string(int, int)>& value_of) {
  constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::string text;
  for (int month = 1; month <= 12; ++month) {
    // 1990 % 4 is 2, so February has 28 days in the test below, and its case of 30 February is a
    // date that this loop does not make by itself.
    const int days = Days[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
    for (int day = 1; day <= days; ++day) {
      const std::string value = value_of(month, day);
      if (value.empty()) continue;  // no record for the day
      // Fourteen numbers to a record: the station, year, month and day, three zeros, the value at
      // position 8, and six zeros. The test gives no --field, so the value has to stand at the
      // position analysed by default.
      text += "7 " + std::to_string(year) + " " + std::to_string(month) + " " +
              std::to_string(day) + " 0 0 0 " + value + " 0 0 0 0 0 0\n";
    }
  }
  return text;
}

// Each case takes a complete year of daily records and changes some days of one month, then
// expects either an estimate without any message or no estimate and a warning that names the month
// and the reason.
TEST(Options, MinValidWmoAppliesTheRuleOfTheWmoGuidesMonthByMonth) {
  // Values from 0 to 22, well within the limit. As 23 is prime, two days in a row never have the
  // same value, so a year that passes the rule is not a constant series.
  auto value = [](int month, int day) { return std::to_string((month * 37 + day * 11) % 23); };
  // In March, d % 3 == 0 takes the days 3, 6, ... 30, ten in all, and adding the 31st makes eleven
  // without five in a row. The days 10 to 14 of July and 20 to 24 of August are exactly five in a
  // row, so each limit is tried at its edge.
  const struct {
    std::function<std::string(int, int)> value_of;
    std::string warning;  // empty: the year passes
  } cases[] = {
      {value, ""},
      // Ten days missing, never five in a row, pass; eleven fail.
      {[&](int m, int d) { return m == 3 && d % 3 == 0 ? "-9999" : value(m, d); }, ""},
      {[&](int m, int d) { return m == 3 && (d % 3 == 0 || d == 31) ? "-9999" : value(m, d); },
       "month 3 of 1990 fails the WMO rule: 11 days missing"},
      {[&](int m, int d) { return m == 7 && d >= 10 && d < 15 ? "nan" : value(m, d); },
       "month 7 of 1990 fails the WMO rule: 5 days in a row missing"},
      // A day without a record is missing as a missing value is.
      {[&](int m, int d) { return m == 8 && d >= 20 && d < 25 ? "" : value(m, d); },
       "month 8 of 1990 fails the WMO rule: 5 days in a row missing"},
      {[&](int m, int d) { return m == 11 ? "" : value(m, d); }, "month 11 of 1990 has no record"},
      // A record of 30 February after that of the 28th.
      {[&](int m, int d) {
         // The value carries a line break: it completes the record of the 28th with the value 5
         // and six zeros, then begins a record of day 30. daily_records adds its own six zeros
         // after that, so both lines have fourteen numbers and the date alone is at fault.
         return m == 2 && d == 28 ? "5 0 0 0 0 0 0\n7 1990 2 30 0 0 0 5" : value(m, d);
       },
       "month 2, day 30 is not a date of 1990"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    ScratchFolder folder;
    folder.write("inform2.dat", "7 1 2\n");
    folder.write("F7v4.m02", daily_records(1990, c.value_of));
    ProgramRun run = fixture::run_in_folder(PERYEARDIM_PATH, folder, {"--min-valid=wmo"});
    EXPECT_EQ(run.status, 0);
    // A year that passes is silent, without even an end-of-run line, and has a dimension. One that
    // fails is written as nan with its reason, and the run still ends with status 0.
    if (c.warning.empty()) {
      EXPECT_EQ(run.err, "");
      EXPECT_NE(folder.files().at("F7v4.dat"), "1990 nan\n");
    } else {
      EXPECT_EQ(run.err, "peryeardim: F7v4.m02: warning: year 1990: no estimate: " + c.warning +
                             "\n" + fixture::run_summary("peryeardim", 1, 0, 1));
      EXPECT_EQ(folder.files().at("F7v4.dat"), "1990 nan\n");
    }
  }
}

// A year without an estimate is left out of the series of yearly means, or
// with --gaps keeps its place in it as a gap; a year's mean is that of its
// valid values either way.
TEST(Options, YearsWithoutAnEstimateInTheYearlyMeans) {
  const double Gap = std::numeric_limits<double>::quiet_NaN();
  // The two options share the series' values and differ in the words of the two warnings and in
  // whether a year without a mean keeps its place.
  const struct {
    std::string option;
    std::string said;  // of a year without an estimate
    std::string none;  // of a station without a mean
  } cases[] = {{"--drop-missing", "left out of the yearly means", "every year run was left out"},
               {"--gaps", "a gap in the yearly means", "every year run is a gap"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    ScratchFolder folder;
    folder.write("inform2.dat", "99 1 2\n98 3 4\n");
    std::vector<fixture::RunValues> runs;
    for (int year = 0; year < 12; ++year) {
      // Year 3 is {4.5, -9999, 1}: the middle value lies beyond the default limit and is missing,
      // so the mean is (4.5 + 1) / 2 = 2.75. Dividing by all three values would give another
      // result.
      runs.push_back({1950.0 + year, {year * 1.5, -9999, std::fmod(year * 7.0, 5.0)}});
    }
    // 1954 loses its other two values as well, so a year without a mean lies inside the series,
    // where leaving it out and keeping a gap give series of different length, 11 and 12.
    runs[4].values = {-9999, -9999, -9999};
    folder.write("F99v4.m02", fixture::station_records(runs));
    // Station 98 has no valid value in either year, -9999 and 1e6 both being beyond the limit, so
    // it has no series at all. It comes second so that its effect on the files of station 99 can
    // be seen.
    folder.write("F98v4.m02", fixture::station_records({{1990, {-9999, -9999}}, {1991, {1e6}}}));

    ProgramRun run = fixture::run_in_folder(YEARAVGDIM_PATH, folder, {c.option});

    std::vector<double> means;
    for (const fixture::RunValues& r : runs) {
      // No other year starts with -9999, as the first value is otherwise year * 1.5; the test
      // finds 1954 by it.
      if (r.values[0] != -9999) {
        means.push_back((r.values[0] + r.values[2]) / 2);
      } else if (c.option == "--gaps") {
        means.push_back(Gap);
      }
    }
    const fixture::Expected expected = expected_for(means);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "reading file F99v4.m02...\nwriting file inf_fr_ye.dat...\n" +
                           shown(expected) +
                           "reading file F98v4.m02...\nwriting file inf_fr_ye.dat...\n\nnan");
    // One warning for 1954 of station 99, one for each of the two years of station 98 and one for
    // that station as a whole: the four counted in the end-of-run line.
    std::string err;
    for (const char* year : {"F99v4.m02: warning: year 1954", "F98v4.m02: warning: year 1990",
                             "F98v4.m02: warning: year 1991"}) {
      err += "yearavgdim: " + std::string(year) + ": " + c.said + ": no valid value\n";
    }
    EXPECT_EQ(run.err, err + "yearavgdim: F98v4.m02: warning: no yearly mean: " + c.none + "\n" +
                           fixture::run_summary("yearavgdim", 2, 0, 4));
    // Both stations share one results file, a line each in list order with the rest of the list's
    // line kept; a station without a mean gets nan there.
    EXPECT_EQ(folder.files().at("inf_fr_ye.dat"),
              "99  1 2 " + expected.dimension + "\n98  3 4 nan\n");
    // Station 98 computes no curve, so higuchi.dat still holds the one of station 99.
    EXPECT_EQ(folder.files().at("higuchi.dat"), expected.curve);
  }
}

// Runs each program inside a folder and then from the folder above it with -C, and expects the
// same status and messages, so the directory given must not show in the output.
TEST(Options, DirectoryIsWhereTheRunWorks) {
  ScratchFolder top;
  std::filesystem::create_directory(top.path() + "/archive");
  ScratchFolder reference;
  // `reference` and archive/ start with the same two files. Results stay in both from one program
  // to the next, so a program that reads what an earlier one wrote finds it in either place.
  for (const std::string name : {"inform2.dat", "F99v4.m02"}) {
    const std::string content = name == "inform2.dat" ? "99 1 2\n" : records(250);
    reference.write(name, content);
    std::filesystem::copy_file(reference.path() + "/" + name, top.path() + "/archive/" + name);
  }
  for (const auto& [name, path] : fixture::Programs) {
    SCOPED_TRACE(name);
    ProgramRun here = fixture::run_in_folder(path, reference);
    // A relative and an absolute path, each with three spellings of the option, make six runs for
    // each program.
    for (const std::string& directory : {std::string("archive"), top.path() + "/archive"}) {
      for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-C", directory},
                                                        {"-C" + directory},
                                                        {"--directory=" + directory}}) {
        ProgramRun there = fixture::run_in_folder(path, top, arguments);
        EXPECT_EQ(there.status, here.status);
        EXPECT_EQ(there.out, here.out);
        EXPECT_EQ(there.err, here.err);
      }
    }
    // Nothing may be written beside archive/, in the folder the programs were started from.
    // files() does not list what lies inside archive/, or this could not be empty.
    EXPECT_EQ(top.files(), Files{});
  }
  ScratchFolder empty;
  ProgramRun run = fixture::run_in_folder(DIMSUMMARY_PATH, empty, {"-C", "nowhere"});
  // A directory that cannot be entered ends with status 1, as a failed run does, and not with the
  // 2 of a usage error.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "dimsummary: cannot enter nowhere: No such file or directory\n");
  EXPECT_EQ(run.out, "");
}

// The regular files of a folder below `folder`.
Files files_in(const ScratchFolder& folder, const std::string& below) {
  Files out;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path() + "/" + below)) {
    // The key is the bare file name, so that the map can be compared with ScratchFolder::files()
    // of a folder that holds the same files directly.
    out[entry.path().filename().string()] = fixture::read_file(entry.path().string());
  }
  return out;
}

TEST(Options, OutputPutsTheResultsInAFolderOfTheirOwn) {
  // The pipeline in one folder, and again with its results in out/, from the
  // archive itself and from above it with -C.
  const auto archive = [](const ScratchFolder& folder, const std::string& at) {
    // Station 97 is listed but gets no record file, so the comparison also covers the message and
    // status of a station that fails.
    folder.write(at + "inform2.dat", "99 1 2\n98 3 4\n97 5 6\n");
    folder.write(at + "F99v4.m02", records(250));
    folder.write(at + "F98v4.m02", fixture::station_records(MissingRuns));
  };
  // The order matters: dimsummary reads the per-year files that peryeardim writes, so it has to
  // find them in the results folder when -o is given.
  const std::vector<std::string> pipeline = {"peryeardim", "dimsummary", "yearavgdim"};
  ScratchFolder reference;
  archive(reference, "");
  std::vector<ProgramRun> expected;
  for (const std::string& program : pipeline) {
    expected.push_back(fixture::run_in_folder(path_of(program), reference));
  }
  // What the three programs wrote is all that the folder holds now without the three input files.
  // The loop takes just the names from its map; the contents there are not used.
  Files results = reference.files();
  for (const auto& [name, content] :
       Files{{"inform2.dat", ""}, {"F99v4.m02", ""}, {"F98v4.m02", ""}}) {
    results.erase(name);
  }
  for (const std::vector<std::string>& where : {std::vector<std::string>{"-o", "out"},
                                                {"--output=out/"},
                                                {"-C", "archive", "-o", "out"},
                                                {"-Carchive", "-oout"}}) {
    SCOPED_TRACE(where.back());
    ScratchFolder top;
    // Both "-C" and "-Carchive" start with -C; the archive then lies one level below the folder
    // the programs start in, and out/ lies within the archive, since -o counts from the directory
    // that -C enters.
    const std::string at = where.front().starts_with("-C") ? "archive/" : "";
    // The folder is made beforehand because the programs do not create it, as the run with
    // "nowhere" at the end shows.
    std::filesystem::create_directories(top.path() + "/" + at + "out");
    archive(top, at);
    const ScratchFolder& folder = top;
    const Files before = at.empty() ? folder.files() : files_in(folder, "archive");
    for (std::size_t i = 0; i < pipeline.size(); ++i) {
      ProgramRun run = fixture::run_in_folder(path_of(pipeline[i]), folder, where);
      EXPECT_EQ(run.status, expected[i].status);
      EXPECT_EQ(run.out, expected[i].out);
      // The messages equal those of the run without -o, so they name the files without the results
      // folder.
      EXPECT_EQ(run.err, expected[i].err);
    }
    // With -o the archive itself must stay as it was: no result may land beside the inputs.
    EXPECT_EQ(at.empty() ? folder.files() : files_in(folder, "archive"), before);
    EXPECT_EQ(files_in(folder, at + "out"), results);
  }
  ScratchFolder empty;
  archive(empty, "");
  ProgramRun run = fixture::run_in_folder(PERYEARDIM_PATH, empty, {"-o", "nowhere"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "peryeardim: cannot open results folder nowhere: No such file or directory\n");
  EXPECT_EQ(run.out, "");
}

// What `program` writes to its standard error when that is a terminal (a
// pseudo-terminal here) and its standard output a file.
// With `stop_at`, the program stops itself before the second pass of that
// station file, and is then ended by SIGINT, as by Ctrl-C.
std::string on_a_terminal(const std::string& program, const ScratchFolder& folder,
                          const std::vector<std::string>& arguments,
                          const std::string& stop_at = "") {
  // O_NOCTTY keeps the new terminal from becoming the test's own controlling terminal. The test
  // holds the master side and reads there what the program writes to the slave side.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  // The slave side cannot be opened before grantpt and unlockpt. Where there is no pseudo-terminal
  // the text returned fails the caller's comparisons with a readable reason.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no pseudo-terminal";
  // ptsname returns a pointer to storage that a later call may overwrite, so the name is copied at
  // once, before the fork.
  const std::string slave = ptsname(master);
  (void)std::fflush(nullptr);  // the test's own output is not the program's
  const pid_t child = fork();
  if (child == 0) {
    // Not its controlling terminal: the end of a session leader would hang
    // the terminal up, and drop the output not read yet.
    const int terminal = open(slave.c_str(), O_RDWR | O_NOCTTY);
    const int out = open((folder.path() + "/.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child leaves by _exit on every path, so it never returns into the test and does not run
    // the destructors that the parent's objects still need, those of the scratch folders among
    // them.
    if (terminal < 0 || out < 0 || chdir(folder.path().c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(terminal, 2);
    // The pointers refer to the strings of `program` and `arguments`, which live until the program
    // takes over. The casts are there because execv wants char* without const.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    if (!stop_at.empty()) {
      // Stopped between the passes over that file, in process on a disk that stops there.
      fixture::StopDisk disk(fixture::Step::BetweenPasses, stop_at);
      const int status = fixture::run_in_process(program, argv, disk);
      (void)std::fflush(nullptr);
      _exit(status);
    }
    // execv returns only when it failed, so the next line is reached just then.
    execv(argv.front(), argv.data());
    _exit(127);
  }
  int status = 0;
  // WUNTRACED makes waitpid return when the child stops and not just when it ends. SIGINT sent to
  // a stopped process stays pending until SIGCONT wakes it, so the signal arrives exactly between
  // the two passes, whatever the speed of the machine.
  if (!stop_at.empty() && waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status)) {
    kill(child, SIGINT);
    kill(child, SIGCONT);
  }
  std::string said;
  char buffer[4096];
  // The parent never opens the slave side, so once the child is gone no one holds it and read
  // gives 0 or, on Linux, an error. Either ends the loop.
  for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(got));
  // The child is waited for after its output is read: the other way round, a program that fills
  // the terminal's buffer would block in its write while the test waits for its end.
  waitpid(child, &status, 0);
  close(master);
  // Removes the file that took standard output, so the folder keeps no trace of the helper for the
  // next run in it.
  std::filesystem::remove(folder.path() + "/.out");
  return said;
}

TEST(Options, AProgressLineOnATerminalAndNowhereElse) {
  ScratchFolder folder;
  std::string list;
  for (int station = 1; station <= 40; ++station) {
    list += std::to_string(station) + " 1 2\n";
    // Station 5 is in the list without a file, which brings one error line into the middle of the
    // progress lines.
    if (station != 5) folder.write("F" + std::to_string(station) + "v4.m02", records(120));
  }
  folder.write("inform2.dat", list);
  // The terminal turns each line feed into a carriage return and a line feed, hence the \r\n in
  // the texts expected here. \r\x1b[K returns to the start of the line and erases it. The time
  // left is compared up to "0:0" because its last digit depends on the machine.
  const std::string said = on_a_terminal(PERYEARDIM_PATH, folder, {});
  // The first station's line at least; an error line clears the line first;
  // the last clears it, after which comes the end-of-run line.
  EXPECT_NE(said.find("\rperyeardim: 1 of 40 stations, F1v4.m02, 0:00 elapsed, about 0:0"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("\r\x1b[Kperyeardim: cannot open F5v4.m02: No such file or directory\r\n"),
            std::string::npos)
      << said;
  EXPECT_TRUE(said.ends_with("peryeardim: 40 stations, 1 failed, 0 warnings\r\n")) << said;
  // Every progress line is cleared before the run ends.
  EXPECT_LT(said.rfind(" left\x1b[K"), said.rfind("\r\x1b[K")) << said;
  // Ended by a signal (Ctrl-C), the run clears its progress line too.
  ScratchFolder whole;
  list.clear();
  for (int station = 1; station <= 30; ++station) {
    list += std::to_string(station) + " 1 2\n";
    whole.write("F" + std::to_string(station) + "v4.m02", records(120));
  }
  whole.write("inform2.dat", list);
  // All thirty files exist here, so no error line clears the progress line on the way. The run is
  // held in station 20 and ended there, with progress on the screen.
  const std::string stopped = on_a_terminal(PERYEARDIM_PATH, whole, {}, "F20v4.m02");
  EXPECT_TRUE(stopped.starts_with("\rperyeardim: 1 of 30 stations")) << stopped;
  // The output ends with the clearing itself: an interrupted run writes no end-of-run line.
  EXPECT_TRUE(stopped.ends_with(" left\x1b[K\r\x1b[K")) << stopped;
  EXPECT_EQ(on_a_terminal(PERYEARDIM_PATH, folder, {"--no-progress"}),
            "peryeardim: cannot open F5v4.m02: No such file or directory\r\n"
            "peryeardim: 40 stations, 1 failed, 0 warnings\r\n");
  // Not on a file, whatever standard output is.
  ProgramRun run = fixture::run_in_folder(PERYEARDIM_PATH, folder);
  // Here standard error is not a terminal: the lines end in a plain \n, and neither progress nor
  // erase codes may appear.
  EXPECT_EQ(run.err, "peryeardim: cannot open F5v4.m02: No such file or directory\n" +
                         fixture::run_summary("peryeardim", 40, 1, 0));
}

// Each case gives one bad command line to a program in a folder where it could do its work, and
// expects the usage message and an unchanged folder.
TEST(Options, BadOptionsAreUsageErrorsAndChangeNothing) {
  // The numbers lie just outside the accepted ranges where there is one: 1 and 10001 for 2 to
  // 10000, 0 and 15 for 1 to 14, 101 for 0 to 100. In the last case "--" ends the options, so what
  // follows it is an argument even though it looks like one.
  const struct {
    std::string program;
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {"yearavgdim",
       {"--kmax=1"},
       "invalid value '1' for --kmax: an integer from 2 to 10000 is wanted"},
      {"peryeardim",
       {"--kmax=10001"},
       "invalid value '10001' for --kmax: an integer from 2 to 10000 is wanted"},
      {"peryeardim",
       {"--kmax=3.5"},
       "invalid value '3.5' for --kmax: an integer from 2 to 10000 is wanted"},
      {"yearavgdim",
       {"--kmax="},
       "invalid value '' for --kmax: an integer from 2 to 10000 is wanted"},
      {"yearavgdim", {"--kmax"}, "option '--kmax' needs a value"},
      {"peryeardim",
       {"--field=0"},
       "invalid value '0' for --field: an integer from 1 to 14 is wanted"},
      {"peryeardim",
       {"--field", "15"},
       "invalid value '15' for --field: an integer from 1 to 14 is wanted"},
      {"yearavgdim",
       {"--field=x"},
       "invalid value 'x' for --field: an integer from 1 to 14 is wanted"},
      {"peryeardim",
       {"--missing=1,,2"},
       "invalid value '1,,2' for --missing: numbers separated by commas are wanted"},
      {"yearavgdim",
       {"--min-valid=101"},
       "invalid value '101' for --min-valid: a percentage from 0 to 100, or wmo, is wanted"},
      {"peryeardim",
       {"--limit=-1"},
       "invalid value '-1' for --limit: a number of at least 0, or inf, is wanted"},
      {"peryeardim", {"--drop-missing=yes"}, "option '--drop-missing' takes no value"},
      {"yearavgdim",
       {"--gaps", "--drop-missing"},
       "options '--gaps' and '--drop-missing' exclude each other: a missing value either keeps "
       "its place or is left out"},
      {"dimsummary", {"--gaps"}, "unrecognized option '--gaps'"},
      {"dimsummary", {"--drop-missing"}, "unrecognized option '--drop-missing'"},
      {"dimsummary", {"--kmax=10"}, "unrecognized option '--kmax'"},
      {"dimsummary", {"-C"}, "option '-C' needs a value"},
      {"yearavgdim", {"--output="}, "invalid value '' for --output: a folder is wanted"},
      {"yearavgdim", {"--curve"}, "unrecognized option '--curve'"},
      {"peryeardim", {"--help=1"}, "option '--help' takes no value"},
      {"peryeardim", {"-x"}, "unrecognized option '-x'"},
      {"dimsummary", {"stations.dat"}, "unexpected argument 'stations.dat'"},
      {"yearavgdim", {"--kmax=5", "--", "--kmax=6"}, "unexpected argument '--kmax=6'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ScratchFolder folder;
    folder.write("inform2.dat", "99 1 2\n");
    folder.write("F99v4.m02", records(250));
    // Taken before the run and compared by name and content after it, so a result written before
    // the option was rejected would show.
    const Files before = folder.files();
    std::string path;
    for (const fixture::Program& program : fixture::Programs) {
      if (program.name == c.program) path = program.path;
    }

    ProgramRun run = fixture::run_in_folder(path, folder, c.arguments);

    // 2 is the status of a usage error; a run that started and failed ends with 1.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.program + ": " + c.error + "\nTry '" + c.program + " --help'.\n");
    EXPECT_EQ(folder.files(), before);
  }
}

// --table adds one CSV of the whole run, a row per station and year in list
// order, with each station's own id from stations.csv, and changes nothing
// else.
TEST(Options, TableHoldsEveryYearOfTheRunWithItsFit) {
  // The id of station 98 contains quotes, doubled in the CSV, and the name of station 99 contains
  // a comma: reading the file by splitting at commas would shift the columns. Station 97 is
  // missing from stations.csv, and its record has three numbers instead of fourteen.
  auto prepare = [](const ScratchFolder& folder) {
    folder.write("inform2.dat", "99 1 2\n98 3 4\n97 5 6\n");
    folder.write("stations.csv",
                 "number,id,name,latitude,longitude,elevation,element,unit\n"
                 "99,XX000000099,\"NORTH, HILL\",1,2,,TMAX,degrees C\n"
                 "98,\"ID \"\"98\"\"\",SOUTH,3,4,,TMAX,degrees C\n");
    folder.write("F99v4.m02", fixture::station_records(MissingRuns));
    folder.write("F98v4.m02", fixture::station_records({{2000, fixture::straight_line(70)}}));
    folder.write("F97v4.m02", "1 2000 1\n");  // malformed: no rows
  };
  ScratchFolder plain, tabled, elsewhere;
  prepare(plain);
  prepare(tabled);
  prepare(elsewhere);
  // The same options go to every run, so the table's name, and -o in the last, are the only
  // differences between them.
  const std::vector<std::string> options = {"--missing=-99.9", "--gaps"};
  std::vector<std::string> with_table = options;
  with_table.push_back("--table=years.csv");
  ProgramRun without = fixture::run_in_folder(PERYEARDIM_PATH, plain, options);
  ProgramRun run = fixture::run_in_folder(PERYEARDIM_PATH, tabled, with_table);

  EXPECT_EQ(run.status, 1);  // station 97's file is malformed
  EXPECT_EQ(run.out, without.out);
  EXPECT_EQ(run.err, without.err);
  Files files = tabled.files();
  const std::string table = files.at("years.csv");
  // With the table taken out, the folder must equal the one of the run without --table, curve and
  // per-year files included.
  files.erase("years.csv");
  EXPECT_EQ(files, plain.files());
  // With -o it goes into the results folder, as every result file does.
  fs::create_directory(fs::path(elsewhere.path()) / "out");
  with_table.push_back("-o");
  with_table.push_back("out");
  EXPECT_EQ(fixture::run_in_folder(PERYEARDIM_PATH, elsewhere, with_table).status, 1);
  EXPECT_EQ(fixture::read_file(elsewhere.path() + "/out/years.csv"), table);

  // Each defined year's numbers, as higuchi --fit gives them.
  auto fitted = [](std::vector<double> series) {
    int kmax = DefaultKmax;
    std::vector<double> curve;
    const HiguchiEstimate estimate = higuchi_dimension(series, kmax, curve, NanSamples::Gaps);
    const LineFit fit = fit_estimate(estimate, curve);
    std::string text;
    for (double value : {fit.slope, fit.slope_error, fit.r_squared}) {
      char number[32];
      // to_chars without a format gives the shortest text that reads back as the same double. It
      // writes no terminating zero, so the string is built up to the pointer it returns.
      text += std::string(number, std::to_chars(number, number + 32, value).ptr) + ",";
    }
    // The % holds the place of the two counts, which the caller fills in. kmax is written after
    // the estimate, with the value that the call left in it.
    return text + "%," + std::to_string(kmax);
  };
  constexpr double Gap = std::numeric_limits<double>::quiet_NaN();
  std::string year_1990 = fitted({1, 3, Gap, 2, 5, 4, 6, Gap, 8, 7, 9, 12, 10, 11});
  // Of 1990's fourteen records two are missing, the code -99.9 and the 1500 beyond the limit, so
  // 12 are valid.
  year_1990.replace(year_1990.find('%'), 1, "12,14");
  std::string year_2000 = fitted(fixture::straight_line(70));
  year_2000.replace(year_2000.find('%'), 1, "70,70");
  // Rows follow the station list and then the years. 1991 has no dimension but was tried, so it
  // shows a kmax of 4; 1992 has no valid value, was not estimated and shows 0. Quotes in an id are
  // doubled again on the way out.
  EXPECT_EQ(table,
            "station,id,year,dimension,stderr,r2,valid,records,kmax\n"
            "99,XX000000099,1990," +
                year_1990 +
                "\n"
                "99,XX000000099,1991,nan,nan,nan,2,10,4\n"
                "99,XX000000099,1992,nan,nan,nan,0,4,0\n"
                "98,\"ID \"\"98\"\"\",2000," +
                year_2000 + "\n");
}

// More stations than the window of stations in flight at -j 4, each with
// its record file and its per-year file: run after run at four jobs, each
// program ends as it does at one, byte for byte.
TEST(Jobs, ThreeHundredStationsAtFourJobsAsAtOneEveryTime) {
  const auto prepare = [](const ScratchFolder& folder) {
    std::string list;
    for (int station = 1; station <= 300; ++station) {
      const std::string name = "F" + std::to_string(station);
      list += std::to_string(station) + " 1 2\n";
      std::vector<double> means;
      // As 17 is prime, the eight means of a station all differ, so none of the series is
      // constant.
      for (int year = 0; year < 8; ++year) means.push_back((station * 7 + year * 13) % 17);
      // Every 50th station has malformed files, for an error in turn.
      const bool bad = station % 50 == 0;
      folder.write(name + "v4.m02",
                   bad ? std::string("1 x\n") : fixture::records_with_means(means));
      // The per-year file is input for dimsummary. Station 4 gets 1 + 4 / 10.0 = 1.4 for its
      // second year, so that neighbouring stations differ and a result under the wrong station
      // would be seen.
      folder.write(name + "v4.dat",
                   bad ? std::string("1900\n")
                       : "1900 1.5\n1901 " + std::to_string(1 + station % 9 / 10.0) + "\n");
    }
    folder.write("inform2.dat", list);
  };
  for (const std::string program : {"peryeardim", "yearavgdim", "dimsummary"}) {
    SCOPED_TRACE(program);
    ScratchFolder one;
    prepare(one);
    const ProgramRun reference = fixture::run_in_folder(path_of(program), one, {"-j", "1"});
    // The six malformed stations, 50 to 300, must make the run at one job fail. Without that the
    // comparisons below would not cover the order of error messages, so the test stops here.
    ASSERT_EQ(reference.status, 1) << reference.err;
    const Files results = one.files();
    // The order in which jobs finish can change from run to run, so one equal result says little.
    // Each repetition starts in a fresh folder, where no results of an earlier run could stand in
    // for its own.
    for (int run = 0; run < 10; ++run) {
      SCOPED_TRACE(run);
      ScratchFolder four;
      prepare(four);
      const ProgramRun again = fixture::run_in_folder(path_of(program), four, {"-j", "4"});
      EXPECT_EQ(again.status, reference.status);
      EXPECT_EQ(again.out, reference.out);
      EXPECT_EQ(again.err, reference.err);
      EXPECT_EQ(four.files(), results);
    }
  }
}

}  // namespace
}  // namespace stationdim
