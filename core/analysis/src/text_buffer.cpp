#include "stationdim/text_buffer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace stationdim {
namespace {

constexpr std::size_t PageSize = 4096;

}  // namespace

void TextBuffer::FreeBuffer::operator()(char* buffer) const { std::free(buffer); }

std::vector<TextBuffer::Buffer>& TextBuffer::spare_buffers() {
  thread_local std::vector<Buffer> spares;
  return spares;
}

// A buffer for `capacity` bytes of text, its padding and the page in front.
void TextBuffer::allocate(std::size_t capacity) {
  std::vector<Buffer>& spares = spare_buffers();
  if (capacity == DefaultSize && !spares.empty()) {
    buffer_ = std::move(spares.back());
    spares.pop_back();
  } else {
    const std::size_t text = (capacity + Padding + PageSize - 1) / PageSize * PageSize;
    auto* buffer = static_cast<char*>(std::aligned_alloc(PageSize, PageSize + text));
    if (buffer == nullptr) throw std::bad_alloc();
    buffer_.reset(buffer);
  }
  capacity_ = capacity;
  data = buffer_.get() + PageSize;
}

TextBuffer::TextBuffer(std::FILE* file, std::size_t size) : file_(file) {
  allocate(std::max<std::size_t>(size, 1));
  pad_end();
}

TextBuffer::TextBuffer(int descriptor, std::uintmax_t offset, std::uintmax_t length,
                       std::size_t size)
    : descriptor_(descriptor), offset_(offset), left_(length) {
  allocate(std::max<std::size_t>(size, 1));
  pad_end();
}

TextBuffer::TextBuffer(std::string_view text) : end(text.size()), at_end_(true) {
  allocate(text.size());
  if (!text.empty()) std::memcpy(data, text.data(), text.size());
  pad_end();
}

TextBuffer::~TextBuffer() {
  // Two texts at a time at most: a station's two passes.
  std::vector<Buffer>& spares = spare_buffers();
  if (capacity_ == DefaultSize && spares.size() < 2) spares.push_back(std::move(buffer_));
}

void TextBuffer::pad_end() { std::memset(data + end, 0, Padding); }

bool TextBuffer::refill(std::size_t keep_from) {
  if ((file_ == nullptr && descriptor_ < 0) || at_end_) return false;
  std::size_t kept = end - keep_from;
  char* const page = buffer_.get() + PageSize;  // where reads land
  if (kept == capacity_) {
    // One token fills the whole buffer: make room for the rest of it.
    Buffer smaller = std::move(buffer_);
    const char* const from = data + keep_from;
    allocate(capacity_ * 2);
    std::memcpy(data, from, kept);
  } else {
    // The kept bytes end where the next read begins, on a page boundary
    // whenever they fit in the page before it.
    char* const to = kept <= PageSize ? page - kept : page;
    if (kept > 0) std::memmove(to, data + keep_from, kept);
    data = to;
  }
  begin = 0;
  end = kept;
  const std::size_t wanted = capacity_ - kept;
  const std::size_t got = read_more(data + kept, wanted);
  end += got;
  pad_end();
  if (got < wanted) at_end_ = true;
  return got > 0;
}

// Up to `wanted` bytes of the file at `to`; fewer only at its end or where
// a read failed, whose errno is kept.
std::size_t TextBuffer::read_more(char* to, std::size_t wanted) {
  if (file_ != nullptr) {
    const std::size_t got = std::fread(to, 1, wanted, file_);
    if (got < wanted && std::ferror(file_)) read_error_ = errno != 0 ? errno : EIO;
    return got;
  }
  std::size_t got = 0;
  while (got < wanted && left_ > 0) {
    const auto asked = static_cast<std::size_t>(std::min<std::uintmax_t>(wanted - got, left_));
    const ssize_t read = ::pread(descriptor_, to + got, asked, static_cast<off_t>(offset_));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) {
      if (read < 0) read_error_ = errno;
      left_ = 0;
      break;
    }
    got += static_cast<std::size_t>(read);
    offset_ += static_cast<std::uintmax_t>(read);
    left_ -= static_cast<std::uintmax_t>(read);
  }
  return got;
}

void TextBuffer::end_here() {
  at_end_ = true;
  begin = end = 0;
  pad_end();
}

}  // namespace stationdim
