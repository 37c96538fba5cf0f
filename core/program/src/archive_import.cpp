/*
 * Turns station files of one of several formats into an archive folder of record files, a station
 * table and a station list. The command line becomes a checked request, each input file is read in
 * turn, and its stations are numbered from 1 in the order they are first met. Everything is first
 * written into a hidden staging folder and moved to its final place only when no file has failed.
 * ArchiveImport holds that state and needs its calls in the order begin, add for each file,
 * finish; its destructor clears away whatever was not put in place.
 */
#include "stationdim/program/archive_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "stationdim/formats/archive_text.h"
#include "stationdim/number_text.h"
#include "stationdim/program/disk.h"
#include "stationdim/program/input_files.h"
#include "stationdim/program/manual.h"
#include "stationdim/program/program.h"
#include "stationdim/program/programs.h"
#include "stationdim/program/progress.h"
#include "stationdim/program/result_files.h"
#include "stationdim/program/results_folder.h"
#include "stationdim/program/signals.h"
#include "stationdim/program/station_search.h"
#include "stationdim/station_list.h"

namespace stationdim {
namespace {

// Serves the usage messages only: station_format decides which names are accepted, so a new format
// has to be added in both places.
constexpr std::string_view FormatList = "ghcnd, ghcnd-csv, ecad, gsod or csv";

// The folder that holds `path`, and the name `path` has in it.
std::pair<std::string, std::string> split_path(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Trailing slashes are gone by now, so "a/b/" gives "a" and "b", "b" gives "." and "b", and "/b"
  // gives "/" and "b".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Messages name `shown`, the final path, because `path` lies in the hidden folder and means
// nothing to the user.
std::optional<Error> write_new_file(Disk& disk, const std::string& path, const std::string& text,
                                    const std::string& shown) {
  // O_EXCL makes the call fail on a name that exists already instead of writing over it.
  const int fd = disk.open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return system_error("create", shown, errno);
  if (const int reason = write_whole(disk, fd, text)) {
    (void)disk.close(fd);
    return system_error("write", shown, reason);
  }
  // Some file systems report a failed write only at close, so a failure here counts as a write
  // error.
  if (disk.close(fd) != 0) return system_error("write", shown, errno);
  return std::nullopt;
}

// Fills what `station` lacks from the metadata file's entry.
void take_metadata(StationMetadata& station, const StationMetadata& known) {
  // A name that came with the data is kept, while the coordinates and elevation are taken from the
  // metadata entry whatever the station had.
  if (station.name.empty()) station.name = known.name;
  station.latitude = known.latitude;
  station.longitude = known.longitude;
  station.elevation = known.elevation;
}

}  // namespace

std::optional<Error> import_request(const ProgramOptions& options, FormatRequest& request) {
  auto usage = [](std::string message) { return Error{"", 0, std::move(message)}; };
  if (options.files.empty()) return usage("missing FORMAT: " + std::string(FormatList));
  std::optional<StationFormat> format = station_format(options.files.front());
  if (!format) {
    return usage("unknown format '" + quote_for_diagnostic(options.files.front()) +
                 "': " + std::string(FormatList));
  }
  if (options.files.size() == 1) return usage("missing FILE after the format");
  request = FormatRequest{};
  request.format = *format;
  request.element = options.imports.element;
  request.keep_suspect = options.imports.keep_suspect;
  request.csv.id_column = options.imports.id_column;
  request.csv.date_column = options.imports.date_column;
  request.csv.value_column = options.imports.value_column;
  // A delimiter of 0 means that none was given. The test for csv options below looks at
  // options.delimiter for the same reason, since the request already holds the comma.
  request.csv.delimiter = options.delimiter != 0 ? options.delimiter : ',';
  request.csv.header = options.header;
  request.csv.missing_codes = options.rule.missing_codes;
  const bool csv = *format == StationFormat::Csv;
  const bool csv_options = !options.imports.id_column.empty() ||
                           !options.imports.date_column.empty() ||
                           !options.imports.value_column.empty() || options.delimiter != 0 ||
                           options.header || !options.rule.missing_codes.empty();
  if (!csv && csv_options) {
    return usage(
        "--id, --date, --value, --delimiter, --header and --missing are for the csv format");
  }
  if (csv && !options.imports.element.empty()) {
    return usage("--element is not for csv: --value names the column");
  }
  if (options.imports.keep_suspect && *format != StationFormat::Ecad) {
    return usage("--keep-suspect is for the ecad format");
  }
  if (!options.imports.stations_file.empty() && *format != StationFormat::Ghcnd &&
      *format != StationFormat::GhcndCsv && *format != StationFormat::Ecad) {
    return usage("--stations is for the ghcnd, ghcnd-csv and ecad formats");
  }
  return request_problem(request);
}

ArchiveImport::ArchiveImport(std::string folder, bool force, Disk& disk)
    : disk_(disk), folder_(folder.empty() ? "." : folder), shown_folder_(folder_), force_(force) {}

// An empty staging_ means that begin made no folder or that put_in_place has finished with it.
// Otherwise the import failed or was given up, and the files go before the folder, which must be
// empty to be removed. Names already moved out simply fail to be removed. The folder is
// unregistered last, so that a signal during the removal still finds it registered.
ArchiveImport::~ArchiveImport() {
  if (staging_.empty()) return;
  for (const std::string& name : staged_names_) (void)disk_.remove(staged(name));
  (void)disk_.remove_folder(staging_);
  unregister_temporary_folder();
}

// Uses lstat, so a symbolic link counts as existing even when it leads nowhere. A failure of any
// kind counts as not existing.
bool ArchiveImport::exists(const std::string& path) const {
  struct stat status {};
  return disk_.lstat(path, status) == 0;
}

std::string ArchiveImport::staged(const std::string& name) const { return staging_ + '/' + name; }

std::string ArchiveImport::final_path(const std::string& name) const {
  return result_path(folder_ == "." ? "" : folder_, name);
}

// Checks the destination and makes the hidden folder, on the destination's side of the file system
// because rename cannot move files between file systems. For an existing folder it lies inside;
// for a new one it lies beside it, so that "out/new" is prepared in "out/.new.dimimport-XXXXXX".
std::optional<Error> ArchiveImport::begin() {
  struct stat status {};
  std::string hidden;
  if (disk_.stat(folder_, status) == 0) {
    if (!S_ISDIR(status.st_mode)) return system_error("write an archive into", folder_, ENOTDIR);
    // Decides later how put_in_place works: file by file into an existing folder, or by one rename
    // of the whole staging folder.
    folder_existed_ = true;
    // As every run that writes into a folder, so that none mixes with this one.
    if (auto error = lock_results_folder(folder_, disk_)) return error;
    // The station list stands for the whole archive here: a folder without it passes, and other
    // names that clash are found in put_in_place.
    if (!force_ && exists(final_path(std::string(StationListName)))) {
      return Error{shown_folder_, 0,
                   "holds an archive already (inform2.dat): name another folder, or give --force "
                   "to replace it"};
    }
    hidden = final_path(".dimimport-XXXXXX");
  } else if (errno == ENOENT) {
    auto [parent, name] = split_path(folder_);
    hidden = parent + "/." + name + ".dimimport-XXXXXX";
  } else {
    return system_error("write an archive into", folder_, errno);
  }
  begin_temporary_creation();
  if (disk_.make_temporary_folder(hidden) != 0) {
    // Saved at once, as the next call may change errno.
    const int reason = errno;
    end_temporary_creation();
    return system_error("create", folder_, reason);
  }
  // The X's of the template have been replaced by now, so this is the real name of the folder.
  staging_ = hidden;
  (void)register_temporary_folder(staging_);
  // mkdtemp makes the folder for its owner alone; the archive gets a new
  // folder's permissions, or stays its owner's where they cannot be set.
  (void)disk_.change_mode(staging_, new_folder_mode());
  end_temporary_creation();
  return std::nullopt;
}

std::optional<Error> ArchiveImport::write_staged(const std::string& name, const std::string& text) {
  begin_temporary_creation();
  // Noted before the file is made, so that the destructor also removes one that was only partly
  // written. The order of these names is the order in which put_in_place moves the files.
  staged_names_.push_back(name);
  std::optional<Error> error = write_new_file(disk_, staged(name), text, final_path(name));
  end_temporary_creation();
  return error;
}

// Writes the record file of station `number`, counted from 1, so its place in written_ is number -
// 1. `file` is the input file an error names, or empty when the days may come from several.
std::optional<Error> ArchiveImport::write_records(long number, DailySeries& series,
                                                  const std::string& file) {
  std::vector<DailyValue> calendar;
  if (auto error = complete_years(series.days, series.station.id, calendar)) {
    error->file = file;
    return error;
  }
  std::string text;
  append_station_records(text, number, calendar);
  // The days are dropped once their text is made; the rest of the series stays for the list and
  // the table, so stations_table_line gets a series without days.
  series.days = {};
  written_[static_cast<std::size_t>(number - 1)] = true;
  return write_staged(station_file_name(static_cast<double>(number), RecordSuffix), text);
}

// With `complete`, a station's days all come from one file: its records are written at once, and
// meeting its id again in a later file is an error. Without it, days from later files are appended
// to the station first met under that id, and finish writes the records when all files are read.
std::optional<Error> ArchiveImport::add(FileStations& stations, const std::string& file,
                                        bool complete) {
  for (DailySeries& series : stations.stations) {
    auto found = numbers_.find(series.station.id);
    if (found != numbers_.end()) {
      if (complete) {
        return Error{file, 0,
                     "station " + series.station.id + " is in " + first_file_[series.station.id] +
                         " already: a file of this format holds all of a station's days"};
      }
      // Only the days are taken from the later file; the name and coordinates stay those of the
      // first.
      std::vector<DailyValue>& days = stations_[found->second].days;
      days.insert(days.end(), series.days.begin(), series.days.end());
      continue;
    }
    // Comes after the search for a known id, so a full archive still takes more days for the
    // stations it has.
    if (static_cast<long>(stations_.size()) >= MaxArchiveStations) {
      return Error{
          file, 0,
          "station " + series.station.id +
              " would be the 100000th: an archive holds at "
              "most 99999 stations, as its file names carry five significant digits; import "
              "the files in parts, each into its own folder (-o)"};
    }
    const std::size_t index = stations_.size();
    // The id is used for both maps before the series is moved from, two steps below.
    numbers_[series.station.id] = index;
    if (complete) first_file_[series.station.id] = file;
    stations_.push_back(std::move(series));
    written_.push_back(false);
    if (complete) {
      if (auto error = write_records(static_cast<long>(index + 1), stations_[index], file)) {
        return error;
      }
    }
  }
  return std::nullopt;
}

// Writes the records still waiting, then the table and the list, and moves everything into place.
// A station's number is its index plus 1, the same as in add, so list, table and file names agree.
std::optional<Error> ArchiveImport::finish() {
  std::string list;
  std::string table(stations_table_header());
  for (std::size_t i = 0; i < stations_.size(); ++i) {
    const long number = static_cast<long>(i + 1);
    if (!written_[i]) {
      // No file is named, since the days of such a station may have come from several.
      if (auto error = write_records(number, stations_[i], "")) return error;
    }
    list += station_list_line(number, stations_[i].station);
    table += stations_table_line(number, stations_[i]);
  }
  if (auto error = write_staged(std::string(StationsTableName), table)) return error;
  // Has to be the last file staged: put_in_place moves the files in this order and relies on the
  // list coming last.
  if (auto error = write_staged(std::string(StationListName), list)) return error;
  // The list last: it makes the archive.
  begin_temporary_creation();
  // Bracketed like the making of a file, so that the signal thread does not remove the staging
  // folder while its files are being moved.
  std::optional<Error> error = put_in_place();
  end_temporary_creation();
  return error;
}

// The first `count` files moved into the folder go back into the hidden
// one, which is removed with them: the folder is left as it was, or the
// error names what stays in it.
void ArchiveImport::take_back(std::size_t count, Error& error) {
  // `count` is also the index of the file whose move failed: when the third fails, count is 2 and
  // files 0 and 1 go back. Used only without --force, where nothing was replaced and moving back
  // restores the folder.
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = staged_names_[i];
    if (disk_.rename(final_path(name), staged(name)) != 0) {
      error.message += "; " + final_path(name) + " is left in the folder";
    }
  }
}

std::optional<Error> ArchiveImport::put_in_place() {
  if (!folder_existed_) {
    // One rename shows the whole archive at once, so nobody sees a part of it. It also succeeds
    // over an empty folder made in the meantime; one with files in it gives the errors tested
    // below.
    if (disk_.rename(staging_, folder_) != 0) {
      // The folder was not there when the import began: another run made it.
      if (errno == ENOTEMPTY || errno == EEXIST) {
        return Error{shown_folder_, 0,
                     "made meanwhile by another run, which writes into it: name another "
                     "folder, or import again with --force once it is done"};
      }
      return system_error("create", shown_folder_, errno);
    }
    staged_names_.clear();
    // An empty staging_ tells the destructor that nothing is left to remove.
    staging_.clear();
    unregister_temporary_folder();
    return std::nullopt;
  }
  if (!force_) {
    // All names are checked before the first move, because rename replaces an existing file
    // without a word.
    for (const std::string& name : staged_names_) {
      if (exists(final_path(name))) {
        return Error{final_path(name), 0,
                     "is there already: name another folder, or give --force to replace it"};
      }
    }
  } else if (disk_.remove(final_path(std::string(StationListName))) != 0 && errno != ENOENT) {
    return system_error("remove", final_path(std::string(StationListName)), errno);
  }
  // staged_names_ ends with the station list.
  for (std::size_t i = 0; i < staged_names_.size(); ++i) {
    // While the record files are moving the folder has no list, so a run cut short here leaves no
    // folder that passes for a finished archive.
    if (disk_.rename(staged(staged_names_[i]), final_path(staged_names_[i])) != 0) {
      Error error = system_error("create", final_path(staged_names_[i]), errno);
      // The old list went first, so that no list names files of two imports.
      if (force_) {
        error.message += ": the folder holds no archive now; import again";
      } else {
        take_back(i, error);
      }
      return error;
    }
  }
  staged_names_.clear();
  if (disk_.remove_folder(staging_) != 0) {
    // Only a warning, since the archive is complete by now.
    warnings_.push_back(system_error("remove", staging_, errno));
    warnings_.back().message += ": the import's empty folder is left behind";
  }
  staging_.clear();
  unregister_temporary_folder();
  return std::nullopt;
}

namespace {

using StationMetadataFile = std::map<std::string, StationMetadata>;

// Each station's name and coordinates from the --stations file, or a warning.
void fill_metadata(FileStations& read, const StationMetadataFile& metadata,
                   const ProgramOptions& options, const std::string& file, Console& console) {
  // Without a --stations file there is nothing to look up, and no station is warned about.
  if (options.imports.stations_file.empty()) return;
  for (DailySeries& series : read.stations) {
    auto known = metadata.find(series.station.id);
    if (known != metadata.end()) {
      take_metadata(series.station, known->second);
    } else {
      console.warning(Error{file, 0,
                            "station " + series.station.id + " is not in " +
                                options.imports.stations_file + ": no name or coordinates"});
    }
  }
}

// One file read and, while nothing has failed, taken into the archive;
// false when the import must stop at once.
bool import_file(const FormatRequest& request, const ProgramOptions& options,
                 const StationMetadataFile& metadata, const std::string& file,
                 ArchiveImport& archive, std::vector<std::string>& elements, Console& console) {
  // A file that cannot be read still returns true, so that the remaining files are checked and
  // their errors shown in the same run. Only a failure of the archive itself returns false.
  FileStations read;
  if (auto error = read_station_file(archive.disk(), request, file, read)) {
    console.error(*error);
    return true;
  }
  // Gathered even when the file has no values of the element asked for, as no_values_imported
  // lists them.
  add_elements(elements, read.elements);
  console.warnings(read.warnings);
  if (read.stations.empty()) {
    const std::string element =
        request.format == StationFormat::Csv ? request.csv.value_column : request.element;
    console.warning(Error{file, 0, "no " + element + " values: nothing of it is imported"});
  }
  fill_metadata(read, metadata, options, file, console);
  // After an error nothing is put in place: the files are only checked.
  if (console.errors() > 0) return true;
  if (auto error = archive.add(read, file, stations_end_with_their_file(request.format))) {
    console.error(*error);
    return false;
  }
  return true;
}

// The error of an import whose files hold no value of the element asked
// for, naming the elements they hold where their format names them.
Error no_values_imported(const FormatRequest& request, const std::vector<std::string>& elements) {
  const bool csv = request.format == StationFormat::Csv;
  std::string message = "no " + (csv ? request.csv.value_column : request.element) +
                        " values in the files: nothing to import";
  // For example, "no TMAX values in the files: nothing to import; they hold PRCP, TMIN: --element
  // names one of them".
  if (!elements.empty()) {
    message += "; they hold ";
    for (std::size_t i = 0; i < elements.size(); ++i) {
      message += (i == 0 ? "" : ", ") + elements[i];
    }
    message += ": --element names one of them";
  }
  return Error{"", 0, message};
}

}  // namespace

// Makes a word that can be pasted into a shell command. Plain words stay as they are; others, the
// empty one included, go into single quotes, where a quote has to close, be escaped and open
// again: it's becomes 'it'\''s'.
std::string shell_word(std::string_view word) {
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_./+-:=,@%") == std::string_view::npos;
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string reading_advice(std::string_view folder) {
  return "read it with its missing days as gaps: peryeardim -C " + shell_word(folder) +
         " --missing=" + format_number(ArchiveMissingValue) + " --gaps\n";
}

void import_archive(const FormatRequest& request, const ProgramOptions& options, Console& console,
                    Disk& disk) {
  // Read before the archive begins, so that a bad --stations file fails before any folder is made.
  StationMetadataFile metadata;
  if (!options.imports.stations_file.empty()) {
    if (auto error = read_outside_stations(disk, request.format == StationFormat::Ecad,
                                           options.imports.stations_file, metadata)) {
      return console.error(*error);
    }
  }
  // Lives until this function returns, so each return below without a finished archive removes the
  // staging folder.
  ArchiveImport archive(options.output, options.imports.force, disk);
  const std::string nothing_written = console.program() + ": no archive written";
  if (auto error = archive.begin()) {
    console.error(*error);
    return console.hint(nothing_written);
  }
  // Leaves out the format, which is the first of options.files.
  const std::vector<std::string> files(options.files.begin() + 1, options.files.end());
  RunProgress progress(console, files.size(), "files", options.progress);
  std::vector<std::string> elements;
  for (std::size_t i = 0; i < files.size(); ++i) {
    console.print(reading_line(files[i]));
    const int errors = console.errors();
    // Stays true when import_file ends before giving an answer, so the loop goes on to check the
    // next file.
    bool go_on = true;
    console.report(guard_memory(files[i], [&] {
      go_on = import_file(request, options, metadata, files[i], archive, elements, console);
    }));
    if (console.errors() > errors) console.count_failed_station(console.errors() - errors);
    progress.done(i, files[i]);
    if (!go_on) break;
  }
  if (console.errors() == 0 && archive.stations() == 0) {
    // Reported only when no other error was, since a failed file would explain an empty archive by
    // itself.
    console.error(no_values_imported(request, elements));
  }
  if (console.errors() > 0) return console.hint(nothing_written);
  console.print("writing archive " + archive.folder() + ": " + std::to_string(archive.stations()) +
                (archive.stations() == 1 ? " station\n" : " stations\n"));
  // Set only once finish has returned without an error, so the advice on reading the archive is
  // not shown when finish was cut short.
  bool written = false;
  console.report(guard_memory(archive.folder(), [&] {
    std::optional<Error> failure = archive.finish();
    written = !failure;
    console.report(std::move(failure));
    console.warnings(archive.warnings());
  }));
  if (written) return console.print(reading_advice(archive.folder()));
  console.hint(nothing_written);
}

// Command-line problems end the run with status 2 before anything is created or any signal is
// watched.
int run_import(int argc, char** argv, const ProgramInfo& info, Disk& disk) {
  Console console{std::string(info.name)};
  std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  ProgramOptions options;
  if (auto status = handle_command_line(arguments, info, console, options)) return *status;
  FormatRequest request;
  if (auto problem = import_request(options, request)) {
    console.error(*problem);
    console.hint("Try '" + std::string(info.name) + " --help'.");
    console.finish();
    return 2;
  }
  // Must come before import_archive, as it has to run before any other thread is started.
  remove_temporary_files_on_signals();
  import_archive(request, options, console, disk);
  console.finish();
  // One less than the number of arguments, as the format is not a file.
  console.summarise_run(options.files.size() - 1, "file", "files");
  // Comes before the exit status is returned, so that a signal not yet taken ends the program as a
  // signal would.
  finish_run();
  return console.exit_status();
}

int run_dimimport(int argc, char** argv, Disk& disk) {
  return with_program_info("dimimport", 0, 0, [&](const ProgramInfo& info) {
    return run_import(argc, argv, info, disk);
  });
}

}  // namespace stationdim
