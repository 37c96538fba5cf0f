/*
 * Feeds text, held in memory or in a temporary file, through a token splitter, record and list
 * readers and a two-pass reader, and compares tokens, numbers and error messages with exact
 * expectations. The record and list readers pull tokens from a TokenReader and move it forward.
 * The first pass, scan_year_runs, turns the records into runs of a year and a count. The second
 * starts on a fresh reader over the same text, calls read_run_values with those runs in the order
 * found, and ends with check_end_of_records. The passes return an optional error, so an empty
 * result means success.
 */
#include "stationdim/station_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "stationdim/number_text.h"
#include "support/fixtures.h"

namespace stationdim {
namespace {

using fixture::record_line;

// Writes each token as "text@line", so that one comparison covers the splitting and the line count
// together.
std::vector<std::string> tokens_of(std::string_view text) {
  TokenReader reader(text, "t");
  std::vector<std::string> out;
  Token token;
  while (reader.next(token))
    out.push_back(std::string(token.text) + "@" + std::to_string(token.line));
  return out;
}

TEST(TokenReader, SplitsAtAnyWhiteSpaceAndCountsLineFeeds) {
  EXPECT_EQ(tokens_of("1 2\t3\r\n4\v5\f6\n\n7"),
            (std::vector<std::string>{"1@1", "2@1", "3@1", "4@2", "5@2", "6@2", "7@4"}));
  EXPECT_EQ(tokens_of(""), std::vector<std::string>{});
  EXPECT_EQ(tokens_of(" \n "), std::vector<std::string>{});
}

TEST(TokenReader, EndsAtByte1AAndKeepsNulInsideATokens) {
  EXPECT_EQ(tokens_of("1 2\x1a 3 4"), (std::vector<std::string>{"1@1", "2@1"}));
  // The literal is in two pieces because a hex escape takes in every hex digit that follows:
  // "\x1a34" would be one escape, not byte 0x1A and then "34".
  EXPECT_EQ(tokens_of("12\x1a"
                      "34"),
            (std::vector<std::string>{"12@1"}));
  // The length 5 is given because a plain C string would end at the NUL. The split keeps "\0" and
  // "2" from joining into the octal escape \02.
  EXPECT_EQ(tokens_of(std::string("1\0"
                                  "2 3",
                                  5)),
            (std::vector<std::string>{std::string("1\0"
                                                  "2@1",
                                                  5),
                                      "3@1"}));
}

// A file of `text` for the readers that take one.
struct TempFile {
  explicit TempFile(const std::string& text) : file(std::tmpfile()) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
  }
  ~TempFile() { std::fclose(file); }
  std::FILE* file;
};

TEST(TokenReader, ReadsTokensAcrossBufferRefillsFromAFile) {
  // Tokens straddle the 1 MiB buffer boundary, and one is longer than the buffer.
  std::string text;
  std::vector<std::string> expected;
  long line = 1;
  for (int i = 0; text.size() < (std::size_t{3} << 20); ++i) {
    std::string token = std::to_string(static_cast<long>(i) * 7919);
    text += token + (i % 10 == 9 ? "\n" : " ");
    expected.push_back(token + "@" + std::to_string(line));
    if (i % 10 == 9) ++line;
  }
  std::string long_token(std::size_t{1} << 21, '9');
  text += long_token + "\n1";
  // The long token continues whatever line the loop left open; the feed after it puts the final
  // "1" one line further.
  expected.push_back(long_token + "@" + std::to_string(line));
  expected.push_back("1@" + std::to_string(line + 1));

  TempFile temp(text);
  TokenReader reader(temp.file, "t");
  std::vector<std::string> got;
  Token token;
  while (reader.next(token))
    got.push_back(std::string(token.text) + "@" + std::to_string(token.line));
  // The loop stops on false alone, so a failed read has to be ruled out separately.
  EXPECT_FALSE(reader.read_error());
  EXPECT_EQ(got, expected);
}

TEST(TokenReader, ByteMasksAreTheSameOnEveryPath) {
  std::mt19937_64 random(16);
  char bytes[16];
  for (int i = 0; i < 20000; ++i) {
    // Bytes of every value, with the ones that matter more often.
    for (char& c : bytes) {
      std::uint64_t r = random();
      // About one byte in three comes from the list of 19 characters, the others from bits 8 to 15
      // of r. Dividing by 3 first keeps the list index from depending on the remainder just
      // tested, and % 19 leaves out the literal's closing NUL.
      c = r % 3 == 0 ? "0123456789.- \t\n\r\v\f\x1a"[r / 3 % 19] : static_cast<char>(r >> 8);
    }
    detail::ByteMasks fast = detail::classify16(bytes), slow = detail::classify16_portable(bytes);
    // The masks are compared one by one so that a failure names the class of byte, and the
    // assertion stops the loop at the first block that differs.
    ASSERT_EQ(fast.digit, slow.digit);
    ASSERT_EQ(fast.dot, slow.dot);
    ASSERT_EQ(fast.minus, slow.minus);
    ASSERT_EQ(fast.space, slow.space);
    ASSERT_EQ(fast.feed, slow.feed);
  }
}

TEST(TokenReader, RecordNumbersConvertAsTheGrammarSays) {
  // Forms at the edges of the block scan and of its exact conversion.
  const std::vector<std::string> texts = {"-.5",
                                          "5.",
                                          "-0",
                                          "0.1",
                                          "-1013.25",
                                          "1e5",
                                          "+3",
                                          "12345678901234567890",
                                          "9007199254740993",
                                          "0.00000000000000000000001",
                                          "123456789.123456789",
                                          "-9999",
                                          "1.7976931348623157e308",
                                          "inf",
                                          "nan",
                                          "007",
                                          ".0000001"};
  std::string text;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Each record has 14 numbers, with the form under test in eighth place and a year that
    // identifies the record. For i = 3 the year is 1993, the value 0.1 and the line end \r\n; even
    // records end in a bare \n.
    text += "27612 " + std::to_string(1990 + i) + " 1 15 12.5 -3.2 0 " + texts[i] +
            " 0 1 0 0 1013.2 7" + (i % 2 ? "\r\n" : "\n");
  }
  TokenReader file(text, "F1v4.m02");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    StationRecord record;
    Error error;
    ASSERT_EQ(read_station_record(file, record, error), ReadStatus::Read);
    EXPECT_EQ(record.year, 1990.0 + static_cast<double>(i));
    EXPECT_EQ(record.line, static_cast<long>(i) + 1);
    // parse_number converts the text on its own, apart from the record reader, and the two results
    // must be equal. A text added to the list must be one it accepts, since the result is
    // dereferenced unchecked.
    double expected = *parse_number(texts[i]);
    // NaN is unequal even to itself, so it needs its own check.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(record.value));
    } else {
      EXPECT_EQ(record.value, expected);
    }
  }
  StationRecord record;
  Error error;
  EXPECT_EQ(read_station_record(file, record, error), ReadStatus::End);
}

