// Errors as values: every reader and writer of the suite returns one of these
// where it fails, and the program reports it once, at the top, as
// "program: file:line: message" (or "file:line:column: message" where a
// column is known).
#pragma once

#include <string>
#include <string_view>

namespace stationdim {

struct Error {
  std::string file;     // the file the message is about; empty when none
  long line = 0;        // 1 plus the line feeds before the offending text; 0 when none
  std::string message;  // lower case, no final period
  long column = 0;      // from 1, in bytes, where it helps; 0 when none
};

// "cannot VERB FILE: REASON", with the system's reason for `errno_value`.
Error system_error(std::string_view verb, std::string_view file, int errno_value);

// "file:line:column: message", "file:line: message", "file: message" or
// "message".
std::string describe(const Error& error);

}  // namespace stationdim
