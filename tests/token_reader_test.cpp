// The token reader: white space and line feeds, the end of the text, refills
// of small buffers, the byte masks of every path, and record numbers at the
// edges of the block scan and of its exact conversion.
#include "stationdim/token_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "instruction_sets.h"
#include "stationdim/number_text.h"
#include "support/fixtures.h"
#include "token_masks.h"

namespace stationdim {
namespace {

// Every token of the reader as "text@line", or the error last.
std::vector<std::string> tokens_of(TokenReader& reader) {
  std::vector<std::string> out;
  for (;;) {
    std::optional<Token> token;
    if (auto error = reader.next(token)) {
      out.push_back("error " + describe(*error));
      return out;
    }
    if (!token) return out;
    out.push_back(std::string(token->text) + "@" + std::to_string(token->line));
  }
}

std::vector<std::string> tokens_of(std::string_view text) {
  TokenReader reader(text, "t");
  return tokens_of(reader);
}

TEST(TokenReader, SplitsAtAnyWhiteSpaceAndCountsLineFeeds) {
  EXPECT_EQ(tokens_of("1 2\t3\r\n4\v5\f6\n\n7"),
            (std::vector<std::string>{"1@1", "2@1", "3@1", "4@2", "5@2", "6@2", "7@4"}));
  EXPECT_EQ(tokens_of(""), std::vector<std::string>{});
  EXPECT_EQ(tokens_of(" \n "), std::vector<std::string>{});
}

TEST(TokenReader, EndsAtByte1AAndKeepsNulInsideATokens) {
  EXPECT_EQ(tokens_of("1 2\x1a 3 4"), (std::vector<std::string>{"1@1", "2@1"}));
  EXPECT_EQ(tokens_of("12\x1a"
                      "34"),
            (std::vector<std::string>{"12@1"}));
  const std::string with_nul(
      "1\0"
      "2 3",
      5);
  EXPECT_EQ(tokens_of(with_nul), (std::vector<std::string>{with_nul.substr(0, 3) + "@1", "3@1"}));
}

TEST(TokenReader, ReadsTheSameTokensThroughAnyBufferSize) {
  // Tokens straddle every refill of the small buffers, and one is longer than
  // any of them, so the buffer grows for it.
  std::string text;
  for (int i = 0; i < 300; ++i) text += std::to_string(i * 7919) + (i % 10 == 9 ? "\n" : " ");
  text += std::string(700, '9') + "\r\n\n1";
  const std::vector<std::string> expected = tokens_of(text);
  ASSERT_EQ(expected.size(), 302u);
  EXPECT_EQ(expected.back(), "1@33");
  for (std::size_t size : {1, 2, 7, 64, 129, 1000}) {
    SCOPED_TRACE(size);
    fixture::TempFile temp(text);
    TokenReader reader(temp.file, "t", size);
    EXPECT_EQ(tokens_of(reader), expected);
  }
}

TEST(TokenReader, AFailedReadIsAnErrorWhereTheTextStops) {
  // A stream opened for writing only: the first read fails.
  std::FILE* file = std::fopen("/dev/null", "w");
  ASSERT_NE(file, nullptr);
  TokenReader reader(file, "F1v4.m02");
  EXPECT_EQ(tokens_of(reader),
            std::vector<std::string>{"error cannot read F1v4.m02: Bad file descriptor"});
  std::fclose(file);
}

// Bytes of every value, with the ones that matter more often.
void fill_with_bytes(std::mt19937_64& random, char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t r = random();
    bytes[i] =
        r % 3 == 0 ? "0123456789.-+eE \t\n\r\v\f\x1a"[r / 3 % 22] : static_cast<char>(r >> 8);
  }
}

TEST(TokenReader, ByteMasksAreTheSameOnEveryPath) {
  std::mt19937_64 random(16);
  char bytes[16];
  for (int i = 0; i < 20000; ++i) {
    fill_with_bytes(random, bytes, sizeof bytes);
    detail::ByteMasks fast = detail::classify16(bytes), slow = detail::classify16_portable(bytes);
    ASSERT_EQ(fast.digit, slow.digit);
    ASSERT_EQ(fast.dot, slow.dot);
    ASSERT_EQ(fast.sign, slow.sign);
    ASSERT_EQ(fast.exp, slow.exp);
    ASSERT_EQ(fast.space, slow.space);
    ASSERT_EQ(fast.feed, slow.feed);
  }
}

// `sign`, then `digits` random digits with a point before the `point`-th
// (after the last where `point` is `digits`, none past that).
std::string random_decimal(std::mt19937_64& random, unsigned digits, unsigned point,
                           const char* sign) {
  std::string token = sign;
  for (unsigned i = 0; i < digits; ++i) {
    if (i == point) token += '.';
    token += static_cast<char>('0' + random() % 10);
  }
  if (point == digits) token += '.';
  return token;
}

// `token` at the start of a block, white space after it and then bytes that
// are digits, as a converter must not read them.
std::array<char, 64> in_block(const std::string& token) {
  std::array<char, 64> buffer;
  buffer.fill('7');
  std::copy(token.begin(), token.end(), buffer.begin());
  buffer[token.size()] = ' ';
  return buffer;
}

// The block scanner's conversion of plain decimals against the general
// grammar: every count of digits up to 20, the point at every place, with
// and without a sign, in a buffer with bytes that are no digits after them.
TEST(TokenReader, ExactDecimalsAreWhatTheGrammarGives) {
  std::mt19937_64 random(5);
  for (unsigned digits = 1; digits <= 20; ++digits) {
    for (unsigned point = 0; point <= digits + 1; ++point) {
      for (const char* sign : {"", "-", "+"}) {
        const std::string token = random_decimal(random, digits, point, sign);
        const std::size_t dot = token.find('.');
        const std::array<char, 64> buffer = in_block(token);
        double value = 0.0;
        const bool exact = detail::exact_decimal(
            buffer.data(), static_cast<unsigned>(token.size()),
            static_cast<unsigned>(dot == std::string::npos ? token.size() : dot), value);
        SCOPED_TRACE(token);
        // Up to 15 digits a mantissa is always exact; from 20 never taken.
        if (digits <= 15) {
          EXPECT_TRUE(exact);
        } else if (digits >= 20) {
          EXPECT_FALSE(exact);
        }
        if (exact) {
          EXPECT_EQ(std::bit_cast<std::uint64_t>(value),
                    std::bit_cast<std::uint64_t>(parse_number(token).value()));
        }
      }
    }
  }
}

// The same for exponent forms: each of those decimals with a mark, an
// exponent sign or none, and one to five exponent digits.
TEST(TokenReader, ExactExponentFormsAreWhatTheGrammarGives) {
  std::mt19937_64 random(11);
  for (unsigned digits = 1; digits <= 20; ++digits) {
    for (unsigned point = 0; point <= digits + 1; ++point) {
      for (const char* sign : {"", "-", "+"}) {
        for (const char* exponent_sign : {"", "-", "+"}) {
          for (unsigned exponent_digits = 1; exponent_digits <= 5; ++exponent_digits) {
            std::string token = random_decimal(random, digits, point, sign);
            const std::size_t dot = token.find('.');
            const auto mark = static_cast<unsigned>(token.size());
            token += random() % 2 ? 'e' : 'E';
            token += exponent_sign;
            // Small exponents mostly, with leading zeros now and then.
            long exponent = 0;
            for (unsigned i = 0; i < exponent_digits; ++i) {
              const auto digit = static_cast<long>(i + 2 < exponent_digits ? 0 : random() % 10);
              exponent = exponent * 10 + digit;
              token += static_cast<char>('0' + digit);
            }
            const std::array<char, 64> buffer = in_block(token);
            double value = 0.0;
            const bool exact = detail::exact_exponent_decimal(
                buffer.data(), static_cast<unsigned>(token.size()),
                static_cast<unsigned>(dot == std::string::npos ? token.size() : dot), mark, value);
            SCOPED_TRACE(token);
            const long fraction = dot == std::string::npos ? 0 : static_cast<long>(mark - dot - 1);
            const long scale = (*exponent_sign == '-' ? -exponent : exponent) - fraction;
            // Up to 15 digits and a scale within 22 always exact; never from 20 digits.
            if (digits <= 15 && scale >= -22 && scale <= 22 && exponent_digits <= 4) {
              EXPECT_TRUE(exact);
            } else if (digits >= 20 || exponent_digits > 4) {
              EXPECT_FALSE(exact);
            }
            if (exact) {
              EXPECT_EQ(std::bit_cast<std::uint64_t>(value),
                        std::bit_cast<std::uint64_t>(parse_number(token).value()));
            }
          }
        }
      }
    }
  }
}

// The block masks of every instruction set the processor has against the
// portable ones: random blocks, and every byte value at every position.
TEST(TokenReader, BlockMasksAreTheSameOnEveryPath) {
  using detail::BlockMasks;
  std::vector<std::pair<std::string, BlockMasks (*)(const char*)>> paths = {
      {"sse2", detail::classify64}};
#if defined(__x86_64__)
  if (detail::processor_has(detail::InstructionSet::Avx2)) {
    paths.emplace_back("avx2", detail::classify64_avx2);
  }
#endif
  std::mt19937_64 random(17);
  std::vector<std::array<char, 64>> blocks(20000);
  for (auto& block : blocks) fill_with_bytes(random, block.data(), block.size());
  for (unsigned c = 0; c < 256; ++c) {
    for (std::size_t at = 0; at < 64; ++at) {
      std::array<char, 64> block;
      block.fill('7');
      block[at] = static_cast<char>(c);
      blocks.push_back(block);
    }
  }
  for (const auto& [name, classify] : paths) {
    for (const auto& block : blocks) {
      const BlockMasks fast = classify(block.data());
      const BlockMasks slow = detail::classify64_portable(block.data());
      ASSERT_EQ(fast.digit, slow.digit) << name;
      ASSERT_EQ(fast.dot, slow.dot) << name;
      ASSERT_EQ(fast.sign, slow.sign) << name;
      ASSERT_EQ(fast.exp, slow.exp) << name;
      ASSERT_EQ(fast.space, slow.space) << name;
      ASSERT_EQ(fast.feed, slow.feed) << name;
    }
  }
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] detail::LineMasks line_masks(const char* p) {
  return detail::classify_line_avx2(p);
}

// The line masks against the bytes, on the same blocks; and the lines they
// take as records of the common layout, and those they leave to the block
// masks.
TEST(TokenReader, LineMasksTakeOnlyPlainLines) {
  if (!detail::processor_has(detail::InstructionSet::Avx2)) {
    GTEST_SKIP() << "line masks are made with AVX2";
  }
  std::mt19937_64 random(19);
  for (int i = 0; i < 20000; ++i) {
    std::array<char, 64> block;
    fill_with_bytes(random, block.data(), block.size());
    const detail::LineMasks line = line_masks(block.data());
    const detail::BlockMasks bytes = detail::classify64_portable(block.data());
    std::uint64_t minus = 0, blank = 0;
    for (unsigned at = 0; at < 64; ++at) {
      minus |= std::uint64_t{block[at] == '-'} << at;
      blank |= std::uint64_t{block[at] == ' '} << at;
    }
    ASSERT_EQ(line.digit, bytes.digit);
    ASSERT_EQ(line.dot, bytes.dot);
    ASSERT_EQ(line.minus, minus);
    ASSERT_EQ(line.blank, blank);
    ASSERT_EQ(line.feed, bytes.feed);
  }
  const struct {
    std::string text;
    int tokens;  // -1: not a plain line
  } lines[] = {
      {"20000 1961 1 1 0 0.2 -11.2 -6.2 0.0 1015.5 62 4.3 7 1\n", 14},
      {"1  2   3\n4", 3},
      {" -0.5 5 -0  0.5\n", 4},
      // Other forms of a decimal are read by the block masks.
      {" -.5 5. -0 .5\n", -1},
      {"1 2.\n", -1},
      {"\n1 2", 0},
      {"1.2.3\n", -1},
      {"5- 1\n", -1},
      {"1 -\n", -1},
      {"1 -.\n", -1},
      {"1 - 5\n", -1},
      {"-. 5\n", -1},
      {"1 .-5\n", -1},
      {"--5 1\n", -1},
      {"-5.0 -0.5 0.5 5\n-x", 4},
      {". 1\n", -1},
      {"1\t2\n", -1},
      {"1 2\r\n", -1},
      {"+1 2\n", -1},
      {"nan 2\n", -1},
      {"1e3 2\n", -1},
      {"1 2", -1},
  };
  for (const auto& [text, tokens] : lines) {
    std::array<char, 64> block{};
    std::copy(text.begin(), text.end(), block.begin());
    const detail::LineTokens t = detail::line_tokens(line_masks(block.data()));
    SCOPED_TRACE(text);
    EXPECT_EQ(t.plain ? std::popcount(t.starts) : -1, tokens);
    if (t.plain) {
      EXPECT_EQ(t.feed, text.find('\n'));
      EXPECT_EQ(std::popcount(t.ends), tokens);
    }
  }
}
#endif

TEST(TokenReader, RecordNumbersConvertAsTheGrammarSays) {
  // Forms at the edges of the block scan and of its exact conversion.
  const std::vector<std::string> texts = {"-.5",
                                          "5.",
                                          "-0",
                                          "0.1",
                                          "-1013.25",
                                          "1e5",
                                          "+3",
                                          "+1013.25",
                                          "+.5",
                                          "12345678901234567890",
                                          "18446744073709551617",
                                          "99999999999999999999999",
                                          "9007199254740993",
                                          "0.00000000000000000000001",
                                          "123456789.123456789",
                                          "-9999",
                                          "1.7976931348623157e308",
                                          "inf",
                                          "nan",
                                          "007",
                                          ".0000001",
                                          "-6.200000e+00",
                                          "1E5",
                                          "1.e-3",
                                          ".5E+2",
                                          "+2.5e-05",
                                          "1e22",
                                          "1e23",
                                          "123456789012345678901e-5",
                                          "0e0"};
  std::string text;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    text += "27612 " + std::to_string(1990 + i) + " 1 15 12.5 -3.2 0 " + texts[i] +
            " 0 1 0 0 1013.2 7" + (i % 2 ? "\r\n" : "\n");
  }
  TokenReader file(text, "F1v4.m02");
  const RecordRequest request{.width = 14, .convert = {2, 8}, .last_line = false};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    RecordNumbers record;
    ASSERT_FALSE(file.read_record(request, record));
    ASSERT_EQ(record.count, 14);
    EXPECT_EQ(record.values[0], 1990.0 + static_cast<double>(i));
    EXPECT_EQ(record.line, static_cast<long>(i) + 1);
    double expected = *parse_number(texts[i]);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(record.values[1]));
    } else {
      EXPECT_EQ(record.values[1], expected);
    }
  }
  RecordNumbers record;
  EXPECT_FALSE(file.read_record(request, record));
  EXPECT_EQ(record.count, 0);
}

