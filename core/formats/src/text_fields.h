// The lines and fields of an outside format's text, for its readers.
//
// A line ends at a line feed; a carriage return before it is dropped, and a
// last line may lack its line feed. CSV fields are split at a delimiter
// outside double quotes; a quoted field is its text with "" read as ",
// and blanks around a field, inside its quotes or not, are dropped (the
// archives pad their numbers with them).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/error.h"
#include "stationdim/formats/daily_series.h"

namespace stationdim::formats {

class TextLines {
 public:
  explicit TextLines(std::string_view text) : rest_(text) {}
  // The next line, without its line end; false at the end of the text.
  bool next(std::string_view& line);
  long number() const { return number_; }

 private:
  std::string_view rest_;
  long number_ = 0;
};

struct Field {
  std::string text;
  long column = 0;  // of its first byte, from 1
};

// The fields of `line`: an error message for a quote that does not close,
// which the caller's Error holds with the file and line the fields know
// nothing of.
std::optional<std::string> split_fields(std::string_view line, char delimiter,
                                        std::vector<Field>& fields);

std::string_view trim(std::string_view text);

// A decimal integer, or none. Unlike std::optional its value is always set
// (0 for none), so that no comparison of it reads undefined bytes, which a
// compiler may evaluate before it tests whether there is one.
struct WholeNumber {
  bool found = false;
  long value = 0;
  explicit operator bool() const { return found; }
  long operator*() const { return value; }
};

// The whole of `text`, without blanks around it, as a decimal integer.
WholeNumber whole_number(std::string_view text);

// "YYYYMMDD" and "YYYY-MM-DD", each a date; nothing for any other text.
std::optional<CivilDate> compact_date(std::string_view text);
std::optional<CivilDate> iso_date(std::string_view text);

// 'TEXT', made fit for a diagnostic.
std::string quoted(std::string_view text);

// An error at `column` of line `line` of `file`.
Error error_at(const std::string& file, long line, long column, std::string message);

}  // namespace stationdim::formats
