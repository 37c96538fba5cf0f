/*
 * Cuts text into lines and lines into fields, and parses whole numbers and dates strictly, for the
 * format readers. Lines and trimmed text are views into the caller's buffer, whereas fields own
 * their text because doubled quotes have to be rewritten. The number and date parsers return an
 * empty result for bad input and leave the message to the reader, which knows file, line and
 * column.
 */
#include "text_fields.h"

#include <charconv>

#include "stationdim/number_text.h"

namespace stationdim::formats {

// A final line feed does not start another line: "a\n" gives one line, "a\n\n" gives two. The
// number is 1 after the first call.
bool TextLines::next(std::string_view& line) {
  if (rest_.empty()) return false;
  const std::size_t end = rest_.find('\n');
  line = rest_.substr(0, end);
  rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  ++number_;
  return true;
}

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// An empty line gives one empty field. After an error, `fields` holds only those completed before
// it.
std::optional<std::string> split_fields(std::string_view line, char delimiter,
                                        std::vector<Field>& fields) {
  fields.clear();
  std::size_t at = 0;
  for (;;) {
    while (at < line.size() && line[at] != delimiter && (line[at] == ' ' || line[at] == '\t')) ++at;
    Field field;
    // Taken after the blanks are skipped, so that an error points at the text itself.
    field.column = static_cast<long>(at) + 1;
    if (at < line.size() && line[at] == '"') {
      ++at;
      for (;;) {
        const std::size_t quote = line.find('"', at);
        if (quote == std::string_view::npos) {
          return "a quoted field does not close";
        }
        field.text += line.substr(at, quote - at);
        at = quote + 1;
        // A doubled quote stands for one quote and the field goes on; a single one closes it.
        if (at < line.size() && line[at] == '"') {
          field.text += '"';
          ++at;
          continue;
        }
        break;
      }
      field.text = std::string(trim(field.text));
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      if (at < line.size() && line[at] != delimiter) return "text after a quoted field";
    } else {
      const std::size_t end = std::min(line.find(delimiter, at), line.size());
      field.text = std::string(trim(line.substr(at, end - at)));
      at = end;
    }
    fields.push_back(std::move(field));
    // Tested before stepping over the delimiter, so "a," goes round once more and gives a second,
    // empty field.
    if (at >= line.size()) return std::nullopt;
    ++at;  // the delimiter
  }
}

WholeNumber whole_number(std::string_view text) {
  text = trim(text);
  // from_chars takes a minus sign but no plus, so the plus is removed here; "+-5" would otherwise
  // pass as -5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return {};
  }
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text left over, as in "12a", and a number too large for long both give none.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  return {true, value};
}

namespace {

// The decimal digits at `from` of `text`, `size` of them, and nothing else.
WholeNumber digits_at(std::string_view text, std::size_t from, std::size_t size) {
  const std::string_view part = text.substr(from, size);
  // whole_number alone would accept signs and blanks, so "2024+1+2" could pass as a date. Callers
  // check the length of the text first, which keeps `from` within it.
  if (part.size() != size || part.find_first_not_of("0123456789") != std::string_view::npos) {
    return {};
  }
  return whole_number(part);
}

std::optional<CivilDate> date_of(WholeNumber year, WholeNumber month, WholeNumber day) {
  if (!year || !month || !day) return std::nullopt;
  const CivilDate date{static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day)};
  // Rejects days the month lacks, such as 30 February.
  if (!is_date(date.year, date.month, date.day)) return std::nullopt;
  return date;
}

}  // namespace

std::optional<CivilDate> compact_date(std::string_view text) {
  text = trim(text);
  if (text.size() != 8) return std::nullopt;
  return date_of(digits_at(text, 0, 4), digits_at(text, 4, 2), digits_at(text, 6, 2));
}

std::optional<CivilDate> iso_date(std::string_view text) {
  text = trim(text);
  // The length is tested first, so positions 4 and 7 exist when they are read.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  return date_of(digits_at(text, 0, 4), digits_at(text, 5, 2), digits_at(text, 8, 2));
}

std::string quoted(std::string_view text) { return "'" + quote_for_diagnostic(text) + "'"; }

Error error_at(const std::string& file, long line, long column, std::string message) {
  Error error{file, line, std::move(message)};
  error.column = column;
  return error;
}

}  // namespace stationdim::formats
