// The station list and the names of a station's files.
//
// The station list "inform2.dat" is a stream of numbers taken three at a time:
// station number, first descriptor, second descriptor; line breaks carry no
// meaning. A station's files are named "F" + station number + a suffix.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/error.h"
#include "stationdim/token_reader.h"

namespace stationdim {

inline constexpr std::string_view StationListName = "inform2.dat";
inline constexpr std::string_view RecordSuffix = "v4.m02";
inline constexpr std::string_view YearDimensionSuffix = "v4.dat";

// The station number in a file name has this many significant digits.
inline constexpr int FileNamePrecision = 5;

struct StationEntry {
  double number = 0.0;
  double first_descriptor = 0.0;
  double second_descriptor = 0.0;
};

// Where an entry stands in the list: the lines of its first and last numbers.
struct EntryLines {
  long first = 0;
  long last = 0;
};

// The next entry of the list; none at its end. A malformed number or an
// incomplete last entry is an error.
std::optional<Error> read_station_entry(TokenReader& list, std::optional<StationEntry>& entry,
                                        EntryLines& lines);

// Every entry of the list, in list order, and warnings that point at a list
// that is not what it seems (each at most once): an entry that starts inside
// a line, a station listed again, two stations that name the same files, text
// after a byte 0x1A.
std::optional<Error> read_station_list(TokenReader& list, std::vector<StationEntry>& entries,
                                       std::vector<Error>& warnings);

// "F" + station number (5 significant digits, %g form) + suffix.
std::string station_file_name(double station_number, std::string_view suffix);

}  // namespace stationdim
