// The system's disk behind a class of its own, for the tests' disks to
// override the calls they change and leave the others as the system does.
#pragma once

#include <string>

#include "stationdim/program/disk.h"

namespace stationdim::fixture {

class ForwardingDisk : public Disk {
 public:
  int open(const std::string& path, int flags, mode_t mode) override {
    return system_disk().open(path, flags, mode);
  }
  ssize_t read(int descriptor, char* data, std::size_t size) override {
    return system_disk().read(descriptor, data, size);
  }
  ssize_t write(int descriptor, const char* data, std::size_t size) override {
    return system_disk().write(descriptor, data, size);
  }
  int close(int descriptor) override { return system_disk().close(descriptor); }
  int stat(const std::string& path, struct stat& status) override {
    return system_disk().stat(path, status);
  }
  int lstat(const std::string& path, struct stat& status) override {
    return system_disk().lstat(path, status);
  }
  int fstat(int descriptor, struct stat& status) override {
    return system_disk().fstat(descriptor, status);
  }
  int readlink(const std::string& path, std::string& target) override {
    return system_disk().readlink(path, target);
  }
  int lock(int descriptor) override { return system_disk().lock(descriptor); }
  int make_temporary_folder(std::string& pattern) override {
    return system_disk().make_temporary_folder(pattern);
  }
  int remove_folder(const std::string& path) override { return system_disk().remove_folder(path); }
  int change_mode(const std::string& path, mode_t mode) override {
    return system_disk().change_mode(path, mode);
  }
  int change_file_mode(int descriptor, mode_t mode) override {
    return system_disk().change_file_mode(descriptor, mode);
  }
  int rename(const std::string& from, const std::string& to) override {
    return system_disk().rename(from, to);
  }
  int remove(const std::string& path) override { return system_disk().remove(path); }
  int renew_time_stamp(const std::string& path) override {
    return system_disk().renew_time_stamp(path);
  }
  int access(const std::string& path, int mode) override {
    return system_disk().access(path, mode);
  }
  int real_path(const std::string& path, std::string& resolved) override {
    return system_disk().real_path(path, resolved);
  }
};

}  // namespace stationdim::fixture
