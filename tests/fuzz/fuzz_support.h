// What the fuzz harnesses share: the input as text, read from memory or
// through a file in small pieces, and checks that abort with a message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/error.h"
#include "stationdim/token_reader.h"

namespace stationdim::fuzz {

// Aborts, which libFuzzer and the replay report as a finding.
inline void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

// The number of lines of the text, up to a byte 0x1A where it ends.
inline long line_count(std::string_view text) {
  long lines = 1;
  for (char c : text) {
    if (c == '\x1a') break;
    lines += c == '\n';
  }
  return lines;
}

// An error's line lies inside the text (0 only where none is named).
inline void check_error_line(const Error& error, std::string_view text, bool may_have_none) {
  check(!error.message.empty(), "an error has a message");
  check(error.line >= (may_have_none ? 0 : 1), "an error names a line");
  check(error.line <= line_count(text), "an error's line lies inside the input");
}

// A file whose content is `text`; the caller closes it.
inline std::FILE* file_of(std::string_view text) {
  std::FILE* file = std::tmpfile();
  check(file != nullptr, "tmpfile opens");
  if (!text.empty())
    check(std::fwrite(text.data(), 1, text.size(), file) == text.size(), "tmpfile takes the input");
  std::rewind(file);
  return file;
}

// A buffer size between 1 and 64 bytes from the input, so that tokens and
// records straddle the reader's refills.
inline std::size_t small_buffer(std::string_view text) {
  return text.empty() ? 1 : static_cast<unsigned char>(text.back()) % 64 + 1;
}

// The tokens of the text as a model of the reader, written apart from it:
// split at the white-space bytes, up to a byte 0x1A, each with its line.
struct ModelToken {
  std::string text;
  long line;
};
struct ModelText {
  std::vector<ModelToken> tokens;
  long end_byte_line = 0;       // the line of a byte 0x1A that ends the text, 0 when none
  bool text_after_end = false;  // something but white space follows that byte
};
inline ModelText model_tokens(std::string_view text) {
  ModelText model;
  long line = 1;
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\x1a') {
      model.end_byte_line = line;
      for (std::size_t j = i + 1; j < text.size(); ++j) model.text_after_end |= !space(text[j]);
      break;
    }
    if (space(c)) {
      line += c == '\n';
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && !space(text[j]) && text[j] != '\x1a') ++j;
    model.tokens.push_back({std::string(text.substr(i, j - i)), line});
    i = j;
  }
  return model;
}

// The number of white-space separated tokens of the text.
inline std::size_t token_count(std::string_view text) {
  TokenReader reader(text, "t");
  std::size_t n = 0;
  for (std::optional<Token> token; !reader.next(token) && token;) ++n;
  return n;
}

}  // namespace stationdim::fuzz
