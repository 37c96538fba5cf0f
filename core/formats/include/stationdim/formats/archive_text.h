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

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "stationdim/error.h"
#include "stationdim/formats/daily_series.h"
#include "stationdim/higuchi.h"
#include "stationdim/trend.h"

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

// A row of "stations.csv": the station and what its values are.
struct ArchiveStation : StationMetadata {
  std::string element;  // as the source names it; empty where the row has none
  std::string unit;
};
using ArchiveStations = std::map<double, ArchiveStation>;

// The stations of "stations.csv" `text` by station number, its first
// column: id, name, latitude, longitude and elevation (NaN where empty),
// element and unit; an error naming `name` and the line of a row that is
// not one of its rows.
std::optional<Error> read_archive_stations(std::string_view text, const std::string& name,
                                           ArchiveStations& stations);

// A row of the tidy table of a per-year run (peryeardim --table): a year of
// a station, its estimate's line and its counts. `kmax` is 0 where the run
// got no estimate, the estimator not called.
struct YearTableRow {
  double station = 0.0;
  std::string_view id;  // the station's own id, empty where the archive has none
  double year = 0.0;
  LineFit fit;  // the slope is the dimension
  long valid = 0;
  long records = 0;
  int kmax = 0;
};

// "station,id,year,dimension,stderr,r2,valid,records,kmax\n", and a row: the
// station and the year in the suite's number form, the fit's numbers in the
// shortest text that reads back to the same double (nan where undefined).
std::string_view year_table_header();
std::string year_table_line(const YearTableRow& row);

// A row of the tidy table of a summary (dimsummary --table): a station, its
// own id, name and coordinates where stations.csv gives them, the years with
// a dimension and their mean, smallest and largest, and with `trend` its
// Theil-Sen slope per decade, interval, Mann-Kendall p-value and years.
struct SummaryTableRow {
  double station = 0.0;
  const StationMetadata* known = nullptr;  // none where the archive has no stations.csv
  int years = 0;
  double mean = 0.0, minimum = 0.0, maximum = 0.0;
  const YearlyTrend* trend = nullptr;
};
std::string summary_table_header(bool trend);
std::string summary_table_line(const SummaryTableRow& row);

}  // namespace stationdim
