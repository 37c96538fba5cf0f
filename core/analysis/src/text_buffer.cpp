#include "stationdim/text_buffer.h"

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
  if (file_ == nullptr || at_end_) return false;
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
  const std::size_t got = std::fread(data + kept, 1, wanted, file_);
  end += got;
  pad_end();
  if (got < wanted) {
    if (std::ferror(file_)) read_error_ = errno != 0 ? errno : EIO;
    at_end_ = true;
  }
  return got > 0;
}

void TextBuffer::end_here() {
  at_end_ = true;
  begin = end = 0;
  pad_end();
}

}  // namespace stationdim
