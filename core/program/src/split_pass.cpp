#include "stationdim/program/split_pass.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "stationdim/program/station_runner.h"
#include "stationdim/token_reader.h"

namespace stationdim {
namespace {

// The first byte after the first line feed in [from, to) of the file; none
// where there is no line feed there, or the file cannot be read.
std::optional<std::uintmax_t> after_line_feed(int descriptor, std::uintmax_t from,
                                              std::uintmax_t to) {
  char window[4096];
  while (from < to) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof window, to - from));
    const ssize_t got = ::pread(descriptor, window, wanted, static_cast<off_t>(from));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    if (const void* feed = std::memchr(window, '\n', static_cast<std::size_t>(got))) {
      return from + static_cast<std::uintmax_t>(static_cast<const char*>(feed) - window) + 1;
    }
    from += static_cast<std::uintmax_t>(got);
  }
  return std::nullopt;
}

// Where the stretches start: at the first line start from each even share
// of the file on, but the first, which starts at 0. A share without a line
// start belongs to the stretch before.
std::vector<std::uintmax_t> stretch_starts(int descriptor, std::uintmax_t size, unsigned pieces) {
  std::vector<std::uintmax_t> starts{0};
  const std::uintmax_t share = size / pieces;
  if (share == 0) return starts;
  for (unsigned i = 1; i < pieces; ++i) {
    const std::uintmax_t to = i + 1 < pieces ? share * (i + 1) : size;
    // A line starts at the share itself when the byte before is a line feed.
    const auto cut = after_line_feed(descriptor, std::max(share * i - 1, starts.back()), to);
    if (cut && *cut < size) starts.push_back(*cut);
  }
  return starts;
}

struct Stretch {
  std::uintmax_t from = 0, to = 0;
  std::vector<YearRun> runs;
  KeptRecords kept;
  bool sound = false;
};

// One stretch's first pass; sound when there is nothing to say about it.
void scan_stretch(int descriptor, const std::string& name, Stretch& stretch) noexcept {
  try {
    TokenReader reader(descriptor, stretch.from, stretch.to - stretch.from, name);
    std::vector<Error> warnings;
    const std::optional<Error> error =
        scan_year_runs(reader, stretch.runs, warnings, &stretch.kept);
    stretch.sound = !error && warnings.empty() && !reader.ended_at_byte_1a();
  } catch (...) {
    // Out of memory, say: the read in one thread meets it again and says so.
    stretch.sound = false;
  }
}

std::optional<std::uintmax_t> size_of(Disk& disk, int descriptor) {
  struct stat status {};
  if (disk.fstat(descriptor, status) != 0) return std::nullopt;
  return static_cast<std::uintmax_t>(status.st_size);
}

}  // namespace

// A thread reads this many stretches on average: a thread that runs slower
// than the others (on a shared processor, say) then reads fewer of them.
constexpr unsigned StretchesAThread = 4;

bool split_year_runs(Disk& disk, int descriptor, std::uintmax_t size, const std::string& name,
                     unsigned threads, std::vector<YearRun>& runs, KeptRecords& kept) {
  const std::vector<std::uintmax_t> starts =
      stretch_starts(descriptor, size, threads * StretchesAThread);
  if (starts.size() < 2) return false;
  std::vector<Stretch> stretches(starts.size());
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    Stretch& stretch = stretches[i];
    stretch.from = starts[i];
    stretch.to = i + 1 < starts.size() ? starts[i + 1] : size;
    stretch.kept.value_position = kept.value_position;
    stretch.kept.dates = kept.dates;
    stretch.kept.compact = kept.compact;
    // A share of the budget as the stretch's share of the file.
    stretch.kept.budget = static_cast<std::size_t>(static_cast<double>(kept.budget) *
                                                   static_cast<double>(stretch.to - stretch.from) /
                                                   static_cast<double>(size));
    // Address room only, as the caller's: a page holds memory once written.
    // The first stretch keeps its values in the caller's room, made for the
    // whole file, where the others' join them.
    if (i == 0 || !kept.compact) continue;
    stretch.kept.compact_values.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(
        (stretch.to - stretch.from) / SmallestRecord + 1, stretch.kept.budget / 4)));
  }
  stretches.front().kept.compact_values = std::move(kept.compact_values);
  stretches.front().kept.values = std::move(kept.values);
  std::atomic<std::size_t> next{0};
  run_at_once(static_cast<unsigned>(std::min<std::size_t>(threads, stretches.size())),
              [&](unsigned) {
                for (std::size_t i = next++; i < stretches.size(); i = next++) {
                  scan_stretch(descriptor, name, stretches[i]);
                }
              });
  bool sound = size_of(disk, descriptor) == size;
  bool abandoned = false;
  for (const Stretch& stretch : stretches) {
    sound = sound && stretch.sound;
    abandoned = abandoned || stretch.kept.abandoned;
  }
  runs = std::move(stretches.front().runs);
  kept.compact_values = std::move(stretches.front().kept.compact_values);
  kept.values = std::move(stretches.front().kept.values);
  kept.record_dates = std::move(stretches.front().kept.record_dates);
  for (std::size_t i = 1; sound && i < stretches.size(); ++i) {
    sound = join_year_runs(runs, stretches[i].runs);
    append_kept(kept, std::move(stretches[i].kept));
  }
  if (!sound) {
    runs.clear();
    kept.compact_values.clear();
    kept.values.clear();
    kept.record_dates.clear();
  } else if (abandoned) {
    // The runs stand; the values are read again, as one read that gives
    // them up has them.
    kept.compact_values = CompactValues{};
    kept.abandoned = true;
  }
  return sound;
}

}  // namespace stationdim
