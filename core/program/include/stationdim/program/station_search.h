// The station list as the programs walk it: read and checked whole before a
// program creates anything, then searched station by station for the files
// that open, with a "reading file NAME..." line for every name tried.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/error.h"
#include "stationdim/program/console.h"
#include "stationdim/program/files.h"
#include "stationdim/station_list.h"

namespace stationdim {

// Every entry of the station list file `name`, in list order, and the
// warnings about the list.
std::optional<Error> load_station_list(const std::string& name, std::vector<StationEntry>& entries,
                                       std::vector<Error>& warnings);

// Prints "reading file NAME...\n".
void print_reading(Console& console, std::string_view file_name);

struct FoundStation {
  StationEntry entry;
  std::string file_name;  // as the reading line shows it
  std::string path;       // where it was opened, as messages name it
  InputFile file;
};

// The station file (built with `suffix`) of `entry` in `folder` (the working
// folder when empty), open for reading, after its reading line, which shows
// the bare name. Nothing when there is no such file; a file that is there but
// does not open, or is no regular file, is reported too.
std::optional<FoundStation> open_station_file(const StationEntry& entry, std::string_view suffix,
                                              Console& console, const std::string& folder = "");

}  // namespace stationdim