TEST(TokenReader, RecordNumbersRejectWhatIsNoNumber) {
  // Each stands at position 8 of a record, where the block scan takes it.
  for (const std::string bad :
       {"-",   ".",   "-.",   "1-2",   "1.x",  "--1",  "1..2",    "+",     "+-1",   "-+1",
        "1+",  "+.",  "1e",   "e5",    "E5",   "1e+",  "1e-",     "1e5e5", "1e5.5", "1.5e5.",
        ".e5", "-e5", "+.e1", "1e+-5", "1e5+", "1ee5", "1.2.3e4", "1e.5",  "e"}) {
    SCOPED_TRACE(bad);
    const std::string text = "27612 1990 1 15 12.5 -3.2 0 " + bad + " 0 1 0 0 1013.2 7\n";
    TokenReader file(text, "F1v4.m02");
    RecordNumbers record;
    std::optional<Error> error = file.read_record(RecordRequest{14, {2, 8}, false}, record);
    ASSERT_TRUE(error);
    EXPECT_EQ(describe(*error), "F1v4.m02:1: malformed number '" + bad + "'");
  }
}

TEST(TokenReader, ARecordGivesFourWantedNumbersWhereAsked) {
  // The general grammar and the block scan alike: a plain record and one in
  // exponent form with a word among its numbers.
  for (const std::string& text :
       {std::string("27612 1990 2 28 5 6 7 -3.5 9 10 11 12 13 14\n"),
        std::string("27612 1.99e3 2e0 28 nan 6 7 -35e-1 9 10 11 12 13 14\n")}) {
    SCOPED_TRACE(text);
    TokenReader file(text, "t");
    DatedRecordNumbers record;
    ASSERT_FALSE(file.read_record(DatedRecordRequest{14, {2, 8, 3, 4}, false}, record));
    EXPECT_EQ(record.count, 14);
    EXPECT_EQ(record.values, (std::array<double, 4>{1990, -3.5, 2, 28}));
  }
}

