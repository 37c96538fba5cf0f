// The station list and the station record file: entries, year runs, the
// analysed value rule and both passes.
#include "stationdim/station_records.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "instruction_sets.h"
#include "stationdim/number_text.h"
#include "stationdim/station_list.h"
#include "support/fixtures.h"

namespace stationdim {
namespace {

using detail::InstructionSet;
using fixture::record_line;

// The widest instruction set limited to one while it lives.
class LimitedInstructionSet {
 public:
  // The limit is kept by detail, not in this object, and the destructor sets Avx2 whatever held
  // before. So two of these must not overlap: the end of the inner one would lift the limit of the
  // outer.
  explicit LimitedInstructionSet(InstructionSet set) { detail::limit_instruction_set(set); }
  ~LimitedInstructionSet() { detail::limit_instruction_set(InstructionSet::Avx2); }
  // Not copyable, since the end of a copy would lift the limit while the first object still lives.
  LimitedInstructionSet(const LimitedInstructionSet&) = delete;
  LimitedInstructionSet& operator=(const LimitedInstructionSet&) = delete;
};

// Writes known runs as text, finds them with scan_year_runs, then reads their values back with
// read_run_values, guided by the runs just found. Run lengths differ with the year: 1990 % 7 is 2,
// so 1990 has 52 records, while 1995 has 50.
TEST(YearRuns, BothPassesAgreeWhateverTheBufferSize) {
  std::vector<fixture::RunValues> runs;
  for (int year = 1990; year < 2000; ++year) {
    // Neighbouring years must differ here: two runs of one year side by side would be found as a
    // single run, and the sizes compared below would not match.
    runs.push_back({static_cast<double>(year), {}});
    for (int day = 0; day < 50 + year % 7; ++day) {
      runs.back().values.push_back(day % 9 == 0 ? -9999 : (day * 37 % 101) * 0.1 - 3);
    }
  }
  std::string text = fixture::station_records(runs);
  // A record of 14 numbers with its separators takes at least 27 bytes, so the buffer of 7 cannot
  // hold one, and records and even single numbers are cut at its bounds. The larger sizes put the
  // cuts elsewhere.
  for (std::size_t buffer :
       {std::size_t{7}, std::size_t{128}, std::size_t{200}, std::size_t{4096}}) {
    SCOPED_TRACE(buffer);
    // Each pass reads its own file from the start, since a reader uses up the stream it is given.
    fixture::TempFile one(text), two(text);
    TokenReader first(one.file, "F1v4.m02", buffer), second(two.file, "F1v4.m02", buffer);
    std::vector<YearRun> found;
    std::vector<Error> warnings;
    ASSERT_FALSE(scan_year_runs(first, found, warnings));
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(found.size(), runs.size());
    std::vector<double> values;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      EXPECT_EQ(found[r].year, runs[r].year);
      // The second reader goes on from where the last call stopped, so the runs have to be asked
      // for in the order in which they were found.
      ASSERT_FALSE(read_run_values(second, found[r], values));
      // Exact equality, so the text must give back the very doubles. The -9999 values are expected
      // unchanged: reading a run does not apply analysed_value.
      EXPECT_EQ(values, runs[r].values);
    }
    // Only after the last run has been read can this tell that no record is left over.
    EXPECT_FALSE(check_end_of_records(second));
  }
}

// A read ended with the error `expected_error` (none when empty) and gave the
// warnings `expected_warnings`, each as "file:line: message".
void expect_outcome(const std::optional<Error>& error, const std::string& expected_error,
                    const std::vector<Error>& warnings,
                    const std::vector<std::string>& expected_warnings) {
  // An empty expected_error demands that there was no error at all, and any other must match the
  // whole description, file name and line included.
  EXPECT_EQ(error ? describe(*error) : "", expected_error);
  std::vector<std::string> described;
  for (const Error& warning : warnings) described.push_back(describe(warning));
  // Comparing whole vectors checks the number and the order of the warnings as well as their
  // words.
  EXPECT_EQ(described, expected_warnings);
}

// One list and what reading it must give. Where `error` is set, `entries` is not looked at; the
// default for `warnings` lets a case that expects none leave it out.
struct ListCase {
  std::string text;
  std::size_t entries;  // when the list is sound
  std::string error;    // otherwise
  std::vector<std::string> warnings = {};
};

TEST(StationList, ReadsEntriesThreeNumbersAtATime) {
  const ListCase cases[] = {
      {"27612 55.75 37.62\n", 1, ""},
      {"27612 55.75 37.62", 1, ""},
      {"27612 55.75\n37.62 1 2 3\r\n",
       2,
       "",
       {"inform2.dat:2: station entry starts inside a line: the list may not hold 3 numbers an "
        "entry"}},
      {"", 0, "", {"inform2.dat: no station in the list"}},
      {" \r\n\n", 0, "", {"inform2.dat: no station in the list"}},
      {"1 2 3\n4 5\n", 0, "inform2.dat:2: incomplete station entry: 2 of 3 numbers"},
      {"1 2 3\n\n4\n", 0, "inform2.dat:3: incomplete station entry: 1 of 3 numbers"},
      {"1 2 3\n4 x5 6\n", 0, "inform2.dat:2: malformed number 'x5'"},
      {"1 2 0x3\n", 0, "inform2.dat:1: malformed number '0x3'"},
      // Lists that read, but are not what they seem.
      {"1 2 3 4\n5 6 7 8\n9 10 11 12\n",
       4,
       "",
       {"inform2.dat:1: station entry starts inside a line: the list may not hold 3 numbers an "
        "entry"}},
      {"27612 1 2\n99 3 4\n27612 5 6\n99 3 4\n",
       4,
       "",
       {"inform2.dat:3: station 27612 is listed again (first on line 1)"}},
      // Every pair that names the same files is told.
      {"27612.1 1 2\n27612.4 3 4\n27612.3 5 6\n",
       3,
       "",
       {"inform2.dat:2: stations 27612.1 (line 1) and 27612.4 name the same files "
        "(F27612v4.m02, F27612v4.dat)",
        "inform2.dat:3: stations 27612.1 (line 1) and 27612.3 name the same files "
        "(F27612v4.m02, F27612v4.dat)"}},
      {"1 2 3\n\x1a\n4 5 6\n",
       1,
       "",
       {"inform2.dat:2: text after the end-of-file byte 0x1A is ignored"}},
      {"1 2 3\n\x1a \r\n", 1, ""},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.text);
    TokenReader list(c.text, "inform2.dat");
    std::vector<StationEntry> entries;
    std::vector<Error> warnings;
    std::optional<Error> error = read_station_list(list, entries, warnings);
    expect_outcome(error, c.error, warnings, c.warnings);
    // After an error the entries are not compared, as the case then states only the message.
    if (!error) {
      EXPECT_EQ(entries.size(), c.entries);
    }
  }
}

