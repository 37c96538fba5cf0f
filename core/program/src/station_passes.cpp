#include "stationdim/program/station_passes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <mutex>
#include <tuple>
#include <utility>

#include "stationdim/number_text.h"
#include "stationdim/program/signals.h"
#include "stationdim/program/split_pass.h"
#include "stationdim/program/station_runner.h"

namespace stationdim {

Error year_warning(const std::string& file, const YearRun& run, std::string_view message) {
  return Error{file, 0, "year " + format_number(run.year) + ": " + std::string(message)};
}

std::optional<Error> limit_warning(const std::string& file, const YearRun& run,
                                   const ValueRule& rule, const RunSeries& series) {
  if (!series.mostly_beyond_limit) return std::nullopt;
  return year_warning(file, run, beyond_limit_warning(rule, series, "--limit"));
}

namespace {

// Device and inode tell which file it is, size and modification time whether it was changed. Files
// equal in all five are taken to have the same content.
template <typename Status>
auto identity_from(const Status& status) {
  return std::make_tuple(
      static_cast<std::uintmax_t>(status.st_dev), static_cast<std::uintmax_t>(status.st_ino),
      static_cast<std::uintmax_t>(status.st_size), static_cast<long long>(status.st_mtim.tv_sec),
      static_cast<long long>(status.st_mtim.tv_nsec));
}

}  // namespace

std::optional<StationPasses::Identity> StationPasses::identity_of(int descriptor) const {
  struct stat status {};
  if (file_.disk().fstat(descriptor, status) != 0) return std::nullopt;
  auto [device, inode, size, seconds, nanoseconds] = identity_from(status);
  return Identity{device, inode, size, seconds, nanoseconds};
}

std::optional<StationPasses::Identity> StationPasses::identity_of(const std::string& name) const {
  struct stat status {};
  if (file_.disk().stat(name, status) != 0) return std::nullopt;
  auto [device, inode, size, seconds, nanoseconds] = identity_from(status);
  return Identity{device, inode, size, seconds, nanoseconds};
}

namespace {

// The room of the values a thread's last station file kept, taken again by
// its next: room of its own for each would be mapped anew, and every page of
// it faulted in, station after station. Room beyond this is given back: a
// choice, the values of a station of half a million records (8 bytes each).
constexpr std::size_t SpareValuesLimit = std::size_t{4} << 20;

std::vector<double>& spare_values() {
  thread_local std::vector<double> spare;
  return spare;
}

// The kept values of the station done last, beyond the spare room: freed
// when the next station that keeps values starts, before it keeps any, or
// left to the system at the program's end. Given back at once, page by page
// while the station's helper threads were about, the 29 MiB of a 404 MB
// station's compact values cost 2.7 of the 40.7 ms of peryeardim -j 8 on it
// (interleaved rounds). So memory stays flat from one station to the next,
// and the last one's costs nothing. Never destroyed: no destructor at exit
// waits on it.
struct RetiredValues {
  std::mutex mutex;
  std::optional<KeptRecords> kept;
};

RetiredValues& retired_values() {
  static auto* retired = new RetiredValues;
  return *retired;
}

// Puts `kept` in place of the retired values, which are freed here, once the
// lock is let go.
void replace_retired(std::optional<KeptRecords>&& kept) {
  std::optional<KeptRecords> before;
  RetiredValues& retired = retired_values();
  const std::lock_guard lock(retired.mutex);
  before = std::exchange(retired.kept, std::move(kept));
}

}  // namespace

void free_retired_values() { replace_retired(std::nullopt); }

bool holds_retired_values() {
  RetiredValues& retired = retired_values();
  const std::lock_guard lock(retired.mutex);
  return retired.kept.has_value();
}

StationPasses::StationPasses(std::string name, InputFile file, int value_position, bool dates,
                             std::uintmax_t keep_limit, std::size_t compact_budget)
    : name_(std::move(name)), file_(std::move(file)), value_position_(value_position) {
  identity_ = identity_of(::fileno(file_.get()));
  if (identity_ && (identity_->size <= keep_limit || !dates)) {
    free_retired_values();
    kept_.emplace();
    kept_->value_position = value_position;
    kept_->dates = dates;
    kept_->values.swap(spare_values());
  }
  if (kept_ && identity_->size > keep_limit) {
    kept_->compact = true;
    kept_->budget = compact_budget;
    // Address room only: a page holds memory once a value is written to it.
    kept_->compact_values.reserve(static_cast<std::size_t>(
        std::min<std::uintmax_t>(identity_->size / SmallestRecord + 1, compact_budget / 4)));
  }
  reader_.emplace(file_.get(), name_);
}

void StationPasses::drop_kept() {
  if (!kept_) return;
  if (kept_->values.capacity() * sizeof(double) <= SpareValuesLimit) {
    kept_->values.clear();
    kept_->values.swap(spare_values());
  }
  replace_retired(std::move(kept_));
  kept_.reset();
}

// After finish there is nothing left to give back; this serves a station abandoned on an error.
StationPasses::~StationPasses() { drop_kept(); }

bool StationPasses::split_first_pass() {
  const BorrowedPermits helpers(MostStretches - 1);
  return helpers.count() > 0 &&
         split_year_runs(file_.disk(), ::fileno(file_.get()), identity_->size, name_,
                         helpers.count() + 1, runs_, *kept_);
}

std::optional<Error> StationPasses::scan_year_runs(std::vector<Error>& warnings) {
  std::optional<Error> error;
  if (!(kept_ && identity_->size >= SplitFrom && split_first_pass())) {
    error = stationdim::scan_year_runs(*reader_, runs_, warnings, kept_ ? &*kept_ : nullptr);
  }
  if (!error) {
    if (auto fractional = fractional_year(name_, runs_)) warnings.push_back(*fractional);
  }
  return error;
}

std::optional<Error> StationPasses::begin_second_pass() {
  reader_.reset();
  file_.close();
  if (kept_ && !kept_->abandoned && identity_of(name_) == identity_) return std::nullopt;
  // Not the file that was read, or too large to keep: read it again.
  drop_kept();
  if (auto error = file_.open(name_)) return error;
  reader_.emplace(file_.get(), name_);
  return std::nullopt;
}

// Each call moves on by the run's count, so the runs must be asked for once each and in file
// order. Kept runs of 365 and 366 records start at 0 and 365, and the next at 731.
std::optional<Error> StationPasses::read_run_series(const YearRun& run, const ValueRule& rule,
                                                    RunSeries& series) {
  const bool dates = rule.wmo;
  if (kept_) {
    kept_run_series(next_kept_, run, rule, raw_, dates_, series);
    next_kept_ += static_cast<std::size_t>(run.count);
    return std::nullopt;
  }
  if (auto error =
          read_run_values(*reader_, run, raw_, value_position_, dates ? &dates_ : nullptr)) {
    return error;
  }
  apply_value_rule(rule, raw_, series, run.year, dates_);
  return std::nullopt;
}

// Changes no member, so several threads may read different runs at once, provided each brings its
// own raw, dates and series.
void StationPasses::kept_run_series(std::size_t first, const YearRun& run, const ValueRule& rule,
                                    std::vector<double>& raw, std::vector<RecordDate>& dates,
                                    RunSeries& series) const {
  // Dates are kept only if the constructor was asked for them; without them the range taken from
  // record_dates below would not exist.
  assert(!rule.wmo || kept_->dates);
  const auto count = static_cast<std::size_t>(run.count);
  if (kept_->compact) {
    kept_->compact_values.copy(first, count, raw);
  } else {
    const auto from = kept_->values.begin() + static_cast<std::ptrdiff_t>(first);
    raw.assign(from, from + run.count);
  }
  dates.clear();
  if (rule.wmo) {
    const auto from = kept_->record_dates.begin() + static_cast<std::ptrdiff_t>(first);
    dates.assign(from, from + run.count);
  }
  apply_value_rule(rule, raw, series, run.year, dates);
}

// The error is held until the reader, the file and the kept values are released, so they are let
// go whether or not the check fails.
std::optional<Error> StationPasses::finish() {
  std::optional<Error> error;
  // Kept records are the whole file, which has not changed since.
  if (!kept_) error = check_end_of_records(*reader_);
  reader_.reset();
  file_.close();
  drop_kept();
  return error;
}

}  // namespace stationdim