TEST(TokenReader, RecordCutShortCountsWhatItRead) {
  TokenReader file("1 2 3\n4 5", "t");
  RecordNumbers record;
  ASSERT_FALSE(
      file.read_record(RecordRequest{.width = 3, .convert = {3, 1}, .last_line = true}, record));
  EXPECT_EQ(record.count, 3);
  EXPECT_EQ(record.values, (std::array<double, 2>{3, 1}));
  ASSERT_FALSE(
      file.read_record(RecordRequest{.width = 3, .convert = {1, 0}, .last_line = true}, record));
  EXPECT_EQ(record.count, 2);
  EXPECT_EQ(record.line, 2);
}

// The longest number text is 1024 bytes, at a position converted or only
// checked, through a buffer that a token of that length straddles.
TEST(TokenReader, ANumberOfTheLongestLengthAndOneMore) {
  for (const int position : {8, 5}) {
    for (const std::size_t length : {std::size_t{1024}, std::size_t{1025}}) {
      SCOPED_TRACE(std::to_string(position) + " " + std::to_string(length));
      const std::string number = "1." + std::string(length - 3, '0') + "5";
      std::string text;
      for (int i = 1; i <= 14; ++i) text += (i == position ? number : std::to_string(i)) + " ";
      fixture::TempFile file(text);
      TokenReader in_memory(text, "F1v4.m02");
      TokenReader in_pieces(file.file, "F1v4.m02", 100);
      for (TokenReader* reader : {&in_memory, &in_pieces}) {
        RecordNumbers record;
        std::optional<Error> error = reader->read_record(RecordRequest{14, {2, 8}, false}, record);
        if (length == 1024) {
          ASSERT_FALSE(error) << describe(*error);
          EXPECT_EQ(record.count, 14);
          EXPECT_EQ(record.values[1], position == 8 ? 1.0 : 8.0);
        } else {
          ASSERT_TRUE(error);
          EXPECT_TRUE(describe(*error).ends_with("...' (longer than 1024 bytes)"))
              << describe(*error);
        }
      }
    }
  }
}

