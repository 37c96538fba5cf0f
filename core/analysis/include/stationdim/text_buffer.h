// The bytes of one text as the token reader takes them: read from a file
// (or a stretch of one) into one buffer and refilled as the reader moves on,
// or copied from memory whole.
//
// The text not yet taken is [begin, end) of data. Padding NULs always follow
// end, so that a scan runs into a byte that is neither white space nor a
// digit at the end, and may load a whole block of Padding bytes anywhere
// before it. The buffer is page-aligned, with a page in front of the text: a
// refill keeps the bytes it must keep at the end of that page, so that every
// read of the file lands on a page boundary, where the kernel copies
// fastest. A refill whose kept bytes fill the whole buffer (one long token)
// doubles it. Buffers of the default size that a thread's texts leave are
// taken again by its next, whose pages are then mapped already. A read that
// fails ends the text; its errno is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace stationdim {

class TextBuffer {
 public:
  // Reads of 64 KiB to 1 MiB ran the benchmark archive equally fast, at one
  // job and at eight; 256 KiB keeps the read calls few and the memory small.
  static constexpr std::size_t DefaultSize = std::size_t{256} << 10;
  static constexpr std::size_t Padding = 64;

  // Reads from `file`, which stays the caller's, `size` bytes (at least 1)
  // at a time.
  TextBuffer(std::FILE* file, std::size_t size);
  // Reads the `length` bytes from `offset` of the file open at `descriptor`,
  // which stays the caller's, `size` bytes at a time, by positioned reads:
  // the descriptor's own position does not move, so that several buffers
  // may read stretches of one file at once.
  TextBuffer(int descriptor, std::uintmax_t offset, std::uintmax_t length, std::size_t size);
  // Holds a copy of `text`.
  explicit TextBuffer(std::string_view text);
  ~TextBuffer();

  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // Moves the bytes from `keep_from` to end to the front and reads more
  // after them; false when nothing more came (at the end of the text).
  bool refill(std::size_t keep_from);
  // Ends the text where the reader stands: nothing more is read.
  void end_here();
  bool at_end() const { return at_end_; }
  std::size_t capacity() const { return capacity_; }
  // The errno of a read that failed; 0 when none did.
  int read_error() const { return read_error_; }

  char* data = nullptr;
  std::size_t begin = 0;
  std::size_t end = 0;

 private:
  struct FreeBuffer {
    void operator()(char* buffer) const;
  };
  using Buffer = std::unique_ptr<char, FreeBuffer>;
  static std::vector<Buffer>& spare_buffers();
  void allocate(std::size_t capacity);
  void pad_end();
  std::size_t read_more(char* to, std::size_t wanted);

  std::FILE* file_ = nullptr;
  int descriptor_ = -1;  // with a stretch of a file: where it is read
  std::uintmax_t offset_ = 0, left_ = 0;
  Buffer buffer_;
  std::size_t capacity_ = 0;
  bool at_end_ = false;
  int read_error_ = 0;
};

}  // namespace stationdim
