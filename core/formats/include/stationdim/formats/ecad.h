// ECA&D, the European Climate Assessment & Dataset: a blended (or
// non-blended) series file of one station and one element, such as
// TG_STAID000001.txt.
//
// The file begins with text lines, which end at the line that names the
// columns ("STAID, SOUID,    DATE,   TG, Q_TG"). Every later line holds
// comma-separated fields, padded with blanks, in those columns: the station
// (STAID; a non-blended file has only SOUID, which then names the station),
// the date as YYYYMMDD, the value as an integer, and its quality code Q_ +
// element: 0 valid, 1 suspect, 9 missing. A day is missing when its value is
// -9999, its code is 9, or its code is 1 unless suspect values are kept.
//
// The element is the value column: the one named, or else the first after
// DATE. Its unit comes from the header's description of that column ("TG   :
// mean temperature in 0.1 &#176;C"): a unit of 0.1 something makes the
// integers tenths, which become whole units. The station's name comes from
// the header line "This is the blended series of station NAME (STAID: N)".
// No header line naming the columns, a field that is not a number, a date
// that is no date, or a line of too few fields is an error.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "stationdim/formats/daily_series.h"

namespace stationdim {

struct EcadRequest {
  std::string element;  // the value column; empty for the first after DATE
  bool keep_suspect = false;
};

std::optional<Error> read_ecad(std::string_view text, const std::string& file,
                               const EcadRequest& request, FileStations& stations);

// The stations of ECA&D's stations.txt (or sources.txt) by STAID (SOUID),
// as the series files name them: after text lines, the line naming the
// columns (STAID,STANAME,CN,LAT,LON,HGHT), then a line a station, the
// latitude and longitude in degrees, minutes and seconds (+56:52:00), the
// height in metres. A row that does not read is an error naming its line.
std::optional<Error> read_ecad_stations(std::string_view text, const std::string& file,
                                        std::map<std::string, StationMetadata>& stations);

}  // namespace stationdim
