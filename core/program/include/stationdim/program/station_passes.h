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
// within one tick of the file system's coarse clock escapes that check.
// Where the jobs have spare threads (station_runner.h), the first pass over
// a file of 8 MiB or more whose values are kept borrows them to read
// stretches of it at once (split_pass.h), and the second pass over kept
// values to make windows of runs at once. The results and messages are the
// same either way.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/error.h"
#include "stationdim/program/input_files.h"
#include "stationdim/program/station_runner.h"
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

// The values kept of the station done last stay until the next station
// that keeps values starts (or the program ends): free_retired_values frees
// them now, and holds_retired_values tells whether there are any.
void free_retired_values();
bool holds_retired_values();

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

  // Choices that bound a run's memory, whatever the file: its values kept
  // as doubles up to 64 MiB of text (8 bytes a record), compact past that
  // up to 48 MiB of them (some 12 million records); beyond, a second read.
  static constexpr std::uintmax_t OneReadLimit = std::uintmax_t{64} << 20;
  static constexpr std::size_t CompactBudget = std::size_t{48} << 20;
  // A split first pass reads this many stretches at most, of files of this
  // many bytes at least, so that every stretch (512 KiB or more) takes some
  // four times as long to read as its thread to start: a thread started
  // and joined takes 39 us (BM_ThreadStart, real time), some 120 KB of a
  // first pass at 3 GB/s (BM_FirstPass), on the benchmark machine.
  static constexpr unsigned MostStretches = 16;
  static constexpr std::uintmax_t SplitFrom = std::uintmax_t{8} << 20;

  const std::string& name() const { return name_; }
  const std::vector<YearRun>& runs() const { return runs_; }

  // The first pass; its warnings are shown on `console` at once.
  std::optional<Error> scan_year_runs(std::vector<Error>& warnings);
  // Closes the file and, unless its records are kept and it is unchanged
  // (its identity looked at again through the disk), opens it again, so
  // that reading starts at its beginning.
  std::optional<Error> begin_second_pass();
  // The next run's values as `rule` makes them its series.
  std::optional<Error> read_run_series(const YearRun& run, const ValueRule& rule,
                                       RunSeries& series);
  // The second pass over every run, made and then taken in order:
  // make(run, series, made) makes what a run's series gives into a Made of
  // its own, and take(run, made) takes each in turn, on this thread. Where
  // the values are kept and the jobs have spare threads (station_runner.h),
  // windows of runs are made at once on them, so `make` must touch nothing
  // but its arguments; otherwise each run is made and taken in turn. An
  // error of a second read stops it after the runs before.
  template <typename Made>
  std::optional<Error> each_run(const ValueRule& rule,
                                const std::function<void(const YearRun&, RunSeries&, Made&)>& make,
                                const std::function<void(const YearRun&, Made&)>& take);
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
  std::optional<Identity> identity_of(int descriptor) const;
  std::optional<Identity> identity_of(const std::string& name) const;
  // Ends the keeping of values, their room left for the thread's next file.
  void drop_kept();
  // The first pass in stretches on spare threads; false where there are
  // none, or it gave up.
  bool split_first_pass();
  // The series of the kept values of `run`, whose first record is `first`;
  // `raw` and `dates` are room for its values as they stand.
  void kept_run_series(std::size_t first, const YearRun& run, const ValueRule& rule,
                       std::vector<double>& raw, std::vector<RecordDate>& dates,
                       RunSeries& series) const;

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

template <typename Made>
std::optional<Error> StationPasses::each_run(
    const ValueRule& rule, const std::function<void(const YearRun&, RunSeries&, Made&)>& make,
    const std::function<void(const YearRun&, Made&)>& take) {
  // A thread is started for no fewer than RunsAThread runs: starting one
  // takes as long as some 33 estimates of a year (BM_ThreadStart, 39 us,
  // against BM_EstimatorOneYear, 1.2 us), so a thread's runs take some
  // fifteen times its start, a choice.
  constexpr std::size_t RunsAThread = 512;
  const auto threads_wanted =
      static_cast<unsigned>(std::min<std::size_t>(MostStretches, runs_.size() / RunsAThread));
  const BorrowedPermits borrowed(kept_ && threads_wanted > 1 ? threads_wanted - 1 : 0);
  const unsigned helpers = borrowed.count();
  if (helpers == 0 || runs_.empty()) {
    RunSeries series;
    Made made;
    for (const YearRun& run : runs_) {
      if (auto error = read_run_series(run, rule, series)) return error;
      made = Made{};
      make(run, series, made);
      take(run, made);
    }
    return std::nullopt;
  }
  // A window of runs at a time, so that memory does not grow with the runs:
  // a choice, RunsAThread runs for each of eight threads. While the threads
  // make a window's runs, this thread first takes the window before, in
  // order, and then makes what is left; runs are handed out RunsATurn at a
  // time, so that no thread waits for another's share.
  constexpr std::size_t Window = 4096;
  constexpr std::size_t RunsATurn = 64;
  const std::size_t threads = helpers + 1;
  std::vector<std::vector<double>> raw(threads);
  std::vector<std::vector<RecordDate>> dates(threads);
  std::vector<RunSeries> series(threads);
  struct MadeWindow {
    std::size_t from = 0, to = 0;
    std::vector<Made> made;
    std::vector<std::size_t> firsts;  // each run's first kept record
  };
  std::array<MadeWindow, 2> windows;
  auto take_window = [&](MadeWindow& w) {
    for (std::size_t i = w.from; i < w.to; ++i) take(runs_[i], w.made[i - w.from]);
    w.from = w.to = 0;
  };
  for (std::size_t from = 0, turn = 0; from < runs_.size(); from += Window, ++turn) {
    MadeWindow& w = windows[turn % 2];
    MadeWindow& before = windows[(turn + 1) % 2];
    w.from = from;
    w.to = std::min(from + Window, runs_.size());
    w.made.resize(w.to - w.from);
    w.firsts.resize(w.to - w.from);
    for (std::size_t i = w.from; i < w.to; ++i) {
      w.firsts[i - w.from] = next_kept_;
      next_kept_ += static_cast<std::size_t>(runs_[i].count);
    }
    std::atomic<std::size_t> next{w.from};
    run_at_once(static_cast<unsigned>(threads), [&](unsigned thread) {
      if (thread == 0) take_window(before);
      for (std::size_t first = next.fetch_add(RunsATurn); first < w.to;
           first = next.fetch_add(RunsATurn)) {
        for (std::size_t i = first; i < std::min(first + RunsATurn, w.to); ++i) {
          kept_run_series(w.firsts[i - w.from], runs_[i], rule, raw[thread], dates[thread],
                          series[thread]);
          w.made[i - w.from] = Made{};
          make(runs_[i], series[thread], w.made[i - w.from]);
        }
      }
    });
  }
  // The window made last; the other is taken, and empty.
  for (MadeWindow& w : windows) take_window(w);
  return std::nullopt;
}

}  // namespace stationdim
