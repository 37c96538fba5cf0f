// What counts as a missing value in a year run, and what becomes of it.
//
// A value is missing when it lies beyond the limit (above `limit`, or not at
// least -`limit`, so NaN too) or equals one of the missing codes (compared as
// doubles). By default a missing value counts as 0 and stays a member of its
// run, which is the archive's value rule; with `drop` it is left out; with
// `gaps` it keeps its place as a gap (NaN), which the estimator takes over
// the pairs of valid values. A run gets no estimate when it keeps no valid
// value under `drop` or `gaps`, or when fewer than `min_valid_percent`
// percent of its records hold a valid value (counted on the records, before
// dropping).
//
// Why a run gets no estimate is a verdict on its values, not a failure:
// such a run is a result (nan, with a warning naming its year), so the
// reasons below are texts, neither an Error nor an estimate's status.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/higuchi.h"
#include "stationdim/station_records.h"

namespace stationdim {

// The calendar of a series' dates, for the days of its months in the WMO
// rule: the archives' (proleptic Gregorian), or one of the CF conventions'
// that climate models use. Standard is Julian before 1582, Gregorian after.
enum class Calendar { ProlepticGregorian, Standard, NoLeap, AllLeap, Day360, Julian };

// The calendar of a CF name ("noleap", "360_day"...), or nothing.
std::optional<Calendar> calendar_named(std::string_view name);

struct ValueRule {
  std::vector<double> missing_codes;
  double limit = ValueLimit;
  bool drop = false;
  double min_valid_percent = 0.0;
  bool wmo = false;
  bool gaps = false;
  Calendar calendar = Calendar::ProlepticGregorian;  // of the dates of the WMO rule

  bool missing(double value) const;
  // What the estimator makes of the NaN of a series that the rule made.
  NanSamples nan_samples() const { return gaps ? NanSamples::Gaps : NanSamples::Values; }
};

// The mean of the values of `series` that are not NaN (gaps), added in order;
// NaN when there is none.
double valid_mean(std::span<const double> series);

// A run's values as the rule makes them a series.
struct RunSeries {
  std::vector<double> values;  // the series to estimate
  long valid = 0;              // records with a valid value
  long records = 0;            // records of the run
  long beyond = 0;             // records whose value is a number beyond the limit
  // More than half of the records lie beyond the limit, and not all at one
  // number: data in other units, rather than a missing code.
  bool mostly_beyond_limit = false;
  // Why the run fails the WMO rule, where the rule asks for it and it fails.
  std::optional<std::string> incomplete;
};

// Makes `raw`, the analysed values of a run's records in order, a series;
// `year` and `dates`, the run's year and its records' dates, are for the WMO
// rule.
void apply_value_rule(const ValueRule& rule, std::span<const double> raw, RunSeries& series,
                      double year = 0.0, std::span<const RecordDate> dates = {});

// Why the records of `year` with the values `raw` and the dates `dates` fail
// the WMO rule, naming the first failing month; nothing when they pass.
std::optional<std::string> wmo_incomplete(const ValueRule& rule, double year,
                                          std::span<const double> raw,
                                          std::span<const RecordDate> dates);

// The warning of a run that is mostly beyond the limit, naming `option`, the
// way to set the limit ("--limit", say).
std::string beyond_limit_warning(const ValueRule& rule, const RunSeries& series,
                                 std::string_view option);

// Why the run gets no estimate under the rule, if it gets none:
// "no valid value" or "only V of N values valid, fewer than P%".
std::optional<std::string> run_without_estimate(const ValueRule& rule, const RunSeries& series);

}  // namespace stationdim
