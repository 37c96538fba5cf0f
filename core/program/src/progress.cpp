/*
 * Draws a status line with the count, the name just done, the time elapsed and an estimate of the
 * time left. station_done makes a file name from an index and hands it to done, which limits how
 * often the line is redrawn. The destructor wipes the line if it was ever drawn.
 */
#include "stationdim/program/progress.h"

#include <unistd.h>

#include <cstdio>

namespace stationdim {

// Hours appear only from 3600 seconds on: 3725 gives 1:02:05, and 125 gives 2:05.
std::string clock_text(std::chrono::seconds time) {
  const long total = static_cast<long>(time.count());
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

RunProgress::RunProgress(Console& console, std::span<const StationEntry> stations,
                         std::string_view suffix, bool wanted)
    : console_(console),
      stations_(stations),
      suffix_(suffix),
      total_(stations.size()),
      enabled_(wanted && ::isatty(STDERR_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 0),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

// stations_ stays empty here, so progress made this way is counted with done; station_done would
// index an empty span.
RunProgress::RunProgress(Console& console, std::size_t total, std::string_view things, bool wanted)
    : RunProgress(console, std::span<const StationEntry>{}, std::string_view{}, wanted) {
  total_ = total;
  things_ = std::string(things);
}

RunProgress::~RunProgress() {
  if (shown_) console_.clear_status();
}

void RunProgress::station_done(std::size_t index) {
  if (!enabled_) return;
  done(index, station_file_name(stations_[index].number, suffix_));
}

void RunProgress::done(std::size_t index, std::string_view name) {
  if (!enabled_) return;
  using namespace std::chrono;
  const auto now = steady_clock::now();
  const std::size_t done = index + 1;
  // The first station, then at most ten times a second.
  if (shown_ && now - last_ < milliseconds(100)) return;
  last_ = now;
  shown_ = true;
  const auto elapsed = duration_cast<seconds>(now - start_);
  // The mean time per item so far: 10 of 40 done in 5 s is 0.5 s each, so about 15 s are left. The
  // index must stay below total_, or the subtraction wraps.
  const double rate = duration<double>(now - start_).count() / static_cast<double>(done);
  const auto left = seconds(static_cast<long>(rate * static_cast<double>(total_ - done)));
  console_.show_status(console_.program() + ": " + std::to_string(done) + " of " +
                       std::to_string(total_) + " " + things_ + ", " + std::string(name) + ", " +
                       clock_text(elapsed) + " elapsed, about " + clock_text(left) + " left");
}

}  // namespace stationdim
