// A disk for tests: the system's, but for the operations it is told to fail.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "stationdim/program/disk.h"
#include "support/forwarding_disk.h"

namespace stationdim::fixture {

// The system's disk, but for the operations `failing` (one or several) that
// fail with `reason`: on the paths that contain `where` (every path when
// empty; operations on a descriptor have none), from the `after`-th call of
// one of them on, `times` times (for ever where negative). `calls()` counts the calls of those
// operations that were made, so that a test can fail each step of a run in turn.
class FaultyDisk final : public ForwardingDisk {
 public:
  enum Operation {
    Open = 1,  // any open; Create alone: those that may make the file
    Write = 2,
    Close = 4,
    Rename = 8,
    Remove = 16,
    Renew = 32,
    Access = 64,
    Look = 128,  // stat, lstat, fstat, readlink, real_path
    Lock = 256,
    MakeFolder = 512,
    RemoveFolder = 1024,
    ChangeMode = 2048,
    Create = 4096,
    Every = 8191
  };
  FaultyDisk(int failing, int reason, std::string where = "", int after = 0, int times = -1)
      : failing_(failing),
        reason_(reason),
        where_(std::move(where)),
        after_(after),
        times_(times) {}

  int open(const std::string& path, int flags, mode_t mode) override {
    const int kind = (flags & O_CREAT) != 0 ? Open | Create : Open;
    return fails(kind, path) ? -1 : system_disk().open(path, flags, mode);
  }
  ssize_t write(int descriptor, const char* data, std::size_t size) override {
    return fails(Write, "") ? -1 : system_disk().write(descriptor, data, size);
  }
  int close(int descriptor) override {
    const int closed = system_disk().close(descriptor);
    return fails(Close, "") ? -1 : closed;
  }
  int stat(const std::string& path, struct stat& status) override {
    return fails(Look, path) ? -1 : system_disk().stat(path, status);
  }
  int lstat(const std::string& path, struct stat& status) override {
    return fails(Look, path) ? -1 : system_disk().lstat(path, status);
  }
  int fstat(int descriptor, struct stat& status) override {
    return fails(Look, "") ? -1 : system_disk().fstat(descriptor, status);
  }
  int readlink(const std::string& path, std::string& target) override {
    return fails(Look, path) ? -1 : system_disk().readlink(path, target);
  }
  int lock(int descriptor) override {
    return fails(Lock, "") ? -1 : system_disk().lock(descriptor);
  }
  int make_temporary_folder(std::string& pattern) override {
    return fails(MakeFolder, pattern) ? -1 : system_disk().make_temporary_folder(pattern);
  }
  int remove_folder(const std::string& path) override {
    return fails(RemoveFolder, path) ? -1 : system_disk().remove_folder(path);
  }
  int change_mode(const std::string& path, mode_t mode) override {
    return fails(ChangeMode, path) ? -1 : system_disk().change_mode(path, mode);
  }
  int change_file_mode(int descriptor, mode_t mode) override {
    return fails(ChangeMode, "") ? -1 : system_disk().change_file_mode(descriptor, mode);
  }
  int rename(const std::string& from, const std::string& to) override {
    return fails(Rename, to) ? -1 : system_disk().rename(from, to);
  }
  int remove(const std::string& path) override {
    return fails(Remove, path) ? -1 : system_disk().remove(path);
  }
  int renew_time_stamp(const std::string& path) override {
    return fails(Renew, path) ? -1 : system_disk().renew_time_stamp(path);
  }
  int access(const std::string& path, int mode) override {
    return fails(Access, path) ? -1 : system_disk().access(path, mode);
  }
  int real_path(const std::string& path, std::string& resolved) override {
    return fails(Look, path) ? -1 : system_disk().real_path(path, resolved);
  }

  int calls() const { return calls_; }

 private:
  bool fails(int operation, const std::string& path) {
    if ((operation & failing_) == 0 || path.find(where_) == std::string::npos) return false;
    if (calls_++ < after_ || times_ == 0) return false;
    if (times_ > 0) --times_;
    errno = reason_;
    return true;
  }
  int failing_;
  int reason_;
  std::string where_;
  int after_;
  int times_;
  int calls_ = 0;
};

}  // namespace stationdim::fixture
