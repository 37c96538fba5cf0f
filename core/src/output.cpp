#include "stationdim/output.h"

#include <cerrno>
#include <cstdio>

namespace stationdim {

Console::Console(std::string program, std::FILE* out, std::FILE* err)
    : program_(std::move(program)), out_(out), err_(err) {}

void Console::print(std::string_view text) {
  if (output_failed_) return;
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) output_failed(errno);
}

void Console::flush_output() {
  if (output_failed_) return;
  if (std::fflush(out_) != 0) output_failed(errno);
}

void Console::output_failed(int reason) {
  output_failed_ = true;
  error(system_error("write", "standard output", reason));
}

void Console::write_error_line(std::string line) {
  // Standard output first, so that a terminal shows both streams in order.
  flush_output();
  line += '\n';
  // Standard error is the last resort: a failure there has nowhere to go.
  (void)std::fwrite(line.data(), 1, line.size(), err_);
  (void)std::fflush(err_);
}

void Console::report(std::string_view text) {
  write_error_line(program_ + ": " + std::string(text));
}

void Console::hint(std::string_view line) { write_error_line(std::string(line)); }

void Console::error(const Error& error) {
  failed_ = true;
  report(describe(error));
}

void Console::warning(const Error& warning) {
  Error marked = warning;
  marked.message = "warning: " + warning.message;
  report(describe(marked));
}

void Console::finish() { flush_output(); }

OutputFile::OutputFile(std::string name, Console& console)
    : name_(std::move(name)), console_(console) {
  file_ = std::fopen(name_.c_str(), "w");
  if (file_ == nullptr) fail("create", errno);
  created_ = file_ != nullptr;
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) close();
}

void OutputFile::fail(std::string_view verb, int reason) {
  if (failed_) return;
  failed_ = true;
  console_.error(system_error(verb, name_, reason));
}

void OutputFile::write(std::string_view text) {
  if (file_ == nullptr || failed_) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail("write", errno);
}

bool OutputFile::close() {
  if (file_ == nullptr) return !failed_;
  // What is still buffered is written first, so that a full disk shows as such.
  if (!failed_ && std::fflush(file_) != 0) fail("write", errno);
  if (std::fclose(file_) != 0) fail("close", errno);
  file_ = nullptr;
  return !failed_;
}

void OutputFile::discard() {
  // The content is dropped anyway, so how the close goes does not matter.
  if (file_ != nullptr) (void)std::fclose(file_);
  file_ = nullptr;
  // Only what this run created is removed; a file it could not create stays.
  if (created_ && std::remove(name_.c_str()) != 0) {
    int reason = errno;
    failed_ = true;
    console_.error(system_error("remove", name_, reason));
  }
  created_ = false;
}

}  // namespace stationdim