// Ten pairs that name the same files are told one by one, then how many more.
TEST(StationList, ManyCollidingPairsAreToldUpToACount) {
  // Fourteen numbers that all name F27612v4.m02.
  std::string text;
  // The fractions stay below one half, so the whole part is 27612 whether rounded or cut. 10 and
  // 20 are left out because 27612.10 and 27612.20 are the same numbers as 27612.1 and 27612.2:
  // repeats, not different stations sharing files.
  for (int i : {1, 2, 3, 4, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21}) {
    text += "27612." + std::to_string(i) + " 0 0\n";
  }
  TokenReader list(text, "inform2.dat");
  std::vector<StationEntry> entries;
  std::vector<Error> warnings;
  ASSERT_FALSE(read_station_list(list, entries, warnings));
  EXPECT_EQ(entries.size(), 14u);
  // Thirteen later stations each pair with the first one. Ten pairs are told, and one last warning
  // counts the remaining 13 - 10 = 3.
  ASSERT_EQ(warnings.size(), 11u);
  EXPECT_EQ(describe(warnings[9]),
            "inform2.dat:11: stations 27612.1 (line 1) and 27612.2 name the same files "
            "(F27612v4.m02, F27612v4.dat)");
  EXPECT_EQ(describe(warnings[10]), "inform2.dat: 3 more pairs of stations name the same files");
}

// Reads entry by entry with one reader. The second entry runs over a line break, so `lines` must
// give both its first and its last line.
TEST(StationList, KeepsTheNumbersOfEachEntry) {
  TokenReader list("27612 55.75 37.62\n1234 -1\n 2e1\n", "inform2.dat");
  std::optional<StationEntry> entry;
  EntryLines lines;
  ASSERT_FALSE(read_station_entry(list, entry, lines));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->number, 27612);
  EXPECT_EQ(entry->first_descriptor, 55.75);
  EXPECT_EQ(entry->second_descriptor, 37.62);
  ASSERT_FALSE(read_station_entry(list, entry, lines));
  ASSERT_TRUE(entry);
  // 2e1 is taken as a number with an exponent, 20.
  EXPECT_EQ(entry->second_descriptor, 20);
  EXPECT_EQ(lines.first, 2);
  EXPECT_EQ(lines.last, 3);
  // The end of the list is not an error: the call succeeds and leaves `entry` empty, although it
  // held a station before. A caller's loop can stop on that.
  ASSERT_FALSE(read_station_entry(list, entry, lines));
  EXPECT_FALSE(entry);
}

