// The outside formats by name, and the reading of one file's text in one of
// them.
//
// The caller reads a file whole into memory (a station file of an outside
// archive is a few megabytes at most; the program layer's read_whole_file,
// with the format's longest line), and its format's reader takes the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "stationdim/formats/daily_series.h"
#include "stationdim/formats/dated_csv.h"

namespace stationdim {

enum class StationFormat { Ghcnd, GhcndCsv, Ecad, Gsod, Csv };

// "ghcnd", "ghcnd-csv", "ecad", "gsod" or "csv".
std::optional<StationFormat> station_format(std::string_view name);

// Whether a file of the format holds all of each of its stations' days, so
// that a station is complete once its file is read.
bool stations_end_with_their_file(StationFormat format);

struct FormatRequest {
  StationFormat format = StationFormat::Ghcnd;
  std::string element;        // ghcnd, ghcnd-csv, gsod: needed; ecad: the value column
  bool keep_suspect = false;  // ecad
  DatedCsvRequest csv;        // csv: the columns, delimiter, header and missing codes
};

// What the request lacks, as a usage error (no file, no line); nothing when
// it is whole.
std::optional<Error> request_problem(const FormatRequest& request);

// The longest line a station file of `format` may have; any longer is no
// line of it.
std::size_t longest_line(StationFormat format);

// The stations of `text`, the file at `path`. A dated CSV without an id
// column is one station, named after the file (its name without folder and
// extension).
std::optional<Error> read_station_text(const FormatRequest& request, std::string text,
                                       const std::string& path, FileStations& stations);

}  // namespace stationdim
