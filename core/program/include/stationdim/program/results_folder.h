// The folder a run writes its results into: the paths of its results, the
// lock every run that writes there takes, the permissions new files and
// folders get, and where a result name that is a symbolic link leads.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "stationdim/error.h"
#include "stationdim/program/disk.h"

namespace stationdim {

// The path of the result file `name` in the results folder `folder` (the
// working folder when empty).
std::string result_path(const std::string& folder, std::string_view name);

// Takes, for the rest of the run, the lock on the results folder `folder`
// (the working folder when empty) that every run writing results there takes:
// an advisory lock on the folder itself, so that no lock file is left behind.
// An error naming the folder when another run holds it, or when a results
// folder that was named does not open; the working folder goes unlocked when
// it cannot be opened for reading.
std::optional<Error> lock_results_folder(const std::string& folder, Disk& disk = system_disk());

// The permissions a new file gets from fopen, 0666 less the umask, and a new
// folder from mkdir, 0777 less it. The umask is read once, at the first call
// (remove_temporary_files_on_signals makes it, before any thread): reading it
// changes it for a moment.
mode_t new_file_mode();
mode_t new_folder_mode();

// Removes the temporary result files on SIGINT, SIGTERM, SIGHUP and SIGPIPE;
// called once, at the start of a program, before any other thread (signals.h).
void remove_temporary_files_on_signals();

// The file a symbolic link at `name` finally leads to, or `name` itself.
std::string final_target(const std::string& name, Disk& disk = system_disk());

}  // namespace stationdim
