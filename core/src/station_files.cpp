/*
 * Reads station lists and station record files as number tokens, and names, opens and closes those
 * files. A record file is read twice: the first pass groups neighbouring records of equal year
 * into runs, and the second reads the values run by run, failing when the file no longer matches.
 * StationPasses holds the file, its reader and the runs across both passes. Its calls go
 * scan_year_runs, begin_second_pass, read_run_values for each run in order, then finish. A reader
 * uses the open file without owning it, so it must go before the file is closed.
 */
#include "stationdim/station_files.h"

#include <cerrno>
#include <climits>
#include <cmath>

#include "stationdim/number_text.h"

namespace stationdim {
namespace {

// Years compare exactly, as doubles; a NaN year matches only for the check of
// the second pass, where it stands for the same text read again.
bool same_year(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

Error changed_file(const std::string& name, long line, std::string_view what) {
  std::string message = "file changed since the first pass: ";
  message += what;
  return Error{name, line, std::move(message)};
}

// A year run may not outgrow the int its count and its series length are.
constexpr int MaxRunRecords = INT_MAX / 2;

}  // namespace

ReadStatus read_station_entry(TokenReader& list, StationEntry& entry, Error& error) {
  double numbers[3] = {};
  long first_line = 0;
  for (int i = 0; i < 3; ++i) {
    long line = 0;
    ReadStatus status = read_number(list, numbers[i], line, error);
    if (status == ReadStatus::Failed) return status;
    if (status == ReadStatus::End) {
      // Running out before the first number is the regular end of the list. After one or two
      // numbers the entry is cut off, and the error names the line where it began.
      if (i == 0) return ReadStatus::End;
      error = Error{list.name(), first_line,
                    "incomplete station entry: " + std::to_string(i) + " of 3 numbers"};
      return ReadStatus::Failed;
    }
    if (i == 0) first_line = line;
  }
  entry = StationEntry{numbers[0], numbers[1], numbers[2]};
  return ReadStatus::Read;
}

std::optional<Error> load_station_list(const std::string& name,
                                       std::vector<StationEntry>& entries) {
  InputFile file;
  int reason = 0;
  if (!file.open(name, reason)) return system_error("open", name, reason);
  TokenReader list(file.get(), name);
  // Cleared only once the file is open, so a failed open leaves the caller's entries as they were.
  // A bad entry further on leaves those read before it.
  entries.clear();
  for (;;) {
    StationEntry entry;
    Error error;
    ReadStatus status = read_station_entry(list, entry, error);
    if (status == ReadStatus::End) return std::nullopt;
    if (status == ReadStatus::Failed) return error;
    entries.push_back(entry);
  }
}

std::string station_file_name(double station_number, std::string_view suffix) {
  std::string name = "F";
  append_number(name, station_number, FileNamePrecision);
  name += suffix;
  return name;
}

InputFile::InputFile(InputFile&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  // Without this check a move onto itself would close the file and lose it.
  if (this != &other) {
    close();
    file_ = other.file_;
    other.file_ = nullptr;
  }
  return *this;
}

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& name, int& reason) {
  close();
  file_ = std::fopen(name.c_str(), "rb");
  if (file_ == nullptr) {
    reason = errno;
    return false;
  }
  // The token reader has a large buffer of its own; should this fail, the
  // file is merely buffered twice.
  (void)std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

void InputFile::close() {
  // Closing a file that was only read loses nothing, so its result is moot.
  if (file_ != nullptr) (void)std::fclose(file_);
  file_ = nullptr;
}

std::optional<FoundStation> open_station_file(StationCursor& list, std::string_view suffix,
                                              Console& console) {
  while (list.next < list.entries.size()) {
    FoundStation found;
    // The cursor moves on before the file is tried, so the next call continues after the station
    // returned here. An entry whose file does not open is passed over, whatever the reason.
    found.entry = list.entries[list.next++];
    found.file_name = station_file_name(found.entry.number, suffix);
    console.print("reading file " + found.file_name + "...\n");
    int reason = 0;
    if (found.file.open(found.file_name, reason)) return found;
  }
  return std::nullopt;
}

ReadStatus read_station_record(TokenReader& file, StationRecord& record, Error& error) {
  int read = 0;
  ReadStatus status = file.read_record(RecordWidth, YearColumn, record.year, ValueColumn,
                                       record.value, record.line, read, error);
  // The end of the file is regular only between records; with some numbers already read, the last
  // record is cut off.
  if (status == ReadStatus::End && read > 0) {
    error = Error{file.name(), record.line,
                  "incomplete record: " + std::to_string(read) + " of " +
                      std::to_string(RecordWidth) + " numbers"};
    return ReadStatus::Failed;
  }
  return status;
}

std::optional<Error> scan_year_runs(TokenReader& file, std::vector<YearRun>& runs) {
  runs.clear();
  StationRecord record;
  Error error;
  for (;;) {
    ReadStatus status = read_station_record(file, record, error);
    if (status == ReadStatus::Failed) return error;
    if (status == ReadStatus::End) break;
    // Only neighbours are joined: years 1990, 1990, 1991, 1990 give runs of 2, 1 and 1. A NaN year
    // equals nothing, itself included, so each such record starts a run of its own.
    if (!runs.empty() && runs.back().year == record.year) {
      if (runs.back().count == MaxRunRecords) {
        return Error{file.name(), record.line,
                     "more than " + std::to_string(MaxRunRecords) + " records in one year run"};
      }
      ++runs.back().count;
    } else {
      runs.push_back(YearRun{record.year, 1});
    }
  }
  if (runs.empty()) return Error{file.name(), 0, "no station records"};
  return std::nullopt;
}

std::optional<Error> read_run_values(TokenReader& file, const YearRun& run,
                                     std::vector<double>& values) {
  // The count from the first pass decides how many records are read, which leaves the reader at
  // the start of the next run.
  values.resize(static_cast<std::size_t>(run.count));
  StationRecord record;
  Error error;
  for (double& value : values) {
    ReadStatus status = read_station_record(file, record, error);
    if (status == ReadStatus::Failed) return error;
    if (status == ReadStatus::End) return changed_file(file.name(), file.line(), "fewer records");
    if (!same_year(record.year, run.year)) {
      return changed_file(
          file.name(), record.line,
          "year " + format_number(record.year) + " where " + format_number(run.year) + " was");
    }
    value = analysed_value(record.value);
  }
  return std::nullopt;
}

std::optional<Error> check_end_of_records(TokenReader& file) {
  Token token;
  // A token left after the last run counts as an added record. next also returns false when
  // reading fails, so the read error is checked before the end is accepted.
  if (file.next(token)) return changed_file(file.name(), token.line, "more records");
  if (file.read_error()) return file.read_error();
  return std::nullopt;
}

StationPasses::StationPasses(std::string name, InputFile file)
    : name_(std::move(name)), file_(std::move(file)) {
  reader_.emplace(file_.get(), name_);
}

std::optional<Error> StationPasses::scan_year_runs() {
  return stationdim::scan_year_runs(*reader_, runs_);
}

std::optional<Error> StationPasses::begin_second_pass() {
  // The reader holds the file's pointer, so it goes first. Opening by name again starts the second
  // pass at the first record; if that fails, there is no reader and read_run_values must not be
  // called.
  reader_.reset();
  file_.close();
  int reason = 0;
  if (!file_.open(name_, reason)) return system_error("open", name_, reason);
  reader_.emplace(file_.get(), name_);
  return std::nullopt;
}

std::optional<Error> StationPasses::read_run_values(const YearRun& run,
                                                    std::vector<double>& values) {
  return stationdim::read_run_values(*reader_, run, values);
}

std::optional<Error> StationPasses::finish() {
  std::optional<Error> error = check_end_of_records(*reader_);
  reader_.reset();
  file_.close();
  return error;
}

}  // namespace stationdim
