// dimsummary: the mean, smallest and largest yearly dimension of every station.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stationdim/number_text.h"
#include "stationdim/program/manual.h"
#include "stationdim/program/program.h"
#include "stationdim/program/progress.h"
#include "stationdim/program/station_runner.h"
#include "stationdim/program/station_search.h"
#include "stationdim/year_dimensions.h"

namespace {

using namespace stationdim;

constexpr std::string_view SummaryName = "inf_fr_m.dat";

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

// The line is set only at the very end, so it stays empty when the file cannot be summarised, and
// analyse then writes nothing for the station.
void handle_station(FoundStation& found, std::optional<std::string>& line, Console& console) {
  const std::string record_name = station_file_name(found.entry.number, RecordSuffix);
  if (changed_before(found.path, record_name)) {
    console.warning(Error{found.path, 0,
                          "older than " + record_name + ": run peryeardim again for the station"});
  }
  YearDimensionStats stats;
  std::optional<Error> error;
  {
    // The inner scope ends the reader before the file it reads from is closed.
    TokenReader file(found.file.get(), found.path);
    error = summarize_year_dimensions(file, stats);
    if (!error && file.ignored_text()) console.warning(*file.ignored_text());
  }
  found.file.close();
  if (error) return console.error(*error);
  if (stats.infinite != 0) {
    console.warning(
        Error{found.path, stats.first_infinite_line,
              "infinite dimension left out" +
                  (stats.infinite > 1 ? " (and " + std::to_string(stats.infinite - 1) + " more)"
                                      : std::string())});
  }
  // The mean, minimum and maximum are NaN in this case, and the station still gets its line in the
  // summary.
  if (stats.count == 0) console.warning(Error{found.path, 0, "no dimension to summarise"});
  line = summary_line(found.entry, stats);
}

void analyse(std::span<const StationEntry> stations, const ProgramOptions& options,
             Console& console) {
  OutputFile summary(result_path(options.output, SummaryName));
  console.report(summary.creation_failure());
  RunProgress progress(console, stations, YearDimensionSuffix, options.progress);
  // The first callback only reads stations and options, sends its messages to said and leaves its
  // result in line. The summary file, the progress and the outer console are used in the second
  // callback, and that work should stay there.
  for_each_station<std::optional<std::string>>(
      stations.size(), options.jobs, console,
      [&](std::size_t i, Console& said, std::optional<std::string>& line) {
        FoundStation found = station_file(stations[i], YearDimensionSuffix, options.output);
        said.print(reading_line(found.file_name));
        said.report(open_station_file(found));
        // open_station_file returns no error for a file that is not there, so its result cannot
        // decide this. Such a station prints its reading line and adds nothing to the summary.
        if (found.is_open()) {
          said.report(guard_memory(found.path, [&] { handle_station(found, line, said); }));
        }
      },
      [&](std::size_t i, std::optional<std::string>& line) {
        // The line is empty for a station without a file or with a failed one; progress counts
        // that station as done too.
        if (line) console.report(summary.write(*line));
        progress.station_done(i);
      });
  // Closing writes out what is still buffered, so a full disk may show only here.
  console.report(summary.close());
}

}  // namespace

int main(int argc, char** argv) {
  const ProgramManual& manual = program_manual("dimsummary");
  const std::string usage = help_text(manual);
  return run_program(argc, argv, {manual.name, usage, accepted_options(manual), 0, 0}, analyse);
}