// The record reader that takes a block's share of a record at once (AVX2,
// where bits deposit fast) against the token by token walk (SSE2): random
// texts of records in every layout, each record read with the year and a
// value, or with four numbers (one asked twice), give the same numbers,
// lines, counts and errors.
TEST(TokenReader, WholeRecordsReadAsTokenByToken) {
  if (!detail::processor_has(detail::InstructionSet::Avx2) ||
      !detail::processor_has_fast_bit_deposit()) {
    GTEST_SKIP() << "records are read by blocks only with AVX2 and a fast bit deposit";
  }
  const char* const tokens[] = {
      "1990", "-3.2", "0",      "+15.50", ".5", "-0", "1013.2", "7.", "12345678901234567890",
      "1e3",  "nan",  "2.5E-1", "-",      "x1"};
  const char* const gaps[] = {" ", " ", " ", "  ", "\t", "\n", "\r\n", " \n "};
  std::mt19937_64 random(29);
  for (int text_number = 0; text_number < 300; ++text_number) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 400);
    // Mostly plain numbers, now and then anything.
    for (int i = 0; i < count; ++i) {
      const std::size_t pick = random() % 50;
      text += tokens[pick < 44 ? pick % 8 : pick - 44 + 8];
      text += (i + 1) % 14 == 0 ? "\n" : gaps[random() % 8 < 6 ? 0 : random() % 8];
    }
    const int position = 1 + static_cast<int>(random() % 14);
    auto read_all = [&](detail::InstructionSet set, std::string& said) {
      detail::limit_instruction_set(set);
      TokenReader file(text, "F1v4.m02");
      std::vector<std::array<double, 6>> got;
      for (int round = 0;; ++round) {
        std::optional<Error> error;
        std::array<double, 6> row{};
        if (round % 2 == 0) {
          const RecordRequest request{.width = 14, .convert = {2, position}, .last_line = true};
          RecordNumbers numbers;
          error = file.read_record(request, numbers);
          row = {numbers.values[0],
                 numbers.values[1],
                 0.0,
                 static_cast<double>(numbers.line),
                 static_cast<double>(numbers.last_line),
                 static_cast<double>(numbers.count)};
        } else {
          const DatedRecordRequest request{.width = 14, .convert = {2, position, 3, position}};
          DatedRecordNumbers numbers;
          error = file.read_record(request, numbers);
          row = {numbers.values[0],
                 numbers.values[1] + numbers.values[3],
                 numbers.values[2],
                 static_cast<double>(numbers.line),
                 static_cast<double>(numbers.last_line),
                 static_cast<double>(numbers.count)};
        }
        if (error) said = describe(*error);
        got.push_back(row);
        if (error || row[5] < 14) break;
      }
      detail::limit_instruction_set(detail::InstructionSet::Avx2);
      return got;
    };
    std::string whole_error, walked_error;
    const auto whole = read_all(detail::InstructionSet::Avx2, whole_error);
    const auto walked = read_all(detail::InstructionSet::Sse2, walked_error);
    ASSERT_EQ(whole_error, walked_error) << text;
    ASSERT_EQ(whole.size(), walked.size()) << text;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      for (std::size_t j = 0; j < 6; ++j) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(whole[i][j]),
                  std::bit_cast<std::uint64_t>(walked[i][j]))
            << "record " << i << ", field " << j << "\n"
            << text;
      }
    }
  }
}