TEST(YearRuns, BothPassesAgreeWhateverTheBufferSize) {
  std::vector<fixture::RunValues> runs;
  for (int year = 1990; year < 2000; ++year) {
    runs.push_back({static_cast<double>(year), {}});
    for (int day = 0; day < 50 + year % 7; ++day) {
      // Days 0, 9, 18 and so on hold -9999, which analysed_value turns into 0. The others vary
      // between -3 and 7; day 1 gives about 0.7.
      runs.back().values.push_back(day % 9 == 0 ? -9999 : (day * 37 % 101) * 0.1 - 3);
    }
  }
  std::string text = fixture::station_records(runs);
  for (std::size_t buffer :
       {std::size_t{7}, std::size_t{128}, std::size_t{200}, std::size_t{4096}}) {
    SCOPED_TRACE(buffer);
    TempFile one(text), two(text);
    // Each reader has a stream of its own, since two readers on one stream would share its
    // position and take bytes from each other.
    TokenReader first(one.file, "F1v4.m02", buffer), second(two.file, "F1v4.m02", buffer);
    std::vector<YearRun> found;
    ASSERT_FALSE(scan_year_runs(first, found));
    ASSERT_EQ(found.size(), runs.size());
    std::vector<double> values;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      EXPECT_EQ(found[r].year, runs[r].year);
      ASSERT_FALSE(read_run_values(second, found[r], values));
      std::vector<double> expected;
      // In this interface the second pass already applies the analysed value rule, so the expected
      // values must go through it too.
      for (double v : runs[r].values) expected.push_back(analysed_value(v));
      EXPECT_EQ(values, expected);
    }
    EXPECT_FALSE(check_end_of_records(second));
  }
}

