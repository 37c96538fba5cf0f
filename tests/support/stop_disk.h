// A disk for tests that stops the program at a known step: the system's disk,
// but for one step on one file, where the program stops itself (SIGSTOP) until
// the test has acted and continued it; a run signal sent meanwhile ends the
// run there.
#pragma once

#include <fcntl.h>
#include <signal.h>

#include <ctime>
#include <map>
#include <string>
#include <string_view>

#include "stationdim/program/disk.h"
#include "stationdim/program/signals.h"
#include "support/forwarding_disk.h"

namespace stationdim::fixture {

enum class Step {
  Creating,       // the opening of the file's temporary file, or of the file made new
  Placing,        // a result put in place (rename, or its time stamp renewed), or a
                  // file of a hidden folder just written
  BetweenPasses,  // a record file looked at again for the second pass
};

class StopDisk final : public ForwardingDisk {
 public:
  StopDisk(Step step, std::string file) : step_(step), file_(std::move(file)) {}

  int open(const std::string& path, int flags, mode_t mode) override {
    const std::string_view base = base_name(path);
    const bool created = (flags & O_CREAT) != 0;
    if (step_ == Step::Creating && created &&
        (base == file_ || base.starts_with("." + file_ + "."))) {
      stop();
    }
    if (step_ == Step::BetweenPasses && !created && base == file_ && ++opens_ == 2) stop();
    const int descriptor = system_disk().open(path, flags, mode);
    if (step_ == Step::Placing && created && base == file_ && descriptor >= 0) {
      written_[descriptor] = true;
    }
    return descriptor;
  }
  int close(int descriptor) override {
    const int closed = system_disk().close(descriptor);
    if (written_.erase(descriptor) > 0) stop();
    return closed;
  }
  int stat(const std::string& path, struct stat& status) override {
    if (step_ == Step::BetweenPasses && base_name(path) == file_) stop();
    return system_disk().stat(path, status);
  }
  int rename(const std::string& from, const std::string& to) override {
    if (step_ == Step::Placing && base_name(to) == file_) stop();
    return system_disk().rename(from, to);
  }
  int renew_time_stamp(const std::string& path) override {
    if (step_ == Step::Placing && base_name(path) == file_) stop();
    return system_disk().renew_time_stamp(path);
  }

 private:
  static std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
  }

  // Once: stands still until the test continues it, then takes the signal
  // the test sent meanwhile, or goes on after 50 ms without one.
  void stop() {
    if (stopped_) return;
    stopped_ = true;
    (void)::raise(SIGSTOP);
    for (int waited = 0; waited < 50 && !run_is_ending(); ++waited) {
      take_pending_signal();
      const timespec pause{0, 1'000'000};
      (void)::nanosleep(&pause, nullptr);
    }
    hold_if_run_is_ending();
  }

  Step step_;
  std::string file_;
  int opens_ = 0;
  bool stopped_ = false;
  std::map<int, bool> written_;  // descriptors of the file being made, for Placing
};

}  // namespace stationdim::fixture
