/*
 * Words failed system calls as errors and renders errors as text, led by their place where a file
 * is set.
 */
#include "stationdim/error.h"

#include <cstring>

namespace stationdim {

Error system_error(std::string_view verb, std::string_view file, int errno_value) {
  Error error;
  error.message = "cannot ";
  error.message += verb;
  error.message += ' ';
  error.message += file;
  error.message += ": ";
  // Copied at once, since a later strerror call may overwrite its text.
  error.message += std::strerror(errno_value);
  return error;
}

std::string describe(const Error& error) {
  std::string text;
  if (!error.file.empty()) {
    text += error.file;
    if (error.line > 0) {
      text += ':';
      text += std::to_string(error.line);
      if (error.column > 0) {
        text += ':';
        text += std::to_string(error.column);
      }
    }
    text += ": ";
  }
  text += error.message;
  return text;
}

}  // namespace stationdim
