#include "stationdim/program/program.h"

#include <string>
#include <vector>

#include "stationdim/program/station_search.h"

namespace stationdim {

int run_program(int argc, char** argv, const ProgramInfo& info, Analysis analyse) {
  Console console{std::string(info.name)};
  std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  if (auto status = handle_command_line(arguments, info, console)) return *status;
  remove_temporary_files_on_signals();
  std::vector<StationEntry> stations;
  std::vector<Error> warnings;
  if (auto error = load_station_list(std::string(StationListName), stations, warnings)) {
    console.error(*error);
  } else {
    console.warnings(warnings);
    analyse(stations, console);
  }
  console.finish();
  return console.exit_status();
}

}  // namespace stationdim
