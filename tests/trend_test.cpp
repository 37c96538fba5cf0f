// The trend of the yearly dimensions (core/analysis: trend.cpp): the
// Theil-Sen slope per decade with its interval, and the Mann-Kendall test.
#include "stationdim/trend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace stationdim {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> years_from(double first, int count) {
  std::vector<double> years;
  for (int i = 0; i < count; ++i) years.push_back(first + i);
  return years;
}

TEST(Trend, ALineRisingTwoAYear) {
  // Every pair's slope is 2 a year: 20 a decade, the interval too; all 45
  // pairs concordant, S = 45, with variance 10 * 9 * 25 / 18 = 125.
  std::vector<double> dimensions;
  for (int i = 1; i <= 10; ++i) dimensions.push_back(2.0 * i + 1);
  const YearlyTrend trend = yearly_trend(years_from(1, 10), dimensions);
  ASSERT_TRUE(trend.defined());
  EXPECT_EQ(trend.slope_per_decade, 20);
  EXPECT_EQ(trend.slope_low, 20);
  EXPECT_EQ(trend.slope_high, 20);
  EXPECT_DOUBLE_EQ(trend.p_value, std::erfc(45 / std::sqrt(125.0) / std::sqrt(2.0)));
  EXPECT_EQ(trend.years, 10);
}

TEST(Trend, TiesLowerTheVarianceAndAFallingSeriesItsSign) {
  // Five pairs of equal values: S = 45 - 5 = 40 (a tie counts 0), and the
  // variance (2250 - 5 * 18) / 18 = 120.
  const std::vector<double> tied = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
  YearlyTrend trend = yearly_trend(years_from(1990, 10), tied);
  EXPECT_DOUBLE_EQ(trend.p_value, std::erfc(40 / std::sqrt(120.0) / std::sqrt(2.0)));
  // Falling: the same p, the slope negated.
  std::vector<double> falling;
  for (double d : tied) falling.push_back(-d);
  const YearlyTrend down = yearly_trend(years_from(1990, 10), falling);
  EXPECT_EQ(down.p_value, trend.p_value);
  EXPECT_EQ(down.slope_per_decade, -trend.slope_per_decade);
  EXPECT_EQ(down.slope_low, -trend.slope_high);
}

TEST(Trend, YearsWithoutADimensionAreLeftOutAndTooFewGiveNone) {
  std::vector<double> dimensions;
  for (int i = 1; i <= 12; ++i) dimensions.push_back(2.0 * i + 1);
  dimensions[3] = dimensions[7] = NaN;  // ten years left
  YearlyTrend trend = yearly_trend(years_from(2000, 12), dimensions);
  EXPECT_EQ(trend.years, 10);
  EXPECT_EQ(trend.slope_per_decade, 20);
  dimensions[0] = NaN;  // nine
  trend = yearly_trend(years_from(2000, 12), dimensions);
  EXPECT_FALSE(trend.defined());
  EXPECT_TRUE(std::isnan(trend.slope_per_decade) && std::isnan(trend.p_value));
  EXPECT_EQ(undefined_trend_reason(trend),
            "only 9 years with a dimension, at least 10 needed for a trend");
  // A constant series: no slope and no test of one.
  trend = yearly_trend(years_from(2000, 10), std::vector<double>(10, 1.5));
  EXPECT_EQ(trend.slope_per_decade, 0);
  EXPECT_TRUE(std::isnan(trend.p_value));
}

}  // namespace
}  // namespace stationdim
