// Any dated CSV: one day a line, with the station, the date and the value in
// columns the caller names.
//
// Lines are split at the delimiter (a comma unless told), with quoted fields
// as CSV has them. A column is named by its number from 1, or by its name in
// the first line, which is then a header; with `header`, the first line is a
// header even when every column is given by number. Dates are ISO,
// YYYY-MM-DD. Values are numbers in the suite's number form; a value is
// missing when its field is empty, not finite (nan, inf) or one of the
// missing codes (compared as doubles). Without an id column the whole file is one station, named by
// `default_id`. A line of fewer fields than the columns named, a date that is
// no date, and a value that is not a number are errors; blank lines are
// skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/formats/daily_series.h"

namespace stationdim {

struct DatedCsvRequest {
  std::string id_column;  // a name or a number; empty for none
  std::string date_column;
  std::string value_column;
  char delimiter = ',';
  bool header = false;
  std::vector<double> missing_codes;
  std::string default_id;  // the station of a file without an id column
};

std::optional<Error> read_dated_csv(std::string_view text, const std::string& file,
                                    const DatedCsvRequest& request, FileStations& stations);

}  // namespace stationdim
