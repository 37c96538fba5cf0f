// The files a program opens: input files to read, closed when they go, and
// result files, created afresh (emptied if they exist).
//
// A result file reports every failure to create, write, close or remove it
// once, as "program: cannot VERB FILE: REASON", which makes the exit status 1;
// the run goes on, so the console still shows every result.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "stationdim/error.h"
#include "stationdim/program/console.h"

namespace stationdim {

class InputFile {
 public:
  InputFile() = default;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile();

  // Opens `name` for reading: "cannot open NAME: REASON" when it does not.
  std::optional<Error> open(const std::string& name);
  std::FILE* get() const { return file_; }
  void close();

 private:
  std::FILE* file_ = nullptr;
};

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
