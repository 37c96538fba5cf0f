// dimsummary's run: the mean, smallest and largest yearly dimension of every station.
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stationdim/formats/archive_text.h"
#include "stationdim/number_text.h"
#include "stationdim/program/manual.h"
#include "stationdim/program/program.h"
#include "stationdim/program/programs.h"
#include "stationdim/program/progress.h"
#include "stationdim/program/result_files.h"
#include "stationdim/program/results_folder.h"
#include "stationdim/program/station_runner.h"
#include "stationdim/program/station_search.h"
#include "stationdim/trend.h"
#include "stationdim/year_dimensions.h"

namespace stationdim {
namespace {

constexpr std::string_view SummaryName = "inf_fr_m.dat";

// Joins the six numbers with single spaces. The space goes before a number once the line holds
// text, so none leads or trails.
std::string summary_line(const StationEntry& entry, const YearDimensionStats& stats) {
  std::string line;
  for (double number : {entry.number, entry.first_descriptor, entry.second_descriptor, stats.mean,
                        stats.minimum, stats.maximum}) {
    if (!line.empty()) line += ' ';
    append_number(line, number);
  }
  line += '\n';
  return line;
}

// What one station leaves for its turn: its summary line, and its row of the
// run's table.
struct StationSummary {
  // Unset until handle_station has read the file without an error; analyse then writes no summary
  // line for the station.
  std::optional<std::string> line;
  std::string table_row;
};

// The run's table, where one is asked for: the stations' own ids and names.
struct SummaryTable {
  bool wanted = false;
  bool trend = false;
  ArchiveStations stations;
};

// Works out one station's results and leaves them in `summary`, without touching the output files:
// analyse writes them in its second callback. Warnings do not stop the work, but a read error
// returns before either result is set.
void handle_station(FoundStation& found, const SummaryTable& table, StationSummary& summary,
                    Console& console) {
  std::optional<std::string>& line = summary.line;
  const std::string record_name = station_file_name(found.entry.number, RecordSuffix);
  // The record file is looked up by its bare name, while found.path lies under the results folder.
  // An outdated file is still summarised after the warning.
  if (changed_before(found.path, record_name, found.file.disk())) {
    console.warning(Error{found.path, 0,
                          "older than " + record_name + ": run peryeardim again for the station"});
  }
  YearDimensionStats stats;
  YearDimensions years;
  std::optional<Error> error;
  {
    // The reader has a block of its own, so that it is gone before the file it reads from is
    // closed. Its ignored text must be asked for inside.
    TokenReader file(found.file.get(), found.path);
    error = summarize_year_dimensions(file, stats, table.trend ? &years : nullptr);
    if (!error && file.ignored_text()) console.warning(*file.ignored_text());
  }
  found.file.close();
  if (error) return console.error(*error);
  // One warning covers them all, placed at the line of the first: with 3 infinite dimensions it
  // ends in "(and 2 more)", with 1 it has no such ending.
  if (stats.infinite != 0) {
    console.warning(
        Error{found.path, stats.first_infinite_line,
              "infinite dimension left out" +
                  (stats.infinite > 1 ? " (and " + std::to_string(stats.infinite - 1) + " more)"
                                      : std::string())});
  }
  if (stats.count == 0) console.warning(Error{found.path, 0, "no dimension to summarise"});
  line = summary_line(found.entry, stats);
  if (!table.wanted) return;
  // A station the archive's table does not list still gets its row, with a null pointer in place
  // of its entry.
  const auto known = table.stations.find(found.entry.number);
  SummaryTableRow row{found.entry.number,
                      known != table.stations.end() ? &known->second : nullptr,
                      stats.count,
                      stats.mean,
                      stats.minimum,
                      stats.maximum,
                      nullptr};
  // Declared outside the branch because row.trend points to it, and summary_table_line reads the
  // row after the branch has ended.
  YearlyTrend trend{};
  if (table.trend) {
    // The years an infinite dimension stood for are left out, as from the summary.
    for (double& dimension : years.dimensions) {
      // Overwritten rather than erased, so that an index still means the same year in both vectors
      // passed to yearly_trend.
      if (std::isinf(dimension)) dimension = std::numeric_limits<double>::quiet_NaN();
    }
    trend = yearly_trend(years.years, years.dimensions);
    if (!trend.defined()) console.warning(Error{found.path, 0, undefined_trend_reason(trend)});
    row.trend = &trend;
  }
  summary.table_row = summary_table_line(row);
}

void analyse(std::span<const StationEntry> stations, const ProgramOptions& options,
             Console& console, Disk& disk) {
  OutputFile summary(result_path(options.output, SummaryName), disk);
  console.report(summary.creation_failure());
  SummaryTable table{!options.table.empty(), options.summary.trend, {}};
  std::optional<OutputFile> table_file;
  if (table.wanted) {
    std::vector<Error> warnings;
    // Filled before the stations start and left unchanged after: handle_station searches it and
    // puts pointers to its entries in the rows.
    table.stations = archive_stations(warnings, disk);
    console.warnings(warnings);
    table_file.emplace(result_path(options.output, options.table), disk);
    console.report(table_file->creation_failure());
    // The same flag decides whether handle_station adds a trend to a row, which keeps header and
    // rows in step.
    console.report(table_file->write(summary_table_header(table.trend)));
  }
  RunProgress progress(console, stations, YearDimensionSuffix, options.progress);
  for_each_station<StationSummary>(
      stations.size(), options.jobs, console,
      [&](std::size_t i, Console& said, StationSummary& result) {
        read_station(stations[i], YearDimensionSuffix, options.output, disk, said,
                     [&](FoundStation& found) { handle_station(found, table, result, said); });
      },
      [&](std::size_t i, StationSummary& result) {
        // A station without a line is passed over here, yet progress below still counts it as
        // done.
        if (result.line) console.report(summary.write(*result.line));
        if (table_file) console.report(table_file->write(result.table_row));
        progress.station_done(i);
      });
  console.report(summary.close());
  if (table_file) console.report(table_file->close());
}

}  // namespace

int run_dimsummary(int argc, char** argv, Disk& disk) {
  return with_program_info("dimsummary", 0, 0, [&](const ProgramInfo& info) {
    return run_program(argc, argv, info, analyse, disk);
  });
}

}  // namespace stationdim
