// The trend of a station's yearly dimensions: the Theil-Sen slope per
// decade with its 95 % interval (Sen, 1968), and the two-sided p-value of
// the Mann-Kendall test, with the correction for ties.
//
// Over the years whose dimension is a number (NaN years are left out), in
// the order given, which must be that of the years. The slope is the median
// of the slopes of every pair of years; its interval, the slopes of ranks
// (N' -+ 1.96 sigma) / 2 of the N' sorted slopes, sigma^2 the variance of
// the Mann-Kendall statistic S (ties in the dimensions subtracted), as
// SciPy's theilslopes takes them. The p-value is erfc(|S| / sigma / sqrt 2),
// without a continuity correction, as SciPy's kendalltau gives it. Serial
// correlation of the years makes the p-value too small.
#pragma once

#include <span>
#include <string>

namespace stationdim {

// The fewest years with a dimension that give a trend.
inline constexpr int FewestTrendYears = 10;

struct YearlyTrend {
  double slope_per_decade;  // NaN where undefined, and so are the others
  double slope_low;
  double slope_high;
  double p_value;
  int years = 0;  // the years with a dimension

  bool defined() const { return years >= FewestTrendYears; }
};

YearlyTrend yearly_trend(std::span<const double> years, std::span<const double> dimensions);

// Why a trend is undefined, for a warning: "only N years with a dimension, at
// least 10 needed for a trend".
std::string undefined_trend_reason(const YearlyTrend& trend);

}  // namespace stationdim
