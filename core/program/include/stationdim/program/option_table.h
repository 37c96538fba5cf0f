// One row an option: what it sets, its synopsis as --help shows it (the
// names the command line takes: "-C, --directory=DIR", "    --no-progress"),
// its --help text and its manual entry in roff (the lines after ".TP").
// Each program's rows (manual.cpp) make its command line, its --help text
// and the OPTIONS section of its manual page, so that none of the three can
// drift from the others.
//
// A row without a synopsis is the manual's alone (one value of an option,
// worth its own entry); a row without a manual entry is described by the
// entry above it (--version with --help).
#pragma once

#include <optional>
#include <string_view>

namespace stationdim {

// What an option sets.
enum class Setting {
  None,  // a row of the manual alone
  Help,
  Version,
  Kmax,
  Field,
  Directory,
  Output,
  Curve,
  Fit,
  Scan,
  Jobs,
  Missing,
  Drop,
  Gaps,
  MinValid,
  Limit,
  Delimiter,
  Header,
  NoProgress,
  Element,
  Stations,
  KeepSuspect,
  IdColumn,
  DateColumn,
  ValueColumn,
  Force,
  Table,
  Trend
};

struct OptionRow {
  Setting setting;
  std::string_view synopsis;  // empty: in the manual alone
  std::string_view help;      // its --help text, '\n' between lines
  std::string_view manual;    // empty: described by the entry above
};

// The names a row's synopsis gives: the long one without "--", the short
// one (0 for none), and whether the option takes a value.
struct OptionNames {
  std::string_view long_name;
  char short_name = 0;
  bool takes_value = false;
};
std::optional<OptionNames> option_names(const OptionRow& row);

}  // namespace stationdim
