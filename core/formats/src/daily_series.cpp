/*
 * Converts between calendar dates and day numbers, and lays a station's days out as whole calendar
 * years. day_number and civil_date undo each other, with 1970-01-01 as day 0, and complete_years
 * uses both to find each year's bounds. The element helpers keep a list of names without repeats,
 * in the order first seen.
 */
#include "stationdim/formats/daily_series.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace stationdim {

bool is_date(int year, int month, int day) {
  // The range is tested before the casts because chrono's month and day hold only small unsigned
  // numbers, and one far out of range might come out valid. ok() then refuses dates such as 30
  // February.
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  const std::chrono::year_month_day date{std::chrono::year{year},
                                         std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  return date.ok();
}

std::int32_t day_number(const CivilDate& date) {
  const std::chrono::year_month_day ymd{std::chrono::year{date.year},
                                        std::chrono::month{static_cast<unsigned>(date.month)},
                                        std::chrono::day{static_cast<unsigned>(date.day)}};
  return static_cast<std::int32_t>(std::chrono::sys_days{ymd}.time_since_epoch().count());
}

CivilDate civil_date(std::int32_t number) {
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{number}}};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

std::string date_text(const CivilDate& date) {
  char text[32];
  // The sign is written apart from the digits, since %04d would count it as one of the four: year
  // -5 gives -0005, not -005.
  const int year = date.year < 0 ? -date.year : date.year;
  std::snprintf(text, sizeof text, "%s%04d-%02d-%02d", date.year < 0 ? "-" : "", year, date.month,
                date.day);
  return text;
}

std::optional<Error> complete_years(std::span<const DailyValue> days, std::string_view station,
                                    std::vector<DailyValue>& calendar) {
  calendar.clear();
  std::vector<DailyValue> sorted(days.begin(), days.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const DailyValue& a, const DailyValue& b) { return a.day < b.day; });
  std::size_t next = 0;
  // Each round lays out one year that has data. Days in 1990 and 1992 alone give 365 + 366 slots
  // and none for 1991.
  while (next < sorted.size()) {
    const int year = civil_date(sorted[next].day).year;
    const std::int32_t first = day_number({year, 1, 1});
    const std::int32_t end = day_number({year + 1, 1, 1});
    for (std::int32_t day = first; day < end; ++day) {
      DailyValue slot{day, Unknown};
      if (next < sorted.size() && sorted[next].day == day) {
        slot.value = sorted[next++].value;
        // Sorting has put equal days side by side, so looking at the next entry finds every
        // repeat. On this error the calendar is left partly filled.
        if (next < sorted.size() && sorted[next].day == day) {
          return Error{"", 0,
                       "station " + std::string(station) + ": " + date_text(civil_date(day)) +
                           " is given twice"};
        }
      }
      calendar.push_back(slot);
    }
  }
  return std::nullopt;
}

void add_element(std::vector<std::string>& elements, std::string_view element) {
  for (const std::string& known : elements) {
    if (known == element) return;
  }
  elements.emplace_back(element);
}

void add_elements(std::vector<std::string>& elements, const std::vector<std::string>& more) {
  for (const std::string& element : more) add_element(elements, element);
}

}  // namespace stationdim
