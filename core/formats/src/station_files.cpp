/*
 * Maps a format name to its StationFormat, checks that a request carries what its format needs,
 * and passes a file's text to the reader for that format. The functions keep no state between
 * calls; stations gather in the caller's FileStations. read_station_text does not call
 * request_problem itself, so a caller has to run that check first for a missing element or column
 * to be reported as such.
 */
#include "stationdim/formats/station_files.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "stationdim/formats/ecad.h"
#include "stationdim/formats/ghcnd.h"
#include "stationdim/formats/gsod.h"

namespace stationdim {
namespace {

struct FormatName {
  std::string_view name;
  StationFormat format;
};

constexpr FormatName FormatNames[] = {{"ghcnd", StationFormat::Ghcnd},
                                      {"ghcnd-csv", StationFormat::GhcndCsv},
                                      {"ecad", StationFormat::Ecad},
                                      {"gsod", StationFormat::Gsod},
                                      {"csv", StationFormat::Csv}};

// The file name without directories and last extension: "in/a.01.csv" gives "a.01". Without a
// slash, find_last_of returns npos, and npos + 1 wraps to 0, which keeps the whole path. A dot in
// first place is no extension, so ".csv" stays whole.
std::string file_stem(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

// The match is exact and case-sensitive: "GSOD" gives nothing.
std::optional<StationFormat> station_format(std::string_view name) {
  for (const FormatName& known : FormatNames) {
    if (known.name == name) return known.format;
  }
  return std::nullopt;
}

bool stations_end_with_their_file(StationFormat format) {
  return format != StationFormat::Gsod && format != StationFormat::Csv;
}

std::optional<Error> request_problem(const FormatRequest& request) {
  switch (request.format) {
    case StationFormat::Ghcnd:
    case StationFormat::GhcndCsv:
      if (request.element.empty())
        return Error{"", 0, "--element=NAME is needed (TMAX, TMIN, PRCP...)"};
      break;
    case StationFormat::Gsod:
      if (request.element.empty())
        return Error{"", 0, "--element=NAME is needed (TEMP, MAX, MIN, PRCP...)"};
      break;
    case StationFormat::Csv:
      if (request.csv.date_column.empty() || request.csv.value_column.empty()) {
        return Error{"", 0, "--date=COLUMN and --value=COLUMN are needed"};
      }
      break;
    case StationFormat::Ecad:
      break;
  }
  return std::nullopt;
}

std::size_t longest_line(StationFormat format) {
  switch (format) {
    case StationFormat::Ghcnd:
      return 1024;  // a .dly line has 269 characters
    case StationFormat::GhcndCsv:
    case StationFormat::Ecad:
      return 4096;  // a day a line, a few fields
    case StationFormat::Gsod:
    case StationFormat::Csv:
      return 1 << 20;  // a day a line, any columns
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return 0;
}

std::optional<Error> read_station_text(const FormatRequest& request, std::string text,
                                       const std::string& path, FileStations& stations) {
  // A byte-order mark that an editor put before the first line is no text.
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(ByteOrderMark)) text.erase(0, ByteOrderMark.size());
  // The archives name their elements in capitals; a name in any case is one.
  std::string element = request.element;
  // toupper is undefined for negative values other than EOF, which a plain char above 0x7F can be;
  // hence the cast.
  for (char& c : element) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  switch (request.format) {
    case StationFormat::Ghcnd:
      return read_ghcnd_dly(text, path, element, stations);
    case StationFormat::GhcndCsv:
      return read_ghcnd_csv(text, path, element, stations);
    case StationFormat::Ecad:
      return read_ecad(text, path, {element, request.keep_suspect}, stations);
    case StationFormat::Gsod:
      return read_gsod(text, path, element, stations);
    case StationFormat::Csv: {
      // The request is const, so the default id goes into a copy. The column names keep their
      // case, unlike `element`.
      DatedCsvRequest csv = request.csv;
      if (csv.default_id.empty()) csv.default_id = file_stem(path);
      return read_dated_csv(text, path, csv, stations);
    }
  }
  return std::nullopt;
}

}  // namespace stationdim
