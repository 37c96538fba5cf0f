// The value rule (core/analysis: value_rule.cpp): its limit value by
// value, and its completeness test, the WMO rule month by month, in the
// calendar of the dates.
#include "stationdim/value_rule.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "instruction_sets.h"

namespace stationdim {
namespace {

// Every day of `year` as `calendar` counts them, one valid value each, and
// one day more where `extra_day` names one (month, day).
std::optional<std::string> whole_year(Calendar calendar, double year, RecordDate extra_day = {}) {
  ValueRule rule;
  rule.wmo = true;
  rule.calendar = calendar;
  std::vector<RecordDate> dates;
  for (int month = 1; month <= 12; ++month) {
    const int days = calendar == Calendar::Day360                            ? 30
                     : month == 2                                            ? 28
                     : month == 4 || month == 6 || month == 9 || month == 11 ? 30
                                                                             : 31;
    for (int day = 1; day <= days; ++day) dates.push_back({double(month), double(day)});
  }
  if (extra_day.month != 0) dates.push_back(extra_day);
  const std::vector<double> values(dates.size(), 1.5);
  return wmo_incomplete(rule, year, values, dates);
}

TEST(ValueRule, TheWmoRuleKnowsTheDaysOfEachCalendar) {
  constexpr RecordDate Leap{2, 29};
  const struct {
    Calendar calendar;
    double year;
    RecordDate extra;
    std::optional<std::string> failure;
  } cases[] = {
      // Without 29 February a leap year misses a day of February, which the
      // rule allows; with it, a common year has a day that is no date.
      {Calendar::ProlepticGregorian, 2000, Leap, std::nullopt},
      {Calendar::ProlepticGregorian, 2004, Leap, std::nullopt},
      {Calendar::ProlepticGregorian, 1900, Leap, "month 2, day 29 is not a date of 1900"},
      {Calendar::ProlepticGregorian, 2100, Leap, "month 2, day 29 is not a date of 2100"},
      {Calendar::ProlepticGregorian, 2001, Leap, "month 2, day 29 is not a date of 2001"},
      {Calendar::Standard, 1500, Leap, std::nullopt},  // Julian before 1582
      {Calendar::Standard, 1900, Leap, "month 2, day 29 is not a date of 1900"},
      {Calendar::Julian, 1900, Leap, std::nullopt},
      {Calendar::NoLeap, 2000, Leap, "month 2, day 29 is not a date of 2000"},
      {Calendar::AllLeap, 2001, Leap, std::nullopt},
      {Calendar::Day360, 2001, {2, 30}, std::nullopt},
      {Calendar::Day360, 2001, {1, 31}, "month 1, day 31 is not a date of 2001"},
      {Calendar::ProlepticGregorian, 2001, {}, std::nullopt},
      {Calendar::Day360, 2001, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.calendar)) + " " + std::to_string(c.year));
    EXPECT_EQ(whole_year(c.calendar, c.year, c.extra), c.failure);
  }
  // Eleven days of a 360-day month missing fail it, ten do not.
  ValueRule rule;
  rule.wmo = true;
  rule.calendar = Calendar::Day360;
  std::vector<RecordDate> dates;
  std::vector<double> values;
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= 30; ++day) {
      dates.push_back({double(month), double(day)});
      values.push_back(month == 3 && day % 3 == 0 ? -9999.0 : 1.0);
    }
  }
  rule.missing_codes = {-9999};
  EXPECT_EQ(wmo_incomplete(rule, 2001, values, dates), std::nullopt);
  values[60] = -9999.0;  // 1 March
  EXPECT_EQ(wmo_incomplete(rule, 2001, values, dates),
            "month 3 of 2001 fails the WMO rule: 11 days missing");
}

TEST(ValueRule, CalendarsByTheirCfNames) {
  EXPECT_EQ(calendar_named("noleap"), Calendar::NoLeap);
  EXPECT_EQ(calendar_named("365_day"), Calendar::NoLeap);
  EXPECT_EQ(calendar_named("all_leap"), Calendar::AllLeap);
  EXPECT_EQ(calendar_named("366_day"), Calendar::AllLeap);
  EXPECT_EQ(calendar_named("360_day"), Calendar::Day360);
  EXPECT_EQ(calendar_named("julian"), Calendar::Julian);
  EXPECT_EQ(calendar_named("gregorian"), Calendar::Standard);
  EXPECT_EQ(calendar_named("standard"), Calendar::Standard);
  EXPECT_EQ(calendar_named("proleptic_gregorian"), Calendar::ProlepticGregorian);
  EXPECT_EQ(calendar_named("Noleap"), std::nullopt);
}

// The limit of the archive's rule, value by value, on every run length up
// to nine (a group of four and the few after it), on each instruction set:
// each value beyond the limit, or NaN, becomes 0 or a gap in its place;
// the valid ones are counted, and the numbers beyond the limit (NaN left
// out), bit for bit.
TEST(ValueRule, TheLimitTakesEachValueAsItsDefinitionSays) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double limit = ValueLimit;
  const double values[] = {1.5,   -0.0,  limit, -limit, std::nextafter(limit, inf),
                           -9999, nan,   inf,   -inf,   std::nextafter(-limit, -inf),
                           0.0,   1e300, -2.5};
  for (const auto& [set, gaps] : {std::pair{detail::InstructionSet::Avx2, false},
                                  {detail::InstructionSet::Avx2, true},
                                  {detail::InstructionSet::Portable, false},
                                  {detail::InstructionSet::Portable, true}}) {
    detail::limit_instruction_set(set);
    ValueRule rule;
    rule.gaps = gaps;
    for (std::size_t length = 0; length <= 9; ++length) {
      for (std::size_t first = 0; first + length <= std::size(values); first += 2) {
        const std::span<const double> raw(values + first, length);
        SCOPED_TRACE("set " + std::to_string(static_cast<int>(set)) + ", gaps " +
                     std::to_string(gaps) + ", values " + std::to_string(first) + " to " +
                     std::to_string(first + length));
        RunSeries series;
        apply_value_rule(rule, raw, series);
        ASSERT_EQ(series.values.size(), length);
        long valid = 0, beyond = 0;
        for (std::size_t i = 0; i < length; ++i) {
          const double v = raw[i];
          const bool out = v > limit || !(v >= -limit);
          const double expected = out ? (gaps ? nan : 0.0) : v;
          EXPECT_EQ(std::bit_cast<std::uint64_t>(series.values[i]),
                    std::bit_cast<std::uint64_t>(expected))
              << i;
          valid += out ? 0 : 1;
          beyond += v > limit || v < -limit ? 1 : 0;
        }
        EXPECT_EQ(series.valid, valid);
        EXPECT_EQ(series.beyond, beyond);
        EXPECT_EQ(series.records, static_cast<long>(length));
      }
    }
  }
  detail::limit_instruction_set(detail::InstructionSet::Avx2);
}

}  // namespace
}  // namespace stationdim
