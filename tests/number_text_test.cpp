/*
 * Tries the conversion between text and double in both directions: literal tables, random decimals
 * against strtod, and a round trip. Reading is judged by parse_number and is_number_text together,
 * which must agree on whether a text is a number; writing is judged by format_number against fixed
 * strings. The last tests check the file names built from a station's number and the quoting that
 * the reading test uses to label its cases. The tests share no mutable state, so their order does
 * not matter.
 */
#include "stationdim/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "stationdim/station_list.h"

namespace stationdim {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

// The text is a std::string so that a case can hold a NUL byte, as "1\0" of length 2 does: a
// reader that stopped at the NUL would accept it as 1.
struct ReadCase {
  std::string text;
  std::optional<double> value;  // nothing: malformed
};

TEST(NumberText, ReadsTheNumberGrammarAndNothingElse) {
  const ReadCase cases[] = {
      {"0", 0.0},
      {"27612", 27612.0},
      {"-9999", -9999.0},
      {"+12.5", 12.5},
      {"5.", 5.0},
      {".5", 0.5},
      {"-.25", -0.25},
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"2.5e-1", 0.25},
      {"007", 7.0},
      {"0.1", 0.1},
      {"1e400", Inf},
      {"-1e400", -Inf},
      {"1e-400", 0.0},
      {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
      {"inf", Inf},
      {"-Infinity", -Inf},
      {"+INF", Inf},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"e5", std::nullopt},
      {"0x10", std::nullopt},
      {"1.2.3", std::nullopt},
      {"12abc", std::nullopt},
      {"abc", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"1,5", std::nullopt},
      {"nan(12)", std::nullopt},
      {"infin", std::nullopt},
      {"na", std::nullopt},
      {std::string("1\0", 2), std::nullopt},
      {std::string("\0", 1), std::nullopt},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE("text '" + quote_for_diagnostic(c.text) + "'");
    std::optional<double> value = parse_number(c.text);
    EXPECT_EQ(is_number_text(c.text), c.value.has_value());
    // Stops the case here on a mismatch, so that *c.value below is not read from an empty
    // optional.
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) {
      EXPECT_EQ(*value, *c.value);
    }
  }
}

// NaN is unequal to itself, so it cannot go through the equality check of the table above.
TEST(NumberText, ReadsNaNInAnyCaseWithAnySign) {
  for (const char* text : {"nan", "NaN", "NAN", "-nan", "+nan"}) {
    SCOPED_TRACE(text);
    std::optional<double> value = parse_number(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(std::isnan(*value));
  }
}

// 9007199254740993 is 2^53 + 1, halfway between the doubles 2^53 and 2^53 + 2; the tie goes to the
// even mantissa, 2^53.
TEST(NumberText, ConvertsCorrectlyRounded) {
  // Halfway cases and long digit strings that a naive conversion gets wrong.
  EXPECT_EQ(parse_number("9007199254740993"), 9007199254740992.0);
  // Just under the midpoint of the largest subnormal and the smallest normal double, so it rounds
  // down to the subnormal.
  EXPECT_EQ(parse_number("2.2250738585072011e-308"), 2.225073858507201e-308);
  EXPECT_EQ(parse_number("0.30000000000000004"), 0.1 + 0.2);
}

// Decimals of every form about the edges of the exact conversion (19
// significant digits, 2^53, exponents of 22) against strtod, bit for bit.
TEST(NumberText, EveryDecimalFormConvertsAsStrtodDoes) {
  std::mt19937_64 random(20261224);
  auto digits = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  for (int i = 0; i < 200000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : random() % 8 == 0 ? "+" : "";
    if (random() % 4 == 0) text += std::string(random() % 4, '0');  // leading zeros
    const auto whole = static_cast<int>(random() % 22), fraction = static_cast<int>(random() % 22);
    text += digits(whole);
    // A lone point is malformed, so with both counts 0 one fraction digit is forced, as in ".7";
    // with whole digits and no fraction the point is left out.
    if (fraction > 0 || whole == 0) text += "." + digits(std::max(fraction, 1));
    if (random() % 2 == 0) {
      text += random() % 2 == 0 ? "e" : "E";
      const long exponent = static_cast<long>(random() % 61) - 30;
      text += exponent < 0 ? "-" : random() % 2 == 0 ? "+" : "";
      text += std::to_string(std::labs(exponent));
    }
    const std::optional<double> parsed = parse_number(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    // Bits are compared because == would let 0.0 pass for -0.0, which texts such as "-0" must
    // give.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*parsed),
              std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)))
        << text;
  }
}

struct WriteCase {
  double value;
  int precision;
  std::string text;
};

TEST(NumberText, WritesThePercentGForm) {
  const WriteCase cases[] = {
      {1.2345678, 6, "1.23457"},
      {27612, 6, "27612"},
      {1234567, 6, "1.23457e+06"},
      {123456, 6, "123456"},
      {55.75, 6, "55.75"},
      {1.5, 6, "1.5"},
      {0.0001, 6, "0.0001"},
      {0.00001, 6, "1e-05"},
      {-0.375, 6, "-0.375"},
      {0.0, 6, "0"},
      {-0.0, 6, "-0"},
      {1e100, 6, "1e+100"},
      {0.125, 2, "0.12"},  // an exact tie goes to even
      {0.375, 2, "0.38"},
      {2.5, 1, "2"},
      {27612.5, 5, "27612"},
      {27613.5, 5, "27614"},
      {123456, 5, "1.2346e+05"},
      {Inf, 6, "inf"},
      {-Inf, 6, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), 6, "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), 6, "nan"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_number(c.value, c.precision), c.text);
  }
}

TEST(NumberText, ReadsBackWhatItWrites) {
  // No finite value here has more than six significant digits, so writing loses nothing and
  // equality can be exact.
  for (double value : {1.23457, 1e-05, 1.23457e+06, -0.375, Inf}) {
    EXPECT_EQ(parse_number(format_number(value)), value);
  }
  EXPECT_TRUE(std::isnan(*parse_number(format_number(std::nan("")))));
}

// Numbers that agree in five significant digits share a name: 27612.5 is a tie that goes to the
// even 27612.
TEST(StationFileName, BuildsTheNameFromFiveSignificantDigits) {
  const std::pair<double, std::string> cases[] = {
      {27612, "F27612v4.m02"},   {1234, "F1234v4.m02"}, {123456, "F1.2346e+05v4.m02"},
      {27612.5, "F27612v4.m02"}, {-5, "F-5v4.m02"},
  };
  for (const auto& [number, name] : cases) EXPECT_EQ(station_file_name(number, RecordSuffix), name);
  EXPECT_EQ(station_file_name(27612, YearDimensionSuffix), "F27612v4.dat");
}

TEST(QuoteForDiagnostic, EscapesControlBytesAndCutsLongText) {
  // The length is passed because the literal holds a NUL, at which the plain constructor would
  // stop.
  EXPECT_EQ(quote_for_diagnostic(std::string("a\0b\n'", 5)), "a\\x00b\\x0a\\x27");
  EXPECT_EQ(quote_for_diagnostic(std::string(50, '7')), std::string(40, '7') + "...");
}

}  // namespace
}  // namespace stationdim
