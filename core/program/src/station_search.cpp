/*
 * Finds what a run reads: the list of stations, the archive's table of ids, and each station's own
 * file. station_file only names a file and leaves it closed; open_station_file then opens it
 * through the path stored there. A list that cannot be read comes back as an Error, while a bad
 * table of ids costs just a warning.
 */
#include "stationdim/program/station_search.h"

#include <unistd.h>

#include "stationdim/formats/archive_text.h"
#include "stationdim/formats/station_files.h"
#include "stationdim/program/results_folder.h"

namespace stationdim {

std::optional<Error> load_station_list(const std::string& name, std::vector<StationEntry>& entries,
                                       std::vector<Error>& warnings, Disk& disk) {
  InputFile file(disk);
  if (auto error = file.open(name)) return error;
  TokenReader list(file.get(), name);
  return read_station_list(list, entries, warnings);
}

ArchiveStations archive_stations(std::vector<Error>& warnings, Disk& disk) {
  ArchiveStations stations;
  const std::string name(StationsTableName);
  if (nothing_at(name, disk)) return stations;
  std::string text;
  std::optional<Error> error = read_whole_file(disk, name, text);
  if (!error) error = read_archive_stations(text, name, stations);
  if (error) {
    error->message += ": the stations' ids are left out";
    warnings.push_back(*error);
    // Stations read before the error go too, so the table counts whole or not at all.
    stations.clear();
  }
  return stations;
}

std::string reading_line(std::string_view file_name) {
  std::string line = "reading file ";
  line += file_name;
  line += "...\n";
  return line;
}

FoundStation station_file(const StationEntry& entry, std::string_view suffix,
                          const std::string& folder, Disk& disk) {
  const std::string name = station_file_name(entry.number, suffix);
  return FoundStation{entry, name, result_path(folder, name), InputFile(disk)};
}

std::optional<Error> open_station_file(FoundStation& station) {
  std::optional<Error> error = station.file.open(station.path);
  // A missing file also returns nullopt, but unopened: the caller must tell this from success.
  if (error && nothing_at(station.path, station.file.disk())) return std::nullopt;
  return error;
}

}  // namespace stationdim
