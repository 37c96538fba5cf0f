/*
 * Turns text into a series of doubles, stopping at the first fault with an error that carries the
 * text's name and the line. One route splits whole lines into cells, with quoting, a header,
 * missing codes and gaps; the other two pull records or tokens from a TokenReader and have no
 * notion of a missing value, so a NaN there is an error. Fields count from 1 on both routes that
 * select one. Values are appended and the series is neither cleared nor rolled back, so after an
 * error it still holds what was read before the fault.
 */
#include "stationdim/series_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "stationdim/number_text.h"

namespace stationdim {
namespace {

Error not_finite(const TokenReader& text, long line, double value) {
  return Error{text.name(), line, "non-finite number '" + format_number(value) + "' in a series"};
}

Error missing_field(const TokenReader& text, long line, int fields, int field) {
  return Error{text.name(), line,
               "line has " + std::to_string(fields) + (fields == 1 ? " field" : " fields") +
                   ", field " + std::to_string(field) + " wanted"};
}

// The cells of one line: split at `delimiter`, or at white space when 0.
std::optional<std::string> split_cells(std::string_view line, char delimiter,
                                       std::vector<std::string>& cells) {
  // The caller reuses one vector for every line, so the last line's cells must go first. The
  // result is the fault's text, or nothing when the split succeeded.
  cells.clear();
  auto blank = [&](char c) {
    // The delimiter is never blank, even when it is a tab: otherwise "1\t\t2" split at tabs would
    // lose its empty middle cell.
    return (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r') && c != delimiter;
  };
  // Runs of white space count as one separator here, so no cell is empty, and a quote is an
  // ordinary character.
  if (delimiter == 0) {
    std::size_t at = 0;
    while (at < line.size()) {
      while (at < line.size() && blank(line[at])) ++at;
      const std::size_t start = at;
      while (at < line.size() && !blank(line[at])) ++at;
      if (at > start) cells.emplace_back(line.substr(start, at - start));
    }
    return std::nullopt;
  }
  // A blank line has no cells, not one empty cell.
  if (std::all_of(line.begin(), line.end(), blank)) return std::nullopt;
  std::size_t at = 0;
  for (;;) {
    while (at < line.size() && blank(line[at])) ++at;
    std::string cell;
    if (at < line.size() && line[at] == '"') {
      for (++at;; ++at) {
        if (at >= line.size()) return std::string("a quoted cell does not end");
        // A doubled quote stands for one quote and the cell goes on; a single one closes it. So
        // "a""b" gives a"b, and a delimiter inside the quotes is kept as text.
        if (line[at] == '"') {
          if (at + 1 < line.size() && line[at + 1] == '"') {
            cell += '"';
            ++at;
            continue;
          }
          ++at;
          break;
        }
        cell += line[at];
      }
      while (at < line.size() && blank(line[at])) ++at;
      if (at < line.size() && line[at] != delimiter) {
        return std::string("text after a quoted cell");
      }
    } else {
      const std::size_t start = at;
      while (at < line.size() && line[at] != delimiter) ++at;
      std::size_t end = at;
      while (end > start && blank(line[end - 1])) --end;
      cell = std::string(line.substr(start, end - start));
    }
    cells.push_back(std::move(cell));
    if (at >= line.size()) return std::nullopt;
    // After a trailing delimiter the loop runs once more and adds an empty cell: "1," has two
    // cells, the second empty.
    ++at;  // the delimiter
  }
}

}  // namespace

std::optional<Error> read_series_lines(std::string_view text, const std::string& name,
                                       const SeriesLayout& layout, std::vector<double>& series) {
  // A 0x1A byte ends the text; without one, find gives npos and substr keeps everything.
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string> cells;
  int field = layout.field;
  long line_number = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // When the text ends with a line feed, this lands on its size and the loop stops, so no extra
    // empty line is counted.
    at = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto fault = split_cells(line, layout.delimiter, cells)) {
      return Error{name, line_number, *fault};
    }
    if (layout.header && line_number == 1) {
      if (layout.field_name.empty()) continue;
      const auto named = std::find(cells.begin(), cells.end(), layout.field_name);
      if (named == cells.end()) {
        return Error{
            name, 1,
            "no column named '" + quote_for_diagnostic(layout.field_name) + "' in the header"};
      }
      // The first column of that name wins, and its position replaces layout.field for all later
      // lines.
      field = static_cast<int>(named - cells.begin()) + 1;
      continue;
    }
    const int count = static_cast<int>(cells.size());
    // A blank line has no cells, so it is an error when a field is selected; with field 0 it adds
    // nothing.
    if (field != 0 && count < field) {
      return Error{name, line_number,
                   "line has " + std::to_string(count) + (count == 1 ? " field" : " fields") +
                       ", field " + std::to_string(field) + " wanted"};
    }
    // Field 0 takes every cell of the line, from 1 to count; otherwise the loop runs once, for
    // that field.
    for (int f = field == 0 ? 1 : field; f <= (field == 0 ? count : field); ++f) {
      const std::string& cell = cells[static_cast<std::size_t>(f - 1)];
      const std::string where = "field " + std::to_string(f) + ": ";
      std::optional<double> value;
      if (!cell.empty()) {
        value = parse_number(cell);
        if (!value) {
          return Error{name, line_number, where + malformed_number(cell)};
        }
      }
      // Codes are compared as numbers, not as text. This comes before the finite check, so an
      // infinity listed as a code counts as missing.
      const bool missing = !value || std::isnan(*value) ||
                           std::find(layout.missing_codes.begin(), layout.missing_codes.end(),
                                     *value) != layout.missing_codes.end();
      if (missing) {
        // A gap keeps the later samples at their positions, while dropping closes them up. With
        // both options set, the gap wins.
        if (layout.gaps) series.push_back(std::numeric_limits<double>::quiet_NaN());
        if (layout.drop_missing || layout.gaps) continue;
        return Error{name, line_number,
                     where + "missing value " +
                         (cell.empty() ? std::string("(an empty cell)")
                                       : "'" + quote_for_diagnostic(cell) + "'") +
                         ": --drop-missing leaves it out"};
      }
      if (!std::isfinite(*value)) {
        return Error{name, line_number,
                     where + "non-finite number '" + format_number(*value) + "' in a series"};
      }
      series.push_back(*value);
    }
  }
  return std::nullopt;
}

