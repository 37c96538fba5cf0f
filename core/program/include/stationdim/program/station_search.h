// The station list as the programs walk it: read and checked whole before a
// program creates anything, then searched station by station for the files
// that open, with a "reading file NAME..." line for every name tried.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/error.h"
#include "stationdim/formats/archive_text.h"
#include "stationdim/program/input_files.h"
#include "stationdim/station_list.h"

namespace stationdim {

// Every entry of the station list file `name`, in list order, and the
// warnings about the list.
std::optional<Error> load_station_list(const std::string& name, std::vector<StationEntry>& entries,
                                       std::vector<Error>& warnings, Disk& disk = system_disk());

// The stations' own ids, names and coordinates of an archive that dimimport
// made, by station number, from its "stations.csv" in the working folder:
// none where there is no such file, and none with a warning where it cannot
// be read.
ArchiveStations archive_stations(std::vector<Error>& warnings, Disk& disk = system_disk());

// "reading file NAME...\n", the line the console shows before a file is read.
std::string reading_line(std::string_view file_name);

struct FoundStation {
  StationEntry entry;
  std::string file_name;  // as the reading line shows it
  std::string path;       // where it is opened, as messages name it
  InputFile file;

  bool is_open() const { return file.get() != nullptr; }
};

// The station file (built with `suffix`) of `entry` in `folder` (the working
// folder when empty), not yet opened.
FoundStation station_file(const StationEntry& entry, std::string_view suffix,
                          const std::string& folder = "", Disk& disk = system_disk());

// Opens `station`'s file for reading. With no file there, nothing, and the
// station stays closed; a file that is there but does not open, or is no
// regular file, is an error.
std::optional<Error> open_station_file(FoundStation& station);

}  // namespace stationdim
