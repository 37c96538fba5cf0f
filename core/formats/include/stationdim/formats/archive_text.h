// The text of an archive the suite reads, made from imported stations.
//
// A station's record file holds one record a calendar day: fourteen numbers,
// the station number, year, month and day first, the value at position 8,
// the others 0, and -9999 for a missing value, which every missing-value rule
// of the suite takes as missing. Numbers are written in the shortest form
// that reads back to the same double. The station list gives each station
// its number and, as descriptors, its latitude and longitude (0 0 when
// unknown). "stations.csv" maps each number to the station's id, name,
// latitude, longitude, elevation, element and unit, as CSV, with quotes
// around a field that holds a comma, a quote or a line break.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "stationdim/formats/daily_series.h"

namespace stationdim {

inline constexpr std::string_view StationsTableName = "stations.csv";
inline constexpr double ArchiveMissingValue = -9999.0;
// File names carry five significant digits of the station number.
inline constexpr long MaxArchiveStations = 99999;

// Appends the shortest text of `value` that reads back to it.
void append_shortest(std::string& out, double value);

void append_station_records(std::string& out, long number, std::span<const DailyValue> calendar);

// "NUMBER LATITUDE LONGITUDE\n".
std::string station_list_line(long number, const StationMetadata& station);

std::string_view stations_table_header();
std::string stations_table_line(long number, const DailySeries& series);

}  // namespace stationdim
