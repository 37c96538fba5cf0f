#include "stationdim/station_list.h"

#include "stationdim/number_text.h"

namespace stationdim {

std::optional<Error> read_station_entry(TokenReader& list, std::optional<StationEntry>& entry) {
  entry.reset();
  double numbers[3] = {};
  long first_line = 0;
  for (int i = 0; i < 3; ++i) {
    std::optional<Number> number;
    if (auto error = list.read_number(number)) return error;
    if (!number) {
      if (i == 0) return std::nullopt;
      return Error{list.name(), first_line,
                   "incomplete station entry: " + std::to_string(i) + " of 3 numbers"};
    }
    if (i == 0) first_line = number->line;
    numbers[i] = number->value;
  }
  entry = StationEntry{numbers[0], numbers[1], numbers[2]};
  return std::nullopt;
}

std::string station_file_name(double station_number, std::string_view suffix) {
  std::string name = "F";
  append_number(name, station_number, FileNamePrecision);
  name += suffix;
  return name;
}

}  // namespace stationdim
