// Every file operation of the program layer, in one small interface, the way
// a build tool keeps its disk behind one: the real disk calls the system,
// and a test's disk can make any call fail (a full disk, a failed rename, a
// permission error, a file that changes between two looks) without root or
// a file system of its own. Each call returns what its system call returns
// and sets errno where it fails: the system's own shape, which each caller
// turns into an Error at once (system_error). The signal handler's own removals stay
// direct system calls, which it alone may make there (signals.cpp).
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
  // Of the link itself.
  virtual int lstat(const std::string& path, struct stat& status) = 0;
  virtual int fstat(int descriptor, struct stat& status) = 0;
  // What the symbolic link at `path` holds, into `target`.
  virtual int readlink(const std::string& path, std::string& target) = 0;
  // Takes the advisory lock on an open file or folder without waiting.
  virtual int lock(int descriptor) = 0;
  // Makes a new folder from a pattern ending in XXXXXX, which becomes its name.
  virtual int make_temporary_folder(std::string& pattern) = 0;
  virtual int remove_folder(const std::string& path) = 0;
  virtual int change_mode(const std::string& path, mode_t mode) = 0;
  virtual int change_file_mode(int descriptor, mode_t mode) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& path) = 0;
  // Sets the file's time stamps to now.
  virtual int renew_time_stamp(const std::string& path) = 0;
  // Whether this process may use `path` as `mode` (W_OK, X_OK) says, by its
  // effective user and groups.
  virtual int access(const std::string& path, int mode) = 0;
  // The absolute path of `path`, links resolved, into `resolved`.
  virtual int real_path(const std::string& path, std::string& resolved) = 0;
};

// The system's disk.
Disk& system_disk();

// Writes all of `text` to `descriptor`, again where a write is cut short or
// interrupted: 0, or the errno of the write that failed.
int write_whole(Disk& disk, int descriptor, std::string_view text);

}  // namespace stationdim
