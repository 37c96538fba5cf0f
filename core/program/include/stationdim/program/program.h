// The frame every program of the suite runs in: the command line, the station
// list read and checked whole, the program's own analysis over it, standard
// output flushed, and the exit status.
#pragma once

#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "stationdim/program/command_line.h"
#include "stationdim/program/console.h"
#include "stationdim/program/disk.h"
#include "stationdim/program/station_search.h"
#include "stationdim/station_list.h"

namespace stationdim {

// A program's analysis of the stations, every file it touches through `disk`.
using Analysis = void (*)(std::span<const StationEntry> stations, const ProgramOptions& options,
                          Console& console, Disk& disk);

// 0 when everything went as it should, 1 when an error was reported, 2 for a
// command-line error. With -C DIR the run works in DIR; a folder that cannot be
// entered, or a station list that cannot be read, ends the run before
// `analyse` creates anything.
// Every file operation of the run goes through `disk`.
int run_program(int argc, char** argv, const ProgramInfo& info, Analysis analyse,
                Disk& disk = system_disk());

// Handles one station with `handle`: an allocation that fails (a year run
// too long to hold) is returned as an error for the station named by `file`,
// for the program to report before the run goes on.
template <typename Handle>
[[nodiscard]] std::optional<Error> guard_memory(const std::string& file, Handle&& handle) {
  try {
    handle();
  } catch (const std::bad_alloc&) {
    return Error{file, 0, "out of memory"};
  }
  return std::nullopt;
}

// One station's turn: its file (built with `suffix`, in `folder`) found, its
// reading line shown and the file opened on `said`, and `handle` given the
// open file under guard_memory. A station without a file ends at its line.
template <typename Handle>
void read_station(const StationEntry& entry, std::string_view suffix, const std::string& folder,
                  Disk& disk, Console& said, Handle&& handle) {
  FoundStation found = station_file(entry, suffix, folder, disk);
  said.print(reading_line(found.file_name));
  said.report(open_station_file(found));
  if (found.is_open()) said.report(guard_memory(found.path, [&] { handle(found); }));
}

}  // namespace stationdim
