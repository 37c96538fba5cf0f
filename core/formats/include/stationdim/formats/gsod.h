// GSOD, NOAA's Global Surface Summary of the Day, as its CSV files: one
// station and one year a file, such as 01001099999.csv.
//
// The first line names the columns, each in double quotes; every later line
// holds one day, its fields quoted or not: STATION (11 digits), DATE
// (YYYY-MM-DD), LATITUDE, LONGITUDE, ELEVATION (metres), NAME, and the value
// columns, each followed by an attribute column (TEMP and TEMP_ATTRIBUTES,
// say) that is read and not used. A station's metadata are those of its
// first line. The values keep the archive's units: TEMP, DEWP, MAX and MIN
// in degrees F, SLP and STP in hPa, VISIB in miles, WDSP, MXSPD and GUST in
// knots, PRCP and SNDP in inches. A value is missing when it is empty or the
// column's sentinel: 9999.9 for TEMP, DEWP, SLP, STP, MAX and MIN; 999.9 for
// VISIB, WDSP, MXSPD, GUST and SNDP; 99.99 for PRCP. Any other column is an
// error, as are a missing STATION or DATE column, a date that is no date, a
// value that is not a number and a line of fewer fields than the header
// names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "stationdim/formats/daily_series.h"

namespace stationdim {

std::optional<Error> read_gsod(std::string_view text, const std::string& file,
                               std::string_view column, FileStations& stations);

// The value columns above, with their units and sentinels; none for another name.
struct GsodColumn {
  std::string_view name;
  std::string_view unit;
  double sentinel = 0.0;
};
std::optional<GsodColumn> gsod_column(std::string_view name);

}  // namespace stationdim
