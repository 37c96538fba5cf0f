#include "stationdim/program/signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace stationdim {
namespace {

constexpr int RunSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The run signals the program watches: those it was not started ignoring.
// Written once, before the signal thread starts.
sigset_t watched;

// How the run ends: by a signal, or by finishing, whichever comes first.
enum RunState : int { Running, Ending, Finishing };
std::atomic<int> state{Running};
// The threads between deciding to make a temporary file and having made and
// registered it.
std::atomic<int> creating{0};
// This thread's share of `creating`, given back before it holds or ends the
// run: a thread that held inside a creation would keep the run from ending.
thread_local int creating_here = 0;

void give_back_creations() {
  if (creating_here == 0) return;
  creating.fetch_sub(creating_here);
  creating_here = 0;
}

// The registered temporary files: a path each, which stays put while it is
// registered. Enough for the files of a run at the most jobs: a per-year
// file for each station in flight (two a worker), a summary and a curve file.
std::array<std::atomic<const char*>, 2 * 1024 + 8> temporaries{};

// A folder of temporary files, such as an archive being made.
std::atomic<const char*> temporary_folder{nullptr};

void remove_folder(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    if (DIR* folder = ::fdopendir(fd)) {
      while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") (void)::unlinkat(fd, entry->d_name, 0);
      }
      ::closedir(folder);
    } else {
      ::close(fd);
    }
  }
  (void)::rmdir(path);
}

// A status line on standard error, cleared when a signal ends the run.
std::atomic<bool> status_line{false};

[[noreturn]] void hold() {
  give_back_creations();
  for (;;) ::pause();
}

bool ending() { return state.load() == Ending; }

// The whole work of the thread that took `signal_number`.
[[noreturn]] void end_run(int signal_number) {
  // Only the opens already begun, by other threads: a creation that begins
  // now holds instead.
  give_back_creations();
  while (creating.load() != 0) {
    const timespec pause{0, 100'000};
    (void)::nanosleep(&pause, nullptr);
  }
  for (const auto& temporary : temporaries) {
    if (const char* path = temporary.load()) (void)::unlink(path);
  }
  if (const char* path = temporary_folder.load()) remove_folder(path);
  if (status_line.load()) {
    constexpr char Clear[] = "\r\x1b[K";
    (void)!::write(STDERR_FILENO, Clear, sizeof Clear - 1);
  }
  // End as the signal ends a program, so that the caller sees it.
  (void)std::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  (void)::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  (void)::raise(signal_number);
  hold();
}

}  // namespace

void watch_signals() {
  sigemptyset(&watched);
  for (int signal_number : RunSignals) {
    struct sigaction previous {};
    if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    sigaddset(&watched, signal_number);
  }
  // Every thread started from now on inherits the mask.
  (void)::pthread_sigmask(SIG_BLOCK, &watched, nullptr);
  std::thread([] {
    int signal_number = 0;
    while (::sigwait(&watched, &signal_number) != 0) {
    }
    // A run that has already finished its work ends as it finished.
    int running = Running;
    if (state.compare_exchange_strong(running, Ending)) end_run(signal_number);
  }).detach();
}

void finish_run() {
  take_pending_signal();
  int running = Running;
  if (!state.compare_exchange_strong(running, Finishing)) hold_if_run_is_ending();
}

void take_pending_signal() {
  if (state.load() != Running) return hold_if_run_is_ending();
  const timespec now{0, 0};
  const int pending = ::sigtimedwait(&watched, nullptr, &now);
  int running = Running;
  if (pending > 0 && state.compare_exchange_strong(running, Ending)) end_run(pending);
  hold_if_run_is_ending();
}

bool run_is_ending() { return ending(); }

void hold_if_run_is_ending() {
  if (ending()) hold();
}

void end_run_if_broken_pipe(int error_number) {
  if (error_number != EPIPE || sigismember(&watched, SIGPIPE) != 1) return;
  // Sent to the process, so that the signal thread takes it.
  (void)::kill(::getpid(), SIGPIPE);
  hold();
}

void begin_temporary_creation() {
  take_pending_signal();
  creating.fetch_add(1);
  ++creating_here;
  if (ending()) hold();
}

void end_temporary_creation() {
  --creating_here;
  creating.fetch_sub(1);
}

int register_temporary(const std::string& path) {
  for (std::size_t i = 0; i < temporaries.size(); ++i) {
    const char* free = nullptr;
    if (temporaries[i].compare_exchange_strong(free, path.c_str())) return static_cast<int>(i);
  }
  return -1;
}

void unregister_temporary(int handle) {
  if (handle < 0) return;
  temporaries[static_cast<std::size_t>(handle)].store(nullptr);
  // Read after the path is taken away: either the signal thread, which marks
  // the run as ending before it reads the paths, no longer sees this one, or
  // this thread holds, and the path it may be reading stays put.
  hold_if_run_is_ending();
}

bool register_temporary_folder(const std::string& path) {
  const char* none = nullptr;
  return temporary_folder.compare_exchange_strong(none, path.c_str());
}

void unregister_temporary_folder() {
  temporary_folder.store(nullptr);
  hold_if_run_is_ending();
}

void note_status_line(bool shown) { status_line.store(shown); }

}  // namespace stationdim
