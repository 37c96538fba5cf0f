#include "stationdim/value_rule.h"

#include <algorithm>

#include "stationdim/number_text.h"

namespace stationdim {

bool ValueRule::missing(double value) const {
  if (beyond_limit(value, limit)) return true;
  return std::find(missing_codes.begin(), missing_codes.end(), value) != missing_codes.end();
}

void apply_value_rule(const ValueRule& rule, std::span<const double> raw, RunSeries& series) {
  series.values.clear();
  series.valid = 0;
  series.records = static_cast<long>(raw.size());
  for (double value : raw) {
    if (!rule.missing(value)) {
      ++series.valid;
      series.values.push_back(value);
    } else if (!rule.drop) {
      series.values.push_back(0.0);
    }
  }
}

std::optional<std::string> run_without_estimate(const ValueRule& rule, const RunSeries& series) {
  // The share compared exactly: valid / records < P / 100.
  if (100.0 * static_cast<double>(series.valid) <
      rule.min_valid_percent * static_cast<double>(series.records)) {
    return "only " + std::to_string(series.valid) + " of " + std::to_string(series.records) +
           " values valid, fewer than " + format_number(rule.min_valid_percent) + "%";
  }
  if (rule.drop && series.valid == 0) return std::string("no valid value");
  return std::nullopt;
}

}  // namespace stationdim