TEST(AnalysedValue, ReplacesValuesOutsideTheLimitsByZero) {
  const std::pair<double, double> cases[] = {
      {1000, 1000}, {-1000, -1000}, {12.5, 12.5},
      {0, 0},       {1000.5, 0},    {-1000.5, 0},
      {-9999, 0},   {5000, 0},      {std::numeric_limits<double>::infinity(), 0},
  };
  for (const auto& [value, analysed] : cases) EXPECT_EQ(analysed_value(value), analysed) << value;
  // NaN compares false with both limits, so a test for values beyond them would let it through; it
  // has to become 0 as well.
  EXPECT_EQ(analysed_value(std::nan("")), 0.0);
}

// Turns runs into plain pairs of year and count, so that a whole list can be compared with the one
// written in a case.
std::vector<std::pair<double, int>> runs_of(const std::vector<YearRun>& runs) {
  std::vector<std::pair<double, int>> out;
  for (const YearRun& run : runs) out.emplace_back(run.year, run.count);
  return out;
}

// `count` records of 14 numbers each, `per_line` numbers to a line.
std::string records_laid_out(int count, int per_line) {
  std::string text;
  for (int n = 0; n < count * 14; ++n) {
    text += n % 14 == 1 ? "1990" : std::to_string(n % 7);
    text += (n + 1) % per_line == 0 ? "\n" : " ";
  }
  return text;
}

TEST(YearRuns, FirstPassFindsTheRunsOrTheFault) {
  using Runs = std::vector<std::pair<double, int>>;
  // A year that comes back after another starts a new run: 1990, 1990, 1991, 1990 gives three
  // runs, of 2, 1 and 1 records, not two.
  const std::string four =
      record_line(1990, 1) + record_line(1990, 2) + record_line(1991, 3) + record_line(1990, 4);
  const struct {
    std::string text;
    Runs runs;          // when the file is sound
    std::string error;  // otherwise
    std::vector<std::string> warnings = {};
  } cases[] = {
      {four, {{1990, 2}, {1991, 1}, {1990, 1}}, ""},
      {four.substr(0, four.size() - 1), {{1990, 2}, {1991, 1}, {1990, 1}}, ""},
      // Years compare as doubles, never truncated.
      {record_line(1990, 1) + record_line(1990.5, 2) + record_line(1990, 3),
       {{1990, 1}, {1990.5, 1}, {1990, 1}},
       ""},
      {"", {}, "F1v4.m02: no station records"},
      {" \r\n\n", {}, "F1v4.m02: no station records"},
      {record_line(1990, 1) + "1 1990 3 4 5\n6 7 8 9\n",
       {},
       "F1v4.m02:2: incomplete record: 9 of 14 numbers"},
      {record_line(1990, 1) + "1\n", {}, "F1v4.m02:2: incomplete record: 1 of 14 numbers"},
      {record_line(1990, 1) + record_line(1990, 2) + "1 1990 3 4 5 6 7 8.8.8 9 10 11 12 13 14\n",
       {},
       "F1v4.m02:3: malformed number '8.8.8'"},
      {"1 1990 3 4 5 6 7 nine 9 10 11 12 13 14\n", {}, "F1v4.m02:1: malformed number 'nine'"},
      // Records that do not stand one to a line read, with a warning once.
      {records_laid_out(3, 15),
       {{1990, 3}},
       "",
       {"F1v4.m02:1: record starts inside a line: the file may not hold 14 numbers a record"}},
      {records_laid_out(3, 13),
       {{1990, 3}},
       "",
       {"F1v4.m02:2: record starts inside a line: the file may not hold 14 numbers a record"}},
      {records_laid_out(3, 7), {{1990, 3}}, ""},
      {record_line(1990, 1) + "\x1a" + record_line(1991, 2),
       {{1990, 1}},
       "",
       {"F1v4.m02:2: text after the end-of-file byte 0x1A is ignored"}},
      {"1 " + std::string(2000, '7') + "\n",
       {},
       "F1v4.m02:1: malformed number '7777777777777777777777777777777777777777...' (longer than "
       "1024 bytes)"},
  };
  // Every buffer size, and the block loader of every instruction set the
  // processor has.
  for (InstructionSet set : {InstructionSet::Sse2, InstructionSet::Avx2}) {
    // A processor without the set skips it rather than fail the test.
    if (!detail::processor_has(set)) continue;
    LimitedInstructionSet limited(set);
    for (const auto& c : cases) {
      // The trace shows at most 80 bytes of the text, since one case is over 2000 bytes long.
      SCOPED_TRACE(c.text.substr(0, 80) + " (set " + std::to_string(static_cast<int>(set)) + ")");
      for (std::size_t buffer :
           {std::size_t{5}, std::size_t{150}, TokenReader::DefaultBufferSize}) {
        // A new file for each buffer size, because the reader before has used up its own.
        fixture::TempFile temp(c.text);
        TokenReader file(temp.file, "F1v4.m02", buffer);
        std::vector<YearRun> runs;
        std::vector<Error> warnings;
        std::optional<Error> error = scan_year_runs(file, runs, warnings);
        expect_outcome(error, c.error, warnings, c.warnings);
        if (!error) {
          EXPECT_EQ(runs_of(runs), c.runs);
        }
      }
    }
  }
}

