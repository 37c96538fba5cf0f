#include "stationdim/text_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "stationdim/number_text.h"

namespace stationdim {
namespace {

using detail::byte_class;

}  // namespace

TokenReader::TokenReader(std::FILE* file, std::string name, std::size_t buffer_size)
    : file_(file),
      name_(std::move(name)),
      buffer_(new char[std::max<std::size_t>(buffer_size, 1) + detail::BufferPadding]),
      capacity_(std::max<std::size_t>(buffer_size, 1)) {
  data_ = buffer_.get();
  pad_end();
}

TokenReader::TokenReader(std::string_view text, std::string name)
    : name_(std::move(name)),
      buffer_(new char[text.size() + detail::BufferPadding]),
      capacity_(text.size()),
      end_(text.size()),
      at_end_(true) {
  data_ = buffer_.get();
  if (!text.empty()) std::memcpy(data_, text.data(), text.size());
  pad_end();
}

bool TokenReader::refill(std::size_t keep_from) {
  if (file_ == nullptr || at_end_) return false;
  std::size_t kept = end_ - keep_from;
  if (kept == capacity_) {
    // One token fills the whole buffer: make room for the rest of it.
    std::unique_ptr<char[]> larger(new char[capacity_ * 2 + detail::BufferPadding]);
    std::memcpy(larger.get(), data_, kept);
    buffer_ = std::move(larger);
    capacity_ *= 2;
    data_ = buffer_.get();
  } else if (kept > 0) {
    std::memmove(data_, data_ + keep_from, kept);
  }
  begin_ = 0;
  end_ = kept;
  std::size_t wanted = capacity_ - kept;
  std::size_t got = std::fread(data_ + kept, 1, wanted, file_);
  end_ += got;
  pad_end();
  if (got < wanted) {
    if (std::ferror(file_)) {
      int reason = errno;
      read_error_ = system_error("read", name_, reason);
    }
    at_end_ = true;
  }
  return got > 0;
}

bool TokenReader::next(Token& token) {
  settle_block();
  for (;;) {
    while (begin_ < end_) {
      detail::ByteClass c = byte_class(data_[begin_]);
      if (c == detail::Part) break;
      if (c == detail::EndOfText) {
        at_end_ = true;
        end_ = begin_;
        pad_end();
        return false;
      }
      if (c == detail::LineFeed) ++line_;
      ++begin_;
    }
    if (begin_ < end_) break;
    if (!refill(end_)) return false;
  }
  std::size_t stop = begin_;
  for (;;) {
    while (stop < end_ && byte_class(data_[stop]) == detail::Part) ++stop;
    if (stop < end_ || at_end_) break;
    // The token reaches the end of the buffer: keep it and read on.
    std::size_t length = stop - begin_;
    refill(begin_);
    stop = begin_ + length;
  }
  token.text = std::string_view(data_ + begin_, stop - begin_);
  token.line = line_;
  begin_ = stop;
  return true;
}

double TokenReader::convert_checked(std::string_view text) {
  return parse_number(text).value_or(0.0);
}

bool TokenReader::load_block() {
  using detail::BlockSize;
  settle_block();
  // Keep a whole block in the buffer; a tiny test buffer never holds one.
  if (end_ - begin_ < BlockSize && !at_end_ && capacity_ >= 2 * BlockSize) refill(begin_);
  const std::size_t available = end_ - begin_;
  if (available == 0 || (available < BlockSize && !at_end_)) return false;
  const char* p = data_ + begin_;
  const detail::BlockMasks m = detail::classify64(p);
  // Past the end of the text counts as white space: the last token ends there.
  const std::uint64_t text =
      detail::bits_below(static_cast<unsigned>(std::min(available, BlockSize)));
  const std::uint64_t space = (m.space & text) | ~text;
  const std::uint64_t token = ~space;
  const std::uint64_t starts = token & ~(token << 1);
  const std::uint64_t ends = space & (token << 1);
  if (ends == 0) return false;
  // The tokens that end inside the block; the one after them may go on.
  const auto last_end = static_cast<unsigned>(63 - std::countl_zero(ends));
  const std::uint64_t whole = detail::bits_below(last_end);
  const std::uint64_t digits = m.digit;
  const std::uint64_t points = m.dot & whole;
  const std::uint64_t minus = m.minus & whole;
  const std::uint64_t first = starts & whole;
  // Adding a token's points to its bytes clears them from its first point to
  // its end: a second point of the same token is left standing.
  const std::uint64_t after_first_point = ((token + points) ^ token) & token;
  const std::uint64_t faults =
      (token & ~(digits | m.dot | m.minus) & whole)  // any other byte: the general path
      | (minus & ~first)                             // a sign inside a token
      | (points & ~after_first_point)                // a second point
      | (minus & first & ~(digits >> 1) & ~((m.dot >> 1) & (digits >> 2)))  // "-", "-."
      | (points & first & ~(digits >> 1));                                  // "."
  if (faults != 0) return false;
  block_ = Block{p,     first,   ends & (whole | (std::uint64_t{1} << last_end)), points, m.feed,
                 line_, last_end};
  return true;
}

ReadStatus TokenReader::scan_in_general(const char* p, double* value, long& line, Error& error) {
  begin_ = static_cast<std::size_t>(p - data_);
  return read_number_in_general(value, line, error);
}

ReadStatus TokenReader::read_number_in_general(double* value, long& line, Error& error) {
  Token token;
  if (!next(token)) {
    if (!read_error_) return ReadStatus::End;
    error = *read_error_;
    return ReadStatus::Failed;
  }
  bool sound = true;
  if (value != nullptr) {
    std::optional<double> parsed = parse_number(token.text);
    sound = parsed.has_value();
    if (sound) *value = *parsed;
  } else {
    sound = is_number_text(token.text);
  }
  if (!sound) {
    error = Error{name_, token.line, "malformed number '" + quote_for_diagnostic(token.text) + "'"};
    return ReadStatus::Failed;
  }
  line = token.line;
  return ReadStatus::Read;
}

}  // namespace stationdim
