// The white-space separated tokens of a text file, with their line numbers.
//
// White space is blank, tab, line feed, carriage return, vertical tab and form
// feed; a byte 0x1A ends the text where it stands. Everything else, NUL bytes
// included, belongs to a token. A token's line is 1 plus the line feeds before
// it. The reader holds one fixed buffer, so memory does not grow with the size
// of the file (a single token longer than the buffer grows it).
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "stationdim/error.h"

namespace stationdim {

struct Token {
  std::string_view text;  // valid until the next call of next()
  long line = 0;
};

class TokenReader {
 public:
  // Reads from `file`, which stays the caller's; `name` is used in errors.
  TokenReader(std::FILE* file, std::string name);
  // Reads from `text` in memory, which must outlive the reader.
  TokenReader(std::string_view text, std::string name);

  TokenReader(const TokenReader&) = delete;
  TokenReader& operator=(const TokenReader&) = delete;

  // The next token; false at the end of the text or when reading failed.
  bool next(Token& token);

  // Why the text ended early, when a read from the file failed.
  const std::optional<Error>& read_error() const { return read_error_; }
  const std::string& name() const { return name_; }
  // The line the reader has reached.
  long line() const { return line_; }

 private:
  bool refill(std::size_t keep_from);

  std::FILE* file_ = nullptr;
  std::string name_;
  std::unique_ptr<char[]> owned_;
  std::size_t capacity_ = 0;
  const char* data_ = nullptr;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  long line_ = 1;
  std::optional<Error> read_error_;
};

enum class ReadStatus { Read, End, Failed };

// The next token as a number (number_text.h) and its line; Failed with
// `error` when the token is malformed or the file could not be read.
ReadStatus read_number(TokenReader& file, double& value, long& line, Error& error);

}  // namespace stationdim
