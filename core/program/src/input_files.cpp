#include "stationdim/program/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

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
