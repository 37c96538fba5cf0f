// The files a program reads: only regular files, so that a folder, a pipe or
// a device is an error at once, never a wait; the station files and lists
// of outside formats, read whole; and what the program asks of
// other files it finds (whether anything stands at a name, which of two was
// changed first). Everything goes through a Disk.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "stationdim/error.h"
#include "stationdim/formats/station_files.h"
#include "stationdim/program/disk.h"

namespace stationdim {

class InputFile {
 public:
  explicit InputFile(Disk& disk = system_disk()) : disk_(&disk) {}
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile();

  // Opens the regular file `name` for reading: "cannot open NAME: REASON"
  // when it does not open, "cannot read NAME: REASON" when it is no regular
  // file.
  std::optional<Error> open(const std::string& name);
  std::FILE* get() const { return file_; }
  Disk& disk() const { return *disk_; }
  void close();

 private:
  Disk* disk_;
  std::FILE* file_ = nullptr;
};

// The text of the regular file at `path`, whole: "cannot open PATH: REASON",
// "cannot read PATH: REASON" where it cannot be had. With `longest_line`, a
// line longer than that many bytes is an error naming its line as soon as
// it is read, so that such a line costs no more memory than that.
std::optional<Error> read_whole_file(Disk& disk, const std::string& path, std::string& text,
                                     std::size_t longest_line = 0);

// The stations of the station file at `path`, read whole through `disk`
// (no line longer than its format has) in the format `request` names.
std::optional<Error> read_station_file(Disk& disk, const FormatRequest& request,
                                       const std::string& path, FileStations& stations);

// The metadata by id of an outside station list, read whole through `disk`:
// ECA&D's stations.txt with `ecad`, else GHCN-Daily's ghcnd-stations.txt.
std::optional<Error> read_outside_stations(Disk& disk, bool ecad, const std::string& path,
                                           std::map<std::string, StationMetadata>& stations);

// True when nothing at all stands at `name`, not even a dangling link.
bool nothing_at(const std::string& name, Disk& disk = system_disk());

// True when both files are there and `name` was last changed before `other`.
bool changed_before(const std::string& name, const std::string& other, Disk& disk = system_disk());

}  // namespace stationdim
