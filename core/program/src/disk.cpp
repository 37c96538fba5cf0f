/*
 * Sends the file operations of the Disk interface to the POSIX calls behind them, so that code
 * written against Disk can run on another implementation. A failed call returns -1 and leaves its
 * reason in errno, which must be read before another call changes it. write_whole works on any
 * Disk and returns the error number itself.
 */
#include "stationdim/program/disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace stationdim {
namespace {

class SystemDisk final : public Disk {
 public:
  int open(const std::string& path, int flags, mode_t mode) override {
    return ::open(path.c_str(), flags, mode);
  }
  ssize_t read(int descriptor, char* data, std::size_t size) override {
    return ::read(descriptor, data, size);
  }
  ssize_t write(int descriptor, const char* data, std::size_t size) override {
    return ::write(descriptor, data, size);
  }
  int close(int descriptor) override { return ::close(descriptor); }
  int stat(const std::string& path, struct stat& status) override {
    return ::stat(path.c_str(), &status);
  }
  int lstat(const std::string& path, struct stat& status) override {
    return ::lstat(path.c_str(), &status);
  }
  int fstat(int descriptor, struct stat& status) override { return ::fstat(descriptor, &status); }
  int readlink(const std::string& path, std::string& target) override {
    char link[PATH_MAX];
    // readlink adds no terminating null, so its returned length bounds the copy. On failure target
    // keeps its old value.
    const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
    if (length < 0) return -1;
    target.assign(link, static_cast<std::size_t>(length));
    return 0;
  }
  // With LOCK_NB, a lock held elsewhere fails at once with EWOULDBLOCK instead of waiting.
  int lock(int descriptor) override { return ::flock(descriptor, LOCK_EX | LOCK_NB); }
  // mkdtemp writes the chosen name over the six X that must end the pattern, so the caller finds
  // it there.
  int make_temporary_folder(std::string& pattern) override {
    return ::mkdtemp(pattern.data()) != nullptr ? 0 : -1;
  }
  int remove_folder(const std::string& path) override { return ::rmdir(path.c_str()); }
  int change_mode(const std::string& path, mode_t mode) override {
    return ::chmod(path.c_str(), mode);
  }
  int change_file_mode(int descriptor, mode_t mode) override { return ::fchmod(descriptor, mode); }
  int rename(const std::string& from, const std::string& to) override {
    return std::rename(from.c_str(), to.c_str());
  }
  int remove(const std::string& path) override { return ::unlink(path.c_str()); }
  int renew_time_stamp(const std::string& path) override {
    // Null times set both the access and the modification time to now.
    return ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
  }
  int access(const std::string& path, int mode) override {
    // AT_EACCESS checks the effective ids, as open does; plain access would check the real ones.
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS);
  }
  int real_path(const std::string& path, std::string& resolved) override {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return -1;
    resolved = buffer;
    return 0;
  }
};

}  // namespace

// Returns 0 or an errno value. One write may take only a part: of 10 bytes, 4 taken leave 6 for
// the next turn.
int write_whole(Disk& disk, int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = disk.write(descriptor, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return errno;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return 0;
}

Disk& system_disk() {
  static SystemDisk disk;
  return disk;
}

}  // namespace stationdim
