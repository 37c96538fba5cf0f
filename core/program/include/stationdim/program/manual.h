// Each program's manual: its --help text's description and its option rows
// (option_table.h), from which its --help text, the OPTIONS section of its
// manual page and the options its command line accepts are made.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "stationdim/program/command_line.h"
#include "stationdim/program/option_table.h"

namespace stationdim {

struct ProgramManual {
  std::string_view name;
  std::string_view description;  // the --help text up to "Options:\n"
  std::size_t help_column;       // where each option's help text begins
  std::span<const OptionRow> rows;
  bool operands;  // whether it takes FILE operands
};

// The suite's programs, in the order of the manual pages' generator.
std::span<const ProgramManual> program_manuals();

// The manual of `program`, which must be one of the suite's.
const ProgramManual& program_manual(std::string_view program);

// The --help text: the description, then a line per option with a
// synopsis, its text from the help column (two blanks after a longer
// synopsis), each further line of text indented to the column.
std::string help_text(const ProgramManual& manual);

// run(info) with the command line of the suite's program `program` as its
// manual makes it (its name, --help text, rows and operands) and the
// --field it has by default and at most: run's exit status.
template <typename Run>
int with_program_info(std::string_view program, int default_field, int max_field, Run run) {
  const ProgramManual& manual = program_manual(program);
  const std::string usage = help_text(manual);
  return run(
      ProgramInfo{manual.name, usage, manual.rows, manual.operands, default_field, max_field});
}

// ".SH OPTIONS" and an entry, ".TP" first, for every row that has one.
std::string manual_options(const ProgramManual& manual);

}  // namespace stationdim
