#include "stationdim/trend.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace stationdim {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// The 97.5 % point of the standard normal distribution.
constexpr double NormalQuantile = 1.959963984540054;

int sign(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

// n (n - 1) (2n + 5), the variance of S times 18 for n values, and for a
// group of n tied ones.
double spread(double n) { return n * (n - 1) * (2 * n + 5); }

// The variance of the Mann-Kendall statistic of `values`, its ties
// subtracted (the years are distinct).
double kendall_variance(std::span<const double> values) {
  std::map<double, int> ties;
  for (double value : values) ++ties[value];
  double variance = spread(static_cast<double>(values.size()));
  for (const auto& [value, count] : ties) variance -= spread(count);
  return variance / 18.0;
}

// The median of sorted values: the middle one, or the mean of the two.
double median(const std::vector<double>& sorted) {
  const std::size_t middle = sorted.size() / 2;
  return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

}  // namespace

YearlyTrend yearly_trend(std::span<const double> years, std::span<const double> dimensions) {
  std::vector<double> x, y;
  for (std::size_t i = 0; i < years.size() && i < dimensions.size(); ++i) {
    if (std::isnan(dimensions[i])) continue;
    x.push_back(years[i]);
    y.push_back(dimensions[i]);
  }
  YearlyTrend trend{NaN, NaN, NaN, NaN, static_cast<int>(x.size())};
  if (!trend.defined()) return trend;
  std::vector<double> slopes;
  long s = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t j = i + 1; j < x.size(); ++j) {
      s += sign(x[j] - x[i]) * sign(y[j] - y[i]);
      if (x[j] > x[i]) slopes.push_back((y[j] - y[i]) / (x[j] - x[i]));
    }
  }
  std::sort(slopes.begin(), slopes.end());
  const double sigma = std::sqrt(kendall_variance(y));
  const auto count = static_cast<double>(slopes.size());
  // The ranks of the interval's ends, rounded half to even.
  const auto high =
      std::min(static_cast<long>(std::nearbyint((count + NormalQuantile * sigma) / 2)),
               static_cast<long>(slopes.size()) - 1);
  const auto low =
      std::max(static_cast<long>(std::nearbyint((count - NormalQuantile * sigma) / 2)) - 1, 0L);
  trend.slope_per_decade = median(slopes) * 10;
  trend.slope_low = slopes[static_cast<std::size_t>(low)] * 10;
  trend.slope_high = slopes[static_cast<std::size_t>(high)] * 10;
  trend.p_value =
      sigma > 0 ? std::erfc(std::fabs(static_cast<double>(s)) / sigma / std::sqrt(2.0)) : NaN;
  return trend;
}

std::string undefined_trend_reason(const YearlyTrend& trend) {
  return "only " + std::to_string(trend.years) + " years with a dimension, at least " +
         std::to_string(FewestTrendYears) + " needed for a trend";
}

}  // namespace stationdim
