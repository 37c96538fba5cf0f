// One station record file through both passes: the first finds the year
// runs, and the second yields each run's analysed values.
//
// A file of at most `keep_limit` bytes (64 MiB unless told) is read once:
// the first pass keeps every record's value (and date, where asked), and the
// second yields the kept values. A larger file without dates is read once
// too, its values kept in four bytes each, while they fit in 48 MiB (about
// 12 million records, some 650 MB of an archive's text). A file that is no
// longer the one read when the second pass begins (its size, time stamp or
// identity changed since it was opened) is read again for the second pass,
// as every file is whose values are not kept, so that a file that changes
// while it is read is detected as ever; only a rewrite of the same size
// within one tick of the file system's coarse clock escapes that check. The
// first pass over a file whose values are kept compact borrows the jobs'
// spare threads (station_runner.h), where there are any, to read stretches
// of it at once (split_pass.h). The results and messages are the same
// either way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/error.h"
#include "stationdim/program/files.h"
#include "stationdim/station_records.h"
#include "stationdim/token_reader.h"
#include "stationdim/value_rule.h"

namespace stationdim {

// A warning about one year run of `file`: "year Y: MESSAGE".
Error year_warning(const std::string& file, const YearRun& run, std::string_view message);

// The warning, naming the file and the year, of a run that lies mostly beyond
// the value limit at more than one number: data in other units, not a code.
std::optional<Error> limit_warning(const std::string& file, const YearRun& run,
                                   const ValueRule& rule, const RunSeries& series);

class StationPasses {
 public:
  // `file` is the record file `name`, open at its beginning; the analysed
  // value of a record is its number at `value_position`; `dates` asks for
  // the records' dates, which a value rule with the WMO rule needs.
  // A file of up to `keep_limit` bytes keeps its values as doubles; a larger
  // one without dates keeps them compact (CompactValues) while they hold no
  // more than `compact_budget` bytes, and is read again past that.
  StationPasses(std::string name, InputFile file, int value_position = ValueColumn,
                bool dates = false, std::uintmax_t keep_limit = OneReadLimit,
                std::size_t compact_budget = CompactBudget);

  ~StationPasses();
  StationPasses(StationPasses&&) = delete;

  static constexpr std::uintmax_t OneReadLimit = std::uintmax_t{64} << 20;
  static constexpr std::size_t CompactBudget = std::size_t{48} << 20;
  // A split first pass reads this many stretches at most.
  static constexpr unsigned MostStretches = 16;

  const std::string& name() const { return name_; }
  const std::vector<YearRun>& runs() const { return runs_; }

  // The first pass; its warnings are shown on `console` at once.
  std::optional<Error> scan_year_runs(std::vector<Error>& warnings);
  // Closes the file and, unless its records are kept and it is unchanged,
  // opens it again, so that reading starts at its beginning. For the tests, a program whose
  // environment names this file in STATIONDIM_STOP_BETWEEN_PASSES stops itself here (SIGSTOP) until
  // it is continued, so that a test can change the file or interrupt the run at a known point.
  std::optional<Error> begin_second_pass();
  // The next run's values as `rule` makes them its series.
  std::optional<Error> read_run_series(const YearRun& run, const ValueRule& rule,
                                       RunSeries& series);
  // Checks that nothing follows the last run and closes the file.
  std::optional<Error> finish();

  // Whether the second pass reads the file again (for the tests).
  bool reads_again() const { return !kept_; }

 private:
  // What identifies the file as opened: a change of any shows a new file.
  struct Identity {
    std::uintmax_t device = 0, inode = 0, size = 0;
    long long seconds = 0, nanoseconds = 0;
    bool operator==(const Identity&) const = default;
  };
  static std::optional<Identity> identity_of(int descriptor);
  static std::optional<Identity> identity_of(const std::string& name);
  // Ends the keeping of values, their room left for the thread's next file.
  void drop_kept();
  // The first pass in stretches on spare threads; false where there are
  // none, or it gave up.
  bool split_first_pass();

  std::string name_;
  InputFile file_;
  std::optional<TokenReader> reader_;
  std::vector<YearRun> runs_;
  std::vector<double> raw_;        // the values of the run being read, as they stand
  std::vector<RecordDate> dates_;  // and their dates, for the WMO rule
  int value_position_;
  std::optional<KeptRecords> kept_;  // where the file is read once
  std::optional<Identity> identity_;
  std::size_t next_kept_ = 0;  // the first kept record of the next run
};

}  // namespace stationdim
