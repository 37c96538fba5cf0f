// The programs' command line, parsed the GNU way: "--kmax=K" or "--kmax K",
// "-C DIR", "-CDIR" or "--directory=DIR", and "--" before operands that begin
// with "-". "--help" and "--version" are answered on standard output; an
// option the program does not take, or a bad value, is a usage error.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/higuchi.h"
#include "stationdim/program/console.h"
#include "stationdim/program/option_table.h"
#include "stationdim/value_rule.h"

namespace stationdim {

// The most stations a run handles at once.
inline constexpr int MaxJobs = 1024;

struct ProgramInfo {
  std::string_view name;
  std::string_view usage;           // the --help text, ending with a line break
  std::span<const OptionRow> rows;  // the options it takes, --help and --version among them
  bool operands = false;            // whether it takes FILE operands
  int default_field = 0;            // the --field a run has when none is given
  int max_field = 0;                // the largest --field
};

// higuchi's own options: what it prints of each series, and the column it
// takes by name.
struct SeriesOptions {
  bool curve = false;
  bool fit = false;
  bool scan = false;
  std::string field_name;  // --field=NAME, a column of the header
};

// dimimport's own options: the element, the station metadata file, ECA&D's
// suspect values kept, a dated CSV's columns, and an archive there replaced.
struct ImportOptions {
  std::string element;
  std::string stations_file;
  bool keep_suspect = false;
  std::string id_column;
  std::string date_column;
  std::string value_column;
  bool force = false;
};

// dimsummary's own options.
struct SummaryOptions {
  bool trend = false;  // --trend: each station's trend in the table
};

// A run's options: those the programs share, then each program's own.
struct ProgramOptions {
  int kmax = DefaultKmax;
  int field = 0;
  ValueRule rule;         // what counts as missing, and what becomes of it
  char delimiter = 0;     // --delimiter=C (higuchi, dimimport); 0 for white space
  bool header = false;    // --header (higuchi, dimimport)
  bool progress = true;   // a progress line on a terminal; --no-progress
  std::string directory;  // empty: the current folder
  std::string output;     // the results folder; empty: the working folder
  int jobs = 1;           // stations at once; 0 for one per core
  std::vector<std::string> files;
  std::string table;  // --table=FILE: the tidy table of the run; empty for none
  SeriesOptions series;
  ImportOptions imports;
  SummaryOptions summary;
};

// Nothing when the program should run with `options`; otherwise the exit
// status to end with (0 after --help or --version, 2 after a usage error).
std::optional<int> handle_command_line(std::span<char* const> arguments, const ProgramInfo& info,
                                       Console& console, ProgramOptions& options);

}  // namespace stationdim
