#include "stationdim/value_rule.h"

#include <algorithm>

#include "stationdim/number_text.h"

namespace stationdim {

bool ValueRule::missing(double value) const {
  if (beyond_limit(value, limit)) return true;
  return std::find(missing_codes.begin(), missing_codes.end(), value) != missing_codes.end();
}

void apply_value_rule(const ValueRule& rule, std::span<const double> raw, RunSeries& series) {
  series.records = static_cast<long>(raw.size());
  series.values.resize(raw.size());
  double* out = series.values.data();
  std::size_t kept = 0;
  long valid = 0;
  if (rule.missing_codes.empty() && !rule.drop) {
    // The archive's rule, the common case: one pass without a branch.
    for (double value : raw) {
      const bool missing = beyond_limit(value, rule.limit);
      out[kept++] = missing ? 0.0 : value;
      valid += missing ? 0 : 1;
    }
  } else {
    for (double value : raw) {
      const bool missing = rule.missing(value);
      if (!missing || !rule.drop) out[kept++] = missing ? 0.0 : value;
      valid += missing ? 0 : 1;
    }
  }
  series.values.resize(kept);
  series.valid = valid;
  long beyond = 0;
  for (double value : raw) beyond += (value > rule.limit || value < -rule.limit) ? 1 : 0;
  series.beyond = beyond;
  series.mostly_beyond_limit = false;
  if (2 * beyond > series.records) {
    // Not all one number: a missing code is one.
    const double* first = nullptr;
    for (const double& value : raw) {
      if (!(value > rule.limit || value < -rule.limit)) continue;
      if (first == nullptr) first = &value;
      if (value != *first) {
        series.mostly_beyond_limit = true;
        break;
      }
    }
  }
}

std::string beyond_limit_warning(const ValueRule& rule, const RunSeries& series,
                                 std::string_view option) {
  return std::to_string(series.beyond) + " of " + std::to_string(series.records) +
         " values lie beyond the limit of " + format_number(rule.limit) +
         " and are not one missing code: values in other units need " + std::string(option);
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