struct ListCase {
  std::string text;
  std::size_t entries;  // when the list is sound
  std::string error;    // otherwise
};

TEST(StationList, ReadsEntriesThreeNumbersAtATime) {
  const ListCase cases[] = {
      {"27612 55.75 37.62\n", 1, ""},
      {"27612 55.75 37.62", 1, ""},
      {"27612 55.75\n37.62 1 2 3\r\n", 2, ""},
      {"", 0, ""},
      {"1 2 3\n4 5\n", 0, "inform2.dat:2: incomplete station entry: 2 of 3 numbers"},
      {"1 2 3\n\n4\n", 0, "inform2.dat:3: incomplete station entry: 1 of 3 numbers"},
      {"1 2 3\n4 x5 6\n", 0, "inform2.dat:2: malformed number 'x5'"},
      {"1 2 0x3\n", 0, "inform2.dat:1: malformed number '0x3'"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.text);
    TokenReader list(c.text, "inform2.dat");
    std::vector<StationEntry> entries;
    Error error;
    ReadStatus status;
    // An entry is appended before each attempt, so the attempt that ends or fails leaves a spare
    // one, which pop_back removes. A list of one station makes two attempts and keeps one entry.
    while ((status = read_station_entry(list, entries.emplace_back(), error)) == ReadStatus::Read) {
    }
    entries.pop_back();
    if (c.error.empty()) {
      EXPECT_EQ(status, ReadStatus::End);
      EXPECT_EQ(entries.size(), c.entries);
    } else {
      ASSERT_EQ(status, ReadStatus::Failed);
      EXPECT_EQ(describe(error), c.error);
    }
  }
}

TEST(StationList, KeepsTheNumbersOfEachEntry) {
  TokenReader list("27612 55.75 37.62\n1234 -1 2e1\n", "inform2.dat");
  StationEntry entry;
  Error error;
  ASSERT_EQ(read_station_entry(list, entry, error), ReadStatus::Read);
  EXPECT_EQ(entry.number, 27612);
  EXPECT_EQ(entry.first_descriptor, 55.75);
  EXPECT_EQ(entry.second_descriptor, 37.62);
  ASSERT_EQ(read_station_entry(list, entry, error), ReadStatus::Read);
  EXPECT_EQ(entry.second_descriptor, 20);
  EXPECT_EQ(read_station_entry(list, entry, error), ReadStatus::End);
}

TEST(AnalysedValue, ReplacesValuesOutsideTheLimitsByZero) {
  const std::pair<double, double> cases[] = {
      {1000, 1000}, {-1000, -1000}, {12.5, 12.5},
      {0, 0},       {1000.5, 0},    {-1000.5, 0},
      {-9999, 0},   {5000, 0},      {std::numeric_limits<double>::infinity(), 0},
  };
  for (const auto& [value, analysed] : cases) EXPECT_EQ(analysed_value(value), analysed) << value;
  EXPECT_EQ(analysed_value(std::nan("")), 0.0);
}

std::vector<std::pair<double, int>> runs_of(const std::vector<YearRun>& runs) {
  std::vector<std::pair<double, int>> out;
  for (const YearRun& run : runs) out.emplace_back(run.year, run.count);
  return out;
}