// A record's numbers, lines and count, as bits.
using RecordRow = std::vector<std::uint64_t>;
template <std::size_t Wanted>
RecordRow record_row(const BasicRecordNumbers<Wanted>& numbers) {
  RecordRow row;
  for (double value : numbers.values) row.push_back(std::bit_cast<std::uint64_t>(value));
  for (long line : {numbers.line, numbers.last_line})
    row.push_back(static_cast<std::uint64_t>(line));
  row.push_back(static_cast<std::uint64_t>(numbers.count));
  return row;
}

// Lines of more or fewer numbers than a record has, and of as many, in
// short tokens: the records of every width up to eight read by lines and
// blocks (AVX2), in one batch, are those of the token by token walk (SSE2),
// one at a time.
TEST(TokenReader, LinesOfOtherWidthsAreReadAsTokens) {
  if (!detail::processor_has(detail::InstructionSet::Avx2) ||
      !detail::processor_has_fast_bit_deposit()) {
    GTEST_SKIP() << "records are read by lines only with AVX2 and a fast bit deposit";
  }
  const std::string texts[] = {
      "1 2 3 4 5 6 7 8\n9 10 11\n12 13 14 15 16\n-1 -2\n",
      "1 2\n3 4\n5 6\n7\n8 9\n",
      "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28\n1 2 3\n",
      "1 2 3 4\n5 6 7 8\n\n9 10 11 12\n 13 14 15 16\n17 18 19 20 \n21 22 23 24",
      // Eight bytes after the sign at most are converted from the line's
      // masks, longer ones by the block's.
      "12345678 123456789\n-1234.567 -12345.678\n1234567.8 0.0000001\n-0.000001 -99999999\n",
      // A number converted once for the same text, not for another between.
      "1990 5\n1990 5\n1990 123456789\n1990 5\n1991 5\n",
  };
  for (int width = 1; width <= 8; ++width) {
    const RecordRequest request{.width = width, .convert = {1, width}, .last_line = true};
    for (const std::string& text : texts) {
      SCOPED_TRACE("width " + std::to_string(width) + ": " + text);
      std::vector<RecordRow> rows[2];
      detail::limit_instruction_set(detail::InstructionSet::Sse2);
      TokenReader walked(text, "F1v4.m02");
      for (;;) {
        RecordNumbers numbers;
        ASSERT_FALSE(walked.read_record(request, numbers));
        rows[0].push_back(record_row(numbers));
        if (numbers.count < width) break;
      }
      detail::limit_instruction_set(detail::InstructionSet::Avx2);
      TokenReader batched(text, "F1v4.m02");
      std::array<RecordNumbers, 64> batch;
      std::size_t read = 0;
      ASSERT_FALSE(batched.read_records(request, std::span<RecordNumbers>(batch), read));
      for (std::size_t i = 0; i < read; ++i) rows[1].push_back(record_row(batch[i]));
      EXPECT_EQ(rows[1], rows[0]);
    }
  }
  detail::limit_instruction_set(detail::InstructionSet::Avx2);
}

