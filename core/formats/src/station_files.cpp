#include "stationdim/formats/station_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "stationdim/formats/ecad.h"
#include "stationdim/formats/ghcnd.h"
#include "stationdim/formats/gsod.h"

namespace stationdim {
namespace {

struct FormatName {
  std::string_view name;
  StationFormat format;
};

constexpr FormatName FormatNames[] = {{"ghcnd", StationFormat::Ghcnd},
                                      {"ghcnd-csv", StationFormat::GhcndCsv},
                                      {"ecad", StationFormat::Ecad},
                                      {"gsod", StationFormat::Gsod},
                                      {"csv", StationFormat::Csv}};

std::string file_stem(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

std::optional<StationFormat> station_format(std::string_view name) {
  for (const FormatName& known : FormatNames) {
    if (known.name == name) return known.format;
  }
  return std::nullopt;
}

bool stations_end_with_their_file(StationFormat format) {
  return format != StationFormat::Gsod && format != StationFormat::Csv;
}

std::optional<std::string> request_problem(const FormatRequest& request) {
  switch (request.format) {
    case StationFormat::Ghcnd:
    case StationFormat::GhcndCsv:
      if (request.element.empty()) return "--element=NAME is needed (TMAX, TMIN, PRCP...)";
      break;
    case StationFormat::Gsod:
      if (request.element.empty()) return "--element=NAME is needed (TEMP, MAX, MIN, PRCP...)";
      break;
    case StationFormat::Csv:
      if (request.csv.date_column.empty() || request.csv.value_column.empty()) {
        return "--date=COLUMN and --value=COLUMN are needed";
      }
      break;
    case StationFormat::Ecad:
      break;
  }
  return std::nullopt;
}

std::size_t longest_line(StationFormat format) {
  switch (format) {
    case StationFormat::Ghcnd:
      return 1024;  // a .dly line has 269 characters
    case StationFormat::GhcndCsv:
    case StationFormat::Ecad:
      return 4096;  // a day a line, a few fields
    case StationFormat::Gsod:
    case StationFormat::Csv:
      return 1 << 20;  // a day a line, any columns
  }
  return 0;
}

namespace {

// Where a line longer than `longest` begins in text[0 .. filled), looking
// from `from` on; `line_start` and `lines` carry the last line's start and
// the lines before it from one call to the next.
bool line_too_long(const std::string& text, std::size_t from, std::size_t filled,
                   std::size_t longest, std::size_t& line_start, long& lines) {
  for (std::size_t at = from; at < filled;) {
    const void* found = std::memchr(text.data() + at, '\n', filled - at);
    if (found == nullptr) break;
    const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    if (end - line_start > longest) return true;
    line_start = end + 1;
    ++lines;
    at = end + 1;
  }
  return filled - line_start > longest;
}

}  // namespace

std::optional<Error> read_whole_file(const std::string& path, std::string& text,
                                     std::size_t longest) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return system_error("open", path, errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const bool folder = S_ISDIR(status.st_mode);
    ::close(fd);
    // As the other programs say of a pipe or a device.
    if (!folder) return Error{"", 0, "cannot read " + path + ": not a regular file"};
    return system_error("read", path, EISDIR);
  }
  // A byte more than the file holds, so that the read that finds its end
  // does not grow the text, which would double its room. With a longest
  // line, the room grows as the lines come, so that a line too long stops
  // the read before the rest of it is held.
  constexpr std::size_t Block = 1 << 20;
  const auto size = static_cast<std::size_t>(status.st_size);
  // Room reserved is not held until it is filled.
  text.reserve(size + 1);
  text.resize(longest == 0 ? size + 1 : std::min(size + 1, Block));
  std::size_t filled = 0, line_start = 0;
  long lines = 0;
  for (;;) {
    if (filled == text.size()) {
      const std::size_t wanted = std::max(size + 1, filled + 65536);
      text.resize(longest == 0 ? wanted : std::min(wanted, filled + Block));
    }
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int reason = errno;
      ::close(fd);
      return system_error("read", path, reason);
    }
    if (got == 0) break;
    const std::size_t from = filled;
    filled += static_cast<std::size_t>(got);
    if (longest != 0 && line_too_long(text, from, filled, longest, line_start, lines)) {
      ::close(fd);
      text.clear();
      text.shrink_to_fit();
      return Error{path, lines + 1,
                   "line longer than " + std::to_string(longest) +
                       " bytes: no line of this format is as long"};
    }
  }
  text.resize(filled);
  if (::close(fd) != 0) return system_error("read", path, errno);
  return std::nullopt;
}

std::optional<Error> read_station_file(const FormatRequest& request, const std::string& path,
                                       FileStations& stations) {
  std::string text;
  if (auto error = read_whole_file(path, text, longest_line(request.format))) return error;
  // A byte-order mark that an editor put before the first line is no text.
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(ByteOrderMark)) text.erase(0, ByteOrderMark.size());
  // The archives name their elements in capitals; a name in any case is one.
  std::string element = request.element;
  for (char& c : element) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  switch (request.format) {
    case StationFormat::Ghcnd:
      return read_ghcnd_dly(text, path, element, stations);
    case StationFormat::GhcndCsv:
      return read_ghcnd_csv(text, path, element, stations);
    case StationFormat::Ecad:
      return read_ecad(text, path, {element, request.keep_suspect}, stations);
    case StationFormat::Gsod:
      return read_gsod(text, path, element, stations);
    case StationFormat::Csv: {
      DatedCsvRequest csv = request.csv;
      if (csv.default_id.empty()) csv.default_id = file_stem(path);
      return read_dated_csv(text, path, csv, stations);
    }
  }
  return std::nullopt;
}

}  // namespace stationdim
