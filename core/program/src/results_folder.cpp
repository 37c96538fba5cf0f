#include "stationdim/program/results_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "stationdim/program/signals.h"

namespace stationdim {
namespace {

// The umask, read once: reading it means setting it for a moment.
mode_t creation_mask() {
  static const mode_t mask = [] {
    const mode_t current = ::umask(0);
    ::umask(current);
    return current;
  }();
  return mask;
}

}  // namespace

mode_t new_file_mode() { return static_cast<mode_t>(0666 & ~creation_mask()); }

mode_t new_folder_mode() { return static_cast<mode_t>(0777 & ~creation_mask()); }

std::string final_target(const std::string& name, Disk& disk) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    std::string next;
    if (disk.readlink(path, next) != 0 || next.empty()) return path;
    const std::size_t slash = path.rfind('/');
    if (next.front() != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = next;
  }
  return path;
}

std::string result_path(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

std::optional<Error> lock_results_folder(const std::string& folder, Disk& disk) {
  const std::string name = folder.empty() ? "." : folder;
  const int descriptor = disk.open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (descriptor < 0) {
    if (folder.empty()) return std::nullopt;
    return system_error("open results folder", folder, errno);
  }
  // The descriptor stays open, and the lock held, until the program ends.
  if (disk.lock(descriptor) == 0 || errno != EWOULDBLOCK) return std::nullopt;
  std::string shown;
  if (disk.real_path(name, shown) != 0) shown = name;
  (void)disk.close(descriptor);
  return Error{shown, 0, "another run is writing its results in this folder"};
}

void remove_temporary_files_on_signals() {
  // Read once now, before any thread: reading the umask changes it briefly.
  (void)new_file_mode();
  watch_signals();
}

}  // namespace stationdim
