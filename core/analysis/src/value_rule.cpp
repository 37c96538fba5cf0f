/*
 * Turns the raw values of one run into the series an estimator reads, and says why a run gets
 * none. apply_value_rule fills a RunSeries with the kept values and their counts, taking a
 * vectorised pass where only the limit matters. With the WMO rule on, it first has the year's
 * dates checked month by month against the rule's calendar. beyond_limit_warning and
 * run_without_estimate only read those counts, so they need a series that apply_value_rule has
 * already filled.
 */
#include "stationdim/value_rule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "instruction_sets.h"
#include "stationdim/number_text.h"

namespace stationdim {

// Codes match by exact double equality, so a code of -99.9 matches only the double that this text
// reads to. NaN equals no code and is caught by the limit test.
bool ValueRule::missing(double value) const {
  if (beyond_limit(value, limit)) return true;
  return std::find(missing_codes.begin(), missing_codes.end(), value) != missing_codes.end();
}

// NaN gaps are skipped, but zeros put in place of missing values count like any other value. An
// empty or all-NaN series gives NaN.
double valid_mean(std::span<const double> series) {
  double sum = 0.0;
  long count = 0;
  for (double value : series) {
    if (value != value) continue;
    sum += value;
    ++count;
  }
  return count == 0 ? std::numeric_limits<double>::quiet_NaN() : sum / static_cast<double>(count);
}

namespace {

bool whole(double x) { return std::floor(x) == x; }

// Standard takes every fourth year as leap before 1582 and the Gregorian rule from then on: 1500
// is leap in Standard but not in ProlepticGregorian.
bool leap_year(Calendar calendar, long year) {
  switch (calendar) {
    case Calendar::NoLeap:
      return false;
    case Calendar::AllLeap:
      return true;
    case Calendar::Julian:
      return year % 4 == 0;
    case Calendar::Standard:
      if (year < 1582) return year % 4 == 0;
      break;
    default:
      break;
  }
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The month indexes the table unchecked, so callers must first make sure that it is 1 to 12.
int days_in_month(Calendar calendar, long year, int month) {
  if (calendar == Calendar::Day360) return 30;
  constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return Days[month - 1] + (month == 2 && leap_year(calendar, year) ? 1 : 0);
}

// Whether `value` is a number beyond the limit: NaN is not one.
bool number_beyond(double value, double limit) { return value > limit || value < -limit; }

// The values of a run that are within the limit, and those beyond it (NaN
// left out).
struct LimitCounts {
  long valid = 0;
  long beyond = 0;
};

// Each value of raw[first, ...) into `out`, `in_place` where it lies
// beyond `limit` (or is NaN), one at a time, added to `counts`.
LimitCounts apply_limit_from(std::span<const double> raw, std::size_t first, double* out,
                             double limit, double in_place, LimitCounts counts) {
  for (std::size_t i = first; i < raw.size(); ++i) {
    const double value = raw[i];
    const bool out_of_limit = beyond_limit(value, limit);
    out[i] = out_of_limit ? in_place : value;
    counts.valid += out_of_limit ? 0 : 1;
    // A NaN is neither valid nor beyond, so the two counts can add up to less than the number of
    // values.
    counts.beyond += number_beyond(value, limit) ? 1 : 0;
  }
  return counts;
}

#if defined(__x86_64__)
// Four at a time with AVX2, whose compares give the same answers as the
// scalar ones, and whose masks (-1 a lane) count when subtracted; the last
// few one at a time.
[[gnu::target("avx2")]] LimitCounts apply_limit_avx2(std::span<const double> raw, double* out,
                                                     double limit, double in_place) {
  const __m256d above_limit = _mm256_set1_pd(limit);
  const __m256d below_limit = _mm256_set1_pd(-limit);
  const __m256d fill = _mm256_set1_pd(in_place);
  __m256i missing = _mm256_setzero_si256();
  __m256i beyond = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 4 <= raw.size(); i += 4) {
    const __m256d value = _mm256_loadu_pd(raw.data() + i);
    const __m256d above = _mm256_cmp_pd(value, above_limit, _CMP_GT_OQ);
    // The unordered compare is also true for NaN, which therefore gets the fill value. The count
    // of numbers beyond the limit needs the ordered compare below, which is false for NaN.
    const __m256d out_of_limit =
        _mm256_or_pd(above, _mm256_cmp_pd(value, below_limit, _CMP_NGE_UQ));
    _mm256_storeu_pd(out + i, _mm256_blendv_pd(value, fill, out_of_limit));
    missing = _mm256_sub_epi64(missing, _mm256_castpd_si256(out_of_limit));
    beyond = _mm256_sub_epi64(beyond, _mm256_castpd_si256(_mm256_or_pd(
                                          above, _mm256_cmp_pd(value, below_limit, _CMP_LT_OQ))));
  }
  alignas(32) std::int64_t lanes[2][4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), missing);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), beyond);
  LimitCounts counts;
  // Here i is the number of values done in fours. Of 10 values, i is 8; with 3 of those missing,
  // valid starts at 5 and the last two values are added by the scalar loop.
  counts.valid = static_cast<long>(i) -
                 static_cast<long>(lanes[0][0] + lanes[0][1] + lanes[0][2] + lanes[0][3]);
  counts.beyond = static_cast<long>(lanes[1][0] + lanes[1][1] + lanes[1][2] + lanes[1][3]);
  return apply_limit_from(raw, i, out, limit, in_place, counts);
}
#endif

