// Making an archive the suite reads out of station files of an outside
// format (dimimport).
//
// Every file is read before anything is put in place, and the archive
// appears whole or not at all: it is made in a hidden folder, beside the
// output folder when that does not exist yet, and renamed into place, or
// inside the output folder when it exists, whose files are then moved out
// of it one by one, the station list last, so that the list appears only
// with every record file it names. A file that fails to read is an error
// and the run goes on with the others, to report them all, but then puts
// nothing in place. An output folder that holds a station list already is
// refused, and so is a file of the archive that is there already, unless
// replacing is asked for: then the old station list goes first and the new
// files take the place of the old ones. A signal removes the hidden folder.
//
// Stations are numbered 1, 2, 3... in the order of their first appearance,
// up to the archive's most; one more ends the run, before anything is put in
// place, with advice on how to split the import.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stationdim/formats/station_files.h"
#include "stationdim/program/command_line.h"
#include "stationdim/program/console.h"
#include "stationdim/program/disk.h"

namespace stationdim {

// The format request of the command line `options`, whose first operand
// names the format; a usage message when the options do not make one.
std::optional<Error> import_request(const ProgramOptions& options, FormatRequest& request);

// The line that ends a run which wrote an archive in `folder`: how to read
// it soundly, its missing days as gaps rather than zeros.
std::string reading_advice(std::string_view folder);

// `word` as one word of a POSIX shell command, quoted where it must be.
std::string shell_word(std::string_view word);

class ArchiveImport {
 public:
  // Into `folder` (the working folder when empty), every file operation
  // through `disk`.
  ArchiveImport(std::string folder, bool force, Disk& disk = system_disk());
  ~ArchiveImport();
  ArchiveImport(const ArchiveImport&) = delete;
  ArchiveImport& operator=(const ArchiveImport&) = delete;

  // Checks the output folder and makes the hidden one.
  std::optional<Error> begin();
  // Takes the stations read from `file`; `complete` when the file holds all
  // of each of its stations' days, whose records are then written at once.
  std::optional<Error> add(FileStations& stations, const std::string& file, bool complete);
  // Writes the station list and the station table, and puts it all in place.
  std::optional<Error> finish();

  std::size_t stations() const { return stations_.size(); }
  // What went wrong after the archive was in place: the empty hidden folder
  // that could not be removed.
  const std::vector<Error>& warnings() const { return warnings_; }
  const std::string& folder() const { return shown_folder_; }
  Disk& disk() const { return disk_; }

 private:
  std::optional<Error> write_records(long number, DailySeries& series, const std::string& file);
  std::optional<Error> write_staged(const std::string& name, const std::string& text);
  std::optional<Error> put_in_place();
  void take_back(std::size_t count, Error& error);
  std::string staged(const std::string& name) const;
  std::string final_path(const std::string& name) const;
  bool exists(const std::string& path) const;

  Disk& disk_;
  std::string folder_;        // where the archive goes
  std::string shown_folder_;  // the same, as messages name it
  bool force_ = false;
  bool folder_existed_ = false;
  std::string staging_;  // the hidden folder; empty before begin and after finish
  // Each station's metadata, element and unit, by number less one; the days
  // of a station whose records are not written yet.
  std::vector<DailySeries> stations_;
  std::vector<bool> written_;
  std::map<std::string, std::size_t> numbers_;     // by id
  std::map<std::string, std::string> first_file_;  // by id, for complete stations
  std::vector<std::string> staged_names_;
  std::vector<Error> warnings_;
};

// The whole import: every file of `options` in `request`'s format, with the
// metadata of a --stations file, into the output folder; reported on
// `console`.
void import_archive(const FormatRequest& request, const ProgramOptions& options, Console& console,
                    Disk& disk = system_disk());

// dimimport from its command line to its exit status: 0 when the archive was
// made, 1 after an error (nothing is put in place), 2 for a usage error.
int run_import(int argc, char** argv, const ProgramInfo& info, Disk& disk = system_disk());

}  // namespace stationdim
