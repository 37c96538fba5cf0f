#include "stationdim/program/result_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <functional>
#include <thread>

#include "stationdim/program/results_folder.h"
#include "stationdim/program/signals.h"

namespace stationdim {

// An earlier result up to this size is compared with the new one, which
// leaves it in place when they are the same.
constexpr std::uintmax_t ComparedSize = std::uintmax_t{1} << 20;
// What is written goes to the disk in pieces of this size.
constexpr std::size_t WritePiece = 64 * 1024;

OutputFile::OutputFile(std::string name, Disk& disk) : name_(std::move(name)), disk_(disk) {
  const std::string target = final_target(name_, disk_);
  struct stat status {};
  if (disk_.stat(target, status) != 0) {
    open_beside(target);
  } else if (S_ISREG(status.st_mode)) {
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    if (size <= ComparedSize) {
      if (size > 0) read_earlier(target, size);
      same_as_earlier_ = size == 0 || !earlier_.empty();
    }
    // A folder that may not be written makes the creation's failure known
    // at once, before a byte is written, as for any result.
    if (same_as_earlier_ && may_create_beside(target)) {
      target_ = target;
      creation_waits_ = true;
    } else {
      open_beside(target);
    }
  } else if (S_ISDIR(status.st_mode)) {
    fail("create", EISDIR);
  } else {
    open_in_place(target);
  }
}

void OutputFile::open_in_place(const std::string& path) {
  // Without O_NONBLOCK, opening a pipe that no one reads would wait for ever;
  // with it, that is an error at once (ENXIO), and a pipe someone reads, or a
  // device, is written as before.
  const int fd = disk_.open(path, O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return fail("create", errno);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int reason = errno;
    (void)disk_.close(fd);
    return fail("create", reason);
  }
  descriptor_ = fd;
}

namespace {

// A name for a temporary file beside `target`: ".NAME.XXXXXX", six letters
// from the process, the thread and a count.
std::string temporary_name(const std::string& target, std::uint64_t attempt) {
  static std::atomic<std::uint64_t> count{0};
  static constexpr char Letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t bits =
      (static_cast<std::uint64_t>(::getpid()) << 32) ^ count.fetch_add(1) ^
      (attempt * 0x9e3779b97f4a7c15ULL) ^
      static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  bits *= 0xbf58476d1ce4e5b9ULL;
  const std::size_t slash = target.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::string name(target, 0, base);
  name += '.';
  name.append(target, base, std::string::npos);
  name += '.';
  for (int i = 0; i < 6; ++i, bits >>= 6) name += Letters[bits % 62];
  return name;
}

}  // namespace

void OutputFile::open_beside(const std::string& target) {
  // The name is registered before the file exists, and the signal thread
  // waits while it is made: an interruption at any point leaves none behind.
  begin_temporary_creation();
  int fd = -1;
  for (std::uint64_t attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary_ = temporary_name(target, attempt);
    slot_ = register_temporary(temporary_);
    fd = disk_.open(temporary_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) break;
    const int reason = errno;
    unregister_temporary(slot_);
    slot_ = -1;
    temporary_.clear();
    if (reason != EEXIST) {
      end_temporary_creation();
      return fail("create", reason);
    }
  }
  end_temporary_creation();
  if (fd < 0) return fail("create", EEXIST);
  target_ = target;
  descriptor_ = fd;
  if (disk_.change_file_mode(fd, new_file_mode()) != 0) {
    const int reason = errno;
    close_descriptor();
    fail("create", reason);
    if (auto removal = drop_temporary()) add_failure(std::move(*removal));
  }
}

// Whether a temporary file beside `target` will most likely be made: its
// folder may be written and searched, and the name is not too long. Where
// it cannot be made after all (no room for another file), the failure is
// returned by the write or the close that makes it.
bool OutputFile::may_create_beside(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  // ".NAME.XXXXXX"
  if (target.size() - base + 8 > NAME_MAX) return false;
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : target.substr(0, slash);
  return disk_.access(folder, W_OK | X_OK) == 0;
}

void OutputFile::read_earlier(const std::string& target, std::uintmax_t size) {
  const int fd = disk_.open(target, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return;
  earlier_.resize(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  while (filled < earlier_.size()) {
    const ssize_t got = disk_.read(fd, earlier_.data() + filled, earlier_.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  (void)disk_.close(fd);
  // A file that changed its size meanwhile is not compared.
  if (filled != earlier_.size()) earlier_.clear();
}

void OutputFile::compare_with_earlier(std::string_view text) {
  if (!same_as_earlier_) return;
  same_as_earlier_ =
      written_ + text.size() <= earlier_.size() &&
      std::string_view(earlier_).substr(static_cast<std::size_t>(written_), text.size()) == text;
  if (!same_as_earlier_) earlier_ = std::string();
}

// A result file was not closed because its run ended early: it is not put in place.
OutputFile::~OutputFile() { (void)discard(); }

void OutputFile::fail(std::string_view verb, int reason) {
  // A failure after a signal may be the removal of the temporary files.
  take_pending_signal();
  end_run_if_broken_pipe(reason);
  if (failed_) return;
  failed_ = true;
  unreturned_ = system_error(verb, name_, reason);
}

// A temporary file left behind after the failure is named in the same message.
void OutputFile::add_failure(Error removal) {
  if (!unreturned_) {
    unreturned_ = std::move(removal);
  } else {
    unreturned_->message += "; " + removal.message;
  }
}

std::optional<Error> OutputFile::take_failure() {
  std::optional<Error> failure = std::move(unreturned_);
  unreturned_.reset();
  return failure;
}

std::optional<Error> OutputFile::creation_failure() { return take_failure(); }

std::optional<Error> OutputFile::write(std::string_view text) {
  if ((descriptor_ < 0 && !creation_waits_) || failed_) return take_failure();
  compare_with_earlier(text);
  written_ += text.size();
  buffer_ += text;
  if (creation_waits_ && !same_as_earlier_) {
    creation_waits_ = false;
    open_beside(target_);
  }
  if (descriptor_ >= 0 && buffer_.size() >= WritePiece) flush();
  return take_failure();
}

void OutputFile::flush() {
  if (!failed_) {
    if (const int reason = write_whole(disk_, descriptor_, buffer_)) fail("write", reason);
  }
  buffer_.clear();
}

void OutputFile::close_descriptor() {
  if (descriptor_ >= 0) (void)disk_.close(descriptor_);
  descriptor_ = -1;
  buffer_.clear();
}

bool OutputFile::unchanged() const { return same_as_earlier_ && written_ == earlier_.size(); }

void OutputFile::stop_before_placing() { take_pending_signal(); }

std::optional<Error> OutputFile::close() {
  bool stopped = false;
  if (creation_waits_) {
    creation_waits_ = false;
    // A result with the bytes of the one in place leaves that one there, its
    // time stamp renewed: on ext4 a rename over a file costs three times one
    // to a new name, since the file system writes the new file's data
    // first, and making and removing a temporary file as much again.
    if (unchanged()) {
      stop_before_placing();
      stopped = true;
      if (disk_.renew_time_stamp(target_) == 0) {
        buffer_.clear();
        return take_failure();
      }
      // Where the time stamp cannot be renewed, it is put in place anew.
      same_as_earlier_ = false;
    }
    open_beside(target_);
  }
  if (descriptor_ < 0) return take_failure();
  // What is still buffered is written first, so that a full disk shows as such.
  if (!failed_) flush();
  const int closed = disk_.close(descriptor_);
  descriptor_ = -1;
  if (closed != 0) fail("close", errno);
  if (temporary_.empty()) return take_failure();
  if (!stopped) stop_before_placing();
  if (!failed_ && unchanged() && disk_.renew_time_stamp(target_) == 0) {
    if (auto removal = drop_temporary()) add_failure(std::move(*removal));
    return take_failure();
  }
  if (!failed_ && disk_.rename(temporary_, target_) != 0) fail("create", errno);
  if (failed_) {
    if (auto removal = drop_temporary()) add_failure(std::move(*removal));
  } else {
    unregister_temporary(slot_);
    slot_ = -1;
    temporary_.clear();
  }
  return take_failure();
}

std::optional<Error> OutputFile::discard() {
  // The content is dropped anyway, so how the close goes does not matter.
  creation_waits_ = false;
  close_descriptor();
  return drop_temporary();
}

std::optional<Error> OutputFile::drop_temporary() {
  if (temporary_.empty()) return std::nullopt;
  std::optional<Error> removal;
  if (disk_.remove(temporary_) != 0 && errno != ENOENT) {
    removal = system_error("remove", temporary_, errno);
  }
  unregister_temporary(slot_);
  slot_ = -1;
  temporary_.clear();
  return removal;
}

}  // namespace stationdim
