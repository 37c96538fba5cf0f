#include "stationdim/program/files.h"

#include <cerrno>

namespace stationdim {

InputFile::InputFile(InputFile&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    file_ = other.file_;
    other.file_ = nullptr;
  }
  return *this;
}

InputFile::~InputFile() { close(); }

std::optional<Error> InputFile::open(const std::string& name) {
  close();
  file_ = std::fopen(name.c_str(), "rb");
  if (file_ == nullptr) return system_error("open", name, errno);
  // The token reader has a large buffer of its own; should this fail, the
  // file is merely buffered twice.
  (void)std::setvbuf(file_, nullptr, _IONBF, 0);
  return std::nullopt;
}

void InputFile::close() {
  // Closing a file that was only read loses nothing, so its result is moot.
  if (file_ != nullptr) (void)std::fclose(file_);
  file_ = nullptr;
}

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
