#include "stationdim/text_reader.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "stationdim/number_text.h"

namespace stationdim {
namespace {

constexpr std::size_t BufferSize = std::size_t{1} << 20;

enum ByteClass : unsigned char { Part, Space, LineFeed, EndOfText };

constexpr std::array<ByteClass, 256> make_byte_classes() {
  std::array<ByteClass, 256> classes{};
  classes.fill(Part);
  for (unsigned char c : {' ', '\t', '\r', '\v', '\f'}) classes[c] = Space;
  classes['\n'] = LineFeed;
  classes[0x1a] = EndOfText;
  return classes;
}

constexpr std::array<ByteClass, 256> ByteClasses = make_byte_classes();

ByteClass byte_class(char c) { return ByteClasses[static_cast<unsigned char>(c)]; }

}  // namespace

TokenReader::TokenReader(std::FILE* file, std::string name)
    : file_(file), name_(std::move(name)), owned_(new char[BufferSize]), capacity_(BufferSize) {
  data_ = owned_.get();
}

TokenReader::TokenReader(std::string_view text, std::string name)
    : name_(std::move(name)), data_(text.data()), end_(text.size()), at_end_(true) {}

bool TokenReader::refill(std::size_t keep_from) {
  if (file_ == nullptr || at_end_) return false;
  std::size_t kept = end_ - keep_from;
  if (kept == capacity_) {
    // One token fills the whole buffer: make room for the rest of it.
    std::unique_ptr<char[]> larger(new char[capacity_ * 2]);
    std::memcpy(larger.get(), owned_.get(), kept);
    owned_ = std::move(larger);
    capacity_ *= 2;
    data_ = owned_.get();
  } else if (kept > 0) {
    std::memmove(owned_.get(), owned_.get() + keep_from, kept);
  }
  begin_ = 0;
  end_ = kept;
  std::size_t wanted = capacity_ - kept;
  std::size_t got = std::fread(owned_.get() + kept, 1, wanted, file_);
  end_ += got;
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
      ByteClass c = byte_class(data_[begin_]);
      if (c == Part) break;
      if (c == EndOfText) {
        at_end_ = true;
        end_ = begin_;
        return false;
      }
      if (c == LineFeed) ++line_;
      ++begin_;
    }
    if (begin_ < end_) break;
    if (!refill(end_)) return false;
  }
  std::size_t stop = begin_;
  for (;;) {
    while (stop < end_ && byte_class(data_[stop]) == Part) ++stop;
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

ReadStatus read_number(TokenReader& file, double& value, long& line, Error& error) {
  Token token;
  if (!file.next(token)) {
    if (!file.read_error()) return ReadStatus::End;
    error = *file.read_error();
    return ReadStatus::Failed;
  }
  std::optional<double> parsed = parse_number(token.text);
  if (!parsed) {
    error = Error{file.name(), token.line,
                  "malformed number '" + quote_for_diagnostic(token.text) + "'"};
    return ReadStatus::Failed;
  }
  value = *parsed;
  line = token.line;
  return ReadStatus::Read;
}

}  // namespace stationdim
