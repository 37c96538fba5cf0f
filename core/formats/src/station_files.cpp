#include "stationdim/formats/station_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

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

std::optional<Error> read_whole_file(const std::string& path, std::string& text) {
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
  // does not grow the text, which would double its room.
  text.resize(static_cast<std::size_t>(status.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) text.resize(text.size() + 65536);
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int reason = errno;
      ::close(fd);
      return system_error("read", path, reason);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  if (::close(fd) != 0) return system_error("read", path, errno);
  return std::nullopt;
}

std::optional<Error> read_station_file(const FormatRequest& request, const std::string& path,
                                       FileStations& stations) {
  std::string text;
  if (auto error = read_whole_file(path, text)) return error;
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
