// What a program says and writes: progress and results on standard output,
// diagnostics on standard error, result files created afresh.
//
// Every failure to create, write or close is reported once per file, as
// "program: cannot VERB FILE: REASON", and makes the exit status 1; the run
// goes on, so the console still shows every result.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "stationdim/error.h"

namespace stationdim {

class Console {
 public:
  explicit Console(std::string program, std::FILE* out = stdout, std::FILE* err = stderr);

  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  const std::string& program() const { return program_; }

  // Standard output.
  void print(std::string_view text);
  // "program: file:line: message" on standard error; the exit status becomes 1.
  void error(const Error& error);
  // "program: file: warning: message" on standard error; the exit status stays.
  void warning(const Error& warning);

  // A line of its own on standard error, such as a hint after a usage error.
  void hint(std::string_view line);

  // Flushes standard output and reports a failed write; call once at the end.
  void finish();
  // 0 when nothing went wrong, 1 when an error was reported.
  int exit_status() const { return failed_ ? 1 : 0; }

 private:
  void flush_output();
  // Reported once: later output is dropped.
  void output_failed(int reason);
  void report(std::string_view text);
  void write_error_line(std::string line);

  std::string program_;
  std::FILE* out_;
  std::FILE* err_;
  bool failed_ = false;
  bool output_failed_ = false;
};

// A result file, created afresh when constructed (emptied if it exists).
class OutputFile {
 public:
  OutputFile(std::string name, Console& console);
  ~OutputFile();

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& name() const { return name_; }
  void write(std::string_view text);
  // Closes the file; true when all of it was created, written and closed.
  bool close();
  // Closes and deletes the file, whose content can no longer be trusted.
  void discard();

 private:
  void fail(std::string_view verb, int reason);

  std::string name_;
  Console& console_;
  std::FILE* file_ = nullptr;
  bool created_ = false;
  bool failed_ = false;
};

}  // namespace stationdim
