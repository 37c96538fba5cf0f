#include "stationdim/program/command_line.h"

#include <string>

#include "stationdim/number_text.h"
#include "stationdim/version.h"

namespace stationdim {

std::optional<int> handle_command_line(std::span<char* const> arguments, const ProgramInfo& info,
                                       Console& console) {
  if (arguments.empty()) return std::nullopt;
  for (const char* argument : arguments) {
    std::string_view text(argument);
    if (text != "--help" && text != "--version") {
      console.error(Error{"", 0, "unexpected argument '" + quote_for_diagnostic(text) + "'"});
      console.hint("Try '" + std::string(info.name) + " --help'.");
      return 2;
    }
  }
  if (std::string_view(arguments.front()) == "--help") {
    console.print(info.usage);
  } else {
    console.print(std::string(info.name) + ' ' + SuiteVersion + '\n');
  }
  console.finish();
  return console.exit_status();
}

}  // namespace stationdim
