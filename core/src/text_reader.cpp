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
