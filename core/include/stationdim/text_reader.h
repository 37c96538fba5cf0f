// The white-space separated tokens of a text file, with their line numbers,
// and the numbers they stand for.
//
// White space is blank, tab, line feed, carriage return, vertical tab and form
// feed; a byte 0x1A ends the text where it stands. Everything else, NUL bytes
// included, belongs to a token. A token's line is 1 plus the line feeds before
// it. The reader holds one fixed buffer, so memory does not grow with the size
// of the file (a single token longer than the buffer grows it).
//
// Numbers follow number_text.h. Plain decimals ([-]digits[.digits]), which
// are nearly all of an archive, take fast paths that give the same results as
// the general one: read_record finds and checks every token of 64 bytes at
// once from byte masks, and read_number checks one token from the masks of
// the 16 bytes where it starts. A mantissa of at most 2^53 over an exact power
// of ten is one correctly rounded division, the same double that
// std::from_chars gives. Anything else (exponents, nan, a malformed token)
// takes the general path, which also words the errors.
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  for (char c : std::string_view(" \t\r\v\f")) classes[static_cast<unsigned char>(c)] = Space;
  classes['\n'] = LineFeed;
  classes[0x1a] = EndOfText;
  return classes;
}

inline constexpr std::array<ByteClass, 256> ByteClasses = make_byte_classes();

inline ByteClass byte_class(char c) { return ByteClasses[static_cast<unsigned char>(c)]; }

inline constexpr double ExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A block scan takes this many bytes at once.
inline constexpr std::size_t BlockSize = 64;

// The buffer has this many NUL bytes past its end, so that a block can always
// be loaded where a scan stands.
inline constexpr std::size_t BufferPadding = BlockSize;

// The bits below bit `n` (n from 0 to 64).
inline std::uint64_t bits_below(unsigned n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// Which of the sixteen bytes at p are digits, '.', '-', white space, and
// line feeds (bit i for p[i]).
struct ByteMasks {
  std::uint32_t digit, dot, minus, space, feed;
};

// The masks byte by byte: the path for processors without SSE2, and the
// reference the SSE2 path is tested against.
inline ByteMasks classify16_portable(const char* p) {
  ByteMasks m{};
  for (unsigned i = 0; i < 16; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    const std::uint32_t bit = std::uint32_t{1} << i;
    if (c >= '0' && c <= '9') m.digit |= bit;
    if (c == '.') m.dot |= bit;
    if (c == '-') m.minus |= bit;
    if (c == ' ' || (c >= '\t' && c <= '\r')) m.space |= bit;
    if (c == '\n') m.feed |= bit;
  }
  return m;
}

inline ByteMasks classify16(const char* p) {
#if defined(__SSE2__)
  // SSE2 belongs to every x86-64 processor: no run-time choice is needed.
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto in_range = [&](char low, char high) {
    return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(high + 1))));
  };
  auto bits = [](__m128i marks) { return static_cast<std::uint32_t>(_mm_movemask_epi8(marks)); };
  const __m128i blank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
  return ByteMasks{bits(in_range('0', '9')), bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))),
                   bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'))),
                   bits(_mm_or_si128(blank, in_range('\t', '\r'))),
                   bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))};
#else
  return classify16_portable(p);
#endif
}

struct BlockMasks {
  std::uint64_t digit, dot, minus, space, feed;
};

// The same for the BlockSize bytes at p.
inline BlockMasks classify64(const char* p) {
  BlockMasks block{};
  for (unsigned i = 0; i < 4; ++i) {
    const ByteMasks m = classify16(p + 16 * i);
    const unsigned shift = 16 * i;
    block.digit |= std::uint64_t{m.digit} << shift;
    block.dot |= std::uint64_t{m.dot} << shift;
    block.minus |= std::uint64_t{m.minus} << shift;
    block.space |= std::uint64_t{m.space} << shift;
    block.feed |= std::uint64_t{m.feed} << shift;
  }
  return block;
}

// The value of the `count` digits at `p`; at most 19 digits.
inline std::uint64_t digits_value(const char* p, std::size_t count, std::uint64_t start) {
  for (std::size_t i = 0; i < count; ++i) {
    start = start * 10 + static_cast<unsigned char>(p[i] - '0');
  }
  return start;
}

