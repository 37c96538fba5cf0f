// The reader's interface and the general path of a number: the tokens one
// by one (next), and a number read from the sixteen bytes where it starts,
// or else checked and converted by the grammar of number_text.h, which also
// words its error. The walk of records by blocks is record_walk.cpp's.
#include "stationdim/token_reader.h"

#include <bit>

#include "instruction_sets.h"
#include "record_walk.h"
#include "stationdim/number_text.h"
#include "token_masks.h"

namespace stationdim {
namespace {

using detail::byte_class;

// The line feeds among the `count` bytes from bit `from` of the masks of
// sixteen bytes; `from + count` is at most 16.
long feeds_in(std::uint32_t feeds, unsigned from, unsigned count) {
  return std::popcount((feeds >> from) & ((std::uint32_t{1} << count) - 1));
}

}  // namespace

static_assert(TextBuffer::Padding == detail::BufferPadding,
              "the text's padding holds one block of the scanner");

TokenReader::TokenReader(std::FILE* file, std::string name, std::size_t buffer_size)
    : name_(std::move(name)), text_(file, buffer_size) {}

TokenReader::TokenReader(int descriptor, std::uintmax_t offset, std::uintmax_t length,
                         std::string name)
    : name_(std::move(name)), text_(descriptor, offset, length, DefaultBufferSize) {}

TokenReader::TokenReader(std::string_view text, std::string name)
    : name_(std::move(name)), text_(text) {}

TokenReader::~TokenReader() = default;

bool TokenReader::avx2_block_scan() {
  return detail::widest_instruction_set() == detail::InstructionSet::Avx2;
}

bool TokenReader::fast_bit_deposit() { return detail::processor_has_fast_bit_deposit(); }

std::optional<Error> TokenReader::end_of_text() const {
  if (const int reason = text_.read_error()) return system_error("read", name_, reason);
  return std::nullopt;
}

// The text ends at the byte 0x1A at text_.begin; whatever is not white space after
// it is only looked for, never held, and earns a warning.
void TokenReader::end_at_byte_1a() {
  ended_at_byte_1a_ = true;
  const long line = line_;
  std::size_t at = text_.begin + 1;
  for (;;) {
    while (at < text_.end && detail::is_space(static_cast<unsigned char>(text_.data[at]))) ++at;
    if (at < text_.end) {
      ignored_text_ = Error{name_, line, "text after the end-of-file byte 0x1A is ignored"};
      break;
    }
    if (!text_.refill(text_.end)) break;
    at = 0;
  }
  text_.end_here();
}

Error TokenReader::too_long_token(std::size_t length) const {
  return Error{name_, line_,
               malformed_number(std::string_view(text_.data + text_.begin, length)) +
                   " (longer than " + std::to_string(MaxTokenLength) + " bytes)"};
}

std::optional<Error> TokenReader::next(std::optional<Token>& token) {
  RecordWalk::settle_block(*this);
  token.reset();
  for (;;) {
    while (text_.begin < text_.end) {
      detail::ByteClass c = byte_class(text_.data[text_.begin]);
      if (c == detail::Part) break;
      if (c == detail::EndOfText) {
        end_at_byte_1a();
        return end_of_text();
      }
      if (c == detail::LineFeed) ++line_;
      ++text_.begin;
    }
    if (text_.begin < text_.end) break;
    if (!text_.refill(text_.end)) return end_of_text();
  }
  std::size_t stop = text_.begin;
  for (;;) {
    while (stop < text_.end && byte_class(text_.data[stop]) == detail::Part) ++stop;
    if (stop - text_.begin > MaxTokenLength) return too_long_token(stop - text_.begin);
    if (stop < text_.end || text_.at_end()) break;
    // The token reaches the end of the buffer: keep it and read on.
    std::size_t length = stop - text_.begin;
    text_.refill(text_.begin);
    stop = text_.begin + length;
  }
  token = Token{std::string_view(text_.data + text_.begin, stop - text_.begin), line_};
  text_.begin = stop;
  return std::nullopt;
}

std::optional<Error> TokenReader::read_number(std::optional<Number>& number) {
  number.reset();
  double value = 0.0;
  long line = 0;
  bool found = false;
  if (auto error = scan_number(&value, line, found)) return error;
  if (found) number = Number{value, line};
  return std::nullopt;
}

long TokenReader::line() const {
  return block_.base == nullptr ? line_
                                : RecordWalk::block_line(*this, RecordWalk::block_position(*this));
}

// The number at the reader's position, from the masks of the sixteen bytes
// where it starts: its value (when `value` is given) and its line. `found` is
// false at the end of the text.
std::optional<Error> TokenReader::scan_number(double* value, long& line, bool& found) {
  RecordWalk::settle_block(*this);
  const char* p = text_.data + text_.begin;
  detail::ByteMasks m = detail::classify16(p);
  // White space before the number; the number before has nearly always taken
  // it already. The padding past the text is NUL, which is not white space.
  while ((m.space & 1) != 0) {
    const auto blanks = static_cast<unsigned>(std::countr_zero(~m.space));
    line_ += feeds_in(m.feed, 0, blanks);
    p += blanks;
    m = detail::classify16(p);
  }
  const std::uint32_t token_bytes = m.digit | m.dot | m.sign;
  const auto length = static_cast<unsigned>(std::countr_zero(~token_bytes));
  const std::uint32_t inside = (std::uint32_t{1} << length) - 1;
  const std::uint32_t dots = m.dot & inside;
  const bool ends = (length < 16 && ((m.space >> length) & 1) != 0) ||
                    (p + length == text_.data + text_.end && text_.at_end());
  // One sign at most, first; one point at most; a digit somewhere.
  const bool plain = length > 0 && (m.sign & inside & ~std::uint32_t{1}) == 0 &&
                     (dots & (dots - 1)) == 0 && (m.digit & inside) != 0;
  const unsigned point = dots != 0 ? static_cast<unsigned>(std::countr_zero(dots)) : length;
  if (!ends || !plain || (value != nullptr && !detail::exact_decimal(p, length, point, *value))) {
    text_.begin = static_cast<std::size_t>(p - text_.data);
    return read_number_in_general(value, line, found);
  }
  line = line_;
  found = true;
  const auto gap = static_cast<unsigned>(std::countr_zero(~m.space >> length));
  line_ += feeds_in(m.feed, length, gap);
  text_.begin = static_cast<std::size_t>(p + length + gap - text_.data);
  return std::nullopt;
}

// Whatever the fast paths do not take: the token, checked and converted by
// the grammar of number_text.h, which also words the error.
std::optional<Error> TokenReader::read_number_in_general(double* value, long& line, bool& found) {
  std::optional<Token> token;
  if (auto error = next(token)) return error;
  if (!token) return std::nullopt;
  if (auto error = read_token_number(token->text, token->line, value)) return error;
  line = token->line;
  found = true;
  return std::nullopt;
}

// The number `text` stands for, into `value` when one is given, or the error
// of a malformed number at `line`.
std::optional<Error> TokenReader::read_token_number(std::string_view text, long line,
                                                    double* value) const {
  bool sound = true;
  if (value != nullptr) {
    std::optional<double> parsed = parse_number(text);
    sound = parsed.has_value();
    if (sound) *value = *parsed;
  } else {
    sound = is_number_text(text);
  }
  if (sound) return std::nullopt;
  return Error{name_, line, malformed_number(text)};
}

}  // namespace stationdim
