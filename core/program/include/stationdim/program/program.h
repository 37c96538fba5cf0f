// The frame every program of the suite runs in: the command line, the station
// list read and checked whole, the program's own analysis over it, standard
// output flushed, and the exit status.
#pragma once

#include <new>
#include <optional>
#include <span>
#include <string>

#include "stationdim/program/command_line.h"
#include "stationdim/program/console.h"
#include "stationdim/program/disk.h"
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

}  // namespace stationdim