// The value of the plain decimal of `length` bytes at `text`, whose point (if
// any) stands at `point` (`length` when there is none), when it is exact: a
// mantissa of at most 2^53 over a power of ten up to 10^22 is one correctly
// rounded division. False when it is not; the general path takes it then.
inline bool exact_decimal(const char* text, unsigned length, unsigned point, double& value) {
  const unsigned negative = *text == '-';
  const unsigned fraction = point < length ? length - point - 1 : 0;
  if (point - negative + fraction > 19 || fraction > 22) return false;
  std::uint64_t mantissa = digits_value(text + negative, point - negative, 0);
  mantissa = digits_value(text + point + 1, fraction, mantissa);
  if (mantissa > (std::uint64_t{1} << 53)) return false;
  double magnitude = static_cast<double>(mantissa);
  if (fraction > 0) magnitude /= ExactPowersOfTen[fraction];
  value = negative != 0 ? -magnitude : magnitude;
  return true;
}

}  // namespace detail

class TokenReader {
 public:
  static constexpr std::size_t DefaultBufferSize = std::size_t{1} << 20;

  // Reads from `file`, which stays the caller's; `name` is used in errors.
  // `buffer_size` is for tests of the refills; at least 1.
  TokenReader(std::FILE* file, std::string name, std::size_t buffer_size = DefaultBufferSize);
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

  // The next `count` numbers as one record: the numbers at positions `first`
  // and `second` (from 1) are converted, all are checked. `line` is the line
  // of the record's first number and `read` how many numbers were read.
  ReadStatus read_record(int count, int first, double& first_value, int second,
                         double& second_value, long& line, int& read, Error& error);

  // Why the text ended early, when a read from the file failed.
  const std::optional<Error>& read_error() const { return read_error_; }
  const std::string& name() const { return name_; }
  // The line the reader has reached.
  long line() const {
    if (block_.base == nullptr) return line_;
    return block_.line + std::popcount(block_.feeds & detail::bits_below(block_position()));
  }

 private:
  // Complete and checked tokens of one block of the buffer, taken one by one
  // by read_record: every number there is a plain decimal.
  struct Block {
    const char* base = nullptr;  // no block when null
    std::uint64_t starts = 0;    // the first byte of each token not yet taken
    std::uint64_t ends = 0;      // the white space byte after each of them
    std::uint64_t points = 0;    // decimal points
    std::uint64_t feeds = 0;     // line feeds
    long line = 0;               // the line at base
    unsigned limit = 0;          // the end of the block's last token
  };

  // Finds and checks the tokens of the block at the reader's position, once
  // the block before is used up; false when the block holds anything but
  // plain decimals, or no whole token.
  bool load_block();
  // Hands the reader's position back from the block to begin_ and line_.
  void settle_block() {
    if (block_.base == nullptr) return;
    const unsigned at = block_position();
    begin_ = static_cast<std::size_t>(block_.base + at - data_);
    line_ = block_.line + std::popcount(block_.feeds & detail::bits_below(at));
    block_ = Block{};
  }
  unsigned block_position() const {
    return block_.starts != 0 ? static_cast<unsigned>(std::countr_zero(block_.starts))
                              : block_.limit;
  }
  // The value of the block's token [s, e).
  double block_value(unsigned s, unsigned e) const;

  template <bool Convert>
  ReadStatus scan_number(double& value, long& line, Error& error);
  // The same from the cursor `p`, which moves past the number.
  template <bool Convert>
  ReadStatus scan_number(const char*& p, double& value, long& line, Error& error);
  // The general path, from `p`, for whatever the fast path does not take;
  // the reader's position is then past the number.
  ReadStatus scan_in_general(const char* p, double* value, long& line, Error& error);
  ReadStatus read_number_in_general(double* value, long& line, Error& error);
  // The value of a text already known to be a number.
  static double convert_checked(std::string_view text);
  // The line feeds among the `count` bytes from bit `from` of `feeds`.
  static long count_feeds(std::uint32_t feeds, unsigned from, unsigned count) {
    long n = 0;
    for (feeds = (feeds >> from) & ((std::uint32_t{1} << count) - 1); feeds != 0;
         feeds &= feeds - 1) {
      ++n;
    }
    return n;
  }
  bool refill(std::size_t keep_from);
  void pad_end() { std::memset(data_ + end_, 0, detail::BufferPadding); }