// The records of `file` up to the short last one, one at a time, with the
// error that stops them in `said`.
template <std::size_t Wanted>
std::vector<RecordRow> records_one_by_one(TokenReader& file,
                                          const BasicRecordRequest<Wanted>& request,
                                          std::string& said) {
  std::vector<RecordRow> rows;
  for (;;) {
    BasicRecordNumbers<Wanted> numbers;
    if (auto error = file.read_record(request, numbers)) {
      said = describe(*error);
      break;
    }
    rows.push_back(record_row(numbers));
    if (numbers.count < 14) break;
  }
  return rows;
}

// The same in batches, each of the size `next_size` gives.
template <std::size_t Wanted, typename NextSize>
std::vector<RecordRow> records_in_batches(TokenReader& file,
                                          const BasicRecordRequest<Wanted>& request,
                                          NextSize next_size, std::string& said) {
  std::vector<RecordRow> rows;
  std::vector<BasicRecordNumbers<Wanted>> batch;
  for (std::size_t read = 1; read > 0;) {
    batch.resize(next_size());
    if (auto error =
            file.read_records(request, std::span<BasicRecordNumbers<Wanted>>(batch), read)) {
      said = describe(*error);
    }
    for (std::size_t i = 0; i < read; ++i) rows.push_back(record_row(batch[i]));
    if (!said.empty() || (read > 0 && batch[read - 1].count < 14)) break;
  }
  return rows;
}

