/*
 * Reads a text of numbers into one flat vector, row after row, and checks that each line with
 * numbers on it holds exactly the expected count.
 */
#include "stationdim/number_table.h"

#include <string>

namespace stationdim {
namespace {

Error wrong_width(const std::string& name, long line, std::size_t found, int columns) {
  return Error{
      name, line,
      std::to_string(found) + " numbers where " + std::to_string(columns) + " were expected"};
}

}  // namespace

std::optional<Error> read_number_table(TokenReader& text, int columns, std::vector<double>& cells) {
  const std::size_t width = static_cast<std::size_t>(columns);
  std::size_t in_row = 0;  // numbers of the current line so far
  long line = 0;
  for (;;) {
    std::optional<Number> number;
    if (auto error = text.read_number(number)) return error;
    // A row is checked once a number from another line, or the end, shows it complete.
    if (!number || number->line != line) {
      if (in_row != 0 && in_row != width) return wrong_width(text.name(), line, in_row, columns);
      if (!number) return std::nullopt;
      in_row = 0;
      line = number->line;
    }
    // Counts past the width so that the error can give the full number, but stores no surplus.
    if (++in_row <= width) cells.push_back(number->value);
  }
}

}  // namespace stationdim
