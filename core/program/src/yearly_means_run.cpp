// yearavgdim's run: the fractal dimension of every station's series of yearly means.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stationdim/number_text.h"
#include "stationdim/program/curve_file.h"
#include "stationdim/program/manual.h"
#include "stationdim/program/program.h"
#include "stationdim/program/programs.h"
#include "stationdim/program/progress.h"
#include "stationdim/program/result_files.h"
#include "stationdim/program/results_folder.h"
#include "stationdim/program/station_passes.h"
#include "stationdim/program/station_runner.h"
#include "stationdim/program/station_search.h"

namespace stationdim {
namespace {

// Reduces each station's records to one mean per year run, estimates the fractal dimension of that
// series of means, and writes one summary row per station. A station is read in two passes: the
// first finds the year runs, the second turns them into means. handle_station leaves its row and
// curve in a StationResult, and analyse moves these into the shared summary file and curve.
// Stations that fail with an error get no row, while those without a usable mean get one with a
// NaN dimension.
constexpr std::string_view SummaryName = "inf_fr_ye.dat";

// What a year run's series gives: a warning of values beyond the limit,
// and its mean, or why it has none.
struct RunMean {
  // Independent of no_estimate: a run can carry this warning and still give a mean.
  std::optional<Error> limit;
  std::optional<std::string> no_estimate;
  // Holds a result only while no_estimate is empty; otherwise it is just the initial 0.
  double mean = 0.0;
};

// The mean of every year run that the value rule leaves an estimate, over
// its valid values; the others are named and left out, or with gaps kept in
// their place as one.
std::optional<Error> read_yearly_means(StationPasses& station, const ValueRule& rule,
                                       std::vector<double>& means, Console& console) {
  means.clear();
  // Computes without printing or touching means; take does both.
  auto make = [&](const YearRun& run, RunSeries& series, RunMean& made) {
    made.limit = limit_warning(station.name(), run, rule, series);
    made.no_estimate = run_without_estimate(rule, series);
    if (!made.no_estimate) made.mean = valid_mean(series.values);
  };
  auto take = [&](const YearRun& run, RunMean& made) {
    if (made.limit) console.warning(*made.limit);
    // With gaps kept, a NaN holds the year's place, so the years around it stay the same distance
    // apart: 8.1, none, 8.4 becomes {8.1, NaN, 8.4} rather than {8.1, 8.4}.
    if (made.no_estimate && rule.gaps) {
      console.warning(
          year_warning(station.name(), run, "a gap in the yearly means: " + *made.no_estimate));
      means.push_back(std::numeric_limits<double>::quiet_NaN());
    } else if (made.no_estimate) {
      console.warning(
          year_warning(station.name(), run, "left out of the yearly means: " + *made.no_estimate));
    } else {
      means.push_back(made.mean);
    }
  };
  // After an error means may be partly filled, so the caller must not use it.
  if (auto error = station.each_run<RunMean>(rule, make, take)) return error;
  return station.finish();
}

std::string summary_line(const StationEntry& entry, double dimension) {
  std::string line;
  append_number(line, entry.number);
  line += "  ";
  append_number(line, entry.first_descriptor);
  line += ' ';
  append_number(line, entry.second_descriptor);
  line += ' ';
  append_number(line, dimension);
  line += '\n';
  return line;
}

// What one station leaves for its turn: its summary line and its curve.
struct StationResult {
  // Stays empty when the station stopped at an error, and analyse then writes no row.
  std::optional<std::string> line;
  CurveFile curve;
};

void handle_station(FoundStation& found, const ProgramOptions& options, StationResult& result,
                    Console& console) {
  // The open file moves into station here; later code uses only found.entry.
  StationPasses station(found.path, std::move(found.file), options.field, options.rule.wmo);
  std::vector<Error> warnings;
  std::optional<Error> scan_error = station.scan_year_runs(warnings);
  // Printed before the scan's error is checked, so warnings gathered up to a failure are still
  // shown.
  console.warnings(warnings);
  if (scan_error) return console.error(*scan_error);
  if (auto error = station.begin_second_pass()) return console.error(*error);
  console.print("writing file " + std::string(SummaryName) + "...\n");
  std::vector<double> means;
  if (auto error = read_yearly_means(station, options.rule, means, console)) {
    return console.error(*error);
  }
  // all_of is also true for an empty vector, so this catches both no means and nothing but gaps; a
  // single finite mean is enough to go on to the estimate.
  if (std::all_of(means.begin(), means.end(), [](double mean) { return std::isnan(mean); })) {
    // Every run was left out, or is a gap: there is no series to estimate.
    console.warning(Error{station.name(), 0,
                          means.empty() ? "no yearly mean: every year run was left out"
                                        : "no yearly mean: every year run is a gap"});
    const double none = std::numeric_limits<double>::quiet_NaN();
    console.print("\n" + format_number(none));
    result.line = summary_line(found.entry, none);
    return;
  }
  HiguchiEstimate estimate = result.curve.estimate(means, options.kmax, options.rule.nan_samples());
  console.print(estimate_text(estimate));
  // An undefined estimate adds a warning but still gets its summary row.
  if (!estimate.defined()) {
    console.warning(Error{station.name(), 0, undefined_reason(estimate, "year runs")});
  }
  result.line = summary_line(found.entry, estimate.dimension);
}

void analyse(std::span<const StationEntry> stations, const ProgramOptions& options,
             Console& console, Disk& disk) {
  OutputFile summary(result_path(options.output, SummaryName), disk);
  console.report(summary.creation_failure());
  CurveFile curve;
  RunProgress progress(console, stations, RecordSuffix, options.progress);
  // The first callback writes only to its own result and console, as stations may be spread over
  // several jobs; the summary, curve and progress are touched only in the second.
  for_each_station<StationResult>(
      stations.size(), options.jobs, console,
      [&](std::size_t i, Console& said, StationResult& result) {
        read_station(stations[i], RecordSuffix, "", disk, said,
                     [&](FoundStation& found) { handle_station(found, options, result, said); });
      },
      [&](std::size_t i, StationResult& result) {
        if (result.line) console.report(summary.write(*result.line));
        curve.take(result.curve);
        progress.station_done(i);
      });
  console.report(summary.close());
  console.report(curve.write(options.output, disk));
}

}  // namespace

int run_yearavgdim(int argc, char** argv, Disk& disk) {
  return with_program_info("yearavgdim", ValueColumn, RecordWidth, [&](const ProgramInfo& info) {
    return run_program(argc, argv, info, analyse, disk);
  });
}

}  // namespace stationdim