// Records a batch at a time are the records one at a time: every number,
// line and count, the short last record and the error that stops them, in
// batches of one, three and many, on every block loader.
TEST(TokenReader, RecordsInBatchesAreRecordsOneByOne) {
  std::string plain;
  for (int i = 0; i < 40; ++i) {
    plain += "7 " + std::to_string(1990 + i / 9) + " 1 " + std::to_string(i % 28 + 1) +
             " 0 -3.2 1.5 " + std::to_string(i) + ".25 0 1013 87 3.4 0 1\n";
  }
  const std::string texts[] = {plain, plain + "7 2000 1 1", plain.substr(0, 700) + " x " + plain,
                               plain.substr(0, 900) + " 1e5\t+2 nan\r\n" + plain, ""};
  const RecordRequest request{.width = 14, .convert = {2, 8}, .last_line = true};
  for (auto set : {detail::InstructionSet::Sse2, detail::InstructionSet::Avx2}) {
    detail::limit_instruction_set(set);
    for (const std::string& text : texts) {
      std::string one_error;
      TokenReader one_file(text, "F1v4.m02");
      const std::vector<RecordRow> one_by_one = records_one_by_one(one_file, request, one_error);
      for (std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{256}}) {
        SCOPED_TRACE(text.substr(0, 40) + " in batches of " + std::to_string(size));
        TokenReader file(text, "F1v4.m02");
        std::string batch_error;
        EXPECT_EQ(records_in_batches(
                      file, request, [&] { return size; }, batch_error),
                  one_by_one);
        EXPECT_EQ(batch_error, one_error);
      }
    }
  }
  detail::limit_instruction_set(detail::InstructionSet::Avx2);
}