// The same for every value of `raw`, with their counts.
LimitCounts apply_limit(std::span<const double> raw, double* out, double limit, double in_place) {
#if defined(__x86_64__)
  // The AVX2 function is compiled whatever the build's target, so the processor has to be asked at
  // run time before it is called.
  if (detail::widest_instruction_set() == detail::InstructionSet::Avx2) {
    return apply_limit_avx2(raw, out, limit, in_place);
  }
#endif
  return apply_limit_from(raw, 0, out, limit, in_place, LimitCounts{});
}

}  // namespace

// Names match exactly, case included, and an unknown name gives nullopt.
std::optional<Calendar> calendar_named(std::string_view name) {
  constexpr std::pair<std::string_view, Calendar> Names[] = {
      {"proleptic_gregorian", Calendar::ProlepticGregorian},
      {"standard", Calendar::Standard},
      {"gregorian", Calendar::Standard},
      {"noleap", Calendar::NoLeap},
      {"365_day", Calendar::NoLeap},
      {"all_leap", Calendar::AllLeap},
      {"366_day", Calendar::AllLeap},
      {"360_day", Calendar::Day360},
      {"julian", Calendar::Julian},
  };
  for (const auto& [known, calendar] : Names) {
    if (known == name) return calendar;
  }
  return std::nullopt;
}

// Returns the first reason why the year fails, or nullopt. The records are first marked by month
// and day, then every calendar day is walked, so a day without a record counts as missing just
// like one with a missing value. Where a date occurs twice, one valid value is enough.
std::optional<std::string> wmo_incomplete(const ValueRule& rule, double year,
                                          std::span<const double> raw,
                                          std::span<const RecordDate> dates) {
  // NaN fails the first test and infinity the second; the bound also keeps the cast to long in
  // range.
  if (!whole(year) || !(std::fabs(year) < 1e9)) {
    return "year " + format_number(year) + " is not a calendar year";
  }
  const auto y = static_cast<long>(year);
  // valid[m][d]: a record of month m, day d holds a valid value.
  bool valid[13][32] = {};
  bool seen[13] = {};
  for (std::size_t i = 0; i < dates.size() && i < raw.size(); ++i) {
    const double m = dates[i].month, d = dates[i].day;
    const bool month_ok = whole(m) && m >= 1 && m <= 12;
    // The month is tested first, because days_in_month would otherwise read outside its table.
    if (!month_ok || !whole(d) || d < 1 ||
        d > days_in_month(rule.calendar, y, static_cast<int>(m))) {
      return "month " + format_number(m) + ", day " + format_number(d) + " is not a date of " +
             format_number(year);
    }
    const auto month = static_cast<int>(m);
    seen[month] = true;
    if (!rule.missing(raw[i])) valid[month][static_cast<int>(d)] = true;
  }
  for (int month = 1; month <= 12; ++month) {
    const std::string name = "month " + std::to_string(month) + " of " + format_number(year);
    // A month whose records are all missing values has been seen, and fails by its count of days
    // below instead.
    if (!seen[month]) return name + " has no record";
    int missing = 0, gap = 0, longest = 0;
    for (int day = 1; day <= days_in_month(rule.calendar, y, month); ++day) {
      // The gap starts anew each month: four missing days at the end of January and four at the
      // start of February give a longest gap of 4 in each, and both months pass.
      gap = valid[month][day] ? 0 : gap + 1;
      missing += valid[month][day] ? 0 : 1;
      longest = std::max(longest, gap);
    }
    if (missing >= 11) {
      return name + " fails the WMO rule: " + std::to_string(missing) + " days missing";
    }
    if (longest >= 5) {
      return name + " fails the WMO rule: " + std::to_string(longest) + " days in a row missing";
    }
  }
  return std::nullopt;
}

