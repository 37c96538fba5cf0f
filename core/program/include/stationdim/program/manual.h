// Each program's manual: its --help text's description and its option rows
// (option_table.h), from which its --help text, the OPTIONS section of its
// manual page and the options its command line accepts are made.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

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

// ".SH OPTIONS" and an entry, ".TP" first, for every row that has one.
std::string manual_options(const ProgramManual& manual);

}  // namespace stationdim
