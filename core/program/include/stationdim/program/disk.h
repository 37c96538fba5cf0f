// The file operations behind the program layer's result files, in one small
// interface, the way a build tool keeps its disk behind one: the real disk
// calls the system, and a test's disk can make any call fail (a full disk, a
// failed rename, a permission error) without root or a file system of its
// own. Each call returns what its system call returns and sets errno where
// it fails.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace stationdim {

class Disk {
 public:
  virtual ~Disk() = default;
  virtual int open(const std::string& path, int flags, mode_t mode) = 0;
  virtual ssize_t read(int descriptor, char* data, std::size_t size) = 0;
  virtual ssize_t write(int descriptor, const char* data, std::size_t size) = 0;
  virtual int close(int descriptor) = 0;
  // Follows symbolic links.
  virtual int stat(const std::string& path, struct stat& status) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& path) = 0;
  // Sets the file's time stamps to now.
  virtual int renew_time_stamp(const std::string& path) = 0;
  // Whether this process may use `path` as `mode` (W_OK, X_OK) says, by its
  // effective user and groups.
  virtual int access(const std::string& path, int mode) = 0;
};

// The system's disk.
Disk& system_disk();

// Writes all of `text` to `descriptor`, again where a write is cut short or
// interrupted: 0, or the errno of the write that failed.
int write_whole(Disk& disk, int descriptor, std::string_view text);

}  // namespace stationdim
