// Each program's options in one table, from which its --help text, the
// OPTIONS section of its manual page and the options its command line
// accepts are all made, so that none of the three can drift from the others.
//
// A row is one option: its synopsis as --help shows it, its --help text and
// its manual entry in roff (the lines after ".TP"). A row without a synopsis
// is the manual's alone (one value of an option, worth its own entry); a row
// without a manual entry is described by the entry above it (--version with
// --help).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace stationdim {

struct OptionRow {
  unsigned option;            // its ProgramOption bits; 0 for --help and --version
  std::string_view synopsis;  // "-C, --directory=DIR"; empty: in the manual alone
  std::string_view help;      // its --help text, '\n' between lines
  std::string_view manual;    // empty: described by the entry above
};

struct ProgramManual {
  std::string_view name;
  std::string_view description;  // the --help text up to "Options:\n"
  std::size_t help_column;       // where each option's help text begins
  std::span<const OptionRow> rows;
  unsigned operands;  // FileOperands when it takes FILE operands, else 0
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

// The ProgramOption bits of every row, and the operands.
unsigned accepted_options(const ProgramManual& manual);

}  // namespace stationdim
