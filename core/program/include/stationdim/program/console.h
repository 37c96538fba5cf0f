// What a program says: progress and results on standard output, diagnostics
// on standard error, and the exit status that follows from them.
//
// An error is reported as "program: file:line: message" and makes the exit
// status 1; a failure to write standard output is reported once, as
// "program: cannot write standard output: REASON", and later output dropped.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/error.h"

namespace stationdim {

class Console {
 public:
  explicit Console(std::string program, std::FILE* out = stdout, std::FILE* err = stderr);

  // A console that keeps what is said, for a station handled on a worker
  // thread, until replay shows it on another console in its turn.
  static Console recording(std::string program);
  void replay(Console& target);

  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  const std::string& program() const { return program_; }

  // Standard output.
  void print(std::string_view text);
  // "program: file:line: message" on standard error; the exit status becomes 1.
  void error(const Error& error);
  // The error of an operation that may have failed, if it did.
  void report(const std::optional<Error>& failure) {
    if (failure) error(*failure);
  }
  // "program: file: warning: message" on standard error; the exit status stays.
  void warning(const Error& warning);
  // Each of `warnings` in turn.
  void warnings(std::span<const Error> warnings);

  // A line of its own on standard error, such as a hint after a usage error.
  void hint(std::string_view line);

  // A status line on standard error, a terminal, rewritten in place; any
  // other line on standard error clears it first.
  void show_status(std::string_view line);
  void clear_status();

  // Flushes standard output and reports a failed write; call once at the end.
  void finish();
  // 0 when nothing went wrong, 1 when an error was reported.
  int exit_status() const { return failed_ ? 1 : 0; }

  // The errors and warnings reported so far (a recording console counts its
  // own, and hands them on when replayed).
  int errors() const { return errors_; }
  int warning_count() const { return warnings_; }
  // A station (or file) of the run that had `errors` errors, for the
  // end-of-run line.
  void count_failed_station(int errors) {
    ++failed_stations_;
    errors_in_stations_ += errors;
  }
  // After a run that had any error or warning, its last line on standard
  // error: "program: S stations, F failed, W warnings", and ", E errors"
  // where errors outside the stations (a result file, standard output, the
  // folder) made the run fail too, so that exit status 1 always has a
  // counted cause. An import counts files: "program: N files, F failed, W
  // warnings".
  void summarise_run(std::size_t stations, std::string_view thing = "station",
                     std::string_view things = "stations");

 private:
  void flush_output();
  // Reported once: later output is dropped.
  void output_failed(int reason);
  void report(std::string_view text);
  void write_error_line(std::string line);

  struct RecordingTag {};
  Console(std::string program, RecordingTag);

  // What a recording console was told: output text, or a line of standard
  // error and whether it reported an error.
  struct Said {
    bool standard_error = false;
    bool error = false;
    std::string text;
    bool warning = false;
  };

  std::string program_;
  std::FILE* out_;
  std::FILE* err_;
  bool failed_ = false;
  bool output_failed_ = false;
  bool recording_ = false;
  bool status_shown_ = false;
  int errors_ = 0;
  int warnings_ = 0;
  int failed_stations_ = 0;
  int errors_in_stations_ = 0;
  std::vector<Said> said_;
};

}  // namespace stationdim