  std::FILE* file_ = nullptr;
  std::string name_;
  // The text read so far; data_[end_] and the BufferPadding bytes after it
  // are NUL, so that a scan runs into a byte that is neither white space nor
  // digit at the buffer's end, and may load a whole block anywhere before it.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  char* data_ = nullptr;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  long line_ = 1;
  std::optional<Error> read_error_;
  Block block_;
};

template <bool Convert>
ReadStatus TokenReader::scan_number(const char*& p, double& value, long& line, Error& error) {
  // The token and the white space after it, from the sixteen bytes at p. The
  // bytes past the end of the text are NUL: neither token nor white space.
  detail::ByteMasks m = detail::classify16(p);
  if ((m.space & 1) != 0) {
    // White space before the number; the number before has nearly always
    // taken it already.
    do {
      const auto blanks = static_cast<unsigned>(std::countr_zero(~m.space));
      line_ += count_feeds(m.feed, 0, blanks);
      p += blanks;
      m = detail::classify16(p);
    } while ((m.space & 1) != 0);
  }
  const char* const end = data_ + end_;
  const std::uint32_t token_bytes = m.digit | m.dot | m.minus;
  const auto length = static_cast<unsigned>(std::countr_zero(~token_bytes));
  const std::uint32_t inside = (std::uint32_t{1} << length) - 1;
  const std::uint32_t dots = m.dot & inside;
  const bool ends =
      (length < 16 && ((m.space >> length) & 1) != 0) || (p + length == end && at_end_);
  const bool plain = length > 0 && (m.minus & inside & ~std::uint32_t{1}) == 0 &&
                     (dots & (dots - 1)) == 0 && (m.digit & inside) != 0;
  bool taken = ends && plain;
  if constexpr (Convert) {
    const unsigned point = dots != 0 ? static_cast<unsigned>(std::countr_zero(dots)) : length;
    taken = taken && detail::exact_decimal(p, length, point, value);
  }
  if (!taken) {
    ReadStatus status = scan_in_general(p, Convert ? &value : nullptr, line, error);
    p = data_ + begin_;
    return status;
  }
  line = line_;
  const auto gap = static_cast<unsigned>(std::countr_zero(~m.space >> length));
  line_ += count_feeds(m.feed, length, gap);
  p += length + gap;
  return ReadStatus::Read;
}

template <bool Convert>
ReadStatus TokenReader::scan_number(double& value, long& line, Error& error) {
  settle_block();
  const char* p = data_ + begin_;
  ReadStatus status = scan_number<Convert>(p, value, line, error);
  begin_ = static_cast<std::size_t>(p - data_);
  return status;
}

inline double TokenReader::block_value(unsigned s, unsigned e) const {
  const char* text = block_.base + s;
  const std::uint64_t dots = block_.points & detail::bits_below(e) & ~detail::bits_below(s);
  const unsigned length = e - s;
  const unsigned point = dots != 0 ? static_cast<unsigned>(std::countr_zero(dots)) - s : length;
  double value = 0.0;
  if (detail::exact_decimal(text, length, point, value)) return value;
  return convert_checked(std::string_view(text, length));
}

inline ReadStatus TokenReader::read_record(int count, int first, double& first_value, int second,
                                           double& second_value, long& line, int& read,
                                           Error& error) {
  read = 0;
  for (int position = 1; position <= count; ++position) {
    const bool wanted = position == first || position == second;
    double value = 0.0;
    if (block_.starts != 0 || load_block()) {
      const auto s = static_cast<unsigned>(std::countr_zero(block_.starts));
      const auto e = static_cast<unsigned>(std::countr_zero(block_.ends));
      block_.starts &= block_.starts - 1;
      block_.ends &= block_.ends - 1;
      if (position == 1) line = block_.line + std::popcount(block_.feeds & detail::bits_below(s));
      if (wanted) value = block_value(s, e);
    } else {
      // Whatever the block scan does not take, number by number.
      long number_line = 0;
      ReadStatus status = wanted ? scan_number<true>(value, number_line, error)
                                 : scan_number<false>(value, number_line, error);
      if (status != ReadStatus::Read) return status;
      if (position == 1) line = number_line;
    }
    if (position == first) first_value = value;
    if (position == second) second_value = value;
    ++read;
  }
  return ReadStatus::Read;
}

// The next token of `file` as a number; see TokenReader::read_number.
inline ReadStatus read_number(TokenReader& file, double& value, long& line, Error& error) {
  return file.read_number(value, line, error);
}

}  // namespace stationdim
