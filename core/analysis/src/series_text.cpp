#include "stationdim/series_text.h"

#include <cmath>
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

}  // namespace

std::optional<Error> read_series(TokenReader& text, std::vector<double>& series) {
  // Records of one number take the reader's block scan.
  constexpr RecordRequest OneNumber{.width = 1, .convert = {1, 0}, .last_line = false};
  for (;;) {
    RecordNumbers number;
    if (auto error = text.read_record(OneNumber, number)) return error;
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
    if (++fields != field) continue;
    std::optional<double> value = parse_number(token->text);
    if (!value) {
      return Error{text.name(), token->line,
                   "malformed number '" + quote_for_diagnostic(token->text) + "'"};
    }
    if (!std::isfinite(*value)) return not_finite(text, token->line, *value);
    series.push_back(*value);
  }
  // The reader's line is the one after the last line feed: empty when the text
  // ends with one, and then no line of the text.
  return close_line(text.line());
}

}  // namespace stationdim
