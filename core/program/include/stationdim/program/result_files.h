// A result file, written to a temporary file beside it and renamed over its
// name only once it is written, flushed and closed in full, so that a result
// is always this run's complete file or the earlier one, untouched. A result
// whose bytes are those of the earlier file leaves that file in place, with
// its time stamp renewed, as if it had been written again: while the bytes
// are the same so far, and its folder may be written, the temporary file is
// not yet made, so that an unchanged result makes none at all. A run
// ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE removes its temporary files and
// then ends as that signal ends a program. A result name that is a symbolic
// link to a regular file (or to nothing yet) has its target replaced the same
// way, beside the target; one that leads to a device or a pipe (/dev/null,
// say) is written straight into it. Every failure to create, write or close a
// result file is returned once, as "cannot VERB FILE: REASON", by the call in
// which it happens, for the program to report; the writes after it are
// dropped, so that the run can go on and the console still show every result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "stationdim/error.h"
#include "stationdim/program/disk.h"

namespace stationdim {

class OutputFile {
 public:
  // Creates the file, or the temporary file beside it; its file operations
  // go through `disk`, the system's unless a test says. A failure to create
  // it is returned by creation_failure().
  explicit OutputFile(std::string name, Disk& disk = system_disk());
  ~OutputFile();

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& name() const { return name_; }
  [[nodiscard]] std::optional<Error> creation_failure();
  // What is written after a failure is dropped.
  [[nodiscard]] std::optional<Error> write(std::string_view text);
  // Puts the file in place once all of it was created, written and closed;
  // otherwise drops it. The failure not yet returned, if any.
  [[nodiscard]] std::optional<Error> close();
  // Drops what was written: the earlier file stays as it was. A file that
  // goes without close() is dropped too, without a word. An error when the
  // temporary file cannot be removed.
  [[nodiscard]] std::optional<Error> discard();

 private:
  void open_in_place(const std::string& path);
  void open_beside(const std::string& target);
  bool may_create_beside(const std::string& target);
  void read_earlier(const std::string& target, std::uintmax_t size);
  bool unchanged() const;
  void stop_before_placing();
  void compare_with_earlier(std::string_view text);
  void flush();
  void close_descriptor();
  void fail(std::string_view verb, int reason);
  std::optional<Error> drop_temporary();
  void add_failure(Error removal);
  std::optional<Error> take_failure();

  std::string name_;
  Disk& disk_;
  int descriptor_ = -1;
  std::string buffer_;     // written, not yet on the disk
  std::string target_;     // what the temporary file replaces; empty when written in place
  std::string temporary_;  // empty when written in place
  int slot_ = -1;          // in the table the signal handler cleans up
  bool failed_ = false;
  std::optional<Error> unreturned_;  // the failure, until a call returns it
  // The earlier file's bytes, while what is written is the same so far and
  // the earlier file is small enough to compare.
  std::string earlier_;
  std::uintmax_t written_ = 0;
  bool same_as_earlier_ = false;
  // The temporary file beside `target_` is made once the bytes differ from
  // the earlier file's, or at close() where they do not stay in place.
  bool creation_waits_ = false;
};

}  // namespace stationdim
