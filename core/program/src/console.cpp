#include "stationdim/program/console.h"

#include <cerrno>
#include <cstdio>

#include "stationdim/program/signals.h"

namespace stationdim {

Console::Console(std::string program, std::FILE* out, std::FILE* err)
    : program_(std::move(program)), out_(out), err_(err) {}

Console::Console(std::string program, RecordingTag)
    : program_(std::move(program)), out_(nullptr), err_(nullptr), recording_(true) {}

Console Console::recording(std::string program) {
  return Console(std::move(program), RecordingTag{});
}

void Console::replay(Console& target) {
  for (const Said& said : said_) {
    if (!said.standard_error) {
      target.print(said.text);
      continue;
    }
    if (said.error) {
      target.failed_ = true;
      ++target.errors_;
    }
    if (said.warning) ++target.warnings_;
    target.write_error_line(said.text);
  }
  said_.clear();
  // Handed on: the console starts afresh for the next station.
  errors_ = warnings_ = 0;
  failed_ = false;
}

void Console::print(std::string_view text) {
  if (recording_) {
    if (said_.empty() || said_.back().standard_error) said_.push_back({});
    said_.back().text += text;
    return;
  }
  hold_if_run_is_ending();
  if (output_failed_) return;
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) output_failed(errno);
}

void Console::flush_output() {
  if (output_failed_) return;
  if (std::fflush(out_) != 0) output_failed(errno);
}

void Console::output_failed(int reason) {
  end_run_if_broken_pipe(reason);
  output_failed_ = true;
  // An error of the run, but no station's: it makes the exit status 1 and is
  // left out of the count of errors that tells failed stations.
  failed_ = true;
  report(describe(system_error("write", "standard output", reason)));
}

void Console::write_error_line(std::string line) {
  if (recording_) {
    said_.push_back({true, false, std::move(line)});
    return;
  }
  hold_if_run_is_ending();
  clear_status();
  // Standard output first, so that a terminal shows both streams in order.
  flush_output();
  line += '\n';
  // Standard error is the last resort: a failure there has nowhere to go,
  // but a closed pipe ends the run, as it would have by its signal.
  if (std::fwrite(line.data(), 1, line.size(), err_) != line.size() || std::fflush(err_) != 0) {
    end_run_if_broken_pipe(errno);
  }
}

void Console::report(std::string_view text) {
  write_error_line(program_ + ": " + std::string(text));
}

void Console::hint(std::string_view line) { write_error_line(std::string(line)); }

void Console::error(const Error& error) {
  failed_ = true;
  ++errors_;
  report(describe(error));
  if (recording_) said_.back().error = true;
}

void Console::warning(const Error& warning) {
  Error marked = warning;
  marked.message = "warning: " + warning.message;
  ++warnings_;
  report(describe(marked));
  if (recording_) said_.back().warning = true;
}

void Console::summarise_run(std::size_t stations, std::string_view thing, std::string_view things) {
  if (errors_ == 0 && warnings_ == 0 && !output_failed_) return;
  auto counted = [](std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + ' ' + std::string(n == 1 ? one : many);
  };
  // Standard output's failure is an error of the run that no count holds.
  const int outside = errors_ - errors_in_stations_ + (output_failed_ ? 1 : 0);
  report(counted(stations, thing, things) + ", " +
         counted(static_cast<std::size_t>(failed_stations_), "failed", "failed") + ", " +
         counted(static_cast<std::size_t>(warnings_), "warning", "warnings") +
         (outside > 0 ? ", " + counted(static_cast<std::size_t>(outside), "error", "errors") : ""));
}

void Console::warnings(std::span<const Error> warnings) {
  for (const Error& each : warnings) warning(each);
}

void Console::show_status(std::string_view line) {
  if (recording_) return;
  std::string text = "\r";
  text += line;
  text += "\x1b[K";  // the rest of an earlier, longer line
  (void)std::fwrite(text.data(), 1, text.size(), err_);
  (void)std::fflush(err_);
  status_shown_ = true;
  note_status_line(true);
}

void Console::clear_status() {
  if (!status_shown_) return;
  status_shown_ = false;
  (void)std::fputs("\r\x1b[K", err_);
  (void)std::fflush(err_);
  note_status_line(false);
}

void Console::finish() { flush_output(); }

}  // namespace stationdim
