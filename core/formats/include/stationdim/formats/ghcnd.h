// GHCN-Daily, NOAA's Global Historical Climatology Network daily archive, in
// its two per-station layouts, and its station metadata file.
//
// ".dly" files: fixed-width lines of 269 characters (a shorter last line is
// an error), one station, year, month and element each. Columns, from 1:
// 1-11 the station id, 12-15 the year, 16-17 the month, 18-21 the element,
// then for each day d of 1 to 31, at 22 + 8(d-1): a value of 5 characters,
// then the measurement, quality and source flags of one character each.
//
// By-station CSV files: lines "ID,YYYYMMDD,ELEMENT,VALUE,MFLAG,QFLAG,SFLAG"
// with an optional eighth field, the time of observation; no header.
//
// In both, a day is missing when its value is -9999 or its quality flag is
// not blank (it failed a quality check); the measurement and source flags
// are read and not used. A .dly slot that is no date (31 June, 30 February)
// is skipped; one that holds a value anyway is skipped with a warning. Only
// the lines of the wanted element are read, but every line must be well
// formed. Values are integers in the element's unit: tenths of degrees C,
// of millimetres or of metres a second become whole units (TMAX, TMIN, TAVG,
// TOBS, PRCP, EVAP, AWND, ...); millimetres (SNOW, SNWD) stay as they are, and
// an element not listed in the archive's documentation here keeps its value
// with no unit. A station's lines need not be in date order.
//
// ghcnd-stations.txt: fixed-width lines, 1-11 the id, 13-20 the latitude,
// 22-30 the longitude, 32-37 the elevation in metres (-999.9 when unknown),
// 42-71 the name.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "stationdim/formats/daily_series.h"

namespace stationdim {

// The stations of a .dly text with their values of `element`, read from
// `file` (named in errors and warnings).
std::optional<Error> read_ghcnd_dly(std::string_view text, const std::string& file,
                                    std::string_view element, FileStations& stations);

// The same for a by-station CSV text.
std::optional<Error> read_ghcnd_csv(std::string_view text, const std::string& file,
                                    std::string_view element, FileStations& stations);

// The metadata of every station of a ghcnd-stations.txt text, by id.
std::optional<Error> read_ghcnd_stations(std::string_view text, const std::string& file,
                                         std::map<std::string, StationMetadata>& stations);

// The unit of `element` after scaling ("degrees C", "mm"...), empty when not
// known, and the factor that divides its stored integers: 10 or 1.
struct ElementUnit {
  std::string_view unit;
  int divisor = 1;
};
ElementUnit ghcnd_unit(std::string_view element);

}  // namespace stationdim
