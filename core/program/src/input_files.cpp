#include "stationdim/program/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "stationdim/formats/ecad.h"
#include "stationdim/formats/ghcnd.h"

namespace stationdim {

InputFile::InputFile(InputFile&& other) noexcept : disk_(other.disk_), file_(other.file_) {
  other.file_ = nullptr;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    disk_ = other.disk_;
    file_ = other.file_;
    other.file_ = nullptr;
  }
  return *this;
}

InputFile::~InputFile() { close(); }

std::optional<Error> InputFile::open(const std::string& name) {
  close();
  // Without O_NONBLOCK, opening a pipe would wait for a writer.
  const int fd = disk_->open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return system_error("open", name, errno);
  struct stat status {};
  if (disk_->fstat(fd, status) != 0 || !S_ISREG(status.st_mode)) {
    const int reason = errno;
    const bool folder = S_ISDIR(status.st_mode);
    (void)disk_->close(fd);
    if (folder) return system_error("read", name, EISDIR);
    if (status.st_mode != 0) return Error{"", 0, "cannot read " + name + ": not a regular file"};
    return system_error("read", name, reason);
  }
  // O_NONBLOCK stays: it changes nothing for a regular file.
  if ((file_ = ::fdopen(fd, "rb")) == nullptr) {
    const int reason = errno;
    (void)disk_->close(fd);
    return system_error("open", name, reason);
  }
  // The token reader has a large buffer of its own; should this fail, the
  // file is merely buffered twice.
  (void)std::setvbuf(file_, nullptr, _IONBF, 0);
  return std::nullopt;
}

void InputFile::close() {
  // Closing a file that was only read loses nothing, so its result is moot.
  if (file_ != nullptr) (void)std::fclose(file_);
  file_ = nullptr;
}

namespace {

// Where a line longer than `longest` begins in text[0 .. filled), looking
// from `from` on; `line_start` and `lines` carry the last line's start and
// the lines before it from one call to the next.
bool line_too_long(const std::string& text, std::size_t from, std::size_t filled,
                   std::size_t longest, std::size_t& line_start, long& lines) {
  for (std::size_t at = from; at < filled;) {
    const void* found = std::memchr(text.data() + at, '\n', filled - at);
    if (found == nullptr) break;
    const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    if (end - line_start > longest) return true;
    line_start = end + 1;
    ++lines;
    at = end + 1;
  }
  return filled - line_start > longest;
}

}  // namespace

std::optional<Error> read_whole_file(Disk& disk, const std::string& path, std::string& text,
                                     std::size_t longest) {
  text.clear();
  const int fd = disk.open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) return system_error("open", path, errno);
  struct stat status {};
  if (disk.fstat(fd, status) != 0 || !S_ISREG(status.st_mode)) {
    const bool folder = S_ISDIR(status.st_mode);
    (void)disk.close(fd);
    // As the other programs say of a pipe or a device.
    if (!folder) return Error{"", 0, "cannot read " + path + ": not a regular file"};
    return system_error("read", path, EISDIR);
  }
  // A byte more than the file holds, so that the read that finds its end
  // does not grow the text, which would double its room. With a longest
  // line, the room grows as the lines come, so that a line too long stops
  // the read before the rest of it is held.
  constexpr std::size_t Block = 1 << 20;
  const auto size = static_cast<std::size_t>(status.st_size);
  // Room reserved is not held until it is filled.
  text.reserve(size + 1);
  text.resize(longest == 0 ? size + 1 : std::min(size + 1, Block));
  std::size_t filled = 0, line_start = 0;
  long lines = 0;
  for (;;) {
    if (filled == text.size()) {
      const std::size_t wanted = std::max(size + 1, filled + 65536);
      text.resize(longest == 0 ? wanted : std::min(wanted, filled + Block));
    }
    const ssize_t got = disk.read(fd, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int reason = errno;
      (void)disk.close(fd);
      return system_error("read", path, reason);
    }
    if (got == 0) break;
    const std::size_t from = filled;
    filled += static_cast<std::size_t>(got);
    if (longest != 0 && line_too_long(text, from, filled, longest, line_start, lines)) {
      (void)disk.close(fd);
      text.clear();
      text.shrink_to_fit();
      return Error{path, lines + 1,
                   "line longer than " + std::to_string(longest) +
                       " bytes: no line of this format is as long"};
    }
  }
  text.resize(filled);
  if (disk.close(fd) != 0) return system_error("read", path, errno);
  return std::nullopt;
}

std::optional<Error> read_station_file(Disk& disk, const FormatRequest& request,
                                       const std::string& path, FileStations& stations) {
  std::string text;
  if (auto error = read_whole_file(disk, path, text, longest_line(request.format))) return error;
  return read_station_text(request, std::move(text), path, stations);
}

std::optional<Error> read_outside_stations(Disk& disk, bool ecad, const std::string& path,
                                           std::map<std::string, StationMetadata>& stations) {
  std::string text;
  if (auto error = read_whole_file(disk, path, text)) return error;
  return ecad ? read_ecad_stations(text, path, stations)
              : read_ghcnd_stations(text, path, stations);
}

bool nothing_at(const std::string& name, Disk& disk) {
  struct stat status {};
  return disk.lstat(name, status) != 0 && errno == ENOENT;
}

bool changed_before(const std::string& name, const std::string& other, Disk& disk) {
  struct stat a {
  }, b{};
  if (disk.stat(name, a) != 0 || disk.stat(other, b) != 0) return false;
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

}  // namespace stationdim
