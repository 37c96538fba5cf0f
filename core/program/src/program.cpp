/*
 * Takes a station program from its command line to its exit status: parse options, enter the
 * directory, lock the results folder, load the station list, then hand the whole list to the
 * analysis passed in. The directory comes before the lock, because a relative results folder, or
 * the current one when none is given, is found from there.
 */
#include "stationdim/program/program.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "stationdim/program/results_folder.h"
#include "stationdim/program/signals.h"
#include "stationdim/program/station_search.h"

namespace stationdim {

int run_program(int argc, char** argv, const ProgramInfo& info, Analysis analyse, Disk& disk) {
  Console console{std::string(info.name)};
  // An argc of 0 gives an empty span; without the test, -1 would become a huge size.
  std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  ProgramOptions options;
  if (auto status = handle_command_line(arguments, info, console, options)) return *status;
  if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) {
    console.error(system_error("enter", options.directory, errno));
    console.finish();
    return console.exit_status();
  }
  if (auto error = lock_results_folder(options.output, disk)) {
    console.error(*error);
    console.finish();
    return console.exit_status();
  }
  remove_temporary_files_on_signals();
  std::vector<StationEntry> stations;
  std::vector<Error> warnings;
  std::optional<Error> error;
  // Each station's own memory is guarded where it is handled; what is left
  // is the list, too long to hold.
  try {
    error = load_station_list(std::string(StationListName), stations, warnings, disk);
  } catch (const std::bad_alloc&) {
    error = Error{std::string(StationListName), 0, "out of memory"};
  }
  // A list that failed to load skips the analysis, and its warnings are not printed.
  if (error) {
    console.error(*error);
    console.finish();
  } else {
    console.warnings(warnings);
    analyse(stations, options, console, disk);
    console.finish();
    console.summarise_run(stations.size());
  }
  finish_run();
  return console.exit_status();
}

}  // namespace stationdim
