// Dated daily values: what every reader of an outside format yields, and the
// calendar the suite's archive is written in.
//
// A reader yields, for one station and one element, the station's metadata
// where its format has them and the values of its days. A value is NaN where
// the day is missing: given as missing, failed a quality check, or a
// sentinel. Dates are of the proleptic Gregorian calendar.
//
// An imported station covers every year in which its source gives any day,
// missing ones included: complete_years lays out every calendar day of those
// years, in date order, with NaN for a day the source does not give.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/error.h"

namespace stationdim {

inline constexpr double Unknown = std::numeric_limits<double>::quiet_NaN();

struct CivilDate {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
};

// Whether year, month and day name a date (31 June or 29 February 1900 do not).
bool is_date(int year, int month, int day);
// Days since 1970-01-01 (negative before), for a date.
std::int32_t day_number(const CivilDate& date);
CivilDate civil_date(std::int32_t day_number);
// "YYYY-MM-DD".
std::string date_text(const CivilDate& date);

struct StationMetadata {
  std::string id;  // as the source writes it
  std::string name;
  double latitude = Unknown;
  double longitude = Unknown;
  double elevation = Unknown;  // metres
};

struct DailyValue {
  std::int32_t day = 0;  // day_number of the date
  double value = Unknown;
};

struct DailySeries {
  StationMetadata station;
  std::string element;           // the variable, as the format names it (TMAX, TG, TEMP...)
  std::string unit;              // of the values as yielded, after scaling; empty when unknown
  std::vector<DailyValue> days;  // in source order
};

// What reading one file gives: its stations, in order of first appearance,
// and warnings about text that was read but left out.
struct FileStations {
  std::vector<DailySeries> stations;
  std::vector<Error> warnings;
  // The elements the file holds, in order of first appearance, where its
  // format names them line by line (GHCN-Daily).
  std::vector<std::string> elements;

  void note_element(std::string_view element);
};

// Adds `element` to `elements` where it is not there yet, and so each of
// `more`.
void add_element(std::vector<std::string>& elements, std::string_view element);
void add_elements(std::vector<std::string>& elements, const std::vector<std::string>& more);

inline void FileStations::note_element(std::string_view element) { add_element(elements, element); }

// Every calendar day of each year in which `days` has a day, in date order,
// NaN where no value is given; an error naming `station` for a date given
// twice.
std::optional<Error> complete_years(std::span<const DailyValue> days, std::string_view station,
                                    std::vector<DailyValue>& calendar);

}  // namespace stationdim