// Records in batches (AVX2, by blocks where bits deposit fast) against the
// token by token walk (SSE2), one record at a time, two numbers asked for or
// the date too: long random texts of mostly plain records, now and then a
// token the blocks leave to the grammar, a blank stretch, a record split
// across lines or a token longer than a block, read from memory and from a
// file through small buffers, give the same numbers, lines, counts and
// errors, bit for bit.
TEST(TokenReader, LongTextsInBatchesAreRecordsTokenByToken) {
  if (!detail::processor_has(detail::InstructionSet::Avx2)) {
    GTEST_SKIP() << "the comparison is of the AVX2 reader with the SSE2 walk";
  }
  // The common form first, a point ending a number and the plus sign last:
  // the clean texts take the first seven, for records of one line under 64
  // bytes, as the common layout has.
  const char* const plain[] = {"0",     "-0",    "0.1", "-3.2",   "1990",
                               "12.25", "-9999", "7.",  "1013.2", "+15.50"};
  const char* const rare[] = {"1e3",
                              "-6.200000e+00",
                              "12345678901234567890",
                              ".5",
                              "nan",
                              "2.5E-1",
                              "0.0000000000000000000000001",
                              "-",
                              "x1",
                              "1234567.875",
                              "1.2.3",
                              "5-",
                              "-.",
                              "-.5"};
  const std::string long_token(70, '7');
  const char* const gaps[] = {" ", "  ", "\t", "\n", "\r\n", " \n ", "\n\n"};
  const std::string long_gap(80, ' ');
  std::mt19937_64 random(71);
  for (int text_number = 0; text_number < 120; ++text_number) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 3000);
    // A third of the texts clean, in the common layout; a third with an odd
    // token or gap now and then, and plus signs; a third with them often.
    const int kind = text_number % 3;
    const unsigned odd_tokens = kind == 0 ? 0 : kind == 1 ? 4000 : 400;
    const unsigned odd_gaps = kind == 0 ? 0 : kind == 1 ? 3000 : 100;
    const std::size_t plains = kind == 0 ? 7 : 10;
    auto now_and_then = [&](unsigned one_in) { return one_in != 0 && random() % one_in == 0; };
    for (int i = 0; i < count; ++i) {
      const bool odd = now_and_then(odd_tokens);
      const std::size_t pick = random() % (std::size(rare) + 1);
      text += odd ? (pick == std::size(rare) ? long_token : std::string(rare[pick]))
                  : plain[random() % plains];
      if ((i + 1) % 14 == 0) {
        text += random() % 200 == 0 ? " " : "\n";
      } else {
        const std::size_t gap = random() % 8;
        text += now_and_then(odd_gaps) ? (gap == 7 ? long_gap : std::string(gaps[gap])) : " ";
      }
    }
    if (random() % 4 == 0) text += "7 1990";  // a short last record
    const int position = 1 + static_cast<int>(random() % 14);
    SCOPED_TRACE("text " + std::to_string(text_number) + ", position " + std::to_string(position));
    fixture::TempFile stored(text);
    auto compare = [&](const auto& request) {
      detail::limit_instruction_set(detail::InstructionSet::Sse2);
      std::string walked_error;
      TokenReader walked_file(text, "F1v4.m02");
      const std::vector<RecordRow> walked = records_one_by_one(walked_file, request, walked_error);
      detail::limit_instruction_set(detail::InstructionSet::Avx2);
      for (std::size_t buffer : {std::size_t{0}, std::size_t{150}, std::size_t{4096}}) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        std::rewind(stored.file);
        std::unique_ptr<TokenReader> file =
            buffer == 0 ? std::make_unique<TokenReader>(text, "F1v4.m02")
                        : std::make_unique<TokenReader>(stored.file, "F1v4.m02", buffer);
        std::string batch_error;
        const std::vector<RecordRow> batched = records_in_batches(
            *file, request, [&] { return 1 + random() % 300; }, batch_error);
        ASSERT_EQ(batch_error, walked_error);
        ASSERT_EQ(batched.size(), walked.size());
        for (std::size_t i = 0; i < batched.size(); ++i) {
          ASSERT_EQ(batched[i], walked[i]) << "record " << i;
        }
      }
    };
    // The last line asked for or not, as the first and second passes read.
    compare(
        RecordRequest{.width = 14, .convert = {2, position}, .last_line = text_number % 4 != 1});
    // With the date too, a position asked for twice now and then.
    compare(DatedRecordRequest{.width = 14, .convert = {2, position, 3, 4}, .last_line = true});
  }
}

}  // namespace
}  // namespace stationdim
