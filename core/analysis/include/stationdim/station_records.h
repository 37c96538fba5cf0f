// The station record file "F" + station number + "v4.m02" and its year runs.
//
// The file is a stream of numbers taken fourteen at a time, one record each,
// in time order: the year at position 2, the analysed value at position 8.
// Consecutive records of equal year form a year run. The first pass checks
// every number of the file and finds the runs; the second reads the file again
// from its beginning, yields each run's analysed values, and notices a file
// that changed since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stationdim/error.h"
#include "stationdim/token_reader.h"

namespace stationdim {

// Positions in a record, from 1.
inline constexpr int RecordWidth = 14;
inline constexpr int YearColumn = 2;
inline constexpr int MonthColumn = 3;
inline constexpr int DayColumn = 4;
inline constexpr int ValueColumn = 8;
inline constexpr double ValueLimit = 1000.0;
// The fewest bytes a record takes but the last: fourteen one-digit numbers
// and blanks.
inline constexpr std::uintmax_t SmallestRecord = 2 * RecordWidth;

// The two numbers of a station record that the suite uses; the other twelve
// are checked and dropped.
struct StationRecord {
  double year = 0.0;
  double value = 0.0;
  long line = 0;       // the line of the record's first number
  long last_line = 0;  // and of its last, where it was asked for
};

// A record's date as it stands: the 3rd and 4th numbers.
struct RecordDate {
  double month = 0.0;
  double day = 0.0;
};

struct YearRun {
  double year = 0.0;
  int count = 0;
};

// Whether a value lies beyond a limit: above it, or not at least its
// negative (NaN included).
inline bool beyond_limit(double value, double limit) { return value > limit || !(value >= -limit); }

// The analysed value rule: a value beyond ValueLimit becomes 0.
inline double analysed_value(double value) { return beyond_limit(value, ValueLimit) ? 0.0 : value; }

// The next station record; none at the end of the file. All fourteen numbers
// are checked; a last record of fewer is an error. Its value is the number at
// `value_position` (from 1; 0 for none, which leaves it 0); the line of its
// last number is found only when `last_line` asks for it, and its date (the
// 3rd and 4th numbers) only when `date` is given.
std::optional<Error> read_station_record(TokenReader& file, std::optional<StationRecord>& record,
                                         int value_position = ValueColumn, bool last_line = false,
                                         RecordDate* date = nullptr);

// Values held in four bytes each where they are a whole number of at most
// 29 bits divided by 1, 10 or 100 (nearly every value of an archive), and in
// twelve otherwise: each comes back with the very bits it was added with.
class CompactValues {
 public:
  void reserve(std::size_t count) { last_.codes.reserve(count); }
  void push_back(double value);
  // The same for each of `values` in turn, with the same codes; with AVX2,
  // four at a time where all four have one decimal, as nearly every value
  // of an archive has.
  void push_back(std::span<const double> values);
  std::size_t size() const { return earlier_size_ + last_.codes.size(); }
  // The bytes the values hold.
  std::size_t bytes() const { return earlier_bytes_ + last_.bytes(); }
  // The `count` values from `first` on into `out`, replacing what it held.
  void copy(std::size_t first, std::size_t count, std::vector<double>& out) const;
  // The values of `more` after these, its pieces moved rather than copied;
  // `more` is left empty.
  void append(CompactValues&& more);
  // None, the room of the last piece kept.
  void clear();

 private:
  // Values in order: those pushed, or those of a stretch of the file.
  struct Piece {
    std::vector<std::uint32_t> codes;  // a mantissa and its divisor, or an index into others
    std::vector<double> others;
    std::size_t bytes() const { return codes.size() * 4 + others.size() * 8; }
    // The `count` values from `first` on, to `out`.
    void decode(std::size_t first, std::size_t count, double* out) const;
  };
  std::vector<Piece> earlier_;  // the pieces before the last, as appended
  std::size_t earlier_size_ = 0, earlier_bytes_ = 0;
  Piece last_;  // where values are pushed
};

// What a first pass keeps of every record, so that the second use of the
// records needs no second read: the number at `value_position` (from 1; 0
// for none, which keeps 0) and, with `dates`, the 3rd and 4th numbers. With
// `compact`, the values are kept in `compact_values` rather than `values`,
// and once they would hold more than `budget` bytes, none are kept:
// `abandoned` is set, and the second use has to read the file again.
struct KeptRecords {
  int value_position = ValueColumn;
  bool dates = false;
  std::vector<double> values;
  std::vector<RecordDate> record_dates;
  bool compact = false;
  std::size_t budget = 0;
  CompactValues compact_values;
  bool abandoned = false;
};

// Adds the records `more` kept, which were kept the same way, after those
// of `kept`; `more` is left empty, its room given back.
void append_kept(KeptRecords& kept, KeptRecords&& more);

// First pass: the year runs of the whole file, in file order, and warnings
// that point at a file that is not what it seems (each at most once): a record
// that starts inside a line, a year that is not a number (NaN equals no
// year, so each such record is a run of its own), text after a byte 0x1A.
// With `kept`, the values (and dates) of every record too.
std::optional<Error> scan_year_runs(TokenReader& file, std::vector<YearRun>& runs,
                                    std::vector<Error>& warnings, KeptRecords* kept = nullptr);

// The warning of the first year run whose year is a number but not a whole
// one (2.5): a record file read with the wrong layout, most likely. Its
// records are a year run all the same.
std::optional<Error> fractional_year(const std::string& name, std::span<const YearRun> runs);

// The year runs of a series held in memory, one year a sample, by the rule of
// the first pass. `name` is used in errors.
std::optional<Error> year_runs(std::span<const double> years, const std::string& name,
                               std::vector<YearRun>& runs);

// The runs of a stretch of records after those of the stretch before: its
// first run joins the last one when their years are equal. False, and
// `runs` as it was, when the joined run would be too long.
bool join_year_runs(std::vector<YearRun>& runs, std::span<const YearRun> more);

// Second pass: the numbers at `value_position` of the next `run.count`
// records, which must still be of `run.year`, as they stand: a value rule
// (value_rule.h) makes them the run's series. With `dates`, the records'
// months and days too.
std::optional<Error> read_run_values(TokenReader& file, const YearRun& run,
                                     std::vector<double>& values, int value_position = ValueColumn,
                                     std::vector<RecordDate>* dates = nullptr);

// Second pass: nothing may follow the last run.
std::optional<Error> check_end_of_records(TokenReader& file);

}  // namespace stationdim