std::optional<Error> read_series(TokenReader& text, std::vector<double>& series) {
  // Records of one number take the reader's block scan.
  constexpr RecordRequest OneNumber{.width = 1, .convert = {1, 0}, .last_line = false};
  for (;;) {
    RecordNumbers number;
    if (auto error = text.read_record(OneNumber, number)) return error;
    // A record with no numbers marks the end of the text.
    if (number.count == 0) return std::nullopt;
    if (!std::isfinite(number.values[0])) return not_finite(text, number.line, number.values[0]);
    series.push_back(number.values[0]);
  }
}

std::optional<Error> read_series_field(TokenReader& text, int field, std::vector<double>& series) {
  long line = 0;   // the line of the fields counted so far
  int fields = 0;  // on that line
  auto close_line = [&](long next_line) -> std::optional<Error> {
    // The line just left, and any empty lines between it and the next.
    if (line > 0 && fields < field) return missing_field(text, line, fields, field);
    if (next_line > line + 1) return missing_field(text, line + 1, 0, field);
    return std::nullopt;
  };
  for (;;) {
    std::optional<Token> token;
    if (auto error = text.next(token)) return error;
    if (!token) break;
    if (token->line != line) {
      if (auto error = close_line(token->line)) return error;
      line = token->line;
      fields = 0;
    }
    // Only the wanted field is parsed, so other columns may hold any text. A line that is too
    // short is noticed only when the next line's token or the end of the text closes it.
    if (++fields != field) continue;
    std::optional<double> value = parse_number(token->text);
    if (!value) {
      return Error{text.name(), token->line, malformed_number(token->text)};
    }
    if (!std::isfinite(*value)) return not_finite(text, token->line, *value);
    series.push_back(*value);
  }
  // The reader's line is the one after the last line feed: empty when the text
  // ends with one, and then no line of the text.
  return close_line(text.line());
}

}  // namespace stationdim
