/*
 * Describes one value column of a GSOD file, with its unit and missing code, as a CSV layout and
 * leaves the parsing to the general CSV day reader.
 */
#include "stationdim/formats/gsod.h"

#include "csv_days.h"

namespace stationdim {
namespace {

// From the archive's documentation of its daily elements.
constexpr GsodColumn Columns[] = {
    {"TEMP", "degrees F", 9999.9}, {"DEWP", "degrees F", 9999.9}, {"MAX", "degrees F", 9999.9},
    {"MIN", "degrees F", 9999.9},  {"SLP", "hPa", 9999.9},        {"STP", "hPa", 9999.9},
    {"VISIB", "miles", 999.9},     {"WDSP", "knots", 999.9},      {"MXSPD", "knots", 999.9},
    {"GUST", "knots", 999.9},      {"SNDP", "inches", 999.9},     {"PRCP", "inches", 99.99},
};

}  // namespace

// The match is exact and case-sensitive; nothing is returned for a name outside the table.
std::optional<GsodColumn> gsod_column(std::string_view name) {
  for (const GsodColumn& column : Columns) {
    if (column.name == name) return column;
  }
  return std::nullopt;
}

std::optional<Error> read_gsod(std::string_view text, const std::string& file,
                               std::string_view column, FileStations& stations) {
  std::optional<GsodColumn> known = gsod_column(column);
  if (!known) {
    // The line is 0 because the request is refused before any text is read.
    return Error{file, 0,
                 "no GSOD value column '" + std::string(column) +
                     "': TEMP, DEWP, MAX, MIN, SLP, STP, VISIB, WDSP, MXSPD, GUST, SNDP or PRCP"};
  }
  formats::CsvLayout layout;
  layout.id = "STATION";
  layout.date = "DATE";
  layout.value = known->name;
  layout.latitude = "LATITUDE";
  layout.longitude = "LONGITUDE";
  layout.elevation = "ELEVATION";
  layout.name = "NAME";
  layout.header = true;
  // The code has to belong to the chosen column: 999.9 means missing for VISIB, but is an ordinary
  // pressure in hPa for SLP, whose code is 9999.9.
  layout.missing_codes = {known->sentinel};
  layout.element = known->name;
  layout.unit = known->unit;
  return formats::read_csv_days(text, file, layout, stations);
}

}  // namespace stationdim
