// The station list, station file names, and the two passes over a station
// record file.
//
// The station list "inform2.dat" is a stream of numbers taken three at a time:
// station number, first descriptor, second descriptor. It is read and checked
// whole before a program creates anything.
//
// A station record file "F" + station number + "v4.m02" is a stream of numbers
// taken fourteen at a time, one record each, in time order: the year at
// position 2, the analysed value at position 8. Consecutive records of equal
// year form a year run. The first pass checks every number of the file and
// finds the runs; the second reads the file again from its beginning and
// yields each run's analysed values, and notices a file that changed since.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/error.h"
#include "stationdim/output.h"
#include "stationdim/text_reader.h"

namespace stationdim {

inline constexpr std::string_view StationListName = "inform2.dat";
inline constexpr std::string_view RecordSuffix = "v4.m02";
inline constexpr std::string_view YearDimensionSuffix = "v4.dat";

inline constexpr int RecordWidth = 14;
inline constexpr int YearColumn = 2;
inline constexpr int ValueColumn = 8;
inline constexpr double ValueLimit = 1000.0;
// The station name's station number has this many significant digits.
inline constexpr int FileNamePrecision = 5;

struct StationEntry {
  double number = 0.0;
  double first_descriptor = 0.0;
  double second_descriptor = 0.0;
};

// The two numbers of a station record that the suite uses; the other twelve
// are checked and dropped.
struct StationRecord {
  double year = 0.0;
  double value = 0.0;
  long line = 0;  // the line of the record's first number
};

struct YearRun {
  double year = 0.0;
  int count = 0;
};

// The next entry of the station list; Failed with `error` on a malformed
// number or an incomplete last entry.
ReadStatus read_station_entry(TokenReader& list, StationEntry& entry, Error& error);

// Every entry of the station list file `name`, in list order.
std::optional<Error> load_station_list(const std::string& name, std::vector<StationEntry>& entries);

// "F" + station number (5 significant digits, %g form) + suffix.
std::string station_file_name(double station_number, std::string_view suffix);

// An open input file, closed when it goes.
class InputFile {
 public:
  InputFile() = default;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile();

  // Opens `name` for reading; the errno of a failure in `reason`.
  bool open(const std::string& name, int& reason);
  std::FILE* get() const { return file_; }
  void close();

 private:
  std::FILE* file_ = nullptr;
};

struct FoundStation {
  StationEntry entry;
  std::string file_name;
  InputFile file;
};

// The station list as the search for station files walks it.
struct StationCursor {
  std::span<const StationEntry> entries;
  std::size_t next = 0;
};

// The next station whose file (built with `suffix`) opens for reading. Prints
// "reading file NAME...\n" for every name it tries; a station whose file does
// not open is skipped. Nothing once the list is done.
std::optional<FoundStation> open_station_file(StationCursor& list, std::string_view suffix,
                                              Console& console);

// The analysed value rule: a value above ValueLimit, or not at least
// -ValueLimit (NaN included), becomes 0.
inline double analysed_value(double value) {
  return (value > ValueLimit || !(value >= -ValueLimit)) ? 0.0 : value;
}

// The next station record; all fourteen numbers are checked.
ReadStatus read_station_record(TokenReader& file, StationRecord& record, Error& error);

// First pass: the year runs of the whole file, in file order.
std::optional<Error> scan_year_runs(TokenReader& file, std::vector<YearRun>& runs);

// Second pass: the analysed values of the next `run.count` records, which must
// still be of `run.year`.
std::optional<Error> read_run_values(TokenReader& file, const YearRun& run,
                                     std::vector<double>& values);

// Second pass: nothing may follow the last run.
std::optional<Error> check_end_of_records(TokenReader& file);

// One station record file through both passes.
class StationPasses {
 public:
  // `file` is the record file `name`, open at its beginning.
  StationPasses(std::string name, InputFile file);

  const std::string& name() const { return name_; }
  const std::vector<YearRun>& runs() const { return runs_; }

  std::optional<Error> scan_year_runs();
  // Closes the file and opens it again, so that reading starts at its beginning.
  std::optional<Error> begin_second_pass();
  std::optional<Error> read_run_values(const YearRun& run, std::vector<double>& values);
  // Checks that nothing follows the last run and closes the file.
  std::optional<Error> finish();

 private:
  std::string name_;
  InputFile file_;
  std::optional<TokenReader> reader_;
  std::vector<YearRun> runs_;
};

}  // namespace stationdim
