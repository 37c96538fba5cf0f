// The white-space separated tokens of a text file, with their line numbers,
// and the numbers they stand for.
//
// White space is blank, tab, line feed, carriage return, vertical tab and form
// feed; a byte 0x1A ends the text where it stands. Everything else, NUL bytes
// included, belongs to a token. A token's line is 1 plus the line feeds before
// it. The reader holds one fixed buffer, so memory does not grow with the size
// of the file (a single token longer than the buffer grows it).
//
// Numbers follow number_text.h. Short plain decimals, which are nearly all of
// an archive, are checked and converted in the buffer in one step: a mantissa
// of at most 2^53 over an exact power of ten is one correctly rounded
// division, the same double that std::from_chars gives. Everything else takes
// the general path.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "stationdim/error.h"

namespace stationdim {

struct Token {
  std::string_view text;  // valid until the reader moves on
  long line = 0;
};

enum class ReadStatus { Read, End, Failed };

namespace detail {

enum ByteClass : unsigned char { Part, Space, LineFeed, EndOfText };

constexpr std::array<ByteClass, 256> make_byte_classes() {
  std::array<ByteClass, 256> classes{};
  classes.fill(Part);
  for (unsigned char c : {' ', '\t', '\r', '\v', '\f'}) classes[c] = Space;
  classes['\n'] = LineFeed;
  classes[0x1a] = EndOfText;
  return classes;
}

inline constexpr std::array<ByteClass, 256> ByteClasses = make_byte_classes();

inline ByteClass byte_class(char c) { return ByteClasses[static_cast<unsigned char>(c)]; }

inline constexpr double ExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The buffer has this many NUL bytes past its end, so that eight bytes can
// always be loaded where a scan stands.
inline constexpr std::size_t BufferPadding = 16;

// The number of decimal digits that `p` starts with.
inline std::size_t leading_digits(const char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time: a byte's high bit is set in `marks` unless it is
    // a digit. A carry runs only toward later bytes, so the first mark is exact.
    for (std::size_t n = 0;; n += 8) {
      std::uint64_t bytes;
      std::memcpy(&bytes, p + n, 8);
      std::uint64_t offsets = bytes ^ 0x3030303030303030u;
      std::uint64_t marks = ((offsets + 0x7676767676767676u) | offsets) & 0x8080808080808080u;
      if (marks != 0) return n + static_cast<std::size_t>(std::countr_zero(marks) >> 3);
    }
  } else {
    std::size_t n = 0;
    while (static_cast<unsigned char>(p[n] - '0') < 10) ++n;
    return n;
  }
}

// The value of the `count` digits at `p`; at most 19 digits.
inline std::uint64_t digits_value(const char* p, std::size_t count, std::uint64_t start) {
  for (std::size_t i = 0; i < count; ++i) start = start * 10 + static_cast<unsigned char>(p[i] - '0');
  return start;
}

}  // namespace detail

class TokenReader {
 public:
  // Reads from `file`, which stays the caller's; `name` is used in errors.
  TokenReader(std::FILE* file, std::string name);
  // Reads from a copy of `text`.
  TokenReader(std::string_view text, std::string name);

  TokenReader(const TokenReader&) = delete;
  TokenReader& operator=(const TokenReader&) = delete;

  // The next token; false at the end of the text or when reading failed.
  bool next(Token& token);

  // The next token as a number, and its line; Failed with `error` when the
  // token is malformed or the file could not be read.
  ReadStatus read_number(double& value, long& line, Error& error) {
    return scan_number<true>(value, line, error);
  }
  // The same check without the conversion, for numbers that are not used.
  ReadStatus check_number(long& line, Error& error) {
    double unused;
    return scan_number<false>(unused, line, error);
  }

  // Why the text ended early, when a read from the file failed.
  const std::optional<Error>& read_error() const { return read_error_; }
  const std::string& name() const { return name_; }
  // The line the reader has reached.
  long line() const { return line_; }

 private:
  template <bool Convert>
  ReadStatus scan_number(double& value, long& line, Error& error);
  ReadStatus read_number_in_general(double* value, long& line, Error& error);
  bool refill(std::size_t keep_from);
  void pad_end() { std::memset(data_ + end_, 0, detail::BufferPadding); }

  std::FILE* file_ = nullptr;
  std::string name_;
  // The text read so far; data_[end_] and the BufferPadding bytes after it
  // are NUL, so that a scan runs into a byte that is neither white space nor
  // digit at the buffer's end, and may load eight bytes anywhere before it.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  char* data_ = nullptr;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  long line_ = 1;
  std::optional<Error> read_error_;
};

template <bool Convert>
ReadStatus TokenReader::scan_number(double& value, long& line, Error& error) {
  using detail::byte_class;
  const char* p = data_ + begin_;
  const char* const end = data_ + end_;
  for (;;) {
    detail::ByteClass c = byte_class(*p);
    if (c == detail::Part) break;
    if (c == detail::EndOfText) break;
    line_ += c == detail::LineFeed;
    ++p;
  }
  begin_ = static_cast<std::size_t>(p - data_);
  if (p == end || byte_class(*p) == detail::EndOfText) {
    return read_number_in_general(Convert ? &value : nullptr, line, error);
  }

  const char* q = p;
  const bool negative = *q == '-';
  q += negative;
  const char* const whole = q;
  std::size_t whole_digits = detail::leading_digits(q);
  q += whole_digits;
  const char* fraction_start = q;
  std::size_t fraction = 0;
  if (*q == '.') {
    fraction_start = ++q;
    fraction = detail::leading_digits(q);
    q += fraction;
  }
  const std::size_t digits = whole_digits + fraction;
  const bool token_ends = byte_class(*q) != detail::Part || (q == end && at_end_);
  if (digits == 0 || digits > 19 || !token_ends) {
    return read_number_in_general(Convert ? &value : nullptr, line, error);
  }
  if constexpr (Convert) {
    std::uint64_t mantissa = detail::digits_value(whole, whole_digits, 0);
    mantissa = detail::digits_value(fraction_start, fraction, mantissa);
    if (mantissa > (std::uint64_t{1} << 53) || fraction > 22) {
      return read_number_in_general(&value, line, error);
    }
    double magnitude = static_cast<double>(mantissa);
    if (fraction > 0) magnitude /= detail::ExactPowersOfTen[fraction];
    value = negative ? -magnitude : magnitude;
  }
  begin_ = static_cast<std::size_t>(q - data_);
  line = line_;
  return ReadStatus::Read;
}

// The next token of `file` as a number; see TokenReader::read_number.
inline ReadStatus read_number(TokenReader& file, double& value, long& line, Error& error) {
  return file.read_number(value, line, error);
}

}  // namespace stationdim