// NaN equals no year, so every record of a NaN year is a run of its own: the
// first pass says so, once.
TEST(YearRuns, AYearThatIsNotANumberIsNamedOnce) {
  const std::string text = record_line(1990, 1) + record_line(std::nan(""), 2) +
                           record_line(std::nan(""), 3) + record_line(1991, 4);
  TokenReader file(text, "F1v4.m02");
  std::vector<YearRun> runs;
  std::vector<Error> warnings;
  ASSERT_FALSE(scan_year_runs(file, runs, warnings));
  EXPECT_EQ(runs.size(), 4u);
  expect_outcome(std::nullopt, "", warnings,
                 {"F1v4.m02:2: year is not a number: each such record is a year run of its own"});
}

// 5000 and -1500 lie outside the limits of analysed_value and still come back as written:
// replacing them is left to whoever uses the values.
TEST(RunValues, YieldEachRunsValuesInFileOrderAsTheyStand) {
  std::string text = record_line(1990, 1.5) + record_line(1990, 5000) + record_line(1990, -1000) +
                     record_line(1991, -1500) + record_line(1991, 7);
  TokenReader first(text, "F1v4.m02");
  std::vector<YearRun> runs;
  std::vector<Error> warnings;
  ASSERT_FALSE(scan_year_runs(first, runs, warnings));
  TokenReader second(text, "F1v4.m02");
  std::vector<double> values;
  ASSERT_FALSE(read_run_values(second, runs[0], values));
  EXPECT_EQ(values, (std::vector<double>{1.5, 5000, -1000}));
  ASSERT_FALSE(read_run_values(second, runs[1], values));
  EXPECT_EQ(values, (std::vector<double>{-1500, 7}));
  EXPECT_FALSE(check_end_of_records(second));
}

// In these records the third and fourth numbers are the month and day and the eighth is the value,
// so 5 and 6 are read with the dates 2/28 and 3/1.
TEST(RunValues, GiveTheRecordsDatesWhereAsked) {
  const std::string text = "1 1990 2 28 0 0 0 5 0 0 0 0 0 0\n1 1990 3 1 0 0 0 6 0 0 0 0 0 0\n";
  TokenReader file(text, "F1v4.m02");
  std::vector<double> values;
  std::vector<RecordDate> dates;
  // The run is written by hand: its year and count are what the read goes by, with no first pass
  // needed.
  ASSERT_FALSE(read_run_values(file, YearRun{1990, 2}, values, ValueColumn, &dates));
  EXPECT_EQ(values, (std::vector<double>{5, 6}));
  ASSERT_EQ(dates.size(), 2u);
  EXPECT_EQ(dates[0].month, 2);
  EXPECT_EQ(dates[0].day, 28);
  EXPECT_EQ(dates[1].month, 3);
  EXPECT_EQ(dates[1].day, 1);
  // The month's own position as the value: both are the month.
  TokenReader again(text, "F1v4.m02");
  ASSERT_FALSE(read_run_values(again, YearRun{1990, 2}, values, MonthColumn, &dates));
  EXPECT_EQ(values, (std::vector<double>{2, 3}));
  EXPECT_EQ(dates[1].month, 3);
}

