/*
 * Reads a list of stations, three numbers to an entry, and names the files that go with a station
 * number. The list reader takes entries one at a time until the reader runs out of numbers,
 * keeping each one in list order. Doubtful input adds a warning and reading goes on, while a
 * failed read or a cut-off entry ends it with an error. Stations are compared both by number and
 * by the file name built from it, since different numbers can share a name.
 */
#include "stationdim/station_list.h"

#include <map>
#include <utility>

#include "stationdim/number_text.h"

namespace stationdim {

std::optional<Error> read_station_entry(TokenReader& list, std::optional<StationEntry>& entry,
                                        EntryLines& lines) {
  entry.reset();
  double numbers[3] = {};
  long first_line = 0;
  for (int i = 0; i < 3; ++i) {
    std::optional<Number> number;
    if (auto error = list.read_number(number)) return error;
    if (!number) {
      // Running out before the first number is the normal end of the list: no error, and `entry`
      // stays empty. After one or two numbers it is an error, placed at the line where the entry
      // began.
      if (i == 0) return std::nullopt;
      return Error{list.name(), first_line,
                   "incomplete station entry: " + std::to_string(i) + " of 3 numbers"};
    }
    if (i == 0) first_line = number->line;
    numbers[i] = number->value;
    lines = EntryLines{first_line, number->line};
  }
  entry = StationEntry{numbers[0], numbers[1], numbers[2]};
  return std::nullopt;
}

std::optional<Error> read_station_list(TokenReader& list, std::vector<StationEntry>& entries,
                                       std::vector<Error>& warnings) {
  entries.clear();
  // Each entry's line by station number and by file name, for the warnings.
  std::map<std::string, long> listed;
  std::map<std::string, std::pair<double, long>> named;
  bool inside_line = false, again = false;
  // Every pair that names the same files is a station's results lost: each
  // is told, up to a count, then how many more there are.
  constexpr long CollisionsTold = 10;
  long collisions = 0;
  long previous_last_line = 0;
  for (;;) {
    std::optional<StationEntry> entry;
    EntryLines lines;
    if (auto error = read_station_entry(list, entry, lines)) return error;
    if (!entry) break;
    auto warn = [&](bool& once, std::string message) {
      if (once) return;
      once = true;
      warnings.push_back(Error{list.name(), lines.first, std::move(message)});
    };
    if (lines.first == previous_last_line) {
      warn(inside_line,
           "station entry starts inside a line: the list may not hold 3 numbers "
           "an entry");
    }
    previous_last_line = lines.last;
    // Every digit of the number tells stations apart; six show it.
    const std::string number = format_number(entry->number, 17);
    const std::string shown = format_number(entry->number);
    const std::string name = station_file_name(entry->number, "");
    // The number is looked up first because a repeated number also repeats its file name, and
    // would otherwise count as a collision.
    if (auto first = listed.find(number); first != listed.end()) {
      warn(again, "station " + shown + " is listed again (first on line " +
                      std::to_string(first->second) + ")");
    } else if (auto other = named.find(name); other != named.end()) {
      // Counting goes on past the limit: 13 collisions give ten warnings here and "3 more" after
      // the loop.
      if (++collisions <= CollisionsTold) {
        warnings.push_back(Error{list.name(), lines.first,
                                 "stations " + format_number(other->second.first) + " (line " +
                                     std::to_string(other->second.second) + ") and " + shown +
                                     " name the same files (" +
                                     station_file_name(entry->number, RecordSuffix) + ", " +
                                     station_file_name(entry->number, YearDimensionSuffix) + ")"});
      }
    }
    // emplace leaves an existing key alone, so later warnings point to the first station with that
    // number or name.
    listed.emplace(number, lines.first);
    named.emplace(name, std::make_pair(entry->number, lines.first));
    // Repeated and colliding stations are kept too; they only cause warnings.
    entries.push_back(*entry);
  }
  if (collisions > CollisionsTold) {
    warnings.push_back(Error{list.name(), 0,
                             std::to_string(collisions - CollisionsTold) +
                                 " more pairs of stations name the same files"});
  }
  if (entries.empty()) warnings.push_back(Error{list.name(), 0, "no station in the list"});
  if (list.ignored_text()) warnings.push_back(*list.ignored_text());
  return std::nullopt;
}

std::string station_file_name(double station_number, std::string_view suffix) {
  std::string name = "F";
  append_number(name, station_number, FileNamePrecision);
  name += suffix;
  return name;
}

}  // namespace stationdim
