// The white-space separated tokens of a text, with their line numbers, and
// the numbers they stand for.
//
// White space is blank, tab, line feed, carriage return, vertical tab and form
// feed; a byte 0x1A ends the text where it stands. Everything else, NUL bytes
// included, belongs to a token. A token's line is 1 plus the line feeds before
// it. Numbers follow number_text.h; a token that is not one is a malformed
// number, an error naming its line.
//
// The reader holds one fixed buffer, so memory does not grow with the size of
// the text: a token longer than MaxTokenLength, longer than any number text
// has reason to be, is a malformed number. It gives the same tokens and
// numbers whatever the buffer's size: plain decimals, which are nearly all of
// an archive, take fast paths with exactly the results of the general one.
//
// Text after the byte 0x1A that ends a text is ignored, with a warning
// (ignored_text) once the reader has reached the end.
//
// Every read returns an error, or nothing when it went well; the end of the
// text is an empty result (no token, no number, a record of 0 numbers). A file
// that fails to read is an error at the point where its text stops.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/error.h"
#include "stationdim/text_buffer.h"

namespace stationdim {
inline constexpr std::size_t MaxTokenLength = 1024;

struct Token {
  std::string_view text;  // valid until the reader moves on
  long line = 0;
};

struct Number {
  double value = 0.0;
  long line = 0;
};

// A record of `width` numbers, of which those at the positions `convert`
// (from 1; 0 for none) are wanted as values. All are checked.
template <std::size_t Wanted>
struct BasicRecordRequest {
  int width = 0;
  std::array<int, Wanted> convert{};
  bool last_line = false;  // whether the line of the last number is wanted
};

template <std::size_t Wanted>
struct BasicRecordNumbers {
  // The numbers at the positions asked for, in that order; a position asked
  // for twice fills its first place only.
  std::array<double, Wanted> values{};
  long line = 0;       // the line of the record's first number
  long last_line = 0;  // the line of its last number, when asked for
  int count = 0;       // numbers read: the width, fewer where the text ended
};

// Two positions, as nearly every record is read; four for records whose
// dates are wanted too.
using RecordRequest = BasicRecordRequest<2>;
using RecordNumbers = BasicRecordNumbers<2>;
using DatedRecordRequest = BasicRecordRequest<4>;
using DatedRecordNumbers = BasicRecordNumbers<4>;

class TokenReader {
 public:
  static constexpr std::size_t DefaultBufferSize = TextBuffer::DefaultSize;

  // Reads from `file`, which stays the caller's; `name` is used in errors.
  // `buffer_size` (at least 1) is for tests of the refills.
  TokenReader(std::FILE* file, std::string name, std::size_t buffer_size = DefaultBufferSize);
  // Reads the `length` bytes from `offset` of the file open at
  // `descriptor`, which stays the caller's, as a text of their own, without
  // moving the descriptor's position (TextBuffer).
  TokenReader(int descriptor, std::uintmax_t offset, std::uintmax_t length, std::string name);
  // Reads from a copy of `text`.
  TokenReader(std::string_view text, std::string name);
  ~TokenReader();

  TokenReader(const TokenReader&) = delete;
  TokenReader& operator=(const TokenReader&) = delete;

  // The next token; none at the end of the text.
  std::optional<Error> next(std::optional<Token>& token);
  // The next token as a number; none at the end of the text.
  std::optional<Error> read_number(std::optional<Number>& number);
  // The next record as `request` describes it.
  template <std::size_t Wanted>
  std::optional<Error> read_record(const BasicRecordRequest<Wanted>& request,
                                   BasicRecordNumbers<Wanted>& record);
  // The next records, as many as `records` holds, each as read_record reads
  // it; `read` says how many, the last of them short (fewer numbers than the
  // width, 0 at the end) where the text ends. An error stops them after the
  // records before it.
  template <std::size_t Wanted>
  std::optional<Error> read_records(const BasicRecordRequest<Wanted>& request,
                                    std::span<BasicRecordNumbers<Wanted>> records,
                                    std::size_t& read);

  const std::string& name() const { return name_; }
  // A warning, once the end is reached, when text follows a byte 0x1A.
  const std::optional<Error>& ignored_text() const { return ignored_text_; }
  // Whether the text ended at a byte 0x1A, with or without text after it.
  bool ended_at_byte_1a() const { return ended_at_byte_1a_; }
  // The line the reader has reached.
  long line() const;

 private:
  // The walk of records through blocks (record_walk.cpp) works on the state below.
  friend class RecordWalk;

  // The complete and checked tokens of one block of the buffer, decimals
  // with or without an exponent but for those marked for the general
  // grammar, which read_record takes one by one.
  struct Block {
    const char* base = nullptr;  // no block when null
    std::uint64_t starts = 0;    // the first byte of each token not yet taken
    std::uint64_t ends = 0;      // the white space byte after each of its tokens
    std::uint64_t points = 0;    // decimal points
    std::uint64_t exps = 0;      // exponent marks
    std::uint64_t general = 0;   // the starts of tokens to read by the general grammar
    std::uint64_t feeds = 0;     // line feeds not yet counted in `line`
    long line = 0;               // the line at base, and past the feeds counted
    unsigned limit = 0;          // the end of the block's last token
  };

  std::optional<Error> scan_number(double* value, long& line, bool& found);
  std::optional<Error> read_number_in_general(double* value, long& line, bool& found);
  std::optional<Error> read_token_number(std::string_view text, long line, double* value) const;
  std::optional<Error> end_of_text() const;
  void end_at_byte_1a();
  Error too_long_token(std::size_t length) const;

  std::string name_;
  TextBuffer text_;
  long line_ = 1;
  std::optional<Error> ignored_text_;
  bool ended_at_byte_1a_ = false;
  Block block_;
  // Chosen when a reader starts, from the processor and the set in use.
  static bool avx2_block_scan();
  static bool fast_bit_deposit();
  bool avx2_blocks_ = avx2_block_scan();  // whether blocks are classified with AVX2
  // Whether the numbers of a record are taken a block's share at once, by
  // bit deposit: with AVX2 where the processor deposits bits fast.
  bool records_by_blocks_ = avx2_blocks_ && fast_bit_deposit();
  // The records read by blocks before a record that begins in one block and
  // ends in the next is read again from a block loaded where it begins: none
  // while records fit in blocks, and some after one that does not.
  int records_before_reload_ = 0;
  // The records read by blocks before the next is tried as the rest of its
  // line (RecordWalk::read_line_records): none while records are lines.
  int records_before_lines_ = 0;
};

}  // namespace stationdim