// The second pass expects two records of 1990. Fewer records or another year among them is told as
// a change of the file, but a malformed number is reported as itself.
TEST(RunValues, NoticeAFileThatChangedSinceTheFirstPass) {
  std::string two = record_line(1990, 1) + record_line(1990, 2);
  const std::pair<std::string, std::string> cases[] = {
      {record_line(1990, 1), "F1v4.m02:2: file changed since the first pass: fewer records"},
      {record_line(1990, 1) + record_line(1991, 2),
       "F1v4.m02:2: file changed since the first pass: year 1991 where 1990 was"},
      {record_line(1990, 1) + "x", "F1v4.m02:2: malformed number 'x'"},
  };
  for (const auto& [changed, message] : cases) {
    SCOPED_TRACE(changed);
    TokenReader second(changed, "F1v4.m02");
    std::vector<double> values;
    std::optional<Error> error = read_run_values(second, YearRun{1990, 2}, values);
    ASSERT_TRUE(error);
    EXPECT_EQ(describe(*error), message);
  }
  std::string three = two + record_line(1990, 3);
  TokenReader grown(three, "F1v4.m02");
  std::vector<double> values;
  // Reading the run takes its two records and succeeds, so a third goes unnoticed here. That is
  // why check_end_of_records has to follow the last run.
  ASSERT_FALSE(read_run_values(grown, YearRun{1990, 2}, values));
  std::optional<Error> error = check_end_of_records(grown);
  ASSERT_TRUE(error);
  EXPECT_EQ(describe(*error), "F1v4.m02:3: file changed since the first pass: more records");
}

// Compact values come back with the bits they went in with, four bytes each
// for short decimals and twelve for the rest.
TEST(CompactValues, GiveBackTheBitsTheyWereGiven) {
  // 536870911 is the largest whole number here kept in four bytes; one more takes twelve.
  // 53687091.1 is the same digits in tenths, and 0.07 needs hundredths, but 0.001 has a decimal
  // too many. 0.1 + 0.2 is not the double nearest 0.3, and -0.0 would lose its sign if kept as the
  // number 0.
  const struct {
    double value;
    std::size_t bytes;
  } cases[] = {
      {-3.2, 4},
      {1013.25, 4},
      {-9999, 4},
      {0.0, 4},
      {536870911, 4},
      {-536870911, 4},
      {53687091.1, 4},
      {0.07, 4},
      {-0.0, 12},
      {536870912, 12},
      {0.001, 12},
      {1e300, 12},
      {5e-324, 12},
      {0.1 + 0.2, 12},
      {std::numeric_limits<double>::infinity(), 12},
      {-std::numeric_limits<double>::quiet_NaN(), 12},
  };
  CompactValues values;
  std::size_t bytes = 0;
  for (const auto& c : cases) {
    values.push_back(c.value);
    bytes += c.bytes;
    // Checked after each push against the running total, so a wrong size is pinned to the value
    // that caused it.
    EXPECT_EQ(values.bytes(), bytes) << c.value;
  }
  std::vector<double> out;
  values.copy(0, values.size(), out);
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Compared as bits, because == takes -0.0 for 0.0 and finds NaN unequal to itself.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(out[i]), std::bit_cast<std::uint64_t>(cases[i].value))
        << cases[i].value;
  }
  // Three values from position 2 on. `out` held the whole list before, so copy must replace what
  // it finds, not add to it.
  values.copy(2, 3, out);
  EXPECT_EQ(out, (std::vector<double>{-9999, 0.0, 536870911}));
}

