// The analysis layer's readers of result files: the per-year dimension
// files that dimsummary summarises, and the tables the Python package reads.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stationdim/number_table.h"
#include "stationdim/number_text.h"
#include "stationdim/token_reader.h"
#include "stationdim/year_dimensions.h"

namespace stationdim {
namespace {

// Joins mean, minimum, maximum and count into one string, so a single comparison checks all four.
// It also lets NaN results be compared: they match as the text "nan", where two NaN doubles would
// never be equal.
std::string stats_text(const YearDimensionStats& stats) {
  return format_number(stats.mean) + " " + format_number(stats.minimum) + " " +
         format_number(stats.maximum) + " (" + std::to_string(stats.count) + ")";
}

// The minimum starts from 10 and the maximum from 0, not from the first value: 12 and 14 give a
// minimum of 10, and -0.5 and -0.25 a maximum of 0. With no finite dimension at all, the three
// figures are nan rather than these starts. Years are neither sorted nor merged, so a repeated
// 1990 counts twice.
TEST(YearDimensionStats, MeanAndFixedStartOfMinimumAndMaximum) {
  const std::pair<std::string, std::string> cases[] = {
      {"1990 1.2\n1991 1.4\n1992 1.9\n", "1.5 1.2 1.9 (3)"},
      {"1990 1.2\n1991 1.4\n1992 1.9", "1.5 1.2 1.9 (3)"},
      {"1992 1.9\n1990 1.2\n1990 1.4\n", "1.5 1.2 1.9 (3)"},
      {"1995 1.37\n", "1.37 1.37 1.37 (1)"},
      {"1990 12\n1991 14\n", "13 10 14 (2)"},
      {"1990 -0.5\n1991 -0.25\n", "-0.375 -0.5 0 (2)"},
      {"1990 nan\n1991 1.5\n1992 NaN\n1993 2.5\n", "2 1.5 2.5 (2)"},
      {"1990 1.5e+00\r\n1991 2.5\r\n", "2 1.5 2.5 (2)"},
      {"", "nan nan nan (0)"},
      {" \n\t\n", "nan nan nan (0)"},
      {"1990 nan\n1991 nan\n", "nan nan nan (0)"},
      // Infinite dimensions are left out, as NaN ones are.
      {"1990 inf\n1991 1.5\n1992 -inf\n1993 2.5\n", "2 1.5 2.5 (2)"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    TokenReader file(text, "F1v4.dat");
    YearDimensionStats stats;
    ASSERT_FALSE(summarize_year_dimensions(file, stats));
    EXPECT_EQ(stats_text(stats), expected);
  }
}

TEST(YearDimensionStats, MalformedFilesAreErrorsWithTheirLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"1990 1.2\n1991 1.4\n1992\n", "F1v4.dat:3: year without its dimension"},
      {"1990 1.2\n1991 one\n", "F1v4.dat:2: malformed number 'one'"},
      {"1990 1.2\n\n1991 1.4 1992 -\n", "F1v4.dat:3: malformed number '-'"},
  };
  for (const auto& [text, message] : cases) {
    TokenReader file(text, "F1v4.dat");
    YearDimensionStats stats;
    std::optional<Error> error = summarize_year_dimensions(file, stats);
    // Stops the test here when no error came back, because the next check dereferences it.
    ASSERT_TRUE(error) << text;
    EXPECT_EQ(describe(*error), message);
  }
}

// The result files read back as tables, as the Python package reads them.
TEST(NumberTable, EveryLineHoldsItsRowOrIsAnErrorNamingIt) {
  // The expected cells are listed row after row without a mark between rows; blank lines add no
  // row.
  const struct {
    std::string text;
    int columns;
    std::string cells_or_error;
  } cases[] = {
      {"1990 1.5\n1991 nan\n", 2, "1990 1.5 1991 nan"},
      {"1990 1.5\r\n\n\n1991 2", 2, "1990 1.5 1991 2"},
      {"", 6, ""},
      {"27612 55.75 37.62 1.5 1.2 1.9\n", 6, "27612 55.75 37.62 1.5 1.2 1.9"},
      {"27612  55.75 37.62 1.23457\n", 4, "27612 55.75 37.62 1.23457"},
      {"1990 1.5\n1991\n1992 1.4\n", 2, "F1v4.dat:2: 1 numbers where 2 were expected"},
      {"1990 1.5 7 8\n", 2, "F1v4.dat:1: 4 numbers where 2 were expected"},
      {"1990 1.5\n1991", 2, "F1v4.dat:2: 1 numbers where 2 were expected"},
      {"1990 1.5\n1991 x\n", 2, "F1v4.dat:2: malformed number 'x'"},
  };
  for (const auto& [text, columns, expected] : cases) {
    SCOPED_TRACE(text);
    TokenReader file(text, "F1v4.dat");
    std::vector<double> cells;
    std::string got;
    // On an error only the message is compared, so cells read before the bad line are not checked.
    if (std::optional<Error> error = read_number_table(file, columns, cells)) {
      got = describe(*error);
    } else {
      for (double cell : cells) got += (got.empty() ? "" : " ") + format_number(cell);
    }
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace stationdim
