#include "stationdim/program/station_search.h"

namespace stationdim {

std::optional<Error> load_station_list(const std::string& name, std::vector<StationEntry>& entries,
                                       std::vector<Error>& warnings) {
  InputFile file;
  if (auto error = file.open(name)) return error;
  TokenReader list(file.get(), name);
  return read_station_list(list, entries, warnings);
}

void print_reading(Console& console, std::string_view file_name) {
  std::string line = "reading file ";
  line += file_name;
  line += "...\n";
  console.print(line);
}

std::optional<FoundStation> open_station_file(const StationEntry& entry, std::string_view suffix,
                                              Console& console, const std::string& folder) {
  FoundStation found;
  found.entry = entry;
  found.file_name = station_file_name(entry.number, suffix);
  found.path = result_path(folder, found.file_name);
  print_reading(console, found.file_name);
  std::optional<Error> error = found.file.open(found.path);
  if (!error) return found;
  if (!nothing_at(found.path)) console.error(*error);
  return std::nullopt;
}

}  // namespace stationdim