// Values pushed many at once are kept as those pushed one by one, bit for
// bit and byte for byte, and read back, on every instruction set: in spans of lengths
// about the batches of four and 256, with values of no one decimal among
// them, alone and in runs.
TEST(CompactValues, PushedManyAtOnceAsOneByOne) {
  // A fixed seed, and the standard fixes this generator's sequence, so a failure comes back with
  // the same values.
  std::mt19937_64 random(11);
  // 53687091.2 is 536870912 tenths, just past what four bytes hold. 1013.25 is short but has two
  // decimals, and 7 and -9999 are ordinary values among the rest.
  const double others[] = {-0.0,
                           536870912,
                           53687091.2,
                           -53687091.3,
                           0.001,
                           1e300,
                           5e-324,
                           0.1 + 0.2,
                           1013.25,
                           7,
                           -9999,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  std::vector<double> all;
  for (int i = 0; i < 2000; ++i) {
    // About one value in 16 is drawn from `others`, and the 20 from 700 to 719 all are, which
    // gives a run of them.
    const bool other = random() % 16 == 0 || (i >= 700 && i < 720);
    // Tenths from -1000.0 to 1000.0. The cast to int comes before the subtraction, as the
    // generator's unsigned result would wrap below zero. Dividing by 10 gives the double nearest
    // the decimal, where multiplying by 0.1 may miss it: 3 * 0.1 is not 0.3.
    all.push_back(other ? others[random() % std::size(others)]
                        : static_cast<double>(static_cast<int>(random() % 20001) - 10000) / 10);
  }
  CompactValues one_by_one;
  for (double value : all) one_by_one.push_back(value);
  // Read back on each instruction set too: the very values given.
  const std::vector<double>& expected = all;
  for (const auto set : {detail::InstructionSet::Avx2, detail::InstructionSet::Sse2}) {
    detail::limit_instruction_set(set);
    for (const std::size_t span : {1, 3, 4, 5, 255, 256, 257, 600, 2000}) {
      CompactValues at_once;
      for (std::size_t first = 0; first < all.size(); first += span) {
        // The last span takes what is left: with spans of 600, three are full and the fourth has
        // 200 values.
        at_once.push_back(
            std::span<const double>(all).subspan(first, std::min(span, all.size() - first)));
      }
      std::vector<double> out;
      at_once.copy(0, at_once.size(), out);
      EXPECT_EQ(at_once.bytes(), one_by_one.bytes()) << span;
      ASSERT_EQ(out.size(), expected.size()) << span;
      for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(out[i]), std::bit_cast<std::uint64_t>(expected[i]))
            << "span " << span << ", value " << i;
      }
    }
  }
  // The loop ends limited to Sse2, and without this the tests that run later in the process would
  // stay so.
  detail::limit_instruction_set(detail::InstructionSet::Avx2);
}

// Values appended piece by piece, empty pieces among them, read back as
// those pushed into one: every stretch, across the pieces' bounds too.
TEST(CompactValues, AppendedPiecesReadAsOne) {
  const std::vector<double> values = {-3.2, 0.001, 7.0,   1e300, -0.0,
                                      12.5, 0.07,  -9999, 2.25,  5e-324};
  CompactValues whole;
  for (double value : values) whole.push_back(value);
  CompactValues joined;
  std::size_t at = 0;
  // The lengths add up to 10, the number of values; change one list and the other must follow.
  for (std::size_t length : {3, 0, 1, 4, 0, 2}) {
    // Each piece of two pieces itself, where it has two values or more.
    CompactValues piece, half;
    // A length of 3 puts one value in `piece` and two in `half`. A length of 1 leaves `piece`
    // empty, so a filled piece is appended to an empty one, and 0 appends empty to empty.
    for (std::size_t i = 0; i < length / 2; ++i) piece.push_back(values[at++]);
    for (std::size_t i = length / 2; i < length; ++i) half.push_back(values[at++]);
    piece.append(std::move(half));
    joined.append(std::move(piece));
    // Appending must leave its source empty; a move by itself promises no such thing.
    EXPECT_EQ(piece.size(), 0u);
  }
  ASSERT_EQ(joined.size(), values.size());
  EXPECT_EQ(joined.bytes(), whole.bytes());
  std::vector<double> got, expected;
  // Tries each start with each count that fits, 66 stretches in all, down to the empty one that
  // starts just past the last value.
  for (std::size_t first = 0; first <= values.size(); ++first) {
    for (std::size_t count = 0; first + count <= values.size(); ++count) {
      joined.copy(first, count, got);
      whole.copy(first, count, expected);
      ASSERT_EQ(got.size(), count);
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(expected[i]))
            << first << "+" << i;
      }
    }
  }
  // The joined values must still take a push after the appends; the new one lands at position 10,
  // after the ten old ones.
  joined.push_back(4.5);
  joined.copy(values.size(), 1, got);
  EXPECT_EQ(got, std::vector<double>{4.5});
  joined.clear();
  EXPECT_EQ(joined.size(), 0u);
  EXPECT_EQ(joined.bytes(), 0u);
}

}  // namespace
}  // namespace stationdim
