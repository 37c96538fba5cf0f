// peryeardim's run: the fractal dimension of every year of every station.
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stationdim/formats/archive_text.h"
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
#include "stationdim/run_estimate.h"
#include "stationdim/year_dimensions.h"

namespace stationdim {
namespace {

// What a year run's series gives: a warning of values beyond the limit,
// and its estimate with its curve, or why it has none; with a table, its
// line's fit and its counts.
struct RunDimension {
  std::optional<Error> limit;
  RunEstimate run;
  std::vector<double> curve;
  long valid = 0;
  long records = 0;
};

// What one station leaves for its turn: its curve, and its rows of the
// run's table.
struct StationTurn {
  CurveFile curve;
  std::string table_rows;
};

// A station's part of the run's table: its number and its own id.
struct TableRows {
  bool wanted = false;
  double station = 0.0;
  std::string_view id;
  std::string* rows = nullptr;
};

// The second pass: one line per year run, each written once its run is
// estimated; a run that the value rule leaves without an estimate is nan.
std::optional<Error> write_year_dimensions(StationPasses& station, const ProgramOptions& options,
                                           OutputFile& dimensions, CurveFile& curve,
                                           const TableRows& table, Console& console) {
  auto make = [&](const YearRun& run, RunSeries& series, RunDimension& made) {
    made.limit = limit_warning(station.name(), run, options.rule, series);
    made.valid = series.valid;
    made.records = series.records;
    made.run =
        estimate_run(options.rule, series, series.values, options.kmax, table.wanted, made.curve);
  };
  auto take = [&](const YearRun& run, RunDimension& made) {
    if (made.limit) console.warning(*made.limit);
    double dimension = 0.0;
    const RunEstimate& estimated = made.run;
    if (estimated.no_estimate) {
      console.warning(year_warning(station.name(), run, "no estimate: " + *estimated.no_estimate));
      dimension = std::numeric_limits<double>::quiet_NaN();
      console.print("\n" + format_number(dimension));
    } else {
      curve.keep(std::move(made.curve));
      console.print(estimate_text(estimated.estimate));
      if (!estimated.estimate.defined()) {
        console.warning(
            year_warning(station.name(), run, undefined_reason(estimated.estimate, "records")));
      }
      dimension = estimated.estimate.dimension;
    }
    if (auto failure = dimensions.write(year_dimension_line(run.year, dimension))) {
      console.error(*failure);
    }
    if (table.wanted) {
      const YearTableRow row{table.station, table.id,     run.year,     made.run.fit,
                             made.valid,    made.records, made.run.kmax};
      *table.rows += year_table_line(row);
    }
  };
  if (auto error = station.each_run<RunDimension>(options.rule, make, take)) return error;
  return station.finish();
}

void handle_station(const StationEntry& entry, const ProgramOptions& options,
                    const ArchiveStations& ids, StationTurn& turn, Console& console, Disk& disk) {
  CurveFile& curve = turn.curve;
  std::string record_name = station_file_name(entry.number, RecordSuffix);
  std::string dimension_name = station_file_name(entry.number, YearDimensionSuffix);
  console.print(reading_line(record_name));
  InputFile file(disk);
  if (auto error = file.open(record_name)) return console.error(*error);
  StationPasses station(record_name, std::move(file), options.field, options.rule.wmo);
  std::vector<Error> warnings;
  std::optional<Error> scan_error = station.scan_year_runs(warnings);
  console.warnings(warnings);
  if (scan_error) return console.error(*scan_error);

  OutputFile dimensions(result_path(options.output, dimension_name), disk);
  console.report(dimensions.creation_failure());
  if (auto failed = station.begin_second_pass()) {
    console.error(*failed);
    return console.report(dimensions.discard());
  }
  console.print("writing file " + dimension_name + "...\n");
  // A per-year file cut short would pass for a complete one: it is dropped,
  // and the earlier one stays.
  TableRows table{!options.table.empty(), entry.number, {}, &turn.table_rows};
  if (const auto known = ids.find(entry.number); known != ids.end()) table.id = known->second.id;
  if (auto failed = write_year_dimensions(station, options, dimensions, curve, table, console)) {
    console.error(*failed);
    turn.table_rows.clear();
    return console.report(dimensions.discard());
  }
  console.report(dimensions.close());
}

void analyse(std::span<const StationEntry> stations, const ProgramOptions& options,
             Console& console, Disk& disk) {
  CurveFile curve;
  // The run's table, whole or not at all, its rows in list order.
  std::optional<OutputFile> table;
  ArchiveStations ids;
  if (!options.table.empty()) {
    std::vector<Error> warnings;
    ids = archive_stations(warnings, disk);
    console.warnings(warnings);
    table.emplace(result_path(options.output, options.table), disk);
    console.report(table->creation_failure());
    console.report(table->write(year_table_header()));
  }
  RunProgress progress(console, stations, RecordSuffix, options.progress);
  // A station leaves its per-year file in place itself; its turn takes its
  // curve and adds its rows to the table.
  for_each_station<StationTurn>(
      stations.size(), options.jobs, console,
      [&](std::size_t i, Console& said, StationTurn& turn) {
        said.report(guard_memory(station_file_name(stations[i].number, RecordSuffix), [&] {
          handle_station(stations[i], options, ids, turn, said, disk);
        }));
      },
      [&](std::size_t i, StationTurn& turn) {
        curve.take(turn.curve);
        if (table) console.report(table->write(turn.table_rows));
        progress.station_done(i);
      });
  console.report(curve.write(options.output, disk));
  if (table) console.report(table->close());
}

}  // namespace

int run_peryeardim(int argc, char** argv, Disk& disk) {
  return with_program_info("peryeardim", ValueColumn, RecordWidth, [&](const ProgramInfo& info) {
    return run_program(argc, argv, info, analyse, disk);
  });
}

}  // namespace stationdim