TEST(YearRuns, ConsecutiveEqualYearsFormARunAndReturningYearsOpenANewOne) {
  std::string text =
      record_line(1990, 1) + record_line(1990, 2) + record_line(1991, 3) + record_line(1990, 4);
  // The second variant lacks the final line feed; the last record must count all the same.
  for (const std::string& variant : {text, text.substr(0, text.size() - 1)}) {
    TokenReader file(variant, "F1v4.m02");
    std::vector<YearRun> runs;
    ASSERT_FALSE(scan_year_runs(file, runs));
    // A run is made of neighbours, not of all records of a year: the closing 1990 is not added to
    // the first run of two.
    EXPECT_EQ(runs_of(runs),
              (std::vector<std::pair<double, int>>{{1990, 2}, {1991, 1}, {1990, 1}}));
  }
}

TEST(YearRuns, RecordsNeedNotStandOneALine) {
  std::string text = "1 1990 3 4 5 6 7 8 9 10 11 12 13 14 1 1990 3\n4 5 6 7 8 9 10 11 12 13 14\n";
  TokenReader file(text, "F1v4.m02");
  std::vector<YearRun> runs;
  ASSERT_FALSE(scan_year_runs(file, runs));
  EXPECT_EQ(runs_of(runs), (std::vector<std::pair<double, int>>{{1990, 2}}));
}

TEST(YearRuns, MalformedFilesAreErrorsWithTheirLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "F1v4.m02: no station records"},
      {" \r\n\n", "F1v4.m02: no station records"},
      {record_line(1990, 1) + "1 1990 3 4 5\n6 7 8 9\n",
       "F1v4.m02:2: incomplete record: 9 of 14 numbers"},
      {record_line(1990, 1) + record_line(1990, 2) + "1 1990 3 4 5 6 7 8.8.8 9 10 11 12 13 14\n",
       "F1v4.m02:3: malformed number '8.8.8'"},
      {"1 1990 3 4 5 6 7 nine 9 10 11 12 13 14\n", "F1v4.m02:1: malformed number 'nine'"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    TokenReader file(text, "F1v4.m02");
    std::vector<YearRun> runs;
    std::optional<Error> error = scan_year_runs(file, runs);
    ASSERT_TRUE(error);
    EXPECT_EQ(describe(*error), message);
  }
}

TEST(RunValues, YieldEachRunsAnalysedValuesInFileOrder) {
  std::string text = record_line(1990, 1.5) + record_line(1990, 5000) + record_line(1990, -1000) +
                     record_line(1991, -1500) + record_line(1991, 7);
  TokenReader first(text, "F1v4.m02");
  std::vector<YearRun> runs;
  ASSERT_FALSE(scan_year_runs(first, runs));
  TokenReader second(text, "F1v4.m02");
  std::vector<double> values;
  // Run 0 takes three records and leaves the reader at the first record of 1991, where run 1 must
  // go on. 5000 and -1500 are outside the limits and come back as 0.
  ASSERT_FALSE(read_run_values(second, runs[0], values));
  EXPECT_EQ(values, (std::vector<double>{1.5, 0, -1000}));
  ASSERT_FALSE(read_run_values(second, runs[1], values));
  EXPECT_EQ(values, (std::vector<double>{0, 7}));
  EXPECT_FALSE(check_end_of_records(second));
}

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
    // The run is written out by hand to stand for what a first pass over two records of 1990
    // found; the text read here is the changed one.
    std::optional<Error> error = read_run_values(second, YearRun{1990, 2}, values);
    ASSERT_TRUE(error);
    EXPECT_EQ(describe(*error), message);
  }
  std::string three = two + record_line(1990, 3);
  TokenReader grown(three, "F1v4.m02");
  std::vector<double> values;
  ASSERT_FALSE(read_run_values(grown, YearRun{1990, 2}, values));
  // read_run_values stops after the two records it was asked for and reports nothing, so only this
  // closing check can notice the third.
  std::optional<Error> error = check_end_of_records(grown);
  ASSERT_TRUE(error);
  EXPECT_EQ(describe(*error), "F1v4.m02:3: file changed since the first pass: more records");
}

}  // namespace
}  // namespace stationdim
