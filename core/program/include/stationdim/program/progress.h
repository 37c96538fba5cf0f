// The progress of a run over the station list, on a terminal: when standard
// error is a terminal and standard output is not (on a terminal, the console
// lines show the way already), one line on standard error, rewritten in place
// at most ten times a second and cleared at the end: the stations done of
// all, the station file handled last, the time elapsed and an estimate of
// the time left. Nothing otherwise, and nothing with --no-progress.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "stationdim/program/console.h"
#include "stationdim/station_list.h"

namespace stationdim {

class RunProgress {
 public:
  // `suffix` names the station files ("v4.m02", say); `wanted` is false
  // under --no-progress.
  RunProgress(Console& console, std::span<const StationEntry> stations, std::string_view suffix,
              bool wanted);
  // The progress over `total` things of another kind ("files", say), each
  // named as it is done.
  RunProgress(Console& console, std::size_t total, std::string_view things, bool wanted);
  ~RunProgress();
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;

  // Station `index` (from 0) has taken its turn.
  void station_done(std::size_t index);
  // Thing `index` (from 0), called `name`, is done.
  void done(std::size_t index, std::string_view name);

 private:
  Console& console_;
  std::span<const StationEntry> stations_;
  std::string suffix_;
  std::size_t total_ = 0;
  std::string things_ = "stations";
  bool shown_ = false;
  bool enabled_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

// "m:ss", or "h:mm:ss" from an hour on.
std::string clock_text(std::chrono::seconds time);

}  // namespace stationdim
