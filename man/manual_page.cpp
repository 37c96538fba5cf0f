// manual_page: writes a program's manual page from its template, with the
// line "@OPTIONS@" replaced by the OPTIONS section its options table makes.
//
//   manual_page PROGRAM TEMPLATE OUTPUT
#include <cstdio>
#include <string>
#include <string_view>

#include "stationdim/program/manual.h"

namespace {

// The newline is part of the marker, so replacing it takes out the whole line; a last line without
// a newline is not found.
constexpr std::string_view Marker = "@OPTIONS@\n";

bool read_all(const char* name, std::string& text) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  char piece[4096];
  // fread gives 0 both at the end and on an error; ferror tells them apart, and has to be asked
  // before fclose.
  for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;)
    text.append(piece, got);
  const bool read = std::ferror(file) == 0;
  return std::fclose(file) == 0 && read;
}

bool write_all(const char* name, std::string_view text) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose flushes what is still buffered, so a full disk may show only here.
  return std::fclose(file) == 0 && written;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "manual_page: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: manual_page PROGRAM TEMPLATE OUTPUT");
  const std::string_view program = argv[1];
  const stationdim::ProgramManual* manual = nullptr;
  for (const stationdim::ProgramManual& each : stationdim::program_manuals()) {
    if (each.name == program) manual = &each;
  }
  if (manual == nullptr) return fail("no program " + std::string(program));
  std::string page;
  if (!read_all(argv[2], page)) return fail(std::string("cannot read ") + argv[2]);
  const std::size_t marker = page.find(Marker);
  // Only the first occurrence is looked at: "see @OPTIONS@" ahead of the proper line fails the
  // run. At position 0 there is no character before it to check.
  if (marker == std::string::npos || (marker > 0 && page[marker - 1] != '\n')) {
    // The 9 characters of the marker without its newline.
    return fail(std::string(argv[2]) + ": no line " + std::string(Marker.substr(0, 9)));
  }
  // The page is complete before the output is opened, so the failures above leave an existing
  // output file untouched.
  page.replace(marker, Marker.size(), stationdim::manual_options(*manual));
  if (!write_all(argv[3], page)) return fail(std::string("cannot write ") + argv[3]);
  return 0;
}
