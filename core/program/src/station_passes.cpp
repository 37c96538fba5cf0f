#include "stationdim/program/station_passes.h"

#include "stationdim/number_text.h"
#include "stationdim/program/signals.h"

namespace stationdim {

Error year_warning(const std::string& file, const YearRun& run, std::string_view message) {
  return Error{file, 0, "year " + format_number(run.year) + ": " + std::string(message)};
}

void warn_if_beyond_limit(Console& console, const std::string& file, const YearRun& run,
                          const ValueRule& rule, const RunSeries& series) {
  if (!series.mostly_beyond_limit) return;
  console.warning(year_warning(file, run, beyond_limit_warning(rule, series, "--limit")));
}

StationPasses::StationPasses(std::string name, InputFile file, int value_position)
    : name_(std::move(name)), file_(std::move(file)), value_position_(value_position) {
  reader_.emplace(file_.get(), name_);
}

std::optional<Error> StationPasses::scan_year_runs(Console& console) {
  std::vector<Error> warnings;
  std::optional<Error> error = stationdim::scan_year_runs(*reader_, runs_, warnings);
  console.warnings(warnings);
  return error;
}

std::optional<Error> StationPasses::begin_second_pass() {
  reader_.reset();
  file_.close();
  stop_here_if_named("STATIONDIM_STOP_BETWEEN_PASSES", name_);
  if (auto error = file_.open(name_)) return error;
  reader_.emplace(file_.get(), name_);
  return std::nullopt;
}

std::optional<Error> StationPasses::read_run_series(const YearRun& run, const ValueRule& rule,
                                                    RunSeries& series) {
  if (auto error =
          read_run_values(*reader_, run, raw_, value_position_, rule.wmo ? &dates_ : nullptr)) {
    return error;
  }
  apply_value_rule(rule, raw_, series, run.year, dates_);
  return std::nullopt;
}

std::optional<Error> StationPasses::finish() {
  std::optional<Error> error = check_end_of_records(*reader_);
  reader_.reset();
  file_.close();
  return error;
}

}  // namespace stationdim