// Every result field is set anew, so one RunSeries can serve run after run. `raw` must not view
// series.values, which is resized and overwritten here while `raw` is still read.
void apply_value_rule(const ValueRule& rule, std::span<const double> raw, RunSeries& series,
                      double year, std::span<const RecordDate> dates) {
  series.incomplete.reset();
  if (rule.wmo) series.incomplete = wmo_incomplete(rule, year, raw, dates);
  series.records = static_cast<long>(raw.size());
  series.values.resize(raw.size());
  double* out = series.values.data();
  std::size_t kept = 0;
  long valid = 0;
  long beyond = 0;  // numbers beyond the limit, NaN left out
  const double limit = rule.limit;
  // What a missing value becomes where it keeps its place: 0, or a gap.
  const double in_place = rule.gaps ? std::numeric_limits<double>::quiet_NaN() : 0.0;
  // Codes need a comparison per value and dropping shifts the later values, so either one takes
  // the loop below.
  if (rule.missing_codes.empty() && !rule.drop) {
    // The archive's rule, the common case: one pass without a branch.
    const LimitCounts counts = apply_limit(raw, out, limit, in_place);
    kept = raw.size();
    valid = counts.valid;
    beyond = counts.beyond;
  } else {
    for (double value : raw) {
      const bool missing = rule.missing(value);
      // Dropping wins over gaps and closes up the series: 1, missing, 3 becomes 1, 3 with kept at
      // 2. As kept never passes the read position, the room for raw.size() values is enough.
      if (!missing || !rule.drop) out[kept++] = missing ? in_place : value;
      valid += missing ? 0 : 1;
      beyond += number_beyond(value, limit) ? 1 : 0;
    }
  }
  series.values.resize(kept);
  series.valid = valid;
  series.beyond = beyond;
  series.mostly_beyond_limit = false;
  // Strictly more than half: 3 of 5 values qualify, 2 of 4 do not, and an empty run never does.
  if (2 * beyond > series.records) {
    // Not all one number: a missing code is one.
    const double* first = nullptr;
    // Taken by reference so that `first` points into `raw` and stays valid after its iteration.
    for (const double& value : raw) {
      if (!number_beyond(value, rule.limit)) continue;
      if (first == nullptr) first = &value;
      if (value != *first) {
        series.mostly_beyond_limit = true;
        break;
      }
    }
  }
}

// The text says that the values are not one missing code, which holds only where
// mostly_beyond_limit is set.
std::string beyond_limit_warning(const ValueRule& rule, const RunSeries& series,
                                 std::string_view option) {
  return std::to_string(series.beyond) + " of " + std::to_string(series.records) +
         " values lie beyond the limit of " + format_number(rule.limit) +
         " and are not one missing code: values in other units need " + std::string(option);
}

// The WMO reason comes before the share of valid values. For an empty run both sides of the share
// test are 0, so it passes there.
std::optional<std::string> run_without_estimate(const ValueRule& rule, const RunSeries& series) {
  if (series.incomplete) return series.incomplete;
  // The share compared exactly: valid / records < P / 100.
  if (100.0 * static_cast<double>(series.valid) <
      rule.min_valid_percent * static_cast<double>(series.records)) {
    return "only " + std::to_string(series.valid) + " of " + std::to_string(series.records) +
           " values valid, fewer than " + format_number(rule.min_valid_percent) + "%";
  }
  // Without drop or gaps the missing values stand as zeros, so the series keeps its full length
  // and is let through.
  if ((rule.drop || rule.gaps) && series.valid == 0) return std::string("no valid value");
  return std::nullopt;
}

}  // namespace stationdim
