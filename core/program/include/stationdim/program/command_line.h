// The programs' command line: none is needed. "--help" and "--version" are
// answered on standard output; any other argument is a usage error.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "stationdim/program/console.h"

namespace stationdim {

struct ProgramInfo {
  std::string_view name;
  std::string_view usage;  // the --help text, ending with a line break
};

// Nothing when the program should run; otherwise the exit status to end with
// (0 after --help or --version, 2 after an unexpected argument).
std::optional<int> handle_command_line(std::span<char* const> arguments, const ProgramInfo& info,
                                       Console& console);

}  // namespace stationdim
