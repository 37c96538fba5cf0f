// The reading shared by the CSV formats whose lines are days: a station id,
// an ISO date and a value in named columns, and, where the format has them,
// the station's metadata in further columns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/formats/daily_series.h"

namespace stationdim::formats {

struct CsvLayout {
  // Each a column name of the header, or a number from 1; empty for none.
  std::string id;
  std::string date;
  std::string value;
  std::string latitude;
  std::string longitude;
  std::string elevation;
  std::string name;
  char delimiter = ',';
  bool header = false;
  std::vector<double> missing_codes;
  std::string default_id;
  std::string element;  // empty: the value column's name
  std::string unit;
};

std::optional<Error> read_csv_days(std::string_view text, const std::string& file,
                                   const CsvLayout& layout, FileStations& stations);

}  // namespace stationdim::formats
